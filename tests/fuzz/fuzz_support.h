// Shared pieces of the fuzz targets: scratch files of the process's own,
// images made from the fuzzer's bytes, and invariant checks that stop the
// run (a crash libFuzzer reports, with the input that caused it).
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The file holds exactly the bytes afterwards. One left by the last run is
// written over in place, so that the memory file system keeps its pages
// instead of freeing and clearing them again on every run.
inline void PutFile(const std::string& path, std::span<const uint8_t> bytes) {
  HostFile f;
  if (f.Open(path, HostFile::Mode::ReadWrite)) {
    FUZZ_REQUIRE(bytes.empty() || f.WriteAt(0, bytes.data(), bytes.size()));
    FUZZ_REQUIRE(f.Truncate(static_cast<uint32_t>(bytes.size())));
    return;
  }
  FUZZ_REQUIRE(f.Create(path));
  FUZZ_REQUIRE(f.Write(bytes.data(), bytes.size()) == bytes.size());
}

// The file's bytes into `into` (none when it cannot be opened). The caller
// keeps `into` from run to run: an image-sized buffer made anew each run
// is mapped and cleared afresh, which under the sanitizers took more of a
// run than the code under test.
inline const FuzzBytes& GetFile(const std::string& path, FuzzBytes& into) {
  into.clear();
  HostFile f;
  if (!f.Open(path, HostFile::Mode::ReadOnly)) return into;
  into.resize(f.Size());
  FUZZ_REQUIRE(f.Read(into.data(), into.size()) == into.size());
  return into;
}

// Whether the bytes from `from` up to `to` (at most an image) are all zero:
// one memory compare, not a loop the fuzzer's tracing follows byte by byte.
inline bool AllZero(FuzzBytes::const_iterator from, FuzzBytes::const_iterator to) {
  static const FuzzBytes zeros(TrdImageSize, 0);
  const auto count = static_cast<size_t>(to - from);
  FUZZ_REQUIRE(count <= zeros.size());
  return count == 0 || std::memcmp(&*from, zeros.data(), count) == 0;
}

// An image from the fuzzer's bytes: the first 4096 go to track 0 (the
// catalogue, the disk-information sector and the rest of the track), the
// following ones to the data sectors from track 1 on; sectors the input
// does not reach hold a pattern of their sector number, so moved data can
// be told apart. The disk type and TR-DOS id are set, so the image is
// always accepted and the fuzzer works on what lies behind that test.
// The image is kept until the next call (one buffer for the run, as for
// GetFile); the pattern is made once, since its loop, traced for the
// fuzzer at every byte, took most of a run's time.
inline const FuzzBytes& ImageFromInput(std::span<const uint8_t> input) {
  static const FuzzBytes blank = [] {
    FuzzBytes b(TrdImageSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i >> 8) * 7 + (i >> 16));
    std::fill(b.begin(), b.begin() + SystemAreaSize, 0);
    return b;
  }();
  static FuzzBytes image;
  image = blank;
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
