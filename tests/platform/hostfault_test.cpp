// The fault-injection hook of the host file layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/hostfile.h"
#include "shell/panel_fixture.h"

namespace {

std::string ReadAll(const std::string& path) {
  HostFile f;
  if (!f.Open(path, HostFile::Mode::ReadOnly)) return "<unreadable>";
  std::string s(f.Size(), '\0');
  f.Read(s.data(), s.size());
  return s;
}

// Writes "ab", "cd", "ef" as three separate writes; returns how many moved.
int WriteThree(const std::string& path) {
  HostFile f;
  if (!f.Create(path)) return -1;
  int moved = 0;
  for (const char* piece : {"ab", "cd", "ef"})
    if (f.Write(piece, 2) == 2) ++moved;
  return moved;
}

TEST(HostFault, UnarmedNothingIsCountedOrFails) {
  TempTree t;
  DisarmHostFault();
  EXPECT_EQ(WriteThree(t.Host("a")), 3);
  EXPECT_EQ(HostFaultCount(), 0u);
  EXPECT_FALSE(HostFaultFired());
}

TEST(HostFault, TheNthWriteFailsWithTheChosenErrorAndOnlyIt) {
  TempTree t;
  std::string path = t.Host("a");
  HostFile f;
  ASSERT_TRUE(f.Create(path));
  {
    ScopedHostFault fault(HostOpWrite, 2, ErrDiskFull);
    EXPECT_EQ(f.Write("ab", 2), 2u);
    EXPECT_EQ(f.Write("cd", 2), 0u);
    EXPECT_EQ(f.Error(), ErrDiskFull);
    EXPECT_TRUE(HostFaultFired());
    EXPECT_TRUE(f.WriteAt(2, "ef", 2));  // the third write goes through again
    EXPECT_EQ(HostFaultCount(), 3u);
  }
  f.Close();
  EXPECT_EQ(ReadAll(path), "abef");
  EXPECT_FALSE(HostFaultFired());  // disarmed on leaving the scope
}

TEST(HostFault, StickyFailsEveryLaterOperationToo) {
  TempTree t;
  ScopedHostFault fault(HostOpWrite, 2, ErrWriteFault, true);
  EXPECT_EQ(WriteThree(t.Host("a")), 1);
  EXPECT_EQ(HostFaultCount(), 3u);
}

TEST(HostFault, CountOnlyWithFailAtZero) {
  TempTree t;
  ScopedHostFault fault(HostOpAll, 0, ErrWriteFault);
  EXPECT_EQ(WriteThree(t.Host("a")), 3);
  EXPECT_EQ(HostFaultCount(), 4u);  // one create and three writes
  EXPECT_FALSE(HostFaultFired());
}

TEST(HostFault, EachKindFailsItsOwnOperations) {
  TempTree t;
  std::string path = t.Host("a");
  ASSERT_EQ(WriteThree(path), 3);
  HostFile f;
  {
    ScopedHostFault fault(HostOpOpen, 1, ErrAccessDenied);
    EXPECT_FALSE(f.Open(path, HostFile::Mode::ReadWrite));
    EXPECT_EQ(f.Error(), ErrAccessDenied);
    EXPECT_FALSE(f.IsOpen());
  }
  ASSERT_TRUE(f.Open(path, HostFile::Mode::ReadWrite));
  {
    ScopedHostFault fault(HostOpRead, 1, ErrReadFault);
    char buffer[2];
    EXPECT_FALSE(f.ReadAt(0, buffer, 2));
    EXPECT_EQ(f.Error(), ErrReadFault);
  }
  {
    ScopedHostFault fault(HostOpFlush, 1, ErrWriteFault);
    EXPECT_FALSE(f.Sync());
    EXPECT_EQ(f.Error(), ErrWriteFault);
  }
  {
    ScopedHostFault fault(HostOpWrite, 1, ErrDiskFull);
    EXPECT_FALSE(f.Truncate(0));
  }
  f.Close();
  int err = 0;
  {
    ScopedHostFault fault(HostOpRename, 1, ErrAccessDenied);
    EXPECT_FALSE(RenameHostFile(path, t.Host("b"), &err));
    EXPECT_EQ(err, ErrAccessDenied);
  }
  {
    ScopedHostFault fault(HostOpErase, 1, ErrAccessDenied);
    EXPECT_FALSE(EraseHostFile(path, &err));
    EXPECT_EQ(err, ErrAccessDenied);
  }
  EXPECT_EQ(ReadAll(path), "abcdef");  // nothing above touched the file
}

TEST(HostFault, KindsNotArmedAreNeitherCountedNorFailed) {
  TempTree t;
  ScopedHostFault fault(HostOpRename, 1, ErrAccessDenied);
  EXPECT_EQ(WriteThree(t.Host("a")), 3);
  EXPECT_EQ(HostFaultCount(), 0u);
}

}  // namespace

