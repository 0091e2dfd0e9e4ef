// Replacing a file whole: the order of its steps on the disk, the file the
// user named (links followed and kept, owner and mode kept), every failure
// leaving the old file or the new one, and recovery files trusted only when
// they are the user's own and applied only when the file is as a cut copy
// leaves it.
#include "platform/filereplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "platform/state_home_fixture.h"

namespace {

const Bytes OldBytes = Pattern(8 * 256, 1);
const Bytes NewBytes = Pattern(8 * 256, 2);

// The position of the first record of that kind on that path; -1 if none.
long Step(const std::vector<HostOpRecord>& trace, HostOpKind kind, const std::string& path) {
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].kind == kind && trace[i].path == path && !trace[i].failed) return static_cast<long>(i);
  return -1;
}

std::vector<std::string> FilereplaceNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A write in place cut after its journal: the journal is pending.
std::string CutInPlace(const std::string& path) {
  ScopedHostFault cut(HostOpWrite, 2, ErrWriteFault);  // the journal, then the file
  ReplaceOutcome o;
  EXPECT_FALSE(ReplaceHostFileContents(path, NewBytes, "squeeze", &o));
  EXPECT_TRUE(o.journalKept);
  return o.journal;
}

class ScopedUser {
 public:
  explicit ScopedUser(long uid) { SetHostUserForTests(uid); }
  ~ScopedUser() { SetHostUserForTests(-1); }
};

TEST(ReplaceOrder, BesideTheDataIsFlushedBeforeTheRenameAndTheDirectoryAfterIt) {
  ScratchDir dir;
  WriteBytes(dir.File("d.trd"), OldBytes);
  const std::string real = std::filesystem::canonical(dir.File("d.trd")).string();
  const std::string work = ReplaceWorkPath(real);
  StartHostOpTrace();
  ReplaceOutcome o;
  ASSERT_TRUE(ReplaceHostFileContents(dir.File("d.trd"), NewBytes, "test", &o));
  const std::vector<HostOpRecord> trace = StopHostOpTrace();
  const long write = Step(trace, HostOpWrite, work), flush = Step(trace, HostOpFlush, work),
             rename = Step(trace, HostOpRename, work), dirFlush = Step(trace, HostOpDirFlush, dir.Path());
  ASSERT_GE(write, 0);
  EXPECT_LT(write, flush);
  EXPECT_LT(flush, rename);
  EXPECT_EQ(trace[static_cast<size_t>(rename)].to, real);
  EXPECT_LT(rename, dirFlush);
  EXPECT_EQ(ReadBytes(real), NewBytes);
}

TEST(ReplaceOrder, InPlaceTheJournalIsOnTheDiskBeforeTheFirstWriteAndErasedAfterTheFlush) {
  ScratchDir dir;
  WriteBytes(dir.File("d.trd"), OldBytes);
  ASSERT_EQ(link(dir.File("d.trd").c_str(), dir.File("e.trd").c_str()), 0);
  const std::string real = std::filesystem::canonical(dir.File("d.trd")).string();
  StartHostOpTrace();
  ReplaceOutcome o;
  ASSERT_TRUE(ReplaceHostFileContents(dir.File("d.trd"), NewBytes, "test", &o));
  const std::vector<HostOpRecord> trace = StopHostOpTrace();
  // The journal is the file created exclusively; found by its name's ending.
  std::string journal;
  for (const HostOpRecord& r : trace)
    if (r.kind == HostOpWrite && r.path.ends_with(".journal")) journal = r.path;
  ASSERT_FALSE(journal.empty());
  const long journalWrite = Step(trace, HostOpWrite, journal), journalFlush = Step(trace, HostOpFlush, journal),
             dirFlush = Step(trace, HostOpDirFlush, dir.Path()), fileWrite = Step(trace, HostOpWrite, real),
             fileFlush = Step(trace, HostOpFlush, real), erase = Step(trace, HostOpErase, journal);
  EXPECT_LT(journalWrite, journalFlush);
  EXPECT_LT(journalFlush, dirFlush);
  EXPECT_LT(dirFlush, fileWrite);
  EXPECT_LT(fileWrite, fileFlush);
  EXPECT_LT(fileFlush, erase);
  EXPECT_EQ(ReadBytes(dir.File("e.trd")), NewBytes);
  EXPECT_EQ(FilereplaceNames(dir.Path()), (std::vector<std::string>{"d.trd", "e.trd"}));
}

