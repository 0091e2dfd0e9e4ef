// Adding files never writes over a file and never leaves one visible before
// its data and the disk-information sector are in place.
#include <gtest/gtest.h>

#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "formats/trd.h"

namespace {

Catalogue TrdSafetyCatalogueOf(const ImageBuilder& image) {
  Catalogue c;
  std::copy(image.bytes.begin(), image.bytes.begin() + 2048, c.begin());
  return c;
}

Sector InfoOf(const ImageBuilder& image) {
  Sector s;
  std::copy(image.bytes.begin() + 2048, image.bytes.begin() + 2304, s.begin());
  return s;
}

EntryHeader Header(const FileSpec& f) {
  const Bytes h = HeaderBytes(f);
  EntryHeader header{};
  std::copy(h.begin(), h.end(), header.begin());
  return header;
}

// Appends the file at `offset` of the source through a fresh batch.
bool AppendOne(const std::string& image, const std::string& source, const FileSpec& f, CoreMessage* m) {
  HostFile dest, src;
  if (!dest.Open(image, HostFile::Mode::ReadWrite) || !src.Open(source, HostFile::Mode::ReadOnly)) return false;
  WriteBatch batch;
  if (!StartWriteBatch(dest, batch)) return false;
  return AppendFile(dest, batch, Header(f), src, 0, m);
}

TEST(AppendFileOrder, EveryFailedWriteLeavesTheOldFilesOrTheOldPlusTheNewOne) {
  ScratchDir dir;
  ImageBuilder before;
  const Bytes old = before.AddFile({"old", 'C', 0, 512, 2}, 1);
  const std::string image = dir.File("d.trd");
  const Bytes data = Pattern(3 * 256, 9);
  WriteBytes(dir.File("src"), data);
  const FileSpec added{"new", 'C', 0, 700, 3};

  ImageBuilder after = before;
  after.AddFile(added, 0);
  after.FillSectors(18, 3, data);

  before.Save(image);
  uint32_t writes;
  {
    ScopedHostFault count(HostOpWrite, 0, ErrNone);
    ASSERT_TRUE(AppendOne(image, dir.File("src"), added, nullptr));
    writes = HostFaultCount();
  }
  ASSERT_EQ(ReadBytes(image), after.bytes);
  ASSERT_EQ(writes, 2u);  // the three sectors in one, then the entry with the disk-information sector

  for (uint32_t n = 1; n <= writes; ++n) {
    before.Save(image);
    CoreMessage m;
    {
      ScopedHostFault fault(HostOpWrite, n, ErrWriteFault);
      EXPECT_FALSE(AppendOne(image, dir.File("src"), added, &m)) << n;
    }
    EXPECT_EQ(m.kind, MessageKind::IoError) << n;
    EXPECT_EQ(ImageProblems(image), "") << "write " << n << " failed";
    const Bytes got = ReadBytes(image);
    // Only the last write makes the file visible: until then the catalogue
    // is the old one.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2048, before.bytes.begin())) << n;
    // The next add starts past whatever was written, never over the old file.
    WriteBytes(dir.File("next"), Pattern(256, 5));
    ASSERT_TRUE(AppendOne(image, dir.File("next"), {"next", 'C', 0, 1, 1}, &m)) << MessageText(m);
    EXPECT_EQ(ImageProblems(image), "") << n;
    const Bytes final = ReadBytes(image);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), final.begin() + 16 * 256)) << n;
  }
}

