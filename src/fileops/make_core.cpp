/*
 * Finds the first free default image name by asking the caller's file test, and builds the
 * lower-cased .trd file name.
 */
#include "fileops/make_core.h"

#include "formats/dosname.h"

std::string DefaultImageName(const std::function<bool(const std::string& fileName)>& fileExists) {
  for (int n = 1; n <= 9999; ++n) {
    const std::string base = "Disk" + std::to_string(n);
    if (!fileExists(base + ".trd")) return base;
  }
  return {};
}

std::string ImageFileName(std::string_view name) { return LowerCaseLetters(name) + ".trd"; }