// New contents that end in zeros, given as their first three sectors and
// the length: the file becomes all eight sectors either way.
Bytes ZeroTailed() {
  Bytes bytes = Pattern(3 * 256, 2);
  bytes.resize(8 * 256, 0);
  return bytes;
}

// A source file whose bytes from 100 on are sectors 3 to 5 of the new
// contents (see Taken).
const Bytes TakenSource = [] {
  Bytes bytes = Pattern(100, 9);
  const Bytes run = Pattern(3 * 256, 7);
  bytes.insert(bytes.end(), run.begin(), run.end());
  return bytes;
}();

// New contents whose sectors 3 to 5 are taken from the source, then zeros.
Bytes Taken() {
  Bytes bytes = Pattern(3 * 256, 2);
  bytes.insert(bytes.end(), TakenSource.begin() + 100, TakenSource.end());
  bytes.resize(8 * 256, 0);
  return bytes;
}

// Every operation failing in turn, with an error and as a full disk from
// there on, for a file alone and one with a second link, and for contents
// given whole, given up to a zero tail and given with a run taken from
// another file: the file is the old or the new one once the next writing
// command has finished what was cut, and nothing is left beside it.
TEST(ReplaceFaults, EveryFailedOperationLeavesTheOldFileOrTheNew) {
  for (const int kind : {0, 1, 2, 3, 4, 5}) {
    const bool linked = kind & 1;
    const int form = kind / 2;  // whole, zero tail, a run taken
    SCOPED_TRACE(std::string(linked ? "linked" : "alone") + (form == 1 ? ", zero tail" : form == 2 ? ", taken" : ""));
    const Bytes Wanted = form == 0 ? NewBytes : form == 1 ? ZeroTailed() : Taken();
    ScratchDir sources;
    WriteBytes(sources.File("source"), TakenSource);
    HostFile source;
    ASSERT_TRUE(source.Open(sources.File("source"), HostFile::Mode::ReadOnly));
    auto replace = [&](const std::string& path, ReplaceOutcome* o) {
      if (form == 0) return ReplaceHostFileContents(path, Wanted, "test", o);
      if (form == 1)
        return ReplaceHostFileContentsToSize(path, std::span(Wanted).first(3 * 256),
                                             static_cast<uint32_t>(Wanted.size()), "test", o);
      // The contents given hold zeros where the run goes: only the run is used there.
      HostFile image;
      image.OpenInMemory("image", 8 * 256);
      EXPECT_TRUE(image.WriteAt(0, Wanted.data(), 3 * 256));
      EXPECT_TRUE(image.MemoryTakeLater(source, 100, 3 * 256, 3 * 256));
      return ReplaceHostFileContentsToSize(path, image.MemoryFilled(), image.Size(), "test", o, false,
                                           image.MemoryTaken());
    };
    ScratchDir dir;
    const std::string path = dir.File("d.trd");
    WriteBytes(path, OldBytes);
    if (linked) {
      ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
    }
    uint32_t total = 0;
    {
      ScopedHostFault count(HostOpAll, 0, ErrNone);
      ASSERT_TRUE(replace(path, nullptr));
      ASSERT_EQ(ReadBytes(path), Wanted);
      total = HostFaultCount();
    }
    for (const int error : {static_cast<int>(ErrWriteFault), static_cast<int>(ErrDiskFull)}) {
      for (uint32_t n = 1; n <= total; ++n) {
        WriteBytes(path, OldBytes);
        ReplaceOutcome o;
        bool ok;
        {
          ScopedHostFault fault(HostOpAll, n, error, error == ErrDiskFull);
          ok = replace(path, &o);
        }
        const Bytes now = ReadBytes(path);
        if (ok) {
          EXPECT_EQ(now, Wanted) << n;
        }
        if (!ok) {
          EXPECT_NE(o.error, 0) << n;
        }
        EXPECT_TRUE(now == OldBytes || now == Wanted) << linked << " " << n;
        const RecoveryResult r = FinishPendingRecovery(path).result;
        EXPECT_TRUE(r == RecoveryResult::Nothing || r == RecoveryResult::Finished) << n;
        const Bytes after = ReadBytes(path);
        EXPECT_TRUE(after == OldBytes || after == Wanted) << linked << " " << n;
        if (o.journalKept) {
          EXPECT_EQ(after, Wanted) << n;
        }
        if (linked) {
          EXPECT_EQ(ReadBytes(dir.File("e.trd")), after) << n;
        }
        const std::vector<std::string> expected =
            linked ? std::vector<std::string>{"d.trd", "e.trd"} : std::vector<std::string>{"d.trd"};
        EXPECT_EQ(FilereplaceNames(dir.Path()), expected) << linked << " " << error << " " << n;
      }
    }
  }
}

