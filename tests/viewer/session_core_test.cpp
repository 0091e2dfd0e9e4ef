/*
 * Checks the viewer's calls beneath the screen: catalogue entries built in memory go through the
 * checks that decide whether a file may be viewed, which view is offered first, and what length
 * and origin it gets. The byte tests then read and write parts of a disk image on the host,
 * comparing whole images so that a stray byte shows up. Saves are also run with host operations
 * made to fail, to pin which image remains and which result and error code are reported.
 */
#include "viewer/session_core.h"

#include <gtest/gtest.h>

#include "platform/state_home_fixture.h"
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "formats/image_fixture.h"
#include "platform/hostfile.h"
#include "shell/panel_fixture.h"

namespace {

// The defaults, track 1 and sector 0, put a file at byte (1 * 16 + 0) * 256 = 4096, well inside
// the image, so a case that leaves them out tests only type, start, length and sector count.
CatalogueEntry SessionCoreEntry(char type, uint16_t start, uint16_t length, uint8_t sectors, uint8_t track = 1,
                     uint8_t sector = 0) {
  CatalogueEntry e;
  e.type = static_cast<uint8_t>(type);
  e.start = start;
  e.length = length;
  e.sectorCount = sectors;
  e.firstTrack = track;
  e.firstSector = sector;
  return e;
}

struct ViewableCase {
  const char* what;
  CatalogueEntry entry;
  ViewCheck expected;
};

// Sector 15 of track 159 starts at (159 * 16 + 15) * 256 = 655104, so 255 bytes end at 655359 and
// pass, while 256 reach 655360 and are refused. A memory image, code of 192 sectors, counts as
// 49152 bytes whatever its Length says: from track 148 it ends at 606208 + 49152 = 655360 and
// passes. The two kinds thus differ at that limit.
TEST(ViewCheckTest, LengthMustNeedExactlyItsSectorsUnlessBasicOrMemoryImage) {
  const ViewableCase cases[] = {
      {"code of 256 bytes in 1 sector", SessionCoreEntry('C', 0, 256, 1), ViewCheck::Viewable},
      {"code of 257 bytes in 2 sectors", SessionCoreEntry('C', 0, 257, 2), ViewCheck::Viewable},
      {"code of 256 bytes in 2 sectors", SessionCoreEntry('C', 0, 256, 2), ViewCheck::LengthMismatch},
      {"empty code in 0 sectors", SessionCoreEntry('C', 0, 0, 0), ViewCheck::Viewable},
      {"data of 300 bytes in 1 sector", SessionCoreEntry('D', 0, 300, 1), ViewCheck::LengthMismatch},
      {"memory image whatever its length", SessionCoreEntry('C', 0, 7, 192), ViewCheck::Viewable},
      {"BASIC whose Start does not fit", SessionCoreEntry('B', 9000, 100, 1), ViewCheck::Viewable},
      {"sector above 15", SessionCoreEntry('C', 0, 256, 1, 1, 16), ViewCheck::BadAllocation},
      {"track above 159", SessionCoreEntry('C', 0, 256, 1, 160, 0), ViewCheck::BadAllocation},
      {"last sector of the disk: offset + length reaches 655360", SessionCoreEntry('C', 0, 256, 1, 159, 15),
       ViewCheck::BadAllocation},
      {"one byte short of the end", SessionCoreEntry('C', 0, 255, 1, 159, 15), ViewCheck::Viewable},
      {"memory image running past the image", SessionCoreEntry('C', 0, 0, 192, 150, 0), ViewCheck::BadAllocation},
      {"memory image that just fits", SessionCoreEntry('C', 0, 0, 192, 148, 0), ViewCheck::Viewable},
  };
  for (const ViewableCase& c : cases) EXPECT_EQ(CheckViewable(c.entry), c.expected) << c.what;
}

// Code of exactly 6912 bytes is offered as a screen at any start address; a longer file needs
// start 16384, and 6911 bytes are too few even there. The length alone is not enough either: data
// of 6912 bytes gets the hex dump.
TEST(ViewCheckTest, PreselectedView) {
  EXPECT_EQ(PreselectedView(SessionCoreEntry('B', 100, 100, 1)), ViewBasic);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('W', 0, 100, 1)), ViewZxWord);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('C', 0, 6912, 27)), ViewScreen);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('C', 16384, 6913, 28)), ViewScreen);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('C', 16384, 6912 - 1, 27)), ViewHexDump);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('C', 0, 100, 192)), ViewScreen);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('C', 32768, 7000, 28)), ViewHexDump);
  EXPECT_EQ(PreselectedView(SessionCoreEntry('D', 0, 6912, 27)), ViewHexDump);
}

