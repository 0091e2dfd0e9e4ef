/*
 * Exercises writing HoBeta, SCL and TRD host files into a disk image below the level of the
 * dialog, mainly by comparing the resulting bytes with an image built in memory. The tests put a
 * destination and its sources in a scratch directory and pass them to WriteAll, which starts one
 * batch on the open destination and hands it each source in turn. A source goes in whole or not at
 * all: a damaged one is skipped and the batch goes on, while a full disk or a missing file stops
 * it. Refusals are therefore checked by finding the image unchanged.
 */
#include "fileops/write_source_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/hobeta.h"
#include "formats/image_fixture.h"

static HostFile OpenRw(const std::string& path) {
  HostFile f;
  EXPECT_TRUE(f.Open(path, HostFile::Mode::ReadWrite)) << path;
  return f;
}

// Writes the sources into the image in order, the way the write command
// walks a selection; the outcomes are returned.
static std::vector<SourceOutcome> WriteAll(const std::string& image, const std::vector<std::string>& sources,
                                           std::vector<CoreMessage>* messages = nullptr) {
  HostFile dest = OpenRw(image);
  // One batch serves all the sources, so a later source has to see the entries and sectors taken
  // by earlier ones.
  WriteBatch batch;
  EXPECT_TRUE(StartWriteBatch(dest, batch));
  std::vector<SourceOutcome> outcomes;
  for (const std::string& s : sources) {
    // A fresh message for each source, stored even when it was written, keeps messages[i] beside
    // outcomes[i].
    CoreMessage m;
    outcomes.push_back(AddSource(s, dest, batch, &m));
    if (messages) messages->push_back(m);
    // Stopped ends the walk, so the returned list can be shorter than the list of sources; after
    // Skipped it goes on.
    if (outcomes.back() == SourceOutcome::Stopped) break;
  }
  return outcomes;
}

// The dot counts as one of the four, so ".trdx" is cut to ".trd" and matches, while ".tr" is too
// short. For HoBeta the dot and "$" are enough. Letter case is ignored, the last dot decides, and
// a dot in a directory name, as in "d.scl/x", starts no extension.
TEST(SourceKindOf, ByTheFirstFourCharactersOfTheExtension) {
  struct Case {
    const char* name;
    SourceKind kind;
  } cases[] = {
      {"prog.$B", SourceKind::HoBeta}, {"x.$", SourceKind::HoBeta},     {"GAME.SCL", SourceKind::Scl},
      {"a.trd", SourceKind::Trd},      {"a.trdx", SourceKind::Trd},     {"a.tr", SourceKind::None},
      {"noext", SourceKind::None},     {"d.scl/x", SourceKind::None},   {"dir/b.c.Trd", SourceKind::Trd},
      {"a.txt", SourceKind::None},
  };
  for (const Case& c : cases) EXPECT_EQ(SourceKindOf(c.name), c.kind) << c.name;
}

TEST(WriteSource, AHoBetaFileBecomesOneEntryAtTheFirstFreeSector) {
  ScratchDir dir;
  ImageBuilder image;
  image.AddFile({"first", 'C', 0, 0, 5}, 1);
  image.Save(dir.File("d.trd"));
  const FileSpec prog{"prog", 'B', 120, 130, 3};
  const Bytes data = Pattern(768, 7);
  WriteBytes(dir.File("prog.$B"), HoBetaBytes(prog, data, 0x77));  // byte 13 is not carried over

  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("prog.$B")}),
            std::vector<SourceOutcome>{SourceOutcome::Written});
  // The expected image starts as a copy of the destination and is changed only where the write
  // should change it, so comparing all the bytes also catches stray writes.
  ImageBuilder expected = image;
  expected.AddFile(prog, 0);
  // Sectors 16 to 20 hold the first file, so the new one starts at 21, and its 768 bytes make 3
  // sectors of 256.
  expected.FillSectors(21, 3, data);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
}

