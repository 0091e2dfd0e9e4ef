// The index run killed at random moments: the database is always whole
// (sqlite3's integrity check) and holds the index as it was before the
// run or as the run left it, never a part of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <thread>

#include "index/collection_fixture.h"
#include "kill_window.h"
#include "index/member_fixture.h"

namespace {

const std::string IndexKillCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";
// Rounds go on until this many runs were killed before they ended (a run
// that ended first narrows the kill window), up to a bound.
constexpr int KilledRounds = 10, MaxRounds = 60;

pid_t StartIndex(const std::string& db, const std::string& root) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    execl(IndexKillCli.c_str(), IndexKillCli.c_str(), "index", "--db", db.c_str(), root.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The images recorded and the files, as sqlite3 counts them; "" when the
// database is not whole.
std::string Counts(const std::string& db) {
  std::string check, counts;
  RunShell("sqlite3 '" + db + "' 'PRAGMA integrity_check' 2>&1", check);
  if (check != "ok\n") return "not whole: " + check;
  // Killed before the tables were made: an empty database, as before.
  RunShell("sqlite3 '" + db + "' \"SELECT count(*) FROM sqlite_master WHERE name = 'images'\"", counts);
  if (counts == "0\n") return "0\n0\n";
  RunShell("sqlite3 '" + db + "' 'SELECT count(*) FROM images; SELECT count(*) FROM files' 2>&1", counts);
  return counts;
}

// Runs `index --db DB ROOT` on a fresh copy of `from` (no file when it is
// empty) and kills it at a moment from the adaptive window (a run that
// ended first narrows it towards the run's start), until KilledRounds runs
// were killed before they ended; `judge` checks what each run left.
void KillIndexRuns(const std::string& db, const std::string& from, const std::string& root,
                   std::chrono::steady_clock::duration runTime, unsigned seed,
                   const std::function<void(bool killed, int round)>& judge) {
  std::mt19937 random(seed);
  int killedMidway = 0;
  KillWindow window{0, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(runTime).count())};
  for (int round = 0; round < MaxRounds && killedMidway < KilledRounds; ++round) {
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-journal");
    if (!from.empty()) std::filesystem::copy_file(from, db);
    const auto delay = window.Next(random);
    const pid_t pid = StartIndex(db, root);
    // The kill moment is the point of the test.
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status);
    killedMidway += killed;
    window.Learn(delay, false, !killed);
    judge(killed, round);
  }
  EXPECT_EQ(killedMidway, KilledRounds);
}

TEST(IndexKillTest, AKilledRunLeavesTheIndexAsBeforeOrAsAfter) {
  GeneratedCollection c(400);
  std::string root = c.dir.File("");
  root.pop_back();
  const std::string db = c.dir.File("kill.db");
  std::string out;
  // What a whole first run records, measured on a copy.
  const std::string reference = c.dir.File("reference.db");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RunShell(IndexKillCli + " index --db '" + reference + "' '" + root + "' >/dev/null 2>&1", out), 0);
  const auto runTime = std::chrono::steady_clock::now() - t0;
  const std::string full = Counts(reference);
  // The index is made into the tree it indexes: it is no container, so the
  // walk passes over it.
  KillIndexRuns(db, "", root, runTime, 7, [&](bool killed, int round) {
    if (!std::filesystem::exists(db)) return;  // killed before it made the file
    const std::string counts = Counts(db);
    if (killed) {
      EXPECT_TRUE(counts == "0\n0\n" || counts == full) << "round " << round << ": " << counts;
    } else {
      EXPECT_EQ(counts, full);
    }
    // The next run finishes what the killed one did not.
    ASSERT_EQ(RunShell(IndexKillCli + " index --db '" + db + "' '" + root + "' >/dev/null 2>&1", out), 0);
    EXPECT_EQ(Counts(db), full);
  });
}