TEST(ViewCheckTest, LengthAndOrigin) {
  // The 192 sectors win over the entry's own fields: 192 * 256 = 49152 bytes, shown from 16384 and
  // not from 5.
  EXPECT_EQ(ViewFileLength(SessionCoreEntry('C', 5, 100, 192)), 49152);
  EXPECT_EQ(ViewOrigin(SessionCoreEntry('C', 5, 100, 192)), 16384);
  EXPECT_EQ(ViewFileLength(SessionCoreEntry('C', 32768, 300, 2)), 300);
  EXPECT_EQ(ViewOrigin(SessionCoreEntry('C', 32768, 300, 2)), 32768);
  // BASIC: the program without its variables, from 23867.
  EXPECT_EQ(ViewFileLength(SessionCoreEntry('B', 400, 300, 2)), 300);
  EXPECT_EQ(ViewOrigin(SessionCoreEntry('B', 400, 300, 2)), 23867);
  EXPECT_EQ(ViewOrigin(SessionCoreEntry('D', 400, 300, 2)), 0);
  EXPECT_EQ(ViewOrigin(SessionCoreEntry('#', 400, 512, 2)), 0);
  // A BASIC entry whose Length reaches past its one sector shows (and can
  // write back) that sector only.
  EXPECT_EQ(ViewFileLength(SessionCoreEntry('B', 9000, 9000, 1)), 256);
}

// Gives each test its own image of 160 * 16 * 256 = 655360 patterned bytes. The directory must
// stay declared before the path, which is built from it.
class ViewedBytesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.File("img.trd");
  Bytes original = Pattern(655360, 3);
  void SetUp() override { WriteBytes(path, original); }
};

