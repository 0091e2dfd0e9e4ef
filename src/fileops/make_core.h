// Making a new blank image: the default file name of the dialog and the
// name the image is created under. The image itself is FormatBlank's.
#pragma once
#include <functional>
#include <string>
#include <string_view>

// "Disk" followed by the smallest n from 1 to 9999 for which no file
// "Disk" + n + ".trd" exists by the given test; empty when all exist.
std::string DefaultImageName(const std::function<bool(const std::string& fileName)>& fileExists);
// The typed name lower-cased (letters A to Z) followed by ".trd".
std::string ImageFileName(std::string_view name);
