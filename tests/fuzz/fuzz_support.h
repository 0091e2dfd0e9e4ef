// Shared pieces of the fuzz targets: scratch files of the process's own,
// images made from the fuzzer's bytes, and invariant checks that stop the
// run (a crash libFuzzer reports, with the input that caused it).
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/trd.h"
#include "platform/hostfile.h"

using FuzzBytes = std::vector<uint8_t>;

// Stops the run when an invariant does not hold.
#define FUZZ_REQUIRE(condition)                                                  \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, \
                   __LINE__);                                                    \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

// A directory of this process's own, in memory when the machine has one,
// removed at exit.
inline const std::string& FuzzDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    std::string path = base + "/pelmora-fuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(path, ec);
    static struct Remover {
      std::string path;
      ~Remover() {
        std::error_code e;
        std::filesystem::remove_all(path, e);
      }
    } remover{path};
    return path;
  }();
  return dir;
}

inline std::string FuzzFile(const std::string& name) { return FuzzDir() + "/" + name; }

inline void PutFile(const std::string& path, std::span<const uint8_t> bytes) {
  HostFile f;
  FUZZ_REQUIRE(f.Create(path));
  FUZZ_REQUIRE(f.Write(bytes.data(), bytes.size()) == bytes.size());
}

inline FuzzBytes GetFile(const std::string& path) {
  HostFile f;
  if (!f.Open(path, HostFile::Mode::ReadOnly)) return {};
  FuzzBytes b(f.Size());
  FUZZ_REQUIRE(f.Read(b.data(), b.size()) == b.size());
  return b;
}

// An image from the fuzzer's bytes: the first 4096 go to track 0 (the
// catalogue, the disk-information sector and the rest of the track), the
// following ones to the data sectors from track 1 on; sectors the input
// does not reach hold a pattern of their sector number, so moved data can
// be told apart. The disk type and TR-DOS id are set, so the image is
// always accepted and the fuzzer works on what lies behind that test.
inline FuzzBytes ImageFromInput(std::span<const uint8_t> input) {
  FuzzBytes image(TrdImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i >> 8) * 7 + (i >> 16));
  std::fill(image.begin(), image.begin() + SystemAreaSize, 0);
  const size_t n = std::min(input.size(), image.size());
  std::copy(input.begin(), input.begin() + static_cast<long>(n), image.begin());
  image[DiskInfoOffset + InfoDiskType] = DiskType80x2;
  image[DiskInfoOffset + InfoTrDosId] = TrDosIdByte;
  return image;
}

inline Catalogue CatalogueOfBytes(const FuzzBytes& image) {
  Catalogue c;
  std::copy(image.begin(), image.begin() + CatalogueSize, c.begin());
  return c;
}

inline Sector InfoOfBytes(const FuzzBytes& image) {
  Sector s;
  std::copy(image.begin() + DiskInfoOffset, image.begin() + DiskInfoOffset + SectorSize, s.begin());
  return s;
}

// The checks of a sound image: every live entry on the disk, no two
// entries (deleted ones included) sharing a sector, none in the space the
// disk-information sector calls free.
inline bool SoundImage(const FuzzBytes& image) {
  const Catalogue c = CatalogueOfBytes(image);
  return CheckAllocation(c, nullptr) && CheckOverlaps(c, true, nullptr) &&
         EntryInFreeSpace(c, InfoOfBytes(image)) < 0;
}

// The bytes of an entry's run.
inline std::span<const uint8_t> RunOf(const FuzzBytes& image, const CatalogueEntry& e) {
  return std::span<const uint8_t>(image).subspan(SectorSize * FirstLogicalSector(e), SectorSize * e.sectorCount);
}
