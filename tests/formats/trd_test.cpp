/*
 * Checks the TRD image code against images assembled in memory by ImageBuilder, so the expected
 * bytes are built independently of the functions under test. The catalogue checks work on a
 * 2048-byte copy of the image's start and need no disk, while the formatting, append, delete and
 * restore tests save an image in a ScratchDir, change it through a HostFile and read it back. An
 * append needs StartWriteBatch first: the batch holds the free space and entry counts that
 * AppendFile tests and then advances. Logical sectors are track * 16 + sector, of which the first
 * 16 are not for file data and 2560 is one past the disk.
 */
#include "formats/trd.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

// Copies the 128 entries of 16 bytes each and stops where the disk-information sector begins, so a
// function given the result can rely on the entries alone and not on stored counts.
static Catalogue TrdCatalogueOf(const ImageBuilder& image) {
  Catalogue c;
  std::copy(image.bytes.begin(), image.bytes.begin() + 2048, c.begin());
  return c;
}

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns a HostFile. A failed open is therefore reported, but the calling test goes on with the
// unopened file.
static HostFile TrdOpenRw(const std::string& path) {
  HostFile f;
  EXPECT_TRUE(f.Open(path, HostFile::Mode::ReadWrite)) << path;
  return f;
}

TEST(IsValidTrd, TestsOnlySizeDiskTypeAndId) {
  ScratchDir dir;
  struct Case {
    const char* what;
    size_t size;
    uint8_t type, id;
    bool garbage;
    bool valid;
  } cases[] = {
      {"one byte short", 655359, 0x16, 0x10, false, false},
      {"one byte long", 655361, 0x16, 0x10, false, false},
      {"exact, catalogue of garbage", 655360, 0x16, 0x10, true, true},
      {"disk type 0x17", 655360, 0x17, 0x10, false, false},
      {"TR-DOS id 0x11", 655360, 0x16, 0x11, false, false},
      {"empty file", 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    // The garbage case fills the whole image with a pattern before the two tested bytes are set,
    // so it passes only if nothing else in the catalogue or disk-information sector is examined.
    Bytes b = c.garbage ? Pattern(c.size, 9) : Bytes(c.size, 0);
    // 2279 is the highest index written below, so the buffer needs at least 2280 bytes; the
    // empty-file case has none.
    if (c.size > 2279) {
      b[2275] = c.type;
      b[2279] = c.id;
    }
    const std::string path = dir.File("x.trd");
    WriteBytes(path, b);
    EXPECT_EQ(IsValidTrd(path), c.valid) << c.what;
  }
  EXPECT_FALSE(IsValidTrd(dir.File("missing.trd")));
}

TEST(FormatBlank, WritesTheBlankImageByteForByte) {
  ScratchDir dir;
  const std::string path = dir.File("blank.trd");
  WriteBytes(path, Bytes(700000, 0xEE));  // overwritten, and cut to size
  // Starts at a value that is neither success nor a system error, so the 0 expected below must
  // have been stored by the call.
  int error = -1;
  ASSERT_TRUE(FormatBlank(path, "abc", &error));
  EXPECT_EQ(error, 0);
  ImageBuilder expected;
  expected.SetTitle("abc");
  EXPECT_EQ(ReadBytes(path), expected.bytes);

  // The title field holds eight characters and the rest is dropped without failing. The null error
  // pointer shows that the code is optional.
  ASSERT_TRUE(FormatBlank(path, "LongerThan8", nullptr));
  expected.SetTitle("LongerTh");
  EXPECT_EQ(ReadBytes(path), expected.bytes);

  // Reading the new image back gives 2560 - 16 = 2544 free sectors, as track 0 is kept for the
  // catalogue and disk information.
  WriteBatch batch;
  ASSERT_TRUE(ReadFreeSpace(path, batch, &error));
  EXPECT_EQ(batch.firstFree, 16);
  EXPECT_EQ(batch.freeSectors, 2544);
  EXPECT_EQ(batch.freeEntries, 128);
}

TEST(FormatBlank, FailsOnAPathThatCannotBeCreated) {
  ScratchDir dir;
  // Starts at 0, the success value, so the test below proves that the failure stored a code.
  int error = 0;
  EXPECT_FALSE(FormatBlank(dir.File("no/such/dir.trd"), "", &error));
  EXPECT_NE(error, 0);
}

// The first free sector comes from track and sector, and the free count is derived from it: 7 * 16
// + 4 = 116 leaves 2560 - 116 = 2444. Free entries are 128 less the stored file count, held at 0
// when that count is larger, as with 200.
TEST(ReadFreeSpace, UsesTheFirstFreeSectorAndFileCountOnly) {
  ScratchDir dir;
  struct Case {
    const char* what;
    int track, sector, fileCount, storedFree;
    int first, free, entries;
  } cases[] = {
      {"stored FreeSectors ignored", 1, 0, 0, 0, 16, 2544, 128},
      {"mid disk", 7, 4, 3, 1, 116, 2444, 125},
      {"full disk", 160, 0, 1, 99, 2560, 0, 127},
      {"FileCount above 128", 1, 0, 200, 2544, 16, 2544, 0},
      // A first free sector in track 0 would put data over the catalogue,
      // one past the disk out of the image: neither disk takes anything.
      {"first free in track 0", 0, 3, 0, 2544, 3, 0, 128},
      {"first free past the disk", 200, 0, 0, 2544, 3200, 0, 128},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    b.Info(0xE2) = static_cast<uint8_t>(c.track);
    b.Info(0xE1) = static_cast<uint8_t>(c.sector);
    b.Info(0xE4) = static_cast<uint8_t>(c.fileCount);
    b.SetFreeSectors(c.storedFree);
    b.Save(dir.File("f.trd"));
    WriteBatch batch;
    ASSERT_TRUE(ReadFreeSpace(dir.File("f.trd"), batch, nullptr)) << c.what;
    EXPECT_EQ(batch.firstFree, c.first) << c.what;
    EXPECT_EQ(batch.freeSectors, c.free) << c.what;
    EXPECT_EQ(batch.freeEntries, c.entries) << c.what;
  }
}

TEST(ScanCatalogue, CountsEntriesAndFindsTheEndOfTheLastRun) {
  ImageBuilder b;
  b.PutEntry(0, {"a", 'C', 0, 0, 10}, 5, 3);      // ends at 93
  // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would be
  // the single byte 0x1b, not the deleted mark and a letter.
  b.PutEntry(1, {"\x01" "b", 'C', 0, 0, 20}, 1, 0);  // deleted, ends at 36
  b.PutEntry(2, {"c", 'B', 0, 0, 2}, 9, 15);      // ends at 161
  // Entry 3 stays zero: the end mark. What follows it is not counted.
  b.PutEntry(4, {"hidden", 'C', 0, 0, 200}, 150, 0);
  // The furthest end decides the free space, not the sum of the sizes: 161 leaves 2399 sectors
  // although the gaps before it are unused, and 161 = 10 * 16 + 1 gives track 10, sector 1. A
  // deleted entry still counts as a file, hence 3 with 1 deleted. Were the hidden entry read, its
  // end at 2600 would lie past the disk.
  CatalogueScan scan;
  ScanCatalogue(TrdCatalogueOf(b), scan);
  EXPECT_EQ(scan.fileCount, 3);
  EXPECT_EQ(scan.deletedCount, 1);
  EXPECT_EQ(scan.freeSectors, 2560 - 161);
  EXPECT_EQ(scan.firstFreeTrack, 10);
  EXPECT_EQ(scan.firstFreeSector, 1);

  ImageBuilder blank;
  // The same scan object is passed again, so the counts of the earlier image must be replaced and
  // not added to.
  ScanCatalogue(TrdCatalogueOf(blank), scan);
  EXPECT_EQ(scan.fileCount, 0);
  EXPECT_EQ(scan.freeSectors, 2544);
  EXPECT_EQ(scan.firstFreeTrack, 1);
  EXPECT_EQ(scan.firstFreeSector, 0);
}

TEST(ScanCatalogue, ReadsAllEntriesWithoutEndMarkAndReportsOpenErrors) {
  ScratchDir dir;
  ImageBuilder b;
  // One sector each from 16 to 143 fills all 128 entries, leaving no zero entry to stop at. The
  // scan must end by count, or it would take the disk-information sector for a 129th entry. The
  // end is 144.
  for (int i = 0; i < 128; ++i) b.PutEntry(i, {"f", 'C', 0, 0, 1}, 1 + i / 16, i % 16);
  b.Save(dir.File("full.trd"));
  CatalogueScan scan;
  EXPECT_EQ(ScanCatalogue(dir.File("full.trd"), scan), 0);
  EXPECT_EQ(scan.fileCount, 128);
  EXPECT_EQ(scan.freeSectors, 2560 - 144);
  EXPECT_EQ(ScanCatalogue(dir.File("missing.trd"), scan), ErrFileNotFound);
}

// The end may equal 2560 but not pass it: 159 * 16 + 6 = 2550, so 10 sectors fit and 11 do not.
// Sector 16 of track 1 is refused although it works out to logical sector 32, because the sector
// field itself must stay below 16.
TEST(CheckAllocation, RefusesLiveEntriesOffTheDisk) {
  struct Case {
    const char* what;
    int track, sector, count;
    bool deleted;
    bool good;
  } cases[] = {
      {"ends on the last sector", 159, 6, 10, false, true},
      {"one sector too many", 159, 6, 11, false, false},
      {"sector 16", 1, 16, 1, false, false},
      {"track 0", 0, 5, 1, false, false},
      {"track 160", 160, 0, 1, false, false},
      {"no sectors", 1, 0, 0, false, false},
      {"deleted, whatever its fields", 0, 200, 0, true, true},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    // A good entry comes first, so the message has to name the entry that failed and not simply
    // the first one.
    b.PutEntry(0, {"ok", 'C', 0, 0, 1}, 1, 0);
    b.PutEntry(1, {c.deleted ? "\x01" "ad" : "bad", 'B', 0, 0, static_cast<uint8_t>(c.count)}, c.track,
               c.sector);
    CoreMessage m;
    EXPECT_EQ(CheckAllocation(TrdCatalogueOf(b), &m), c.good) << c.what;
    if (!c.good) {
      EXPECT_EQ(m.kind, MessageKind::BadAllocation);
      EXPECT_EQ(MessageText(m), "Bad allocation of file \"bad     <B>\".") << c.what;
      EXPECT_EQ(MessageTopic(m.kind), "FATError");
    }
  }
}

// One shared sector is enough for a conflict, and the two entries need not be neighbours in the
// catalogue. Entries 0 and 1 touch at 17 and 18 without sharing a sector, so they must not be
// reported.
TEST(CheckOverlaps, NamesTheEarlierEntryFirst) {
  ImageBuilder b;
  b.PutEntry(0, {"zero", 'C', 0, 0, 2}, 1, 0);
  b.PutEntry(1, {"one", 'C', 0, 0, 2}, 1, 2);
  b.PutEntry(2, {"two", 'C', 0, 0, 4}, 2, 0);  // 32..35
  b.PutEntry(3, {"three", 'C', 0, 0, 1}, 3, 0);
  b.PutEntry(4, {"four", 'C', 0, 0, 1}, 3, 1);
  b.PutEntry(5, {"five", 'B', 0, 0, 2}, 2, 3);  // 35..36, shares 35 with entry 2
  CoreMessage m;
  EXPECT_FALSE(CheckOverlaps(TrdCatalogueOf(b), false, &m));
  EXPECT_EQ(MessageText(m), "Files \"two     <C>\" and \"five    <B>\" has same sectors.");
  EXPECT_EQ(MessageTopic(m.kind), "SameSectors");
}

// An entry over two earlier ones is named with the owner of the first
// sector they share, not with the earlier of the two.
TEST(CheckOverlaps, NamesTheOwnerOfTheFirstSharedSector) {
  // The wide entry meets sector 36 before 46, so the file named first is entry 1, though entry 0
  // also collides and comes earlier in the catalogue.
  ImageBuilder b;
  b.PutEntry(0, {"late", 'C', 0, 0, 2}, 2, 14);  // 46..47
  b.PutEntry(1, {"early", 'C', 0, 0, 2}, 2, 4);  // 36..37
  b.PutEntry(2, {"wide", 'C', 0, 0, 20}, 2, 0);  // 32..51
  CoreMessage m;
  EXPECT_FALSE(CheckOverlaps(TrdCatalogueOf(b), false, &m));
  EXPECT_EQ(m.first, "early   <C>");
  EXPECT_EQ(m.second, "wide    <C>");
}

// The live file holds 16..19 and the deleted one 19..20. Sharing sector 19 is harmless while
// deleted entries are left out, and a conflict once the flag includes them.
TEST(CheckOverlaps, TestsDeletedEntriesOnlyWhenAsked) {
  ImageBuilder b;
  b.PutEntry(0, {"live", 'C', 0, 0, 4}, 1, 0);
  b.PutEntry(1, {"\x01" "ead", 'C', 0, 0, 2}, 1, 3);
  EXPECT_TRUE(CheckOverlaps(TrdCatalogueOf(b), false, nullptr));
  CoreMessage m;
  EXPECT_FALSE(CheckOverlaps(TrdCatalogueOf(b), true, &m));
  EXPECT_EQ(m.second, "\x01" "ead    <C>");
}

// CheckAllocation does not test deleted entries, so their runs may start or end anywhere and only
// the part within 16..2559 can conflict. A run of 20 from sector 0 keeps 16..19 and hits the live
// file at 18; a run of 17 keeps only 16. From 2554, 200 sectors are cut at 2559, which is the live
// file's sector.
TEST(CheckOverlaps, ClipsDeletedRunsThatLeaveTheDataArea) {
  struct Case {
    const char* what;
    int deadTrack, deadSector, deadCount;
    int liveTrack, liveSector;
    bool conflict;
  } cases[] = {
      {"run from track 0 reaching sector 16", 0, 0, 20, 1, 2, true},
      {"run from track 0 not reaching the live file", 0, 0, 17, 1, 2, false},
      {"run past the last sector", 159, 10, 200, 159, 15, true},
      {"run starting past the disk", 255, 255, 255, 1, 0, false},
      {"no sectors at all", 1, 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    b.PutEntry(0, {"\x01" "ead", 'C', 0, 0, static_cast<uint8_t>(c.deadCount)}, c.deadTrack, c.deadSector);
    b.PutEntry(1, {"live", 'C', 0, 0, 1}, c.liveTrack, c.liveSector);
    EXPECT_EQ(CheckOverlaps(TrdCatalogueOf(b), true, nullptr), !c.conflict) << c.what;
  }
}

// An empty catalogue counts as packed. The three files take 16..18, 19..32 and 33, so a run may
// cross a track boundary. A deleted entry alone spoils the packing, as does a first file at sector
// 17.
TEST(IsPacked, WantsConsecutiveLiveFilesFromSector16) {
  ImageBuilder blank;
  EXPECT_TRUE(IsPacked(TrdCatalogueOf(blank)));

  ImageBuilder packed;
  packed.AddFile({"a", 'C', 0, 0, 3}, 1);
  packed.AddFile({"b", 'C', 0, 0, 14}, 2);
  packed.AddFile({"c", 'C', 0, 0, 1}, 3);
  EXPECT_TRUE(IsPacked(TrdCatalogueOf(packed)));

  ImageBuilder onlyDeleted;
  onlyDeleted.PutEntry(0, {"\x01" "a", 'C', 0, 0, 1}, 1, 0);
  EXPECT_FALSE(IsPacked(TrdCatalogueOf(onlyDeleted)));

  ImageBuilder gap;
  gap.PutEntry(0, {"a", 'C', 0, 0, 1}, 1, 1);
  EXPECT_FALSE(IsPacked(TrdCatalogueOf(gap)));
}

TEST(AppendFile, IntoABlankImage) {
  ScratchDir dir;
  ImageBuilder blank;
  blank.Save(dir.File("d.trd"));
  // Five bytes to skip and then exactly one sector: an append that ignored the offset of 5 would
  // store the wrong bytes.
  const Bytes data = Pattern(256 + 5, 4);
  WriteBytes(dir.File("src"), data);

  HostFile dest = TrdOpenRw(dir.File("d.trd"));
  HostFile source = TrdOpenRw(dir.File("src"));
  WriteBatch batch;
  ASSERT_TRUE(StartWriteBatch(dest, batch));
  EXPECT_EQ(batch.entryCount, 0);
  Bytes h = HeaderBytes({"prog", 'B', 100, 100, 1});
  EntryHeader header;
  std::copy(h.begin(), h.end(), header.begin());
  CoreMessage m;
  ASSERT_TRUE(AppendFile(dest, batch, header, source, 5, &m));
  dest.Close();

  ImageBuilder expected;
  expected.PutEntry(0, {"prog", 'B', 100, 100, 1}, 1, 0);
  expected.FillSectors(16, 1, Bytes(data.begin() + 5, data.end()));
  expected.Info(0xE1) = 1;
  expected.Info(0xE2) = 1;
  expected.Info(0xE4) = 1;
  expected.SetFreeSectors(2543);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
  // The batch is advanced in memory along with the image, so a further append on it needs no
  // rereading: 16 + 1 = 17, which is also the track 1, sector 1 expected on disk.
  EXPECT_EQ(batch.firstFree, 17);
  EXPECT_EQ(batch.freeSectors, 2543);
  EXPECT_EQ(batch.freeEntries, 127);
  EXPECT_EQ(batch.entryCount, 1);
}

// The last entry fills bytes 2032..2047 and the disk-information sector starts right behind it.
// Its first byte and its disk type must survive, while the file count at 0xE4 becomes 128.
TEST(AppendFile, The128thEntryEndsTheCatalogueAtTheDiskInfoSector) {
  ScratchDir dir;
  ImageBuilder b;
  for (int i = 0; i < 127; ++i) b.AddFile({"f", 'C', 0, 0, 1}, static_cast<uint8_t>(i));
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("src"), Pattern(256, 99));
  HostFile dest = TrdOpenRw(dir.File("d.trd"));
  HostFile source = TrdOpenRw(dir.File("src"));
  WriteBatch batch;
  ASSERT_TRUE(StartWriteBatch(dest, batch));
  EXPECT_EQ(batch.entryCount, 127);
  EntryHeader header{};
  header[0] = 'x';
  // Byte 13 of the header is the sector count, which sets how much is read from the source and how
  // far the free space moves.
  header[13] = 1;
  ASSERT_TRUE(AppendFile(dest, batch, header, source, 0, nullptr));
  dest.Close();
  const Bytes after = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(after[16 * 127], 'x');
  EXPECT_EQ(after[2048], 0);
  EXPECT_EQ(after[2048 + 0xE4], 128);
  EXPECT_EQ(after[2048 + 0xE3], 0x16);
}

TEST(AppendFile, RefusesAFullCatalogueWhateverFileCountSays) {
  ScratchDir dir;
  ImageBuilder b;
  for (int i = 0; i < 128; ++i) b.AddFile({"f", 'C', 0, 0, 1}, static_cast<uint8_t>(i));
  b.Info(0xE4) = 5;  // FileCount understates the catalogue
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("src"), Pattern(256, 1));
  HostFile dest = TrdOpenRw(dir.File("d.trd"));
  HostFile source = TrdOpenRw(dir.File("src"));
  WriteBatch batch;
  ASSERT_TRUE(StartWriteBatch(dest, batch));
  // Two limits are kept apart: 128 - 5 = 123 comes from the stored count, while entryCount found
  // 128 entries in the catalogue. BatchEntriesLeft gives 0, so the append is refused before
  // anything is written.
  EXPECT_EQ(batch.freeEntries, 123);
  EXPECT_EQ(BatchEntriesLeft(batch), 0);
  EntryHeader header{};
  header[0] = 'x';
  header[13] = 1;
  CoreMessage m;
  EXPECT_FALSE(AppendFile(dest, batch, header, source, 0, &m));
  EXPECT_EQ(MessageText(m), "Directory full.");
  dest.Close();
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
}