TEST_F(ViewedBytesTest, ReadsAndWritesOnlyTheGivenBytes) {
  std::vector<uint8_t> got(300);
  // Starts at a value other than 0 so that the check below proves a successful read sets it.
  int error = -1;
  ASSERT_TRUE(ReadViewedBytes(path, 4096, got, &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin() + 4096));
  const Bytes fresh(300, 0xAB);
  EXPECT_EQ(WriteViewedBytes(path, 4096, fresh, &error), SaveResult::Saved);
  Bytes expected = original;
  std::copy(fresh.begin(), fresh.end(), expected.begin() + 4096);
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(ViewedBytesTest, ReadingPastAShortImageFails) {
  WriteBytes(path, Bytes(5000, 1));
  std::vector<uint8_t> got(300);
  int error = 0;
  // The read would cover bytes 4896 to 5195 of a 5000 byte image: it starts inside but cannot be
  // filled, and that counts as a failure, not as a short result.
  EXPECT_FALSE(ReadViewedBytes(path, 4096 + 800, got, &error));
  EXPECT_EQ(error, ErrReadFault);
  EXPECT_FALSE(ReadViewedBytes(dir.File("none.trd"), 0, got, &error));
  EXPECT_EQ(error, ErrFileNotFound);
}

TEST_F(ViewedBytesTest, EveryFailingStepLeavesTheImageAsItWas) {
  const Bytes fresh(49152, 0x5A);
  Bytes saved = original;
  std::copy(fresh.begin(), fresh.end(), saved.begin() + 16 * 4096);
  // The n-th operation of each kind fails, for every n until a save runs
  // through without meeting it; then the save has written the bytes.
  for (unsigned kind : {HostOpOpen, HostOpRead, HostOpWrite, HostOpFlush, HostOpRename}) {
    // The loop has no bound of its own: it ends at the first n that the save never reaches, so it
    // adapts when the save gains or loses a step.
    for (uint32_t n = 1;; ++n) {
      // An earlier round may have saved the new bytes, so each round needs the old image back to
      // tell the two apart.
      WriteBytes(path, original);
      int error = 0;
      SaveResult r;
      bool fired;
      {
        ScopedHostFault fault(kind, n, ErrWriteFault);
        r = WriteViewedBytes(path, 16 * 4096, fresh, &error);
        // Asked while the fault is still in force; the scope then ends before the image is read
        // back for comparison.
        fired = HostFaultFired();
      }
      if (!fired) {
        EXPECT_EQ(r, SaveResult::Saved) << kind << " " << n;
        EXPECT_TRUE(ReadBytes(path) == saved) << kind << " " << n;
        break;
      }
      // The image is the old one, or the new one when the save found a way
      // round the fault (the work file not made: the bytes go in place; a
      // failed flush of the directory after the rename): whole either way,
      // and the result says which.
      const Bytes now = ReadBytes(path);
      if (r == SaveResult::Saved) {
        EXPECT_TRUE(now == saved) << kind << " " << n;
      } else {
        // A failed flush of the directory after the rename is reported,
        // the new image in place.
        EXPECT_NE(error, 0) << kind << " " << n;
        EXPECT_TRUE(now == original || (kind == HostOpFlush && now == saved)) << kind << " " << n;
      }
      EXPECT_FALSE(FileThere(SaveWorkPath(path))) << kind << " " << n;
      // Stops the test if the fault keeps firing, which would otherwise loop without end.
      ASSERT_LT(n, 100u);
    }
  }
  // Every write failing (a full disk): the image is as it was.
  WriteBytes(path, original);
  {
    ScopedHostFault fault(HostOpWrite, 1, ErrDiskFull, true);
    EXPECT_EQ(WriteViewedBytes(path, 16 * 4096, fresh, nullptr), SaveResult::WriteFailed);
  }
  EXPECT_TRUE(ReadBytes(path) == original);
}

// A rename onto the link's own name would put a plain file in its place, so the link's kind is
// checked as well as the bytes of the image it points to.
TEST_F(ViewedBytesTest, ASymbolicLinkKeepsPointingAtTheSavedImage) {
  const std::string link = dir.File("link.trd");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_EQ(WriteViewedBytes(link, 100, Bytes(4, 9), nullptr), SaveResult::Saved);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  Bytes expected = original;
  std::fill(expected.begin() + 100, expected.begin() + 104, 9);
  EXPECT_TRUE(ReadBytes(path) == expected);
}

TEST_F(ViewedBytesTest, ADirectoryThatTakesNoNewFileGetsTheBytesInPlace) {
  namespace fs = std::filesystem;
  ScopedStateHome state(geteuid() == 0 ? 65534 : geteuid());
  // The image stays writable while its directory loses the write bits: no work file can be created
  // beside it, yet the image itself can still be opened for writing.
  fs::permissions(path, fs::perms::all);
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Bytes expected = original;
  std::fill(expected.begin() + 4096, expected.begin() + 4096 + 300, 0x33);
  Bytes afterFailure, afterSave;
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  {
    // Permission bits do not hold back root, so the saves run as an ordinary user even when the
    // tests are started by root.
    AsOrdinaryUser user;
    // A failure before the image is touched (the journal's flush) leaves
    // it as it was.
    {
      ScopedHostFault fault(HostOpFlush, 1, ErrWriteFault);
      EXPECT_EQ(WriteViewedBytes(path, 4096, Bytes(300, 0x33), nullptr), SaveResult::WriteFailed);
    }
    afterFailure = ReadBytes(path);
    EXPECT_EQ(WriteViewedBytes(path, 4096, Bytes(300, 0x33), nullptr), SaveResult::Saved);
    afterSave = ReadBytes(path);
    EXPECT_FALSE(FileThere(SaveWorkPath(path)));
  }
  // Write permission has to return before the scratch directory is cleaned up, since removing a
  // file needs it on the directory.
  fs::permissions(dir.Path(), fs::perms::all);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A rename would bring in another file with its own inode number; the same number shows that the
  // existing file was written.
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
  EXPECT_TRUE(afterFailure == original);
  EXPECT_TRUE(afterSave == expected);
}

TEST_F(ViewedBytesTest, AReadOnlyImageIsReportedAsSuch) {
  int error = 0;
  // A refused open has its own result, ReadOnly, apart from WriteFailed, and the host's error code
  // is still passed on.
  ScopedHostFault fault(HostOpOpen, 1, ErrAccessDenied);
  EXPECT_EQ(WriteViewedBytes(path, 0, Bytes(10, 1), &error), SaveResult::ReadOnly);
  EXPECT_EQ(error, ErrAccessDenied);
}

}  // namespace
