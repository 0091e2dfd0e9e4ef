// Delete, undelete, the disk-information sector and the header of an
// entry, each with the N-th host file operation failing, for every N the
// change reaches: the image must stay valid and hold either its old bytes
// or exactly the new ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fileops/delete_core.h"
#include "fileops/header_core.h"
#include "fileops/info_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "platform/filereplace.h"
#include "formats/trd.h"

namespace {

struct EditCase {
  const char* name;
  std::function<bool(const std::string& path)> run;
  InfoCounts counts = InfoCounts::FromEntries;  // the information edit sets its own
};

ImageBuilder Fixture() {
  ImageBuilder b;
  b.AddFile({"boot", 'B', 100, 100, 1}, 1);
  b.AddFile({"screen", 'C', 16384, 6912, 27}, 2);
  b.AddFile({"gone", 'C', 0, 256, 1}, 3);
  b.bytes[32] = 1;  // entry 2 deleted
  b.Info(0xF4) = 1;
  // The BASIC program carries its autostart trailer: line 10.
  const int at = 256 * 16 + 100;
  b.bytes[at] = 0x80;
  b.bytes[at + 1] = 0xAA;
  b.bytes[at + 2] = 10;
  b.bytes[at + 3] = 0;
  return b;
}

bool DeleteTwo(const std::string& path) {
  HostFile image;
  if (!image.Open(path, HostFile::Mode::ReadWrite)) return false;
  const int indices[] = {0, 1};
  return DeleteImageEntries(image, indices, nullptr);
}

bool ImageEditFaultsUndelete(const std::string& path) {
  HostFile image;
  return image.Open(path, HostFile::Mode::ReadWrite) && UndeleteImageEntry(image, 2, 'g', nullptr);
}

bool SetInfo(const std::string& path) {
  Sector sector;
  CatalogueScan scan;
  if (!ReadDiskInfoOf(path, sector, scan, nullptr)) return false;
  DiskInfoValues v = InfoValuesOf(sector);
  v.title = "NEW";
  v.freeSectors = 100;
  v.deletedCount = 0;
  PutInfoValues(v, sector);
  return WriteDiskInfoOf(path, sector, nullptr);
}

// The name and the autostart line change together: two places of the image.
bool RenameAndRenumber(const std::string& path) {
  HostFile image;
  HeaderEdit edit;
  if (!image.Open(path, HostFile::Mode::ReadWrite) || !ReadHeaderEdit(image, 0, edit, nullptr)) return false;
  CatalogueEntry e = DecodeEntry(edit.stored);
  PutName("start", e);
  return WriteHeaderEdit(image, edit, e, 20, nullptr);
}

const EditCase Cases[] = {
    {"delete two entries", DeleteTwo},
    {"undelete", ImageEditFaultsUndelete},
    {"set-info", SetInfo, InfoCounts::AsSet},
    {"header with its line", RenameAndRenumber},
};

TEST(ImageEditFaults, EveryFailedHostOperationLeavesTheOldOrTheNewImage) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  for (const EditCase& c : Cases) {
    const ImageBuilder old = Fixture();
    old.Save(path);
    uint32_t total = 0;
    {
      ScopedHostFault count(HostOpAll, 0, ErrNone);
      ASSERT_TRUE(c.run(path)) << c.name;
      total = HostFaultCount();
    }
    const Bytes changed = ReadBytes(path);
    ASSERT_NE(changed, old.bytes) << c.name;
    for (bool sticky : {false, true}) {
      for (uint32_t n = 1; n <= total; ++n) {
        old.Save(path);
        bool ok;
        {
          ScopedHostFault fault(HostOpAll, n, ErrWriteFault, sticky);
          ok = c.run(path);
          EXPECT_TRUE(HostFaultFired()) << c.name << " n=" << n;
        }
        const Bytes now = ReadBytes(path);
        // A step that failed may have been made another way (the header
        // writes in place when no whole copy can be made): then the change
        // is whole.
        if (ok) {
          EXPECT_EQ(now, changed) << c.name << " n=" << n << " sticky=" << sticky;
        }
        EXPECT_TRUE(now == old.bytes || now == changed) << c.name << " n=" << n << " sticky=" << sticky;
        EXPECT_EQ(ImageProblems(path, c.counts), "") << c.name << " n=" << n;
        // No work file stays, unless erasing it failed too; what stays then
        // has the name the next writing command removes.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
          const std::string name = entry.path().filename();
          if (name == "d.trd") continue;
          EXPECT_TRUE(sticky && name == ".pelmora-d.trd.part") << c.name << " n=" << n << " left " << name;
          std::filesystem::remove(entry.path());
        }
      }
    }
  }
}

// Both places changing: the image is replaced whole, with its permissions.
TEST(ImageEditFaults, AHeaderChangingEntryAndLineReplacesTheImageWhole) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  Fixture().Save(path);
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  const auto inode = [&] {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  ASSERT_TRUE(RenameAndRenumber(path));
  EXPECT_NE(inode(), before);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  const Bytes now = ReadBytes(path);
  EXPECT_EQ(std::string(now.begin(), now.begin() + 8), "start   ");
  EXPECT_EQ(now[256 * 16 + 102], 20);
}

// Where no work file can be made beside the image, it is written in place
// under a journal: a cut in-place write is finished by the next writing
// command, and the other name of the image sees the same.
TEST(ImageEditFaults, InPlaceAHeaderCutAfterItsJournalIsFinishedByTheNextWrite) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  const ImageBuilder old = Fixture();
  old.Save(path);
  ASSERT_EQ(link(path.c_str(), dir.File("other.trd").c_str()), 0);
  HostFile image;
  HeaderEdit edit;
  ASSERT_TRUE(image.Open(path, HostFile::Mode::ReadWrite));
  ASSERT_TRUE(ReadHeaderEdit(image, 0, edit, nullptr));
  CatalogueEntry e = DecodeEntry(edit.stored);
  PutName("start", e);
  CoreMessage m;
  {
    ScopedHostFault fault(HostOpWrite, 2, ErrWriteFault);  // the journal, then the image
    EXPECT_FALSE(WriteHeaderEdit(image, edit, e, 20, &m));
  }
  EXPECT_EQ(m.kind, MessageKind::IoError);
  EXPECT_EQ(ReadBytes(path), old.bytes);
  const PendingRecovery pending = FindPendingRecovery(path);
  EXPECT_EQ(pending.kind, PendingKind::Pending);
  EXPECT_EQ(pending.operation, "header");
  EXPECT_EQ(FinishPendingRecovery(path).result, RecoveryResult::Finished);
  const Bytes now = ReadBytes(dir.File("other.trd"));
  EXPECT_EQ(std::string(now.begin(), now.begin() + 8), "start   ");
  EXPECT_EQ(now[256 * 16 + 102], 20);
  EXPECT_EQ(ReadBytes(path), now);
}
}  // namespace