// Files whose data follow each other, appended as a run, leave the image
// and the message that appending them one by one leaves, whichever file
// stops the batch and why.
TEST(AppendFilesRun, EndsAsAppendingEachFileInTurnDoes) {
  ScratchDir dir;
  struct Case {
    const char* what;
    int oldFiles;   // one-sector files on the image before
    int badName;    // index of a file named with a deleted mark, or -1
    int firstFree;  // the first free sector the disk-information sector claims, or 0 for the true one
    int added;      // files of the five that end in the catalogue
  } cases[] = {
      {"all fit", 1, -1, 0, 5},
      {"the sectors run out at the fourth file", 1, -1, 2560 - (1 + 2 + 3 + 2), 3},
      {"the catalogue fills after two", 126, -1, 0, 2},
      {"a deleted mark on the third", 1, 2, 0, 2},
      {"free space inside an old file", 3, -1, 17, 0},
  };
  const std::vector<int> sizes = {1, 2, 3, 4, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    for (int i = 0; i < c.oldFiles; ++i) b.AddFile({"old" + std::to_string(i), 'C', 0, 256, 1}, 1);
    if (c.firstFree) {
      b.Info(0xE1) = static_cast<uint8_t>(c.firstFree % 16);
      b.Info(0xE2) = static_cast<uint8_t>(c.firstFree / 16);
    }
    Bytes data;
    std::vector<EntryHeader> headers;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const Bytes d = Pattern(256 * sizes[i], static_cast<uint8_t>(10 + i));
      data.insert(data.end(), d.begin(), d.end());
      headers.push_back(Header({"n" + std::to_string(i), 'C', 0, 100, static_cast<uint8_t>(sizes[i])}));
      if (static_cast<int>(i) == c.badName) headers.back()[0] = DeletedMark;
    }
    Bytes source = data;
    source.insert(source.begin(), 5, 0x99);  // the data from offset 5
    WriteBytes(dir.File("src"), source);

    auto run = [&](bool asRun, CoreMessage& m) {
      b.Save(dir.File("d.trd"));
      HostFile dest, src;
      EXPECT_TRUE(dest.Open(dir.File("d.trd"), HostFile::Mode::ReadWrite));
      EXPECT_TRUE(src.Open(dir.File("src"), HostFile::Mode::ReadOnly));
      WriteBatch batch;
      EXPECT_TRUE(StartWriteBatch(dest, batch));
      bool ok = true;
      if (asRun) {
        ok = AppendFiles(dest, batch, headers, src, 5, &m);
      } else {
        uint32_t offset = 5;
        for (const EntryHeader& h : headers) {
          if (!AppendFile(dest, batch, h, src, offset, &m)) {
            ok = false;
            break;
          }
          offset += 256 * h[13];
        }
      }
      dest.Close();
      return std::make_pair(ok, ReadBytes(dir.File("d.trd")));
    };
    CoreMessage one, all;
    const auto [eachOk, eachBytes] = run(false, one);
    const auto [runOk, runBytes] = run(true, all);
    EXPECT_EQ(runOk, eachOk);
    EXPECT_EQ(MessageText(all), MessageText(one));
    EXPECT_TRUE(runBytes == eachBytes);
    EXPECT_EQ(runOk, c.added == 5);
    Catalogue catalogue;
    std::copy_n(runBytes.begin(), catalogue.size(), catalogue.begin());
    EXPECT_EQ(CatalogueEnd(catalogue), c.oldFiles + c.added);
  }
}

TEST(AppendFileGuard, RefusesAFirstFreeSectorInsideAnEntryAndWritesNothing) {
  ScratchDir dir;
  WriteBytes(dir.File("src"), Pattern(256, 3));
  struct Case {
    const char* what;
    bool deleted;
    int firstFree;  // logical sector the disk-information sector claims
  } cases[] = {
      {"first sector of a live file", false, 16},
      {"last sector of a live file", false, 19},
      {"inside a deleted file", true, 17},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    b.AddFile({"keep", 'C', 0, 1024, 4}, 2);  // sectors 16..19
    if (c.deleted) {
      b.bytes[0] = 1;
      b.Info(0xF4) = 1;
    }
    b.Info(0xE1) = static_cast<uint8_t>(c.firstFree % 16);
    b.Info(0xE2) = static_cast<uint8_t>(c.firstFree / 16);
    b.Save(dir.File("d.trd"));
    CoreMessage m;
    EXPECT_FALSE(AppendOne(dir.File("d.trd"), dir.File("src"), {"x", 'C', 0, 1, 1}, &m)) << c.what;
    const std::string label = std::string(c.deleted ? "\x01" "eep    " : "keep    ") + "<C>";
    EXPECT_EQ(MessageText(m), "Free space of the disk overlaps file \"" + label + "\".") << c.what;
    EXPECT_EQ(MessageTopic(m.kind), "FATError");
    EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes) << c.what;
  }
}