TEST(WriteSource, AnSclArchiveGoesInWholeInRecordOrder) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("d.trd"));
  const std::vector<FileSpec> files = {{"one", 'B', 1, 2, 2}, {"two", 'C', 3, 4, 1}, {"three", '#', 5, 6, 4}};
  const std::vector<Bytes> data = {Pattern(512, 1), Pattern(256, 2), Pattern(1024, 3)};
  WriteBytes(dir.File("a.scl"), SclBytes(files, data));
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("a.scl")}), std::vector<SourceOutcome>{SourceOutcome::Written});
  ImageBuilder expected;
  for (size_t i = 0; i < files.size(); ++i) {
    // next moves on inside AddFile, so the start is taken first: 16 for "one", 18 for "two" and 19
    // for "three".
    const int at = expected.next;
    expected.AddFile(files[i], 0);
    expected.FillSectors(at, files[i].sectors, data[i]);
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);
}

// An archive of 128 files fills the whole catalogue of a blank image; the
// byte after the last entry is the first of the disk-information sector.
TEST(WriteSource, An128FileArchiveFillsTheCatalogue) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("d.trd"));
  std::vector<FileSpec> files;
  std::vector<Bytes> data;
  ImageBuilder expected;
  for (int i = 0; i < 128; ++i) {
    files.push_back({"f" + std::to_string(i), 'C', static_cast<uint16_t>(i), 256, 1});
    data.push_back(expected.AddFile(files.back(), static_cast<uint8_t>(i)));
  }
  WriteBytes(dir.File("a.scl"), SclBytes(files, data));
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("a.scl")}), std::vector<SourceOutcome>{SourceOutcome::Written});
  const Bytes got = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(got[2047 - 15], 'f');  // entry 127
  EXPECT_EQ(got[2048 + 0xE4], 128);
  EXPECT_TRUE(got == expected.bytes);
}

TEST(WriteSource, RefusesASourceThatDoesNotFitWhole) {
  ScratchDir dir;
  ImageBuilder image;
  for (int i = 0; i < 124; ++i) image.AddFile({"f", 'C', 0, 0, 1}, 1);
  image.Save(dir.File("d.trd"));
  std::vector<FileSpec> five(5, FileSpec{"s", 'C', 0, 0, 1});
  WriteBytes(dir.File("five.scl"), SclBytes(five, std::vector<Bytes>(5, Pattern(256, 4))));
  std::vector<CoreMessage> messages;
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("five.scl")}, &messages),
            std::vector<SourceOutcome>{SourceOutcome::Stopped});
  EXPECT_EQ(MessageText(messages[0]), "Directory full.");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), image.bytes);

  // Here the catalogue is empty and the sectors run out: the first free place is sector 14 of the
  // last track, so sectors 14 and 15 remain for three files of one sector. Though two of them
  // would fit, none is written.
  ImageBuilder nearlyFull;
  nearlyFull.Info(0xE2) = 159;
  nearlyFull.Info(0xE1) = 14;  // two sectors free
  nearlyFull.Save(dir.File("n.trd"));
  WriteBytes(dir.File("three.scl"), SclBytes(std::vector<FileSpec>(3, FileSpec{"s", 'C', 0, 0, 1}),
                                             std::vector<Bytes>(3, Pattern(256, 5))));
  messages.clear();
  EXPECT_EQ(WriteAll(dir.File("n.trd"), {dir.File("three.scl")}, &messages),
            std::vector<SourceOutcome>{SourceOutcome::Stopped});
  EXPECT_EQ(MessageText(messages[0]), "There isn't enough room to copy.");
  EXPECT_EQ(ReadBytes(dir.File("n.trd")), nearlyFull.bytes);
}