TEST(AppendFile, FillsTheDiskExactlyAndRefusesOneSectorMore) {
  ScratchDir dir;
  ImageBuilder b;
  // Track 159, sector 6 is logical sector 2550, which leaves ten sectors.
  b.Info(0xE2) = 159;
  b.Info(0xE1) = 6;
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("src"), Pattern(256 * 20, 3));
  HostFile dest = TrdOpenRw(dir.File("d.trd"));
  HostFile source = TrdOpenRw(dir.File("src"));
  WriteBatch batch;
  ASSERT_TRUE(StartWriteBatch(dest, batch));
  EXPECT_EQ(batch.freeSectors, 10);

  EntryHeader header{};
  header[0] = 'x';
  header[13] = 11;
  CoreMessage m;
  EXPECT_FALSE(AppendFile(dest, batch, header, source, 0, &m));
  EXPECT_EQ(MessageText(m), "There isn't enough room to copy.");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);

  // The refused append left the batch as it was, so the same batch can take the file that fits.
  // The first free position then becomes track 160, sector 0, one past the disk, which is how a
  // full disk is stored.
  header[13] = 10;
  ASSERT_TRUE(AppendFile(dest, batch, header, source, 0, &m));
  dest.Close();
  const Bytes after = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(after.size(), 655360u);
  EXPECT_EQ(after[2048 + 0xE2], 160);
  EXPECT_EQ(after[2048 + 0xE1], 0);
  EXPECT_EQ(after[2048 + 0xE5], 0);
  const Bytes data = Pattern(256 * 20, 3);
  // The source holds 20 sectors but the header asks for 10, so only its first 2560 bytes are
  // stored, ending at the image's last byte.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 2560, after.end() - 2560));
}

