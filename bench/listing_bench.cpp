// The BASIC listing of a 40 KB program: making the listing, and End and
// Home in it (the page read from the work file and drawn, then the bytes
// the terminal is sent for it). Also End and Home in a ZXWord text of the
// same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/hostfile.h"
#include "platform/terminal.h"
#include "viewer/basic_core.h"
#include "viewer/basic_view.h"
#include "viewer/zxword_core.h"
#include "viewer/zxword_view.h"

namespace {

// A program of about 40 KB: lines of keywords, strings, numbers with their
// hidden forms and a colour control, some longer than a record.
const std::vector<uint8_t>& Program40K() {
  static const std::vector<uint8_t> program = [] {
    std::vector<uint8_t> p;
    for (unsigned n = 1; p.size() < 40 * 1024; ++n) {
      std::vector<uint8_t> text = {245, '"', 16, 2, 'r', 'o', 'w', '"', ';', 'a', '+', '1', '0', 14, 0, 0, 10, 0, 0};
      if (n % 7 == 0)
        for (int i = 0; i < 90; ++i) text.push_back(static_cast<uint8_t>('a' + i % 26));
      text.insert(text.end(), {203, 236, '2', '0', 14, 0, 0, 20, 0, 0, 13});
      p.push_back(static_cast<uint8_t>((n % 10000) >> 8));
      p.push_back(static_cast<uint8_t>(n % 10000));
      p.push_back(static_cast<uint8_t>(text.size() & 0xFF));
      p.push_back(static_cast<uint8_t>(text.size() >> 8));
      p.insert(p.end(), text.begin(), text.end());
    }
    return p;
  }();
  return program;
}

void BM_ListBasic40K(benchmark::State& state) {
  const std::vector<uint8_t>& program = Program40K();
  BasicListing listing;
  for (auto _ : state) {
    ListBasicProgram(program, true, listing);
    benchmark::DoNotOptimize(listing.records.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(program.size()));
  state.counters["records"] = listing.RecordCount();
}
BENCHMARK(BM_ListBasic40K)->Unit(benchmark::kMicrosecond);

// End, then Home, in the listing: each step moves the top record, reads
// and draws the page, and renders the change for the terminal.
void BM_ListingEndAndHome(benchmark::State& state) {
  BasicListing listing;
  ListBasicProgram(Program40K(), true, listing);
  const std::string path = (std::filesystem::temp_directory_path() / "pelmora-bench-listing.tmp").string();
  HostFile file;
  if (!file.Create(path) || !WriteListingRecords(file, listing, nullptr)) {
    state.SkipWithError("cannot write the work file");
    return;
  }
  ResetConsole();
  TerminalView view;
  const uint32_t n = listing.RecordCount();
  uint32_t top = 0;
  int error = 0;
  DrawListingPage(file, n, top, &error);
  RenderScreen(view, Console);
  int64_t bytes = 0, steps = 0;
  bool toEnd = true;
  for (auto _ : state) {
    MoveListingTop(toEnd ? ListingKey::End : ListingKey::Home, n, top);
    toEnd = !toEnd;
    if (!DrawListingPage(file, n, top, &error)) {
      state.SkipWithError("cannot read the work file");
      break;
    }
    bytes += static_cast<int64_t>(RenderScreen(view, Console).size());
    ++steps;
  }
  file.Close();
  std::filesystem::remove(path);
  state.counters["records"] = n;
  state.counters["terminal_bytes_per_step"] = steps ? static_cast<double>(bytes) / static_cast<double>(steps) : 0;
}
BENCHMARK(BM_ListingEndAndHome)->Unit(benchmark::kMicrosecond);

// A redraw of the same page: read from the work file and drawn, the
// terminal sent nothing (nothing changed).
void BM_ListingRedraw(benchmark::State& state) {
  BasicListing listing;
  ListBasicProgram(Program40K(), true, listing);
  const std::string path = (std::filesystem::temp_directory_path() / "pelmora-bench-redraw.tmp").string();
  HostFile file;
  if (!file.Create(path) || !WriteListingRecords(file, listing, nullptr)) {
    state.SkipWithError("cannot write the work file");
    return;
  }
  ResetConsole();
  TerminalView view;
  const uint32_t n = listing.RecordCount();
  int error = 0;
  DrawListingPage(file, n, n - ListingPageRows, &error);
  RenderScreen(view, Console);
  int64_t bytes = 0;
  for (auto _ : state) {
    DrawListingPage(file, n, n - ListingPageRows, &error);
    bytes += static_cast<int64_t>(RenderScreen(view, Console).size());
  }
  file.Close();
  std::filesystem::remove(path);
  state.counters["terminal_bytes_per_step"] =
      static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ListingRedraw)->Unit(benchmark::kMicrosecond);

// The same in a ZXWord text of 40 KB (short lines, CR LF ends).
void BM_TextEndAndHome(benchmark::State& state) {
  std::vector<uint8_t> text;
  for (int i = 0; text.size() < 40 * 1024; ++i) {
    const std::string line = "line " + std::to_string(i) + "\tsome words of text\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  ResetConsole();
  TerminalView view;
  const uint32_t lines = CountTextLines(text);
  TextPosition position;
  DrawTextPage(text, position);
  RenderScreen(view, Console);
  int64_t bytes = 0, steps = 0;
  bool toEnd = true;
  for (auto _ : state) {
    MoveTextPosition(text, lines, toEnd ? TextKey::End : TextKey::Home, position);
    toEnd = !toEnd;
    DrawTextPage(text, position);
    bytes += static_cast<int64_t>(RenderScreen(view, Console).size());
    ++steps;
  }
  state.counters["lines"] = lines;
  state.counters["terminal_bytes_per_step"] = steps ? static_cast<double>(bytes) / static_cast<double>(steps) : 0;
}
BENCHMARK(BM_TextEndAndHome)->Unit(benchmark::kMicrosecond);

}  // namespace