namespace {

// Transfers at an offset leave the position for the sequential ones where
// it was, and one that runs past the end of the file fails as a read fault.
TEST(HostFileAt, PositionedTransfersKeepThePositionAndStopAtTheEnd) {
  TempTree t;
  const std::string path = t.Host("a");
  HostFile f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_EQ(f.Write("abcdef", 6), 6u);
  EXPECT_TRUE(f.WriteAt(1, "XY", 2));
  ASSERT_EQ(f.Write("gh", 2), 2u);  // still at 6
  char buffer[4] = {};
  EXPECT_TRUE(f.ReadAt(4, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "efgh");
  EXPECT_FALSE(f.ReadAt(6, buffer, 4));
  EXPECT_EQ(f.Error(), ErrReadFault);
  f.Close();
  EXPECT_EQ(ReadAll(path), "aXYdefgh");
}

// A file in memory reads and writes as a host file does: zeros to begin
// with, a write past the end grows it with zeros, a read past the end fails
// as a read fault; and none of it is a host operation, so an armed fault
// neither counts nor fails it and the trace records nothing.
TEST(HostFileInMemory, ReadsAndWritesAsAHostFileWithoutHostOperations) {
  StartHostOpTrace();
  ScopedHostFault fault(HostOpAll, 1, ErrWriteFault, true);
  HostFile f;
  f.OpenInMemory("label.trd", 8);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_TRUE(f.InMemory());
  EXPECT_EQ(f.Path(), "label.trd");
  EXPECT_EQ(f.Size(), 8u);
  EXPECT_TRUE(f.WriteAt(2, "ab", 2));
  EXPECT_TRUE(f.WriteAt(10, "z", 1));
  EXPECT_EQ(f.Size(), 11u);
  ASSERT_EQ(f.Write("XY", 2), 2u);  // at 0: positioned transfers keep the position
  char buffer[12] = {};
  EXPECT_TRUE(f.ReadAt(0, buffer, 11));
  EXPECT_EQ(std::string(buffer, 11), std::string("XYab\0\0\0\0\0\0z", 11));
  EXPECT_FALSE(f.ReadAt(9, buffer, 3));
  EXPECT_EQ(f.Error(), ErrReadFault);
  EXPECT_TRUE(f.Seek(9));
  EXPECT_EQ(f.Read(buffer, 5), 2u);  // what is left
  EXPECT_EQ(f.Position(), 11u);
  EXPECT_TRUE(f.Truncate(3));
  EXPECT_TRUE(f.Sync());
  EXPECT_EQ(std::string(f.MemoryBytes().begin(), f.MemoryBytes().end()), "XYa");
  // Grown again, it holds zeros where the cut bytes were.
  EXPECT_TRUE(f.WriteAt(5, "q", 1));
  EXPECT_EQ(std::string(f.MemoryBytes().begin(), f.MemoryBytes().end()), std::string("XYa\0\0q", 6));
  EXPECT_TRUE(f.Truncate(8));
  EXPECT_EQ(std::string(f.MemoryBytes().begin(), f.MemoryBytes().end()), std::string("XYa\0\0q\0\0", 8));
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(f.MemoryBytes().empty());
  EXPECT_EQ(HostFaultCount(), 0u);
  EXPECT_FALSE(HostFaultFired());
  EXPECT_TRUE(StopHostOpTrace().empty());
}

// What a caller puts on a disk is the file up to the last byte written,
// whichever way it was written; the rest is zero. A range filled straight
// from a source counts as written, and only a range inside the file can be.
TEST(HostFileInMemory, TheFilledPartEndsAtTheLastByteWritten) {
  HostFile f;
  f.OpenInMemory("label.trd", 16);
  auto filled = [&f] { return std::string(f.MemoryFilled().begin(), f.MemoryFilled().end()); };
  EXPECT_EQ(filled(), "");
  EXPECT_TRUE(f.WriteAt(3, "ab", 2));
  EXPECT_EQ(filled(), std::string("\0\0\0ab", 5));
  EXPECT_TRUE(f.WriteAt(1, "c", 1));  // before the end: the end stays
  EXPECT_EQ(filled(), std::string("\0c\0ab", 5));
  uint8_t* at = f.MemoryToFill(6, 2);
  ASSERT_NE(at, nullptr);
  std::memcpy(at, "de", 2);
  EXPECT_EQ(filled(), std::string("\0c\0ab\0de", 8));
  EXPECT_EQ(f.MemoryToFill(15, 2), nullptr);
  EXPECT_EQ(filled().size(), 8u);
  EXPECT_TRUE(f.Seek(9));
  ASSERT_EQ(f.Write("f", 1), 1u);
  EXPECT_EQ(filled().size(), 10u);
  EXPECT_TRUE(f.Truncate(4));
  EXPECT_EQ(filled(), std::string("\0c\0a", 4));
  EXPECT_TRUE(f.Truncate(16));
  EXPECT_EQ(filled().size(), 4u);
  HostFile disk;
  EXPECT_EQ(disk.MemoryToFill(0, 1), nullptr);
}


}  // namespace

// The trace records every operation in order, with its path, offset and
// count, a rename's target and a directory flush as its own kind, and
// marks the one an armed fault failed.
// A run taken later reads as its source until then, and a write over it
// wins: the run is brought in first and no longer copied. Runs left alone
// stay to be copied, and the bytes in memory there stay zero.
TEST(HostFileInMemory, ARunTakenLaterReadsAsItsSourceAndAWriteOverItWins) {
  TempTree t;
  const std::string path = t.Host("source");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("0123456789", f);
    std::fclose(f);
  }
  HostFile source;
  ASSERT_TRUE(source.Open(path, HostFile::Mode::ReadOnly));
  HostFile f;
  f.OpenInMemory("label.trd", 16);
  EXPECT_TRUE(f.MemoryTakeLater(source, 2, 4, 3));  // "234" at 4
  EXPECT_TRUE(f.MemoryTakeLater(source, 7, 10, 3));  // "789" at 10
  EXPECT_FALSE(f.MemoryTakeLater(source, 0, 15, 2));  // past the end
  HostFile other;
  other.OpenInMemory("other", 4);
  EXPECT_FALSE(f.MemoryTakeLater(other, 0, 0, 2));  // a source in memory
  EXPECT_TRUE(f.MemoryTakeLater(source, 0, 14, 2));  // "01" at 14, left alone
  ASSERT_EQ(f.MemoryTaken().size(), 3u);
  EXPECT_EQ(f.MemoryFilled().size(), 16u);
  source.Close();  // the runs keep their own hold on it
  StartHostOpTrace();
  char buffer[4] = {};
  EXPECT_TRUE(f.ReadAt(3, buffer, 3));
  EXPECT_EQ(std::string(buffer, 3), std::string("\0" "23", 3));
  EXPECT_TRUE(f.WriteAt(11, "x", 1));
  const std::vector<HostOpRecord> ops = StopHostOpTrace();
  ASSERT_EQ(f.MemoryTaken().size(), 1u);
  EXPECT_EQ(f.MemoryTaken().front().to, 14u);
  ASSERT_EQ(ops.size(), 2u);  // each run met read from its source once
  EXPECT_EQ(ops[0].kind, HostOpRead);
  EXPECT_EQ(ops[0].path, path);
  EXPECT_EQ(std::string(f.MemoryFilled().begin(), f.MemoryFilled().end()),
            std::string("\0\0\0\0" "234\0\0\0" "7x9\0\0\0", 16));
}

