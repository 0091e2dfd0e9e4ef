// Listing and drawing a directory of 10,000 images, as users keep them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "panels/dirlist.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/hostfs.h"

namespace {

constexpr int ImageCount = 10000;

// The directory is made once for all benchmarks and removed at exit; the
// process's current directory is it while they run.
struct ImageDirectory {
  std::string host, dos;
  ImageDirectory() {
    char tmpl[] = "/tmp/pelmora-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    host = tmpl;
    for (int i = 0; i < ImageCount; ++i) {
      char name[64];
      // A quarter of the names are too long for 8.3 and are shown shortened.
      if (i % 4 == 0)
        std::snprintf(name, sizeof name, "/Collection %05d.trd", (i * 7919) % ImageCount);
      else
        std::snprintf(name, sizeof name, "/g%07d.TRD", (i * 7919) % ImageCount);
      std::ofstream(host + name) << "x";
    }
    std::filesystem::create_directory(host + "/subdirectory");
    dos = HostToDosPath(host);
    if (chdir(host.c_str()) != 0) std::abort();
  }
  ~ImageDirectory() {
    if (chdir("/") != 0) return;
    std::filesystem::remove_all(host);
  }
};

ImageDirectory& Images() {
  static ImageDirectory images;
  return images;
}

void BM_ReadDirectoryPanel(benchmark::State& state) {
  ImageDirectory& images = Images();
  Panel panel;
  panel.directory = images.dos;
  for (auto _ : state) {
    ReadDirectoryPanel(panel, "g0005000 trd");
    benchmark::DoNotOptimize(panel.entries.data());
  }
  if (panel.entries.size() != ImageCount + 2) state.SkipWithError("listing is incomplete");
  state.SetItemsProcessed(state.iterations() * ImageCount);
}
BENCHMARK(BM_ReadDirectoryPanel)->Unit(benchmark::kMillisecond);

void BM_DrawPanelOfTheListing(benchmark::State& state) {
  ImageDirectory& images = Images();
  StartHeadless();
  Panel& panel = LeftPanelState;
  panel = Panel{};
  panel.directory = images.dos;
  ReadDirectoryPanel(panel, "");
  panel.cursor = EntryCount(panel);
  panel.top = panel.cursor - 17;
  DrawPanelFrame(panel);
  SetWindow(1, 1, 80, 25);
  for (auto _ : state) {
    DrawPanel(panel);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawPanelOfTheListing)->Unit(benchmark::kMicrosecond);

}  // namespace