TEST(WriteSource, ATrdImageGivesItsLiveFilesOnly) {
  ScratchDir dir;
  ImageBuilder source;
  std::vector<Bytes> live;
  live.push_back(source.AddFile({"a", 'B', 10, 10, 2}, 1));
  source.AddFile({"\x01" "gone", 'C', 0, 0, 3}, 2);
  live.push_back(source.AddFile({"b", 'C', 20, 20, 1}, 3));
  source.AddFile({"\x01" "gone2", 'C', 0, 0, 1}, 4);
  live.push_back(source.AddFile({"c", 'D', 30, 30, 4}, 5));
  source.Info(0xF4) = 2;
  source.Save(dir.File("s.trd"));

  ImageBuilder dest;
  dest.Info(0xF4) = 7;
  dest.Save(dir.File("d.trd"));
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("s.trd")}), std::vector<SourceOutcome>{SourceOutcome::Written});
  ImageBuilder expected = dest;
  const FileSpec specs[] = {{"a", 'B', 10, 10, 2}, {"b", 'C', 20, 20, 1}, {"c", 'D', 30, 30, 4}};
  // The copies close the gaps the deleted files leave. In the source a, b and c start at sectors
  // 16, 21 and 23; in the destination they start at 16, 18 and 19.
  for (int i = 0; i < 3; ++i) {
    const int at = expected.next;
    expected.AddFile(specs[i], 0);
    expected.FillSectors(at, specs[i].sectors, live[i]);
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected.bytes);  // DeletedCount 7 kept
}

TEST(WriteSource, AnImageWrittenIntoItselfAppendsOnlyWhatItHeld) {
  ScratchDir dir;
  ImageBuilder image;
  image.AddFile({"a", 'C', 1, 1, 2}, 1);
  image.AddFile({"b", 'C', 2, 2, 3}, 2);
  image.Save(dir.File("self.trd"));
  const std::string self = dir.File("self.trd");

  // Source and destination are the same file, which is open for writing while it is read as a
  // source. The walk has to end at the files found at the start, or it would go on to copy its own
  // copies.
  EXPECT_EQ(WriteAll(self, {self}), std::vector<SourceOutcome>{SourceOutcome::Written});
  Bytes after = ReadBytes(self);
  EXPECT_EQ(after[2048 + 0xE4], 4);
  EXPECT_EQ(after[16 * 4], 0);  // the catalogue ends after the two copies
  // The copies hold the original data at the next free sectors.
  EXPECT_TRUE(std::equal(after.begin() + 256 * 16, after.begin() + 256 * 21, after.begin() + 256 * 21));

  // Twice more in one batch: 4 then 8 files, each pass over what was there.
  EXPECT_EQ(WriteAll(self, {self, self}),
            (std::vector<SourceOutcome>{SourceOutcome::Written, SourceOutcome::Written}));
  // Two passes double the count twice, from 4 to 8 to 16, which needs the second pass to see the
  // entries written by the first.
  EXPECT_EQ(ReadBytes(self)[2048 + 0xE4], 16);
}

TEST(WriteSource, AnImageIntoItselfStopsWhenTheDiskOrCatalogueIsFull) {
  ScratchDir dir;
  ImageBuilder big;
  big.AddFile({"big", 'C', 0, 0, 200}, 1);
  for (int i = 0; i < 5; ++i) big.AddFile({"big", 'C', 0, 0, 250}, 2);  // 1450 of 2544 used
  big.Save(dir.File("big.trd"));
  std::vector<CoreMessage> messages;
  // 1094 sectors are free and the copy needs 1450, while 6 more entries would fit, so room is what
  // stops it.
  EXPECT_EQ(WriteAll(dir.File("big.trd"), {dir.File("big.trd")}, &messages),
            std::vector<SourceOutcome>{SourceOutcome::Stopped});
  EXPECT_EQ(MessageText(messages[0]), "There isn't enough room to copy.");
  EXPECT_EQ(ReadBytes(dir.File("big.trd")), big.bytes);

  ImageBuilder many;
  for (int i = 0; i < 70; ++i) many.AddFile({"m", 'C', 0, 0, 1}, 1);
  many.Save(dir.File("many.trd"));
  messages.clear();
  EXPECT_EQ(WriteAll(dir.File("many.trd"), {dir.File("many.trd")}, &messages),
            std::vector<SourceOutcome>{SourceOutcome::Stopped});
  EXPECT_EQ(MessageText(messages[0]), "Directory full.");
  EXPECT_EQ(ReadBytes(dir.File("many.trd")), many.bytes);
}

