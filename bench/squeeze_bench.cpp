// Squeezing a full, fragmented image (128 files filling the disk, every
// second one deleted) against the floor of copying the 640 KiB image file
// once. Each run starts from the same fragmented bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/delete_core.h"
#include "fileops/squeeze_core.h"
#include "formats/trd.h"

namespace {

constexpr int SqueezeBenchFileCount = 128;
constexpr int SqueezeBenchFileSectors = 19;  // 128 x 19 = 2432 of the 2544 free sectors

std::vector<uint8_t> SqueezeBenchReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void SqueezeBenchWriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct SqueezeBenchFixture {
  std::string dir, image, copy;
  std::vector<uint8_t> fragmented;
  SqueezeBenchFixture() {
    char tmpl[] = "/tmp/pelmora-squeeze-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    image = dir + "/full.trd";
    copy = dir + "/copy.trd";
    int error = 0;
    if (!FormatBlank(image, "FULL", &error)) std::abort();
    HostFile file;
    if (!file.Open(image, HostFile::Mode::ReadWrite)) std::abort();
    WriteBatch batch;
    if (!StartWriteBatch(file, batch)) std::abort();
    const std::string dataPath = dir + "/data.bin";
    SqueezeBenchWriteAll(dataPath, std::vector<uint8_t>(SectorSize * SqueezeBenchFileSectors, 0x5A));
    HostFile data;
    if (!data.Open(dataPath, HostFile::Mode::ReadOnly)) std::abort();
    // Catalogue positions 0, 2, ... 126: 64 files, 1216 sectors in all.
    std::vector<int> every2nd;
    for (int i = 0; i < SqueezeBenchFileCount; ++i) {
      CatalogueEntry e;
      const std::string name = "file" + std::to_string(i);
      for (size_t k = 0; k < 8; ++k) e.name[k] = static_cast<uint8_t>(k < name.size() ? name[k] : ' ');
      e.type = 'C';
      e.length = SectorSize * SqueezeBenchFileSectors;
      e.sectorCount = SqueezeBenchFileSectors;
      if (!AppendFile(file, batch, HeaderOf(e), data, 0, nullptr)) std::abort();
      // Starting with file 0 puts a hole at the front of the data, so every surviving file has to
      // move: file 1 by 19 sectors, file 3 by 38 and file 127 by 1216. With the odd files deleted
      // instead, file 0 could stay where it is.
      if (i % 2 == 0) every2nd.push_back(i);
    }
    // Deleting waits until all 128 files are in, so the holes lie between files already placed.
    // File 127 is kept, which leaves each hole with a live file after it.
    if (!DeleteImageEntries(file, every2nd, nullptr)) std::abort();
    // Closed first because the next line reads the image back by path, through a stream of its
    // own.
    file.Close();
    fragmented = SqueezeBenchReadAll(image);
  }
  ~SqueezeBenchFixture() { std::filesystem::remove_all(dir); }
};

SqueezeBenchFixture& SqueezeBenchFiles() {
  static SqueezeBenchFixture fixture;
  return fixture;
}

// The floor: the whole image file read and written once.
void BM_SqueezeFloorCopyImageFileOnce(benchmark::State& state) {
  SqueezeBenchFixture& f = SqueezeBenchFiles();
  // The squeeze benchmark changes this same image, so it is restored here in case that one ran
  // earlier. Once is enough, as the loop only reads it.
  SqueezeBenchWriteAll(f.image, f.fragmented);
  for (auto _ : state) {
    std::filesystem::copy_file(f.image, f.copy, std::filesystem::copy_options::overwrite_existing);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SqueezeFloorCopyImageFileOnce)->Unit(benchmark::kMillisecond);

void BM_SqueezeFullFragmentedImage(benchmark::State& state) {
  SqueezeBenchFixture& f = SqueezeBenchFiles();
  for (auto _ : state) {
    state.PauseTiming();
    // Squeezing leaves no holes, so without this reset every iteration after the first would find
    // nothing to move. The pause keeps the rewriting of the image out of the result.
    SqueezeBenchWriteAll(f.image, f.fragmented);
    state.ResumeTiming();
    CoreMessage m;
    // The image is passed by path, so opening it is part of the measured time. A failed squeeze
    // ends the program and reports no time.
    if (!SqueezeImage(f.image, &m)) std::abort();
  }
}
BENCHMARK(BM_SqueezeFullFragmentedImage)->Unit(benchmark::kMillisecond);

}  // namespace
