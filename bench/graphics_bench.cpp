// Bytes written to the terminal for the screen picture, per way of drawing
// it: the first picture, and each FLASH toggle after it. Counters report
// the bytes (and toggle bytes as a share of the first picture); the time is
// the time to make them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/termgraphics.h"
#include "viewer/screen_core.h"

namespace {

// A busy picture (pseudo-random bitmap and colours) whose FLASH cells are
// one in `flashEvery`.
ScreenBuffer Picture(int flashEvery) {
  ScreenBuffer s;
  uint32_t state = 2024;
  for (size_t i = 0; i < s.size(); ++i) {
    state = state * 1103515245u + 12345u;
    s[i] = static_cast<uint8_t>(state >> 16);
  }
  for (int n = 0; n < ScreenCellCount; ++n) {
    uint8_t& a = s[ScreenBitmapBytes + static_cast<size_t>(n)];
    a = static_cast<uint8_t>((a & 0x7F) | (n % flashEvery == 0 ? 0x80 : 0));
  }
  return s;
}

enum Way { Kitty, Sixel, BlocksTrue, Blocks16 };

void Run(benchmark::State& state, Way way) {
  const ScreenBuffer screen = Picture(static_cast<int>(state.range(0)));
  GraphicsFrame normal, flashed;
  DrawScreenPicture(normal, screen, false);
  DrawScreenPicture(flashed, screen, true);
  size_t first = 0, toggle = 0;
  for (auto _ : state) {
    // 120 x 40 cells of 8 x 16 pixels: the picture at its own size.
    const PictureLayout layout = LayoutPicture(120, 40, 8, 16);
    std::string a, b, c;
    switch (way) {
      case Kitty: {
        KittyView v;
        v.layout = layout;
        a = KittyShow(v, normal);
        a += KittyPreload(v, flashed);
        b = KittyShow(v, flashed);
        c = KittyShow(v, normal);
        break;
      }
      case Sixel: {
        SixelView v;
        v.layout = layout;
        v.cellWidth = 8;
        v.cellHeight = 16;
        a = SixelShow(v, normal);
        b = SixelShow(v, flashed);
        c = SixelShow(v, normal);
        break;
      }
      case BlocksTrue:
      case Blocks16: {
        BlockView v;
        v.columns = 120;
        v.rows = 40;
        v.cellWidth = 8;
        v.cellHeight = 16;
        v.trueColour = way == BlocksTrue;
        BlocksShow(v, normal, a);
        BlocksShow(v, flashed, b);
        BlocksShow(v, normal, c);
        break;
      }
    }
    first = a.size();
    toggle = (b.size() + c.size()) / 2;
    benchmark::DoNotOptimize(c);
  }
  state.counters["first_bytes"] = static_cast<double>(first);
  state.counters["toggle_bytes"] = static_cast<double>(toggle);
  state.counters["toggle_share"] = first ? static_cast<double>(toggle) / static_cast<double>(first) : 0;
}

void BM_Kitty(benchmark::State& s) { Run(s, Kitty); }
void BM_Sixel(benchmark::State& s) { Run(s, Sixel); }
void BM_BlocksTrueColour(benchmark::State& s) { Run(s, BlocksTrue); }
void BM_Blocks16Colours(benchmark::State& s) { Run(s, Blocks16); }

}  // namespace

// The argument: one cell in N flashes (768: one cell, 1: all of them).
BENCHMARK(BM_Kitty)->Arg(768)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sixel)->Arg(768)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocksTrueColour)->Arg(768)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blocks16Colours)->Arg(768)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);
