// Sources that would hide or corrupt files are refused before anything is
// written.
#include <gtest/gtest.h>

#include "fileops/write_source_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"

namespace {

SourceOutcome AddOne(const std::string& image, const std::string& source, CoreMessage& m) {
  HostFile dest;
  EXPECT_TRUE(dest.Open(image, HostFile::Mode::ReadWrite));
  WriteBatch batch;
  EXPECT_TRUE(StartWriteBatch(dest, batch));
  return AddSource(source, dest, batch, &m);
}

FileSpec Named(uint8_t first, const char* rest) {
  // Building the first character by count and value lets it be 0, which as part of a C string
  // would end the name.
  FileSpec f{std::string(1, static_cast<char>(first)) + rest, 'C', 0, 256, 1};
  return f;
}

TEST(WriteSourceGuard, ANameStartingWithAMarkIsRefusedNamingTheSource) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"keep", 'C', 0, 256, 1}, 1);
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("end.$c"), HoBetaBytes(Named(0, "game"), Pattern(256, 1)));
  WriteBytes(dir.File("del.$c"), HoBetaBytes(Named(1, "game"), Pattern(256, 2)));
  // The archive's second record is the bad one: none of it may go in.
  WriteBytes(dir.File("mixed.scl"),
             SclBytes({{"good", 'C', 0, 256, 1}, Named(1, "bad")}, {Pattern(256, 3), Pattern(256, 4)}));
  struct Case {
    const char* file;
    int byte;
  } cases[] = {{"end.$c", 0}, {"del.$c", 1}, {"mixed.scl", 1}};
  for (const Case& c : cases) {
    CoreMessage m;
    // Byte 0 would end the catalogue at this entry and byte 1 would make the file look deleted, so
    // such names are refused. The outcome is Skipped and not Stopped, since the fault lies in the
    // source and others could still go in.
    EXPECT_EQ(AddOne(dir.File("d.trd"), dir.File(c.file), m), SourceOutcome::Skipped) << c.file;
    EXPECT_EQ(MessageText(m), "The name in \"" + dir.File(c.file) + "\" begins with byte " +
                                  std::to_string(c.byte) + ".");
    EXPECT_EQ(MessageTopic(m.kind), "ReservedName");
    EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes) << c.file;
  }
}

TEST(WriteSourceGuard, AWholeArchiveIsRefusedWhenItsRunWouldCoverAFile) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"first", 'C', 0, 256, 2}, 1);   // 16..17
  b.AddFile({"second", 'C', 0, 256, 2}, 2);  // 18..19
  b.Info(0xE1) = 1;                          // claims 17 is free: inside "first"
  b.Save(dir.File("d.trd"));
  WriteBytes(dir.File("two.scl"),
             SclBytes({{"a", 'C', 0, 256, 1}, {"b", 'C', 0, 256, 1}}, {Pattern(256, 3), Pattern(256, 4)}));
  CoreMessage m;
  // The two files would go to sectors 17 and 18, the last of "first" and the first of "second";
  // the message names the earlier of them. The fault is in the destination and not in the source,
  // so the batch stops.
  EXPECT_EQ(AddOne(dir.File("d.trd"), dir.File("two.scl"), m), SourceOutcome::Stopped);
  EXPECT_EQ(MessageText(m), "Free space of the disk overlaps file \"first   <C>\".");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
}

TEST(WriteSourceGuard, AFormatFailureCarriesTheReasonTheCheckGives) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("d.trd"));
  Bytes scl = SclBytes({{"a", 'C', 0, 256, 1}}, {Pattern(256, 3)});
  scl.push_back(0);  // one byte too many
  WriteBytes(dir.File("long.scl"), scl);
  CoreMessage m;
  EXPECT_EQ(AddOne(dir.File("d.trd"), dir.File("long.scl"), m), SourceOutcome::Skipped);
  EXPECT_EQ(MessageText(m), "Wrong format of the SCL file.");
  EXPECT_FALSE(m.reason.empty());
  // 9 bytes of signature and count, a 14-byte record, 256 of data and 4 of checksum make 283; the
  // added byte makes 284.
  EXPECT_NE(m.reason.find("284"), std::string::npos) << m.reason;  // the size it has
}

TEST(WriteSourceFaults, EveryFailedTransferOfABatchLeavesASoundImage) {
  ScratchDir dir;
  ImageBuilder before;
  before.AddFile({"old", 'C', 0, 256, 2}, 1);
  const std::string image = dir.File("d.trd");
  std::vector<FileSpec> files;
  std::vector<Bytes> data;
  for (int i = 0; i < 4; ++i) {
    files.push_back({"f" + std::to_string(i), 'C', 0, 256, static_cast<uint8_t>(i + 1)});
    data.push_back(Pattern(256 * (i + 1), static_cast<uint8_t>(10 + i)));
  }
  WriteBytes(dir.File("four.scl"), SclBytes(files, data));
  // The destination is open and its batch started before the faults begin.
  auto run = [&](uint32_t failAt, CoreMessage& m) {
    HostFile dest;
    EXPECT_TRUE(dest.Open(image, HostFile::Mode::ReadWrite));
    WriteBatch batch;
    EXPECT_TRUE(StartWriteBatch(dest, batch));
    // Faults start only here, so opening the destination and starting the batch are not counted,
    // and operation 1 is the first one inside AddSource.
    ScopedHostFault fault(HostOpAll, failAt, ErrWriteFault);
    const SourceOutcome outcome = AddSource(dir.File("four.scl"), dest, batch, &m);
    return std::make_pair(outcome, HostFaultCount());
  };
  before.Save(image);
  CoreMessage first;
  // With 0 nothing fails, and this pass only measures how many operations there are to fail.
  const auto [outcome, total] = run(0, first);
  ASSERT_EQ(outcome, SourceOutcome::Written);
  // The source opened and read once, the image read, the data and the
  // entries written and flushed.
  ASSERT_GT(total, 12u);
  // Fails each operation in turn on a freshly saved image. The outcome is not checked, since what
  // counts is that the image is consistent wherever the write broke off.
  for (uint32_t n = 1; n <= total; ++n) {
    before.Save(image);
    CoreMessage m;
    run(n, m);
    EXPECT_EQ(ImageProblems(image), "") << "operation " << n;
    // Whatever is listed is whole: each new entry's sectors hold its data.
    const Bytes got = ReadBytes(image);
    int entries = 0;
    while (entries < 128 && got[16 * entries] != 0) ++entries;
    ASSERT_GE(entries, 1);
    // Entry 0 is "old", so entry e belongs to archive file e - 1. Its place is 16 * track +
    // sector: the first new entry, after "old" in 16 and 17, has track 1 and sector 2, which is
    // 18.
    for (int e = 1; e < entries; ++e) {
      const int at = 16 * got[16 * e + 15] + got[16 * e + 14];
      EXPECT_TRUE(std::equal(data[e - 1].begin(), data[e - 1].end(), got.begin() + 256 * at))
          << "operation " << n << ", entry " << e;
    }
  }
}

}  // namespace