TEST(AppendFileGuard, ARunEndingJustBeforeAFileIsAccepted) {
  ScratchDir dir;
  ImageBuilder b;
  b.PutEntry(0, {"late", 'C', 0, 256, 1}, 1, 5);  // sector 21, stored after a gap
  b.Info(0xE4) = 1;
  b.Save(dir.File("d.trd"));                       // first free sector 16
  WriteBytes(dir.File("src"), Pattern(5 * 256, 3));
  CoreMessage m;
  EXPECT_TRUE(AppendOne(dir.File("d.trd"), dir.File("src"), {"fits", 'C', 0, 1, 5}, &m)) << MessageText(m);
  b.Save(dir.File("d.trd"));
  EXPECT_FALSE(AppendOne(dir.File("d.trd"), dir.File("src"), {"over", 'C', 0, 1, 6}, &m));
  EXPECT_EQ(m.kind, MessageKind::FreeSpaceInUse);
}

TEST(AppendFileGuard, AHeaderStartingWithAMarkIsRefused) {
  ScratchDir dir;
  ImageBuilder b;
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("src"), Pattern(256, 3));
  for (uint8_t mark : {0, 1}) {
    FileSpec f{"xname", 'C', 0, 1, 1};
    f.name[0] = static_cast<char>(mark);
    CoreMessage m;
    EXPECT_FALSE(AppendOne(dir.File("d.trd"), dir.File("src"), f, &m));
    EXPECT_EQ(MessageText(m), "The name in \"" + dir.File("src") + "\" begins with byte " +
                                  std::to_string(mark) + ".");
    EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
  }
}

TEST(CompareDiskInfo, NamesEachFieldThatDisagrees) {
  ImageBuilder b;
  b.AddFile({"a", 'C', 0, 1, 3}, 1);
  b.AddFile({"b", 'C', 0, 1, 2}, 2);
  b.bytes[16] = 1;  // b deleted, DeletedCount left at 0
  InfoDisagreements found;
  ASSERT_EQ(CompareDiskInfo(TrdSafetyCatalogueOf(b), InfoOf(b), found), 1);
  EXPECT_STREQ(found[0].field, "Deleted file(s)");
  EXPECT_EQ(found[0].stored, 0);
  EXPECT_EQ(found[0].implied, 1);

  b.Info(0xF4) = 1;
  EXPECT_EQ(CompareDiskInfo(TrdSafetyCatalogueOf(b), InfoOf(b), found), 0);

  // A cut add: its sectors and the disk-information sector are written,
  // the entry is not. Four fields disagree, in the dialog's order.
  b.Info(0xE1) = 9;
  b.Info(0xE4) = 3;
  b.SetFreeSectors(2560 - 25);
  ASSERT_EQ(CompareDiskInfo(TrdSafetyCatalogueOf(b), InfoOf(b), found), 3);
  EXPECT_STREQ(found[0].field, "Free sectors");
  EXPECT_EQ(found[0].stored, 2535);
  EXPECT_EQ(found[0].implied, 2539);
  EXPECT_STREQ(found[1].field, "Number of files");
  EXPECT_STREQ(found[2].field, "First free sector");
  EXPECT_EQ(found[2].stored, 9);
  EXPECT_EQ(found[2].implied, 5);
  EXPECT_EQ(EntryInFreeSpace(TrdSafetyCatalogueOf(b), InfoOf(b)), -1);  // only unused space

  b.Info(0xE2) = 2;
  ASSERT_EQ(CompareDiskInfo(TrdSafetyCatalogueOf(b), InfoOf(b), found), 4);
  EXPECT_STREQ(found[2].field, "First free track");
  EXPECT_EQ(found[2].stored, 2);
  EXPECT_EQ(found[2].implied, 1);
}

TEST(EntryInFreeSpace, FindsAnEntryAtOrAfterTheFirstFreeSector) {
  ImageBuilder b;
  b.AddFile({"a", 'C', 0, 1, 3}, 1);  // 16..18
  b.AddFile({"b", 'C', 0, 1, 2}, 2);  // 19..20, first free 21
  EXPECT_EQ(EntryInFreeSpace(TrdSafetyCatalogueOf(b), InfoOf(b)), -1);
  b.Info(0xE1) = 4;  // 20: the last sector of b
  EXPECT_EQ(EntryInFreeSpace(TrdSafetyCatalogueOf(b), InfoOf(b)), 1);
  b.Info(0xE1) = 0;  // 16: both
  EXPECT_EQ(EntryInFreeSpace(TrdSafetyCatalogueOf(b), InfoOf(b)), 0);
}

}  // namespace
