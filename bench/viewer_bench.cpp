// Holding a key in the Z80 view and the hex dump of a 48K memory image:
// the time of one scroll step (the key's new first byte and the page
// redrawn into the console) and the terminal bytes that bring a terminal
// up to date after it, beside a full repaint of the same page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "viewer/frame.h"
#include "viewer/session.h"
#include "z80/disasm.h"

namespace {

constexpr uint16_t kLength = 49152;

// A 48K image of pseudo-random bytes in Session, as the loading frame
// leaves it for a memory image.
void LoadImage() {
  Session.fileLength = kLength;
  Session.origin = 0x4000;
  Session.topOffset = 0;
  Session.fileBuffer.reset(new uint8_t[kLength + 4]());
  uint32_t state = 12345;
  for (uint32_t i = 0; i < kLength; ++i) {
    state = state * 1103515245u + 12345u;
    Session.fileBuffer[i] = static_cast<uint8_t>(state >> 16);
  }
  ResetConsole();
}

using Draw = void (*)();
using Scroll = uint32_t (*)(int, uint32_t, uint32_t);

void DrawZ80() { DrawZ80Page(25); }

// One key held down: each step moves the page as the view does and redraws
// it; where the key can go no further the page starts again from `first`.
void ScrollSteps(benchmark::State& state, int key, Draw draw, Scroll scroll, uint32_t first = 0) {
  LoadImage();
  Session.topOffset = first;
  DecimalMode = state.range(0) != 0;
  TerminalView view;
  draw();
  RenderScreen(view, Console);
  int64_t bytes = 0;
  for (auto _ : state) {
    uint32_t top = scroll(ExtKey + key, Session.topOffset, Session.fileLength);
    if (top == Session.topOffset) top = first;
    Session.topOffset = top;
    draw();
    bytes += static_cast<int64_t>(RenderScreen(view, Console).size());
  }
  DecimalMode = false;
  state.counters["terminal_bytes_per_step"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetLabel(state.range(0) != 0 ? "decimal" : "hex");
}

// The whole page drawn and sent to a terminal that has to be repainted:
// what every step would cost without the differential render.
void FullRepaint(benchmark::State& state, Draw draw) {
  LoadImage();
  DecimalMode = state.range(0) != 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    TerminalView view;
    draw();
    bytes += static_cast<int64_t>(RenderScreen(view, Console).size());
  }
  DecimalMode = false;
  state.counters["terminal_bytes_per_step"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetLabel(state.range(0) != 0 ? "decimal" : "hex");
}

void BM_Z80Down(benchmark::State& s) { ScrollSteps(s, Key::Down, DrawZ80, Z80ScrolledTop); }
void BM_Z80PgDn(benchmark::State& s) { ScrollSteps(s, Key::PgDn, DrawZ80, Z80ScrolledTop); }
void BM_Z80Up(benchmark::State& s) { ScrollSteps(s, Key::Up, DrawZ80, Z80ScrolledTop, kLength - 1); }
void BM_Z80FullRepaint(benchmark::State& s) { FullRepaint(s, DrawZ80); }
void BM_HexDown(benchmark::State& s) { ScrollSteps(s, Key::Down, DrawHexPage, HexScrolledTop); }
void BM_HexPgDn(benchmark::State& s) { ScrollSteps(s, Key::PgDn, DrawHexPage, HexScrolledTop); }
void BM_HexFullRepaint(benchmark::State& s) { FullRepaint(s, DrawHexPage); }

}  // namespace

BENCHMARK(BM_Z80Down)->Arg(0)->Arg(1);
BENCHMARK(BM_Z80PgDn)->Arg(0)->Arg(1);
BENCHMARK(BM_Z80Up)->Arg(0);
BENCHMARK(BM_Z80FullRepaint)->Arg(0)->Arg(1);
BENCHMARK(BM_HexDown)->Arg(0);
BENCHMARK(BM_HexPgDn)->Arg(0);
BENCHMARK(BM_HexFullRepaint)->Arg(0);
