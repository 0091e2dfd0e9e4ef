// Find file's search of a tree of 1,000 images (in 10 directories, each
// with 1 to 20 files of random data filling 30 to 100 per cent of the
// disk), by name and by contents, against its peer run side by side: the
// same walk with every container searched on this thread, one after the
// other. Compare FindTree/N (N reader threads) with FindTreeOneByOne as
// ratios. The tree is made under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/trd.h"
#include "index/findfile_core.h"
#include "index/match_core.h"

namespace {

constexpr int kImages = 1000;

void PutEntry(std::vector<char>& image, int slot, const std::string& name, char type, uint16_t start,
              uint16_t length, uint8_t sectors, int at) {
  char* e = image.data() + 16 * slot;
  for (int i = 0; i < 8; ++i) e[i] = i < static_cast<int>(name.size()) ? name[static_cast<size_t>(i)] : ' ';
  e[8] = type;
  e[9] = static_cast<char>(start & 0xFF);
  e[10] = static_cast<char>(start >> 8);
  e[11] = static_cast<char>(length & 0xFF);
  e[12] = static_cast<char>(length >> 8);
  e[13] = static_cast<char>(sectors);
  e[14] = static_cast<char>(at % 16);
  e[15] = static_cast<char>(at / 16);
}

struct BenchTree {
  std::string root;
  BenchTree() {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelmora-findtree-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    std::mt19937 r(7);
    // A pool of random data that holds a text here and there, as a
    // collection's files hold a word that is searched for.
    std::vector<char> pool(1 << 20);
    for (char& c : pool) c = static_cast<char>(r());
    for (size_t at = 0; at + 16 < pool.size(); at += 1 << 16) std::copy_n("BENCHMARK", 9, pool.begin() + static_cast<long>(at));
    const char* names[] = {"elite", "manic", "jetpac", "dizzy", "boot", "knight", "sabre", "chaos"};
    for (int i = 0; i < kImages; ++i) {
      std::vector<char> image(TrdImageSize, 0);
      const int files = 1 + static_cast<int>(r() % 20);
      const int budget = static_cast<int>(2544 * (0.3 + 0.7 * (r() % 1000) / 1000.0));
      int at = 16, count = 0;
      for (int f = 0; f < files; ++f) {
        const int sectors = std::min(255, std::max(1, budget / files));
        if (at + sectors > 2560) break;
        const std::string name = std::string(names[r() % 8]) + std::to_string(r() % 100);
        const char type = "BCCCD"[r() % 5];
        const uint16_t length = static_cast<uint16_t>(sectors * 256 - static_cast<int>(r() % 256));
        PutEntry(image, f, name, type, type == 'B' ? length : 0x6000, length, static_cast<uint8_t>(sectors), at);
        const size_t from = r() % (pool.size() - static_cast<size_t>(sectors) * 256);
        std::copy_n(pool.begin() + static_cast<long>(from), sectors * 256, image.begin() + at * 256);
        at += sectors;
        ++count;
      }
      char* info = image.data() + 8 * 256;
      info[0xE1] = static_cast<char>(at % 16);
      info[0xE2] = static_cast<char>(at / 16);
      info[0xE3] = 0x16;
      info[0xE4] = static_cast<char>(count);
      info[0xE5] = static_cast<char>((2560 - at) & 0xFF);
      info[0xE6] = static_cast<char>((2560 - at) >> 8);
      info[0xE7] = 0x10;
      const std::string dir = root + "/g" + std::to_string(i % 10);
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/disk" + std::to_string(i) + ".trd", std::ios::binary)
          .write(image.data(), static_cast<std::streamsize>(image.size()));
    }
  }
  ~BenchTree() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

BenchTree& FindtreeBenchTree() {
  static BenchTree tree;
  return tree;
}

FindRequest ByName() {
  FindRequest request;
  request.masks = SplitMasks("elite1*");
  return request;
}

FindRequest ByContents() {
  FindRequest request;
  request.masks = SplitMasks("*");
  const std::string text = "BENCHMARK";
  request.containing.assign(text.begin(), text.end());
  return request;
}

// The peer: every container searched on this thread in walk order.
void OneByOne(benchmark::State& state, const FindRequest& request) {
  const std::string& root = FindtreeBenchTree().root;
  for (auto _ : state) {
    std::vector<FindHit> hits;
    std::vector<std::string> unreadable;
    WalkContainers(root, [&](const WalkedFile& f) {
      SearchContainer(f.path, request, hits, unreadable);
      return true;
    });
    if (hits.empty()) state.SkipWithError("nothing found");
    benchmark::DoNotOptimize(hits.data());
  }
}

void Threaded(benchmark::State& state, const FindRequest& request) {
  const std::string& root = FindtreeBenchTree().root;
  for (auto _ : state) {
    std::vector<FindHit> hits;
    std::vector<std::string> unreadable;
    SearchTree(root, request, static_cast<int>(state.range(0)), [](const std::string&) { return true; }, hits,
               unreadable);
    if (hits.empty()) state.SkipWithError("nothing found");
    benchmark::DoNotOptimize(hits.data());
  }
}

void BM_FindTreeOneByOneByName(benchmark::State& s) { OneByOne(s, ByName()); }
void BM_FindTreeByName(benchmark::State& s) { Threaded(s, ByName()); }
void BM_FindTreeOneByOneByContents(benchmark::State& s) { OneByOne(s, ByContents()); }
void BM_FindTreeByContents(benchmark::State& s) { Threaded(s, ByContents()); }

BENCHMARK(BM_FindTreeOneByOneByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTreeByName)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTreeOneByOneByContents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTreeByContents)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