TEST(ReplaceTarget, ASymbolicLinkIsFollowedAndKeptAndOtherLinksSeeTheNewContents) {
  ScratchDir dir, other;
  WriteBytes(other.File("real.trd"), OldBytes);
  ASSERT_EQ(chmod(other.File("real.trd").c_str(), 0640), 0);
  ASSERT_EQ(link(other.File("real.trd").c_str(), other.File("second.trd").c_str()), 0);
  ASSERT_EQ(symlink(other.File("real.trd").c_str(), dir.File("link.trd").c_str()), 0);
  struct stat before;
  ASSERT_EQ(stat(other.File("real.trd").c_str(), &before), 0);
  ASSERT_TRUE(ReplaceHostFileContents(dir.File("link.trd"), NewBytes, "test", nullptr));
  struct stat st;
  ASSERT_EQ(lstat(dir.File("link.trd").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(other.File("real.trd")), NewBytes);
  EXPECT_EQ(ReadBytes(other.File("second.trd")), NewBytes);
  ASSERT_EQ(stat(other.File("real.trd").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, before.st_ino);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// In a sticky directory anyone may write (/tmp), a link another user put
// there is not followed, as the kernel's protected links rule has it: the
// file it points at stays as it was, whoever runs the command.
TEST(ReplaceTarget, AnotherUsersLinkInAStickyDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user is made by the superuser";
  ScratchDir shared, other;
  ASSERT_EQ(chmod(shared.File("").c_str(), 01777), 0);
  WriteBytes(other.File("precious.trd"), OldBytes);
  ASSERT_EQ(symlink(other.File("precious.trd").c_str(), shared.File("out.trd").c_str()), 0);
  ASSERT_EQ(lchown(shared.File("out.trd").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(ReplaceHostFileContents(shared.File("out.trd"), NewBytes, "test", nullptr));
  EXPECT_EQ(ReadBytes(other.File("precious.trd")), OldBytes);
  // The user's own link there is followed.
  ASSERT_EQ(lchown(shared.File("out.trd").c_str(), 0, 0), 0);
  EXPECT_TRUE(ReplaceHostFileContents(shared.File("out.trd"), NewBytes, "test", nullptr));
  EXPECT_EQ(ReadBytes(other.File("precious.trd")), NewBytes);
}

TEST(ReplaceTarget, TheOwnerGroupAndModeOfAnotherUsersFileAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  ScratchDir dir;
  WriteBytes(dir.File("d.trd"), OldBytes);
  ASSERT_EQ(chown(dir.File("d.trd").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.File("d.trd").c_str(), 0604), 0);
  ASSERT_TRUE(ReplaceHostFileContents(dir.File("d.trd"), NewBytes, "test", nullptr));
  struct stat st;
  ASSERT_EQ(stat(dir.File("d.trd").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), NewBytes);
}

// An ordinary user may write another user's file but cannot give a new
// file its owner: the contents go in place, and the owner stays, both for
// contents in memory and for a work file a caller wrote.
TEST(ReplaceTarget, AFileWhoseOwnerCannotBeGivenIsWrittenInPlaceAndKeepsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user is made by the superuser";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.File("d.trd");
  for (const bool fromWork : {false, true}) {
    WriteBytes(path, OldBytes);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(seteuid(65534), 0);
    bool ok = false;
    if (fromWork) {
      HostFile work;
      std::string workPath;
      ok = CreateReplaceWork(path, work, workPath, nullptr) && work.Write(NewBytes.data(), NewBytes.size()) == NewBytes.size();
      work.Close();
      ok = ok && PutReplaceWorkInPlace(workPath, path, false, nullptr);
    } else {
      ok = ReplaceHostFileContents(path, NewBytes, "test", nullptr);
    }
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_TRUE(ok) << fromWork;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << fromWork;
    EXPECT_EQ(ReadBytes(path), NewBytes) << fromWork;
    EXPECT_EQ(FilereplaceNames(dir.Path()), std::vector<std::string>{"d.trd"}) << fromWork;
  }
}

// A recovery file that is not the user's own is never read, applied or
// removed: one owned by someone else (the owner check faked through the
// platform layer, and for real when the test runs as the superuser) and
// one others may write.
TEST(RecoveryTrust, AJournalNotTheUsersOwnIsIgnoredAndTheFileLeftAlone) {
  for (int way = 0; way < 3; ++way) {
    if (way == 2 && geteuid() != 0) continue;
    ScratchDir dir;
    const std::string path = dir.File("d.trd");
    WriteBytes(path, OldBytes);
    ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
    const std::string journal = CutInPlace(path);
    const Bytes journalBytes = ReadBytes(journal);
    RecoveryReport r;
    {
      ScopedUser other(way == 0 ? static_cast<long>(geteuid()) + 4321 : -1);
      if (way == 1) {
        ASSERT_EQ(chmod(journal.c_str(), 0620), 0);
      }
      if (way == 2) {
        ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
      }
      EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::Untrusted) << way;
      r = FinishPendingRecovery(path);
    }
    EXPECT_EQ(r.result, RecoveryResult::Ignored) << way;
    EXPECT_EQ(r.journal, journal);
    EXPECT_NE(RecoveryReportText("d.trd", r).find("ignored"), std::string::npos);
    EXPECT_EQ(ReadBytes(journal), journalBytes) << "left alone";
    EXPECT_EQ(ReadBytes(path), OldBytes) << "not applied";
  }
}

TEST(RecoveryTrust, APendingJournalIsFoundByEveryNameInItsDirectoryAndStopsAnotherReplacement) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  WriteBytes(path, OldBytes);
  ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
  const std::string journal = CutInPlace(path);
  const PendingRecovery p = FindPendingRecovery(dir.File("e.trd"));
  EXPECT_EQ(p.kind, PendingKind::Pending);
  EXPECT_EQ(p.journal, journal);
  EXPECT_EQ(p.operation, "squeeze");
  ReplaceOutcome o;
  EXPECT_FALSE(ReplaceHostFileContents(path, Pattern(8 * 256, 3), "test", &o));
  EXPECT_TRUE(o.refused);
  EXPECT_EQ(ReadBytes(path), OldBytes);
}

// New contents that do not come from the file (a host file copied over
// it): its cut write is finished first, then replaced, and no recovery file
// is left to roll the copy back.
TEST(RecoveryTrust, AWorkFileForOtherContentsFinishesACutWriteFirst) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  WriteBytes(path, OldBytes);
  ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
  CutInPlace(path);
  const Bytes copied = Pattern(8 * 256, 3);
  HostFile work;
  std::string workPath;
  ASSERT_TRUE(CreateReplaceWork(path, work, workPath, nullptr));
  ASSERT_EQ(work.Write(copied.data(), copied.size()), copied.size());
  work.Close();
  EXPECT_TRUE(PutReplaceWorkInPlace(workPath, path, false, nullptr));
  EXPECT_EQ(ReadBytes(dir.File("e.trd")), copied);
  EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::None);
  EXPECT_EQ(FinishPendingRecovery(path).result, RecoveryResult::Nothing);
  EXPECT_EQ(ReadBytes(path), copied);
  EXPECT_EQ(FilereplaceNames(dir.Path()), (std::vector<std::string>{"d.trd", "e.trd"}));
}

// The file changed after the cut (a sector that is neither its old nor its
// new contents, or another size): left as it is, the journal set aside
// under a name that says so.
TEST(RecoverySoundness, AFileChangedSinceTheCutIsLeftAloneAndTheJournalSetAside) {
  for (const bool resized : {false, true}) {
    ScratchDir dir;
    const std::string path = dir.File("d.trd");
    WriteBytes(path, OldBytes);
    ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
    const std::string journal = CutInPlace(path);
    Bytes changed = OldBytes;
    std::copy(NewBytes.begin(), NewBytes.begin() + 512, changed.begin());  // a cut copy's head
    changed[5 * 256 + 7] ^= 0xFF;                                           // and a later change
    if (resized) changed.resize(changed.size() + 256, 0);
    WriteBytes(path, changed);
    const RecoveryReport r = FinishPendingRecovery(path);
    EXPECT_EQ(r.result, RecoveryResult::SetAside);
    EXPECT_EQ(r.setAside, journal + ".set-aside");
    EXPECT_TRUE(FileThere(r.setAside));
    EXPECT_FALSE(FileThere(journal));
    EXPECT_EQ(ReadBytes(path), changed);
    const std::string text = RecoveryReportText("d.trd", r);
    EXPECT_NE(text.find("d.trd"), std::string::npos);
    EXPECT_NE(text.find(r.setAside), std::string::npos);
    EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::None);
  }
}

