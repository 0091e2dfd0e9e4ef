// What a sound image must satisfy whatever was cut off while it was
// written, checked from the image's bytes and the format's rules alone:
// 655,360 bytes; disk type 0x16 and TR-DOS id 0x10; every live entry's
// sectors on the disk; no two entries (deleted ones included) sharing a
// sector; the first free sector just after the last sector any entry uses;
// the free, file and deleted counts those of the catalogue. Empty when
// sound, else what is wrong.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formats/image_fixture.h"

// What the counts of the disk-information sector must agree with: the
// catalogue, or nothing (an image whose counts were set by hand, as the
// information dialog does).
enum class InfoCounts { FromEntries, AsSet };

namespace image_checks {

constexpr int kSectors = 2560;
constexpr int kFirstData = 16;
constexpr int kInfo = 2048;

inline int Word(const Bytes& b, int at) { return b[at] | (b[at + 1] << 8); }

inline std::string Entry(int index) { return "entry " + std::to_string(index); }

// The disk-information fields on their own.
inline std::string InfoProblems(const Bytes& b) {
  if (b[kInfo + 0xE3] != 0x16) return "disk type is not 0x16";
  if (b[kInfo + 0xE7] != 0x10) return "TR-DOS id is not 0x10";
  const int sector = b[kInfo + 0xE1], track = b[kInfo + 0xE2];
  if (sector > 15) return "first free sector above 15";
  if (track < 1 || track > 160 || (track == 160 && sector != 0)) return "first free track outside 1..160";
  if (b[kInfo + 0xE4] > 128) return "file count above 128";
  return {};
}

}  // namespace image_checks

inline std::string ImageProblems(const std::string& path, InfoCounts counts = InfoCounts::FromEntries) {
  using namespace image_checks;
  const Bytes b = ReadBytes(path);
  if (b.size() != 655360u) return "size " + std::to_string(b.size()) + ", not 655360";
  if (std::string p = InfoProblems(b); !p.empty()) return p;
  // The catalogue: entries up to the first whose first byte is 0.
  std::vector<int> owner(kSectors, -1);
  int entries = 0, deleted = 0, end = kFirstData;
  for (; entries < 128 && b[16 * entries] != 0; ++entries) {
    const uint8_t* e = &b[16 * entries];
    const bool live = e[0] != 1;
    deleted += !live;
    const int sector = e[14], track = e[15], count = e[13];
    const int first = 16 * track + sector;
    if (live && (sector > 15 || track < 1 || track > 159 || count == 0 || first + count > kSectors))
      return Entry(entries) + " lies outside the disk";
    for (int s = first; s < first + count; ++s) {
      if (s < kFirstData || s >= kSectors) continue;  // a deleted entry's stray run
      if (owner[s] >= 0) return Entry(owner[s]) + " and " + Entry(entries) + " share sector " + std::to_string(s);
      owner[s] = entries;
    }
    if (first + count > end) end = first + count;
  }
  const int firstFree = 16 * b[kInfo + 0xE2] + b[kInfo + 0xE1];
  if (firstFree < end)
    return "first free sector " + std::to_string(firstFree) + " inside the files, which end at " + std::to_string(end);
  if (counts == InfoCounts::AsSet) return {};
  if (firstFree != end)
    return "first free sector " + std::to_string(firstFree) + ", the files end at " + std::to_string(end);
  if (Word(b, kInfo + 0xE5) != kSectors - end)
    return "free sectors " + std::to_string(Word(b, kInfo + 0xE5)) + ", not " + std::to_string(kSectors - end);
  if (b[kInfo + 0xE4] != entries)
    return "file count " + std::to_string(b[kInfo + 0xE4]) + ", the catalogue holds " + std::to_string(entries);
  if (b[kInfo + 0xF4] != deleted)
    return "deleted count " + std::to_string(b[kInfo + 0xF4]) + ", the catalogue holds " + std::to_string(deleted);
  return {};
}
