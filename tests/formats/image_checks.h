// What a sound image must satisfy whatever was cut off while it was
// written: a valid image, every live entry on the disk, no two entries
// (deleted ones included) sharing a sector, and no entry in the space the
// disk-information sector calls free. Empty when sound, else what is wrong.
#pragma once
#include <string>

#include "formats/trd.h"

inline std::string ImageProblems(const std::string& path) {
  HostFile image;
  std::string reason;
  if (!image.Open(path, HostFile::Mode::ReadOnly)) return "cannot open " + path;
  if (!CheckTrdFile(image, &reason)) return "not an image: " + reason;
  Catalogue catalogue;
  Sector info;
  if (!ReadCatalogue(image, catalogue) || !ReadDiskInfo(image, info)) return "unreadable";
  CoreMessage m;
  if (!CheckAllocation(catalogue, &m) || !CheckOverlaps(catalogue, true, &m)) return MessageText(m);
  if (const int owner = EntryInFreeSpace(catalogue, info); owner >= 0)
    return "entry " + std::to_string(owner) + " lies in the free space";
  return {};
}