// Under a umask that lets the group write new files, the user's own
// journal and work file are still the user's alone, and trusted.
TEST(RecoverySoundness, ACutCopyIsFinishedWhateverMixOfOldAndNewSectorsItLeft) {
  const mode_t mask = umask(002);
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  WriteBytes(path, OldBytes);
  ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
  CutInPlace(path);
  Bytes torn = OldBytes;
  for (int s : {0, 3, 7}) std::copy_n(NewBytes.begin() + 256 * s, 256, torn.begin() + 256 * s);
  WriteBytes(path, torn);
  const RecoveryResult result = FinishPendingRecovery(path).result;
  umask(mask);
  EXPECT_EQ(result, RecoveryResult::Finished);
  EXPECT_EQ(ReadBytes(dir.File("e.trd")), NewBytes);
  EXPECT_EQ(FilereplaceNames(dir.Path()), (std::vector<std::string>{"d.trd", "e.trd"}));
}

TEST(RecoverySoundness, AJournalCutBeforeItWasWholeIsErasedAndTheFileUntouched) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  WriteBytes(path, OldBytes);
  ASSERT_EQ(link(path.c_str(), dir.File("e.trd").c_str()), 0);
  const std::string journal = CutInPlace(path);
  Bytes part = ReadBytes(journal);
  part.resize(part.size() - 300);
  WriteBytes(journal, part);
  EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::None);
  EXPECT_EQ(FinishPendingRecovery(path).result, RecoveryResult::Nothing);
  EXPECT_FALSE(FileThere(journal));
  EXPECT_EQ(ReadBytes(path), OldBytes);
}