// Even for the last file, deletion changes just two bytes: the first name character and the
// deleted count at 0xF4. The free space and file count stay as they were, so the sectors are not
// reused by the next append.
TEST(MarkDeleted, KeepsTheSpaceAndCountsTheDeletion) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"a", 'C', 0, 0, 2}, 1);
  b.AddFile({"last", 'C', 0, 0, 3}, 2);
  b.Save(dir.File("d.trd"));
  HostFile image = TrdOpenRw(dir.File("d.trd"));
  ASSERT_TRUE(MarkDeleted(image, 1));
  image.Close();
  ImageBuilder expected = b;
  expected.bytes[16] = 1;
  expected.Info(0xF4) = 1;
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
}

TEST(RestoreDeleted, PutsTheCharacterBackAndNeverGoesBelowZero) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"\x01" "rog", 'B', 0, 0, 2}, 1);
  // The count says 0 although an entry is deleted. Taking one off would wrap the byte to 255, so
  // it has to stay at 0.
  b.Info(0xF4) = 0;
  b.Save(dir.File("d.trd"));
  HostFile image = TrdOpenRw(dir.File("d.trd"));
  ASSERT_TRUE(RestoreDeleted(image, 0, 'b'));
  EXPECT_FALSE(RestoreDeleted(image, 0, 0));  // would end the catalogue here
  // Valid indexes are 0..127; entry 128 would begin at byte 2048, inside the disk-information
  // sector.
  EXPECT_FALSE(RestoreDeleted(image, 128, 'x'));
  image.Close();
  Bytes after = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(std::string(after.begin(), after.begin() + 8), "brog    ");
  EXPECT_EQ(after[2048 + 0xF4], 0);

  ImageBuilder two;
  two.AddFile({"\x01" "a", 'C', 0, 0, 1}, 1);
  // The count claims two deletions where there is one, so the 1 expected below shows that it is
  // lowered by one and not recounted from the catalogue.
  two.Info(0xF4) = 2;
  two.Save(dir.File("e.trd"));
  HostFile other = TrdOpenRw(dir.File("e.trd"));
  ASSERT_TRUE(RestoreDeleted(other, 0, ' '));
  other.Close();
  EXPECT_EQ(ReadBytes(dir.File("e.trd"))[2048 + 0xF4], 1);
}

