// Entering a ZIP archive of 10,000 members as a panel, timed side by side
// with `bsdtar -tf` listing the same archive: each iteration runs both, and
// the counters give their mean times and the ratio (Pelmora / bsdtar).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"

namespace {

constexpr int MemberCount = 10000;

struct BigZip {
  std::string dir;
  BigZip() {
    char tmpl[] = "/tmp/pelmora-bench-zip-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    // The newlines belong to the shell's double-quoted argument and the indent before writestr is
    // Python's loop body, so both must stay. Member 301 becomes set01/game00301.trd with 1 byte
    // (301 % 300); sizes run from 0 to 299.
    const std::string make = "python3 -c \"import zipfile\n"
                             "z=zipfile.ZipFile('" + dir + "/big.zip','w',zipfile.ZIP_DEFLATED)\n"
                             "for i in range(" + std::to_string(MemberCount) + "):\n"
                             "  z.writestr('set%02d/game%05d.trd' % (i % 50, i), b'x' * (i % 300))\n"
                             "z.close()\"";
    if (std::system(make.c_str()) != 0) std::abort();
    if (chdir(dir.c_str()) != 0) std::abort();
  }
  ~BigZip() {
    // The process steps out of the directory before deleting it; if it cannot, the directory is
    // left in place.
    if (chdir("/") != 0) return;
    std::filesystem::remove_all(dir);
  }
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_EnterZip10000VsBsdtar(benchmark::State& state) {
  // Built on the first call, ahead of the timed loop. Its constructor's chdir is what lets bsdtar
  // find big.zip by its bare name.
  static BigZip zip;
  if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) {
    state.SkipWithError("bsdtar is missing: install libarchive-tools");
    return;
  }
  StartHeadless();
  Panel& panel = LeftPanelState;
  panel = Panel{};
  panel.directory = HostToDosPath(zip.dir);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    if (!EnterArchivePanel(panel, "big.zip")) state.SkipWithError("the archive was not entered");
    ours += Seconds(t);
    // Leaving falls between the two measured spans, so neither mean includes it.
    LeaveArchive(panel);
    t = std::chrono::steady_clock::now();
    // The peer's time includes starting a shell and the bsdtar process.
    if (std::system("bsdtar -tf big.zip >/dev/null") != 0) state.SkipWithError("bsdtar failed");
    peer += Seconds(t);
  }
  const double n = static_cast<double>(state.iterations());
  // Sums in seconds become means in milliseconds: 0.5 s over 20 iterations gives 25. A ratio under
  // 1 means the panel was faster.
  state.counters["pelmora_ms"] = 1000 * ours / n;
  state.counters["bsdtar_ms"] = 1000 * peer / n;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_EnterZip10000VsBsdtar)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
