// Terminal bytes per key on the panel screen: a directory of 10,000 images
// in both panels, each key class run as the main loop runs it, the screen
// rendered for the terminal after every key. Reported per key: the bytes
// sent, the floor (what the changed cells need at the least: their glyphs,
// the shortest move "\x1b[C" for every run after the first, the shortest
// colour change "\x1b[5m" wherever the colour changes) and their ratio.
// The hex dump's Down (a line of 16 bytes) is run the same way, for a
// terminal that scrolls whole rows in a scroll region and for one that does
// not.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "panels/dirlist.h"
#include "panels/drives.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/navigation.h"
#include "ui/screen.h"
#include "viewer/frame.h"
#include "viewer/session.h"

namespace {

// 10,000 images named by numbers (names that differ in a digit or two from
// row to row) or, with `words`, by made-up words (as a real collection is).
struct KeyDirectory {
  std::string host, dos;
  explicit KeyDirectory(bool words) {
    char tmpl[] = "/tmp/pelmora-keys-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    host = tmpl;
    unsigned seed = 1;
    for (int i = 0; i < 10000; ++i) {
      char name[64];
      if (words) {
        int length = 3 + static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 6;
        std::string word;
        while (length-- > 0) word += static_cast<char>('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 26);
        std::snprintf(name, sizeof name, "/%s%04d.trd", word.c_str(), i);
      } else {
        std::snprintf(name, sizeof name, "/g%07d.trd", (i * 7919) % 10000);
      }
      std::ofstream(host + name) << "x";
    }
    dos = HostToDosPath(host);
  }
  ~KeyDirectory() { std::filesystem::remove_all(host); }
};

KeyDirectory& Keys(bool words) {
  static KeyDirectory numbers(false);
  if (!words) return numbers;
  static KeyDirectory named(true);
  return named;
}

size_t FloorBytes(const ScreenCells& before, const ScreenCells& after) {
  size_t bytes = 0;
  bool inRun = false, firstRun = true;
  int colour = -1;
  for (size_t i = 0; i < after.size(); ++i) {
    if (i % ScreenColumns == 0) inRun = false;
    if (after[i] == before[i]) {
      inRun = false;
      continue;
    }
    if (!inRun && !firstRun) bytes += 3;
    inRun = true;
    firstRun = false;
    if (after[i].colour != colour) {
      if (colour >= 0) bytes += 4;
      colour = after[i].colour;
    }
    bytes += after[i].uni ? 2 : Cp437Utf8(after[i].ch).size();
  }
  return bytes;
}

// Runs the key `count` times per iteration, from the panel's first entry;
// `margins` renders for a terminal that scrolls within left and right
// margins, `rows` for one that scrolls whole rows in a scroll region.
void RunKeys(benchmark::State& state, const std::function<void()>& key, int count, bool words = false,
             bool margins = false, bool rows = false) {
  KeyDirectory& directory = Keys(words);
  StartHeadless();
  int err = 0;
  ChangeDirectory(directory.dos, &err);
  for (Panel* p : {&LeftPanelState, &RightPanelState}) {
    const int column = p == &LeftPanelState ? LeftPanel : RightPanel;
    *p = Panel{};
    p->column = column;
    p->directory = directory.dos;
    p->drive = DriveNumberOf(directory.dos);
    ReadDirectoryPanel(*p, "");
  }
  ActivePanel = LeftPanel;
  SetWindow(1, 1, 80, 25);
  DrawPanelFrame(LeftPanelState);
  SetWindow(1, 1, 80, 25);
  DrawPanelFrame(RightPanelState);
  SetWindow(1, 1, 80, 25);
  DrawKeyBar(true);
  DrawPanel(LeftPanelState);
  DrawPanel(RightPanelState);
  CursorOff();
  size_t sent = 0, floor = 0, keys = 0;
  for (auto _ : state) {
    LeftPanelState.cursor = LeftPanelState.top = 1;
    ActivePanel = LeftPanel;
    DrawPanel(LeftPanelState);
    DrawPanel(RightPanelState);
    TerminalView view;
    view.marginScroll = margins;
    view.rowScroll = rows;
    RenderScreen(view, Console);
    for (int k = 0; k < count; ++k) {
      const ScreenCells before = view.cells;
      key();
      const std::string out = RenderScreen(view, Console);
      sent += out.size();
      floor += FloorBytes(before, Console.cells);
      ++keys;
    }
  }
  state.counters["bytes_per_key"] = static_cast<double>(sent) / static_cast<double>(keys);
  state.counters["floor_per_key"] = static_cast<double>(floor) / static_cast<double>(keys);
  state.counters["ratio_to_floor"] = floor ? static_cast<double>(sent) / static_cast<double>(floor) : 0.0;
}

void BM_KeyBytes_Down(benchmark::State& state) { RunKeys(state, [] { CursorDown(); }, 50); }
void BM_KeyBytes_PgDn(benchmark::State& state) { RunKeys(state, [] { PageDown(); }, 10); }
void BM_KeyBytes_EndHome(benchmark::State& state) {
  bool end = true;
  RunKeys(state, [&end] { end ? CursorEnd() : CursorHome(); end = !end; }, 10);
}
void BM_KeyBytes_Tab(benchmark::State& state) { RunKeys(state, [] { SwitchPanel(); }, 10); }
// Down through named files, redrawn and (where cheaper) scrolled within margins.
void BM_KeyBytes_DownNamed(benchmark::State& state) { RunKeys(state, [] { CursorDown(); }, 50, true); }
void BM_KeyBytes_DownNamedMargins(benchmark::State& state) {
  RunKeys(state, [] { CursorDown(); }, 50, true, true);
}
void BM_KeyBytes_DownMargins(benchmark::State& state) { RunKeys(state, [] { CursorDown(); }, 50, false, true); }
// Down through 6,000 random bytes in the hex dump, from its first line;
// `rows` renders for a terminal with a scroll region and line delete.
void RunHexDown(benchmark::State& state, bool rows) {
  StartHeadless();
  std::mt19937 rng(5);
  Session.fileLength = 6000;
  Session.origin = 0x8000;
  Session.fileBuffer = std::make_unique<uint8_t[]>(Session.fileLength + 4u);
  for (uint32_t i = 0; i < Session.fileLength; ++i) Session.fileBuffer[i] = static_cast<uint8_t>(rng());
  SetWindow(1, 1, 80, 25);
  DrawViewerFrame("HEX dump", true, true);
  CursorOff();
  size_t sent = 0, floor = 0, keys = 0;
  for (auto _ : state) {
    Session.topOffset = 0;
    DrawHexPage();
    TerminalView view;
    view.rowScroll = rows;
    RenderScreen(view, Console);
    for (int k = 0; k < 50; ++k) {
      const ScreenCells before = view.cells;
      Session.topOffset = HexScrolledTop(ExtKey + Key::Down, Session.topOffset, Session.fileLength);
      DrawHexPage();
      sent += RenderScreen(view, Console).size();
      floor += FloorBytes(before, Console.cells);
      ++keys;
    }
  }
  Session.fileBuffer.reset();
  state.counters["bytes_per_key"] = static_cast<double>(sent) / static_cast<double>(keys);
  state.counters["floor_per_key"] = static_cast<double>(floor) / static_cast<double>(keys);
  state.counters["ratio_to_floor"] = floor ? static_cast<double>(sent) / static_cast<double>(floor) : 0.0;
}
void BM_KeyBytes_HexDown(benchmark::State& state) { RunHexDown(state, false); }
void BM_KeyBytes_HexDownRows(benchmark::State& state) { RunHexDown(state, true); }
// Down through named files for a terminal that scrolls only whole rows:
// the other panel keeps its rows, so the list is redrawn as without them.
void BM_KeyBytes_DownNamedRows(benchmark::State& state) {
  RunKeys(state, [] { CursorDown(); }, 50, true, false, true);
}
BENCHMARK(BM_KeyBytes_Down)->Iterations(3);
BENCHMARK(BM_KeyBytes_DownMargins)->Iterations(3);
BENCHMARK(BM_KeyBytes_DownNamed)->Iterations(3);
BENCHMARK(BM_KeyBytes_DownNamedMargins)->Iterations(3);
BENCHMARK(BM_KeyBytes_PgDn)->Iterations(3);
BENCHMARK(BM_KeyBytes_EndHome)->Iterations(3);
BENCHMARK(BM_KeyBytes_Tab)->Iterations(3);
BENCHMARK(BM_KeyBytes_DownNamedRows)->Iterations(3);
BENCHMARK(BM_KeyBytes_HexDown)->Iterations(3);
BENCHMARK(BM_KeyBytes_HexDownRows)->Iterations(3);

}  // namespace
