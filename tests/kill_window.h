// Kill moments for the kill tests: a command runs in a child process that
// is killed after a delay. Most of a short command's run is the process
// starting, and moments drawn from the whole run seldom land inside the
// work that matters: the window narrows towards the work as kills land
// before it begins or after it ends, and widens again when it has become
// too narrow for the timing's noise. A test goes on, up to a bound, until
// enough kills landed inside.
#pragma once
#include <algorithm>
#include <chrono>
#include <random>

struct KillWindow {
  long from = 0, to = 0;  // microseconds after the start
  std::chrono::microseconds Next(std::mt19937& r) const {
    return std::chrono::microseconds(from + static_cast<long>(r() % static_cast<unsigned long>(to - from + 1)));
  }
  void Learn(std::chrono::microseconds delay, bool beforeFirst, bool afterLast) {
    if (beforeFirst) from = (from + delay.count()) / 2;
    if (afterLast) to = (to + delay.count()) / 2;
    if (to - from < 200) {
      from = std::max<long>(0, from - 1000);
      to += 1000;
    }
  }
};

// At least MinKills kills, and more, up to MaxKills, until InsideKills of
// them landed inside the work.
constexpr int MinKills = 30, InsideKills = 10, MaxKills = 300;
inline bool MoreKills(int kills, int inside) {
  return kills < MaxKills && (kills < MinKills || inside < InsideKills);
}