// A second run that reads a changed archive again (its members dropped
// and recorded anew), killed at random moments: the index as the first run
// left it, or as the second leaves it.
TEST(IndexKillTest, AKilledRunOverAChangedArchiveLeavesTheIndexAsBeforeOrAsAfter) {
  MemberTree t;
  const std::string db = t.dir.File("kill.db"), first = t.dir.File("first.db"), second = t.dir.File("second.db");
  std::string out;
  ASSERT_EQ(RunShell(IndexKillCli + " index --db '" + first + "' '" + t.root + "' >/dev/null 2>&1", out), 0);
  const std::string before = Counts(first);
  // The ZIP made again with every image of a 200-image collection more.
  GeneratedCollection more(200);
  std::string files;
  for (const std::string& p : more.trd) files += " '" + p + "'";
  ASSERT_EQ(RunShell("zip -q -j '" + t.zip + "'" + files + " >/dev/null 2>&1", out), 0);
  std::filesystem::copy_file(first, second);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RunShell(IndexKillCli + " index --db '" + second + "' '" + t.root + "' >/dev/null 2>&1", out), 0);
  const auto runTime = std::chrono::steady_clock::now() - t0;
  const std::string after = Counts(second);
  ASSERT_NE(before, after);
  KillIndexRuns(db, first, t.root, runTime, 8, [&](bool killed, int round) {
    const std::string counts = Counts(db);
    EXPECT_TRUE(counts == before || counts == after) << "round " << round << ": " << counts;
    if (!killed) {
      EXPECT_EQ(counts, after);
    }
    ASSERT_EQ(RunShell(IndexKillCli + " index --db '" + db + "' '" + t.root + "' >/dev/null 2>&1", out), 0);
    EXPECT_EQ(Counts(db), after);
  });
}

// A run that brings an index of version 2 up, killed at random moments:
// the index is whole, of version 2 as it was, or of this version with the
// trigrams of every name it holds.
TEST(IndexKillTest, AKilledRunBringingAnIndexUpLeavesItAsItWasOrUpToDate) {
  ScratchDir dir;
  const std::string former = dir.File("former.db"), db = dir.File("kill.db"), script = dir.File("former.sql");
  std::filesystem::create_directory(dir.File("empty"));
  {
    // 60,000 files in 100 images: bringing it up takes a while.
    std::ofstream sql(script);
    sql << FormerIndexSchema(2)
        << "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 100) "
           "INSERT INTO images(id, path, kind, size, mtime_ns) SELECT k, '/zx/disk' || k || '.trd', 'trd', 655360, 0 "
           "FROM n;\n"
           "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 60000) "
           "INSERT INTO files(image_id, position, name, type, start, length, sectors, deleted) "
           "SELECT 1 + k % 100, k / 100, 'game' || (k % 9973), 'C', 0, k % 40000, 1, 0 FROM n;\n";
  }
  std::string out;
  ASSERT_EQ(RunShell("sqlite3 '" + former + "' < '" + script + "'", out), 0);
  auto state = [](const std::string& path) {
    std::string check, counts;
    RunShell("sqlite3 '" + path + "' 'PRAGMA integrity_check' 2>&1", check);
    if (check != "ok\n") return "not whole: " + check;
    RunShell("sqlite3 '" + path + "' \"PRAGMA user_version; SELECT count(*) FROM files; SELECT count(*) FROM "
             "sqlite_master WHERE name = 'files_trigram'\" 2>&1", counts);
    if (counts == "3\n60000\n1\n") {
      // The trigrams of every name: each of these finds the files that hold it.
      std::string a, b;
      RunShell("sqlite3 '" + path + "' \"SELECT count(*) FROM files_trigram WHERE files_trigram MATCH '\\\"me9\\\"'\"", a);
      RunShell("sqlite3 '" + path + "' \"SELECT count(*) FROM files WHERE name LIKE '%me9%'\"", b);
      if (a != b || a == "0\n") return "trigrams " + a + " of " + b;
    }
    return counts;
  };
  const std::string before = state(former);
  ASSERT_EQ(before, "2\n60000\n0\n");
  std::filesystem::copy_file(former, db);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RunShell(IndexKillCli + " index --db '" + db + "' '" + dir.File("empty") + "' 2>&1", out), 0);
  const auto runTime = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(out, "index upgraded from version 2 to version 3\n0 added, 0 changed, 0 removed, 0 unchanged, 0 unreadable; "
                 "0 files recorded\n");
  const std::string after = state(db);
  ASSERT_EQ(after, "3\n60000\n1\n");
  KillIndexRuns(db, former, dir.File("empty"), runTime, 9, [&](bool killed, int round) {
    const std::string now = state(db);
    EXPECT_TRUE(now == before || now == after) << "round " << round << ": " << now;
    if (!killed) {
      EXPECT_EQ(now, after);
    }
  });
}

}  // namespace