// A work file a killed run left beside the file is removed by the next
// writing run, when it is the user's own; another user's is left alone.
TEST(RecoveryLeftovers, AKilledRunsWorkFileIsRemovedOnlyWhenTrusted) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  WriteBytes(path, OldBytes);
  const std::string work = ReplaceWorkPath(path);
  WriteBytes(work, Bytes(100, 7));
  chmod(work.c_str(), 0600);
  {
    ScopedUser other(static_cast<long>(geteuid()) + 4321);
    FinishPendingRecovery(path);
    EXPECT_TRUE(FileThere(work));
  }
  FinishPendingRecovery(path);
  EXPECT_FALSE(FileThere(work));
  EXPECT_EQ(ReadBytes(path), OldBytes);
}

// A directory that takes no new file: the journal goes to the private
// state directory, made mode 0700, and nothing to the temporary directory.
TEST(RecoveryPlace, WithoutRoomBesideTheJournalIsInThePrivateStateDirectoryOnly) {
  ScratchDir dir, tmp;
  const uid_t user = geteuid() == 0 ? 65534 : geteuid();
  ScopedStateHome state(user);
  const std::string path = dir.File("d.trd");
  WriteBytes(path, OldBytes);
  ASSERT_EQ(chown(dir.Path().c_str(), user, static_cast<gid_t>(-1)) == 0 || geteuid() != 0, true);
  ASSERT_EQ(chown(path.c_str(), user, static_cast<gid_t>(-1)) == 0 || geteuid() != 0, true);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string restore = savedTmp ? savedTmp : "";
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  std::string journal;
  {
    // The superuser writes any directory: the test runs the write as an
    // ordinary user.
    if (geteuid() == 0) {
      ASSERT_EQ(seteuid(user), 0);
    }
    journal = CutInPlace(path);
    EXPECT_EQ(std::filesystem::path(journal).parent_path(), std::filesystem::path(state.Journals()));
    EXPECT_EQ(FinishPendingRecovery(path).result, RecoveryResult::Finished);
    if (getuid() == 0) {
      ASSERT_EQ(seteuid(0), 0);
    }
  }
  chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ReadBytes(path), NewBytes);
  struct stat st;
  ASSERT_EQ(stat(state.Journals().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(state.Journals()));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
  if (savedTmp)
    setenv("TMPDIR", restore.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// Looking never makes anything: no state directory is created to look in.
TEST(RecoveryPlace, LookingForAJournalMakesNoDirectory) {
  ScratchDir dir;
  ScopedStateHome state;
  WriteBytes(dir.File("d.trd"), OldBytes);
  EXPECT_EQ(FindPendingRecovery(dir.File("d.trd")).kind, PendingKind::None);
  EXPECT_FALSE(FileThere(state.Journals()));
}

}  // namespace

namespace {

// The census answers as the look one file at a time does, for every kind
// of file in a directory of many: a cut write beside it, one whose journal
// is in the state directory, one whose journal is not the user's own, a
// link whose target's journal sits beside the target, and files with none.
TEST(RecoveryCensus, ManyFilesAreAnsweredAsEachAloneWouldBe) {
  ScratchDir dir, elsewhere;
  ScopedStateHome state;
  for (const char* name : {"plain.trd", "beside.trd", "stated.trd", "foreign.trd", "other.trd"})
    WriteBytes(dir.File(name), OldBytes);
  WriteBytes(elsewhere.File("target.trd"), OldBytes);
  ASSERT_EQ(symlink(elsewhere.File("target.trd").c_str(), dir.File("link.trd").c_str()), 0);
  for (const char* name : {"beside.trd", "stated.trd", "foreign.trd"})
    ASSERT_EQ(link(dir.File(name).c_str(), dir.File(std::string(name) + ".2").c_str()), 0);
  ASSERT_EQ(link(elsewhere.File("target.trd").c_str(), elsewhere.File("t2.trd").c_str()), 0);
  CutInPlace(dir.File("beside.trd"));
  CutInPlace(elsewhere.File("target.trd"));
  const std::string moved = CutInPlace(dir.File("stated.trd"));
  const std::string leaf = std::filesystem::path(moved).filename().string().substr(std::string(".pelmora-").size());
  ASSERT_FALSE(PrivateStateDirectory().empty());
  ASSERT_EQ(rename(moved.c_str(), (state.Journals() + "/" + leaf).c_str()), 0);
  ASSERT_EQ(chmod(CutInPlace(dir.File("foreign.trd")).c_str(), 0622), 0);

  const struct {
    const char* name;
    PendingKind kind;
  } cases[] = {{"plain.trd", PendingKind::None},         {"beside.trd", PendingKind::Pending},
               {"stated.trd", PendingKind::Pending},     {"foreign.trd", PendingKind::Untrusted},
               {"link.trd", PendingKind::Pending},       {"other.trd", PendingKind::None},
               {"beside.trd.2", PendingKind::Pending}};
  JournalCensus census;
  for (const auto& c : cases) {
    HostFile file;
    ASSERT_TRUE(file.Open(dir.File(c.name), HostFile::Mode::ReadOnly)) << c.name;
    const PendingRecovery noted = FindPendingRecoveryNoted(census, dir.File(c.name), file);
    const PendingRecovery alone = FindPendingRecovery(dir.File(c.name));
    EXPECT_EQ(noted.kind, c.kind) << c.name;
    EXPECT_EQ(alone.kind, c.kind) << c.name;
    EXPECT_EQ(noted.journal, alone.journal) << c.name;
    EXPECT_EQ(noted.operation, alone.operation) << c.name;
  }
  EXPECT_EQ(ReadBytes(dir.File("foreign.trd")), OldBytes) << "an untrusted journal is never applied";
}

// A directory without journals, and no state directory: the census reads
// each directory once and finds nothing, whatever the files' inodes.
TEST(RecoveryCensus, ADirectoryWithoutJournalsAnswersNoneAndMakesNothing) {
  ScratchDir dir;
  ScopedStateHome state;
  JournalCensus census;
  for (int i = 0; i < 20; ++i) {
    const std::string path = dir.File("d" + std::to_string(i) + ".trd");
    WriteBytes(path, OldBytes);
    HostFile file;
    ASSERT_TRUE(file.Open(path, HostFile::Mode::ReadOnly));
    EXPECT_EQ(FindPendingRecoveryNoted(census, path, file).kind, PendingKind::None);
  }
  EXPECT_EQ(census.directories.size(), 1u);
  EXPECT_FALSE(FileThere(state.Journals())) << "looking makes no state directory";
}

}  // namespace