TEST(WriteSource, AnUnderstatedFileCountNeverPutsAnEntryPastTheCatalogue) {
  ScratchDir dir;
  ImageBuilder image;
  for (int i = 0; i < 127; ++i) image.AddFile({"f", 'C', 0, 0, 1}, 1);
  // The stored count disagrees with the 127 entries really present. Going by it, both files of the
  // archive would seem to fit, and the second entry would land at byte 2048, in the information
  // sector. The free slots have to come from the entries themselves.
  image.Info(0xE4) = 3;  // FileCount says 125 entries are free
  image.Save(dir.File("d.trd"));
  WriteBytes(dir.File("one.$c"), HoBetaBytes({"one", 'C', 0, 0, 1}, Pattern(256, 1)));
  WriteBytes(dir.File("two.scl"), SclBytes(std::vector<FileSpec>(2, FileSpec{"t", 'C', 0, 0, 1}),
                                           std::vector<Bytes>(2, Pattern(256, 2))));
  std::vector<CoreMessage> messages;
  // The archive needs two entries and only one slot is left: refused whole.
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("two.scl")}, &messages),
            std::vector<SourceOutcome>{SourceOutcome::Stopped});
  EXPECT_EQ(MessageText(messages[0]), "Directory full.");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), image.bytes);
  // One file fits in the last slot; a second is refused.
  messages.clear();
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("one.$c"), dir.File("one.$c")}, &messages),
            (std::vector<SourceOutcome>{SourceOutcome::Written, SourceOutcome::Stopped}));
  EXPECT_EQ(MessageText(messages[1]), "Directory full.");
  const Bytes after = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(after[16 * 127], 'o');
  // A 129th entry would start here, and its name would replace this zero.
  EXPECT_EQ(after[2048], 0);
  EXPECT_EQ(after[2048 + 0xE3], 0x16);
  // The count now follows the slots in use, 127 + 1, instead of the wrong 3 + 1.
  EXPECT_EQ(after[2048 + 0xE4], 128);
}

TEST(AddSource, ABatchSkipsDamagedSourcesAndGoesOn) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("d.trd"));
  WriteBytes(dir.File("a.$c"), HoBetaBytes({"a", 'C', 0, 0, 1}, Pattern(256, 1)));
  Bytes damaged = HoBetaBytes({"b", 'C', 0, 0, 1}, Pattern(256, 2));
  // Byte 3 lies in the name, so one flipped bit leaves the stored checksum no longer matching the
  // header.
  damaged[3] ^= 1;
  WriteBytes(dir.File("b.$c"), damaged);
  WriteBytes(dir.File("c.$c"), HoBetaBytes({"c", 'C', 0, 0, 1}, Pattern(256, 3)));
  std::vector<CoreMessage> messages;
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("a.$c"), dir.File("b.$c"), dir.File("c.$c")}, &messages),
            (std::vector<SourceOutcome>{SourceOutcome::Written, SourceOutcome::Skipped, SourceOutcome::Written}));
  EXPECT_EQ(MessageText(messages[1]), "Wrong format of the HoBeta file.");
  EXPECT_EQ(MessageTopic(messages[1].kind), "WrongHOB");
  const Bytes after = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(after[0], 'a');
  EXPECT_EQ(after[16], 'c');
  EXPECT_EQ(after[2048 + 0xE4], 2);
}