// Only live files are measured: 3 + 4 + 5 = 12 sectors in 3 files, with the deleted runs of 7 and
// 1 left out. A live entry in track 0 fails the whole source, with a message about the image that
// names no file.
TEST(MeasureTrdSource, CountsLiveFilesAndRefusesBadOnes) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"a", 'C', 0, 0, 3}, 1);
  b.AddFile({"\x01" "del", 'C', 0, 0, 7}, 2);
  b.AddFile({"b", 'C', 0, 0, 4}, 3);
  b.AddFile({"\x01" "del2", 'C', 0, 0, 1}, 4);
  b.AddFile({"c", 'C', 0, 0, 5}, 5);
  b.PutEntry(5, {"\x01" "bad", 'C', 0, 0, 0}, 0, 99);  // deleted entries are not tested
  b.Save(dir.File("s.trd"));
  HostFile source = TrdOpenRw(dir.File("s.trd"));
  int files = -1, sectors = -1;
  ASSERT_TRUE(MeasureTrdSource(source, files, sectors, nullptr));
  EXPECT_EQ(files, 3);
  EXPECT_EQ(sectors, 12);

  b.PutEntry(6, {"live", 'C', 0, 0, 1}, 0, 1);
  b.Save(dir.File("bad.trd"));
  HostFile bad = TrdOpenRw(dir.File("bad.trd"));
  CoreMessage m;
  EXPECT_FALSE(MeasureTrdSource(bad, files, sectors, &m));
  EXPECT_EQ(MessageText(m), "FAT of the TRD error.");
  EXPECT_EQ(MessageTopic(m.kind), "FATError");

  WriteBytes(dir.File("short.trd"), Bytes(1000, 0));
  HostFile wrong = TrdOpenRw(dir.File("short.trd"));
  EXPECT_FALSE(MeasureTrdSource(wrong, files, sectors, &m));
  EXPECT_EQ(MessageText(m), "Wrong format of the TRD file.");
  EXPECT_EQ(MessageTopic(m.kind), "WrongTRD");
}

// A path that cannot be opened, a directory included, is told apart from a file that opens but is
// no TRD image. One HostFile serves all the attempts, so a failed one must leave it fit for the
// next.
TEST(OpenTrdImage, ReportsWhyAnImageCannotBeUsed) {
  ScratchDir dir;
  HostFile image;
  CoreMessage m;
  EXPECT_FALSE(OpenTrdImage(dir.File("none.trd"), true, image, &m));
  EXPECT_EQ(MessageText(m), "Can't open the file \"" + dir.File("none.trd") + "\".");
  WriteBytes(dir.File("small.trd"), Bytes(10, 0));
  EXPECT_FALSE(OpenTrdImage(dir.File("small.trd"), false, image, &m));
  EXPECT_EQ(m.kind, MessageKind::WrongTrd);
  EXPECT_FALSE(OpenTrdImage(dir.Path(), false, image, &m));
  EXPECT_EQ(m.kind, MessageKind::CantOpenFile);
  ImageBuilder().Save(dir.File("ok.trd"));
  EXPECT_TRUE(OpenTrdImage(dir.File("ok.trd"), true, image, &m));
}
