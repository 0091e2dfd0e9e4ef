// Copying into images against the floor of copying the 640 KiB image file
// once: 128 files image to image, and 128 HoBeta files written into an
// image. Each run starts from the same destination bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/copy_core.h"
#include "fileops/write_source_core.h"
#include "formats/hobeta.h"
#include "formats/trd.h"

namespace {

constexpr int FileCount = 128;
// 19 is the largest size that fits: 20 sectors a file would need 2560.
constexpr int FileSectors = 19;  // 128 x 19 = 2432 of the 2544 free sectors

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Truncating drops whatever an earlier run left, so the file holds exactly these bytes; the
  // stream closes on return, before a caller opens the path again.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A source image of 128 files, a blank destination and the 128 files as
// HoBeta files, made once in a directory removed at exit.
struct Fixture {
  std::string dir, source, blank, dest;
  std::vector<std::string> hobeta;
  std::vector<uint8_t> blankBytes;
  Fixture() {
    char tmpl[] = "/tmp/pelmora-copy-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    source = dir + "/source.trd";
    blank = dir + "/blank.trd";
    dest = dir + "/dest.trd";
    int error = 0;
    if (!FormatBlank(source, "SOURCE", &error) || !FormatBlank(blank, "", &error)) std::abort();
    // Kept in memory so that resetting the destination needs no read of the blank image.
    blankBytes = ReadAll(blank);
    HostFile image;
    if (!image.Open(source, HostFile::Mode::ReadWrite)) std::abort();
    WriteBatch batch;
    if (!StartWriteBatch(image, batch)) std::abort();
    HostFile data;
    const std::string dataPath = dir + "/data.bin";
    // One data file serves all 128 entries, which differ only in their names.
    WriteAll(dataPath, std::vector<uint8_t>(SectorSize * FileSectors, 0x5A));
    if (!data.Open(dataPath, HostFile::Mode::ReadOnly)) std::abort();
    for (int i = 0; i < FileCount; ++i) {
      CatalogueEntry e;
      const std::string name = "file" + std::to_string(i);
      // Names are padded with spaces to 8 characters: "file7" gets three, "file127" gets one.
      for (size_t k = 0; k < 8; ++k) e.name[k] = static_cast<uint8_t>(k < name.size() ? name[k] : ' ');
      e.type = 'C';
      e.length = SectorSize * FileSectors;
      e.sectorCount = FileSectors;
      if (!AppendFile(image, batch, HeaderOf(e), data, 0, nullptr)) std::abort();
      const std::string h = dir + "/" + name + ".$C";
      const HoBetaHeader header = MakeHoBetaHeader(e);
      std::vector<uint8_t> bytes(header.begin(), header.end());
      // The resize keeps the header and adds the data after it, with the same fill as data.bin, so
      // both benchmarks write the same contents.
      bytes.resize(bytes.size() + SectorSize * FileSectors, 0x5A);
      WriteAll(h, bytes);
      hobeta.push_back(h);
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Files() {
  // Made by whichever benchmark asks first. Each calls this before its timed loop, so the setup is
  // not measured.
  static Fixture fixture;
  return fixture;
}

// The floor: the whole image file read and written once.
void BM_CopyImageFileOnce(benchmark::State& state) {
  Fixture& f = Files();
  for (auto _ : state) {
    // The destination exists from the second iteration on, and without overwrite_existing the copy
    // would throw.
    std::filesystem::copy_file(f.source, f.dest, std::filesystem::copy_options::overwrite_existing);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyImageFileOnce)->Unit(benchmark::kMillisecond);

void BM_Copy128FilesImageToImage(benchmark::State& state) {
  Fixture& f = Files();
  for (auto _ : state) {
    state.PauseTiming();
    // A filled destination has only 112 free sectors (2544 - 2432), room for 5 more files, so a
    // second iteration without this reset could not fit its 128. The reset itself is kept out of
    // the time.
    WriteAll(f.dest, f.blankBytes);
    state.ResumeTiming();
    // Declared inside the loop so that opening both images, reading the catalogue and starting the
    // batch count towards each copy, and so that the files are gone before the next reset.
    HostFile source, dest;
    Catalogue catalogue;
    WriteBatch batch;
    if (!source.Open(f.source, HostFile::Mode::ReadOnly) || !dest.Open(f.dest, HostFile::Mode::ReadWrite) ||
        !ReadCatalogue(source, catalogue) || !StartWriteBatch(dest, batch))
      std::abort();
    for (int i = 0; i < FileCount; ++i)
      if (!CopyImageEntry(source, catalogue, i, dest, batch, nullptr)) std::abort();
  }
}
BENCHMARK(BM_Copy128FilesImageToImage)->Unit(benchmark::kMillisecond);

void BM_Write128HoBetaFiles(benchmark::State& state) {
  Fixture& f = Files();
  for (auto _ : state) {
    state.PauseTiming();
    WriteAll(f.dest, f.blankBytes);
    state.ResumeTiming();
    HostFile dest;
    WriteBatch batch;
    if (!dest.Open(f.dest, HostFile::Mode::ReadWrite) || !StartWriteBatch(dest, batch)) std::abort();
    for (const std::string& h : f.hobeta)
      if (AddSource(h, dest, batch, nullptr) != SourceOutcome::Written) std::abort();
  }
}
BENCHMARK(BM_Write128HoBetaFiles)->Unit(benchmark::kMillisecond);

}  // namespace