// A run copied into a host file lands where it belongs, by the system or,
// across file systems, through a buffer; a source cut short fails as the
// source's read fault, and an armed fault fails the read or the write and
// says whose it was.
TEST(HostFileCopy, ARunLandsInPlaceAndAFailureSaysWhoseItWas) {
  TempTree t;
  std::vector<std::string> sourceDirs = {t.Root()};
  char shm[] = "/dev/shm/pelmora-copy-XXXXXX";
  const bool haveShm = std::filesystem::is_directory("/dev/shm") && ::mkdtemp(shm) != nullptr;
  if (haveShm) sourceDirs.push_back(shm);
  for (const std::string& dir : sourceDirs) {
    SCOPED_TRACE(dir);
    const std::string from = dir + "/source";
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
    {
      std::FILE* f = std::fopen(from.c_str(), "wb");
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
    HostFile source;
    ASSERT_TRUE(source.Open(from, HostFile::Mode::ReadOnly));
    HostFile image;
    image.OpenInMemory("image", 300000);
    ASSERT_TRUE(image.MemoryTakeLater(source, 1000, 5000, 150000));
    const HostCopy run = image.MemoryTaken().front();
    HostFile dest;
    ASSERT_TRUE(dest.Create(t.Host("dest")));
    bool sourceFailed = true;
    int sourceError = ErrNone;
    ASSERT_TRUE(dest.CopyIn(run, &sourceFailed, &sourceError));
    EXPECT_FALSE(sourceFailed);
    dest.Close();
    const std::string copied = ReadAll(t.Host("dest"));
    ASSERT_EQ(copied.size(), 155000u);
    EXPECT_EQ(copied.substr(0, 5000), std::string(5000, '\0'));
    EXPECT_TRUE(copied.substr(5000) == data.substr(1000, 150000));

    ASSERT_TRUE(dest.Open(t.Host("dest"), HostFile::Mode::ReadWrite));
    HostCopy beyond = run;
    beyond.from = 100000;  // 150000 bytes from there run past the source's end
    EXPECT_FALSE(dest.CopyIn(beyond, &sourceFailed, &sourceError));
    EXPECT_TRUE(sourceFailed);
    EXPECT_EQ(sourceError, ErrReadFault);
    for (const HostOpKind kind : {HostOpRead, HostOpWrite}) {
      ScopedHostFault fault(kind, 1, ErrWriteFault);
      sourceFailed = false;
      EXPECT_FALSE(dest.CopyIn(run, &sourceFailed, &sourceError));
      EXPECT_EQ(sourceFailed, kind == HostOpRead);
      if (kind == HostOpWrite) {
        EXPECT_EQ(dest.Error(), ErrWriteFault);
      }
    }
    std::filesystem::remove(from);
  }
  if (haveShm) std::filesystem::remove_all(shm);
}

TEST(HostOpTraceTest, RecordsEachOperationInOrder) {
  TempTree t;
  const std::string a = t.Host("a");
  const std::string b = t.Host("b");
  StartHostOpTrace();
  {
    HostFile f;
    ASSERT_TRUE(f.Create(a));
    ASSERT_TRUE(f.WriteAt(5, "xy", 2));
    ScopedHostFault fault(HostOpFlush, 1, ErrWriteFault);
    EXPECT_FALSE(f.Sync());
  }
  ASSERT_TRUE(RenameHostFile(a, b, nullptr));
  ASSERT_TRUE(SyncHostDirectory(t.Host("")));
  const std::vector<HostOpRecord> ops = StopHostOpTrace();
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].kind, HostOpOpen);
  EXPECT_EQ(ops[0].path, a);
  EXPECT_EQ(ops[1].kind, HostOpWrite);
  EXPECT_EQ(ops[1].offset, 5u);
  EXPECT_EQ(ops[1].count, 2u);
  EXPECT_EQ(ops[2].kind, HostOpFlush);
  EXPECT_TRUE(ops[2].failed);
  EXPECT_EQ(ops[3].kind, HostOpRename);
  EXPECT_EQ(ops[3].to, b);
  EXPECT_EQ(ops[4].kind, HostOpDirFlush);
  EXPECT_FALSE(ops[4].failed);
  EXPECT_TRUE(StopHostOpTrace().empty());  // stopped: nothing more is kept
}

