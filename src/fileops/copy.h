// F5 between two panels of the same kind: host files from one directory
// to another, and files from one image to another.
#pragma once
#include <string>

// Both panels are directory panels.
void CopyFiles();
// Both panels are image panels.
void CopyImageFiles();
// Copies a host file of the current directory (its real name) to the
// target (a real host path), with the progress window; shown is the name
// the window and the messages give. True when the whole file was copied.
bool CopyFileWithProgress(const std::string& source, const std::string& shown,
                          const std::string& targetHost);
// The progress line for bytes done of size: " 41% done ", rounded to the
// nearest percent, halves away from zero; an empty file counts as done.
std::string ProgressText(uint32_t done, uint32_t size);
