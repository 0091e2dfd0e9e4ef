// Finding a sequence that is not there across a whole image (160 tracks),
// next to reading the image once: track by track (4096 bytes a read, as the
// disk editor loads them) and in one read of the whole file. Compare the
// times as ratios: SearchNotFound / ReadImageOnce and / ReadImageWhole.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diskedit/search_core.h"
#include "formats/trd.h"
#include "platform/headless.h"
#include "platform/hostfile.h"
#include "platform/keyboard.h"

namespace {

struct BenchImages {
  std::string dir, varied, blank;
  BenchImages() {
    char tmpl[] = "/tmp/pelmora-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    varied = dir + "/varied.trd";
    blank = dir + "/blank.trd";
    std::vector<char> bytes(TrdImageSize);
    uint32_t x = 12345;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    std::ofstream(varied, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::vector<char> zeros(TrdImageSize, 0);
    std::ofstream(blank, std::ios::binary).write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ~BenchImages() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

BenchImages& DiskeditSearchBenchImages() {
  static BenchImages images;
  return images;
}

// The editor's stop test: one keyboard poll per window.
bool PollEsc() { return KeyWaiting(); }

void ReadImageOnce(benchmark::State& state, const std::string& path) {
  constexpr uint32_t kWindow = 4096;
  std::vector<uint8_t> window(kWindow);
  for (auto _ : state) {
    HostFile image;
    image.Open(path, HostFile::Mode::ReadOnly);
    for (uint32_t at = 0; at < TrdImageSize; at += kWindow) image.ReadAt(at, window.data(), window.size());
    benchmark::DoNotOptimize(window.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TrdImageSize);
}

// The least that reading the image once can cost: one read of all of it.
void ReadImageWhole(benchmark::State& state, const std::string& path) {
  std::vector<uint8_t> whole(TrdImageSize);
  for (auto _ : state) {
    HostFile image;
    image.Open(path, HostFile::Mode::ReadOnly);
    image.ReadAt(0, whole.data(), whole.size());
    benchmark::DoNotOptimize(whole.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TrdImageSize);
}

void SearchNotFound(benchmark::State& state, const std::string& path, std::vector<uint8_t> sequence, bool mask) {
  StartHeadless();
  for (auto _ : state) {
    uint32_t position = 0;
    int error = 0;
    ImageSearchResult r = SearchImage(path, position, sequence, mask, PollEsc, error);
    if (r != ImageSearchResult::NotFound) state.SkipWithError("found");
    benchmark::DoNotOptimize(position);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TrdImageSize);
}

void BM_ReadImageOnce(benchmark::State& s) { ReadImageOnce(s, DiskeditSearchBenchImages().varied); }
void BM_ReadImageWhole(benchmark::State& s) { ReadImageWhole(s, DiskeditSearchBenchImages().varied); }
void BM_SearchNotFound(benchmark::State& s) { SearchNotFound(s, DiskeditSearchBenchImages().varied, {'n', 'o', 'n', 'e', '!'}, false); }
void BM_SearchNotFoundMasked(benchmark::State& s) {
  SearchNotFound(s, DiskeditSearchBenchImages().varied, {'n', 'o', 'n', 'e', '!'}, true);
}
// The worst case of a blank disk: every position starts like the sequence.
void BM_SearchNotFoundBlankImage(benchmark::State& s) {
  SearchNotFound(s, DiskeditSearchBenchImages().blank, {0, 0, 0, 0, 0, 0, 0, 1}, false);
}

BENCHMARK(BM_ReadImageOnce);
BENCHMARK(BM_ReadImageWhole);
BENCHMARK(BM_SearchNotFound);
BENCHMARK(BM_SearchNotFoundMasked);
BENCHMARK(BM_SearchNotFoundBlankImage);

}  // namespace