// Write permission is decided by the permission bits for every user, the
// superuser too, and only a regular file is ever writable.
TEST(HostFileWritableTest, PermissionBitsDecideForEveryone) {
  TempTree t;
  const std::string file = t.Host("a.trd");
  ASSERT_TRUE(WriteThree(file) == 3);
  EXPECT_TRUE(HostFileWritable(file));
  EXPECT_TRUE(IsRegularHostFile(file));
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_FALSE(HostFileWritable(file));
  EXPECT_FALSE(HostFileWritable(t.Host("")));  // a directory
  EXPECT_FALSE(IsRegularHostFile(t.Host("")));
  EXPECT_FALSE(HostFileWritable(t.Host("missing")));
}

namespace {

// A file without any write permission bit is not opened for writing, even
// where the system would allow it (the superuser's access, forced here so
// that any user's run shows it); for reading it opens as before.
TEST(HostFileWritableTest, AReadOnlyFileIsNotOpenedForWritingByAnyone) {
  TempTree t;
  const std::string locked = t.Host("locked.trd");
  const std::string open = t.Host("open.trd");
  ASSERT_EQ(WriteThree(locked), 3);
  ASSERT_EQ(WriteThree(open), 3);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  ScopedSuperuserAccess asSuperuser;
  HostFile f;
  EXPECT_FALSE(f.Open(locked, HostFile::Mode::ReadWrite));
  EXPECT_EQ(f.Error(), ErrAccessDenied);
  int error = ErrNone;
  EXPECT_FALSE(HostFileExists(locked, &error));
  EXPECT_EQ(error, ErrAccessDenied);
  EXPECT_FALSE(f.Create(locked));
  EXPECT_EQ(ReadAll(locked), "abcdef");
  EXPECT_TRUE(f.Open(locked, HostFile::Mode::ReadOnly));
  EXPECT_TRUE(f.Open(open, HostFile::Mode::ReadWrite));
  EXPECT_TRUE(HostFileExists(open, &error));
}

}  // namespace