TEST(AddSource, FormatFailuresAreSkippedAndMissingFilesStop) {
  ScratchDir dir;
  ImageBuilder image;
  image.Save(dir.File("d.trd"));
  WriteBytes(dir.File("zero.$c"), HoBetaBytes({"z", 'C', 0, 0, 0}, {}));
  WriteBytes(dir.File("cut.$c"), HoBetaBytes({"cut", 'C', 0, 0, 4}, Pattern(512, 1)));  // claims 4, holds 2
  // The first record has no sectors, and that alone refuses the archive, good second record
  // included.
  WriteBytes(dir.File("zero.scl"), SclBytes({{"z", 'C', 0, 0, 0}, {"t", 'C', 0, 0, 2}}, {Bytes{}, Pattern(512, 2)}));
  WriteBytes(dir.File("bad.trd"), Bytes(1000, 0));
  ImageBuilder fat;
  // The entry places its data at track 0, sector 0, which is where the catalogue itself lies.
  fat.PutEntry(0, {"x", 'C', 0, 0, 1}, 0, 0);
  fat.Save(dir.File("fat.trd"));
  struct Case {
    const char* file;
    SourceOutcome outcome;
    const char* text;
  } cases[] = {
      {"zero.$c", SourceOutcome::Skipped, "Wrong format of the HoBeta file."},
      {"cut.$c", SourceOutcome::Skipped, "Wrong format of the HoBeta file."},
      {"zero.scl", SourceOutcome::Skipped, "Wrong format of the SCL file."},
      {"bad.trd", SourceOutcome::Skipped, "Wrong format of the TRD file."},
      {"fat.trd", SourceOutcome::Skipped, "FAT of the TRD error."},
  };
  // The cases can share d.trd because a skipped source writes nothing; the comparison at the end
  // of the test covers them all.
  for (const Case& c : cases) {
    std::vector<CoreMessage> messages;
    EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File(c.file)}, &messages), std::vector<SourceOutcome>{c.outcome})
        << c.file;
    EXPECT_EQ(MessageText(messages[0]), c.text) << c.file;
  }
  std::vector<CoreMessage> messages;
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("missing.$c"), dir.File("zero.$c")}, &messages),
            std::vector<SourceOutcome>{SourceOutcome::Stopped});
  EXPECT_EQ(MessageText(messages[0]), "Can't open the file \"" + dir.File("missing.$c") + "\".");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), image.bytes);
}

// What a source that cannot be opened does to the batch: a directory with a
// source's name is passed over, a missing file of any name stops it, and a
// file of no source kind needs nothing.
TEST(AddSource, ADirectoryIsPassedOverAndAMissingFileOfAnyNameStops) {
  ScratchDir dir;
  ImageBuilder image;
  image.Save(dir.File("d.trd"));
  std::filesystem::create_directory(dir.File("folder.scl"));
  WriteBytes(dir.File("notes.txt"), Bytes(10, 'x'));
  const struct {
    const char* file;
    SourceOutcome outcome;
    bool cantOpen;
  } cases[] = {
      {"folder.scl", SourceOutcome::Skipped, true},
      {"missing.scl", SourceOutcome::Stopped, true},
      {"missing.txt", SourceOutcome::Stopped, true},
      {"notes.txt", SourceOutcome::Written, false},
  };
  for (const auto& c : cases) {
    std::vector<CoreMessage> messages;
    EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File(c.file)}, &messages), std::vector<SourceOutcome>{c.outcome})
        << c.file;
    // Skipped and Stopped carry the same text here, so only the outcome tells a directory from a
    // missing file. notes.txt counts as Written although it adds nothing, as the final comparison
    // shows.
    if (c.cantOpen) {
      EXPECT_EQ(MessageText(messages.at(0)), "Can't open the file \"" + dir.File(c.file) + "\".") << c.file;
    }
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), image.bytes);
}

TEST(AddSource, AnEmptyArchiveNeedsNothingAndCountsAsWritten) {
  ScratchDir dir;
  ImageBuilder image;
  image.Save(dir.File("d.trd"));
  // An archive with no records: the signature, a count of 0 and the sum of the bytes before it,
  // low byte first. The letters add up to 597, or 0x255, stored as 0x55, 0x02, 0, 0.
  WriteBytes(dir.File("empty.scl"), {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0x55, 0x02, 0, 0});
  // Starting from 9 shows that both fields are really set to 0 and not just left alone.
  SourceNeeds needs{9, 9};
  EXPECT_TRUE(MeasureSource(dir.File("empty.scl"), needs, nullptr));
  EXPECT_EQ(needs.sectors, 0);
  EXPECT_EQ(needs.entries, 0);
  EXPECT_EQ(WriteAll(dir.File("d.trd"), {dir.File("empty.scl")}), std::vector<SourceOutcome>{SourceOutcome::Written});
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), image.bytes);
}
