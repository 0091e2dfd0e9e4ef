// Small helpers over host paths used by the file-operation cores.
#pragma once
#include <string>
#include <string_view>

// Whether both paths name the same existing file (same device and inode),
// so that an operation never truncates or erases the file it reads.
bool SameHostFile(const std::string& a, const std::string& b);
// The directory part of a path ("." when it has none) and the last part.
std::string HostDirectoryOf(const std::string& path);
std::string HostBaseName(std::string_view path);
// dir + "/" + name, without doubling the slash.
std::string JoinHostPath(const std::string& directory, std::string_view name);
