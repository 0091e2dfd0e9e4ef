// Tape files into images and image files onto tapes: the conversion rules
// with values from the fixtures, each file whole or not at all whatever
// host operation fails, and the order of the operations.
#include "fileops/tapeconv_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fileops/write_source_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "formats/tape_fixture.h"

namespace {

using tapefix::Append;
using tapefix::Header;
using tapefix::Raw;
using tapefix::Tap;
using tapefix::TapePattern;

// What one added file must look like on the disk: the 8-character name, the type and the three
// numbers are compared with its catalogue entry, the data with its sectors.
struct Written {
  std::string name;  // 8 characters
  char type;
  // For a 'B' file, start holds the full data length and length the shorter program part: "loader"
  // has 300 and 250. Neither counts the 4 trailer bytes, but sectors does.
  unsigned start, length, sectors;
  Bytes data;  // the file's bytes (trailer included), before the padding
};

// The tape and what each of its writable files must become.
struct TapeconvCoreSample {
  Bytes tape;
  // Kept in tape order, because NewFilesWhole matches entries to it by position.
  std::vector<Written> files;
};

// Takes a by value, so the caller's array is still free to use on the tape after the trailer is
// joined to the copy.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds nine tape files, counted from 0, of which two cannot be written: "lost" (#4) and the long
// headerless block (#7). Blocks are counted from 0 too, a header and its data each taking one, so
// a block added or removed here shifts the numbers in the expected messages and the name "game6".
TapeconvCoreSample MakeSample() {
  TapeconvCoreSample s;
  const Bytes prog = TapePattern(300, 1), code = TapePattern(1000, 2), nums = TapePattern(40, 3),
              raw = TapePattern(20, 4), one = TapePattern(10, 5), two = TapePattern(12, 6),
              none = TapePattern(8, 7);
  s.tape = tapefix::TapFile(Header(0, "loader", 300, 10, 250), prog);
  Append(s.tape, tapefix::TapFile(Header(3, "code", 1000, 32768, 32768), code));
  Append(s.tape, tapefix::TapFile(Header(1, "nums", 40, 0x8200, 32768), nums));
  Append(s.tape, Tap(Raw(0x42, raw)));                                           // block 6
  Append(s.tape, Tap(Raw(0x00, Header(3, "lost", 99, 0, 32768))));              // block 7, no data
  Append(s.tape, tapefix::TapFile(Header(3, "longername1", 10, 1, 32768), one));  // 8, 9
  Append(s.tape, tapefix::TapFile(Header(3, "longername2", 12, 2, 32768), two));  // 10, 11
  // 65300 bytes are 20 more than 255 * 256 = 65280, and a catalogue entry keeps its sector count
  // in one byte, so this is just past the limit.
  Append(s.tape, Tap(Raw(0xFF, TapePattern(65300, 8))));                         // block 12: 256 sectors
  Append(s.tape, tapefix::TapFile(Header(0, "noauto", 8, 32768, 8), none));
  // The 10 in the first header comes back as the trailer 80 AA 0A 00, making 304 bytes in 2
  // sectors; "noauto" has 32768 there and gets no trailer. The headerless block is named after the
  // tape file and its block number, with start 0. Both long names are cut to the same 8 characters
  // and both files are kept, told apart here by start 1 and 2.
  s.files = {
      {"loader  ", 'B', 300, 250, 2, Cat(prog, {0x80, 0xAA, 10, 0})},
      {"code    ", 'C', 32768, 1000, 4, code},
      {"nums    ", 'D', 0x8200, 40, 1, nums},
      {"game6   ", 'C', 0, 20, 1, raw},
      {"longerna", 'C', 1, 10, 1, one},
      {"longerna", 'C', 2, 12, 1, two},
      {"noauto  ", 'B', 8, 8, 1, none},
  };
  return s;
}

// The image holds the old file and then a prefix of the expected files,
// each with its entry and its bytes whole; the count of new files.
int NewFilesWhole(const Bytes& got, const std::vector<Written>& files, std::string& problem) {
  // Entry 0 is the old file, so new file k sits in entry k + 1.
  int e = 1;
  // The catalogue is 128 entries of 16 bytes, and a zero first byte ends it.
  for (; e < 128 && got[16 * e] != 0; ++e) {
    const size_t k = static_cast<size_t>(e - 1);
    if (k >= files.size()) {
      problem = "an entry nobody wrote";
      return -1;
    }
    const Written& w = files[k];
    const uint8_t* entry = got.data() + 16 * e;
    if (std::string(entry, entry + 8) != w.name || entry[8] != w.type ||
        (entry[9] | entry[10] << 8) != static_cast<int>(w.start) ||
        (entry[11] | entry[12] << 8) != static_cast<int>(w.length) || entry[13] != w.sectors) {
      problem = "entry " + std::to_string(e) + " is not " + w.name;
      return -1;
    }
    // Byte 15 is the track and byte 14 the sector, 16 sectors to a track: track 1, sector 1 gives
    // sector 17, at byte 4352.
    const int at = 16 * entry[15] + entry[14];
    Bytes padded = w.data;
    // The rest of the last sector must be zero: the 304 bytes of "loader" are compared as 512.
    padded.resize(256 * w.sectors, 0);
    if (!std::equal(padded.begin(), padded.end(), got.begin() + 256 * at)) {
      problem = "entry " + std::to_string(e) + " is listed without its whole data";
      return -1;
    }
  }
  // Reaching the end mark early is no error: a cut run gives the number of files that made it, 0
  // if none did, and the caller judges the count.
  return e - 1;
}

// Adds the tape to the image with operation failAt failing; 0 fails none and only counts.
SourceOutcome AddTape(const std::string& image, const std::string& tape, CoreMessage& m,
                      std::vector<CoreMessage>* refused, uint32_t failAt = 0, uint32_t* count = nullptr) {
  HostFile dest;
  EXPECT_TRUE(dest.Open(image, HostFile::Mode::ReadWrite));
  WriteBatch batch;
  EXPECT_TRUE(StartWriteBatch(dest, batch));
  // Set after the image is open and the batch started, so operation 1 is the first one AddSource
  // makes itself.
  ScopedHostFault fault(HostOpAll, failAt, ErrWriteFault);
  const SourceOutcome outcome = AddSource(tape, dest, batch, &m, refused);
  if (count) *count = HostFaultCount();
  return outcome;
}

}  // namespace

TEST(TapeIntoImage, EachFileBecomesATrDosFileByTheRules) {
  ScratchDir dir;
  ImageBuilder before;
  before.AddFile({"old", 'C', 0, 256, 1}, 1);
  before.Save(dir.File("d.trd"));
  const TapeconvCoreSample s = MakeSample();
  WriteBytes(dir.File("game.tap"), s.tape);
  CoreMessage m;
  std::vector<CoreMessage> refused;
  // Skipped does not mean that nothing was written: seven files go in, and the two refusals are
  // listed in tape order, the first of them also in m.
  EXPECT_EQ(AddTape(dir.File("d.trd"), dir.File("game.tap"), m, &refused), SourceOutcome::Skipped);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(MessageText(refused[0]), "Tape file #4 \"lost      \" not written: no data after its header.");
  EXPECT_EQ(MessageText(refused[1]), "Tape file #7 (headerless, block 12) not written: 256 sectors, more than 255.");
  EXPECT_EQ(MessageTopic(refused[0].kind), "TapeFile");
  EXPECT_EQ(MessageText(m), MessageText(refused[0]));
  const Bytes got = ReadBytes(dir.File("d.trd"));
  EXPECT_EQ(ImageProblems(dir.File("d.trd")), "");
  std::string problem;
  EXPECT_EQ(NewFilesWhole(got, s.files, problem), 7) << problem;
  EXPECT_TRUE(std::equal(before.bytes.begin(), before.bytes.begin() + 16, got.begin()));
}

TEST(TapeIntoImage, ADamagedTapeIsRefusedWholeAndAFullDiskTakesNothing) {
  ScratchDir dir;
  ImageBuilder before;
  before.AddFile({"old", 'C', 0, 256, 1}, 1);
  before.Save(dir.File("d.trd"));
  Bytes cut = MakeSample().tape;
  // The cut falls in the last block, the 8 bytes of "noauto" with flag and checksum. The files
  // before it are intact, yet none of them may be added.
  cut.resize(cut.size() - 3);
  WriteBytes(dir.File("cut.tap"), cut);
  CoreMessage m;
  EXPECT_EQ(AddTape(dir.File("d.trd"), dir.File("cut.tap"), m, nullptr), SourceOutcome::Skipped);
  EXPECT_EQ(MessageText(m), "Wrong format of the tape file.");
  EXPECT_EQ(m.reason, "block 14: truncated: its length says 10 bytes, 7 are left in the file");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), before.bytes);

  // The tape's files need 11 sectors; the disk has 9 left.
  ImageBuilder full;
  // 9 * 255 + 240 = 2535 sectors are taken of the 2544 after track 0, leaving 9. The first five
  // files would fit in those (2 + 4 + 1 + 1 + 1), so an unchanged image shows that the room is
  // checked for the whole tape before the first write.
  for (int i = 0; i < 9; ++i) full.AddFile({"big" + std::to_string(i), 'C', 0, 0, 255}, 1);
  full.AddFile({"last", 'C', 0, 0, 240}, 1);
  full.Save(dir.File("full.trd"));
  WriteBytes(dir.File("game.tap"), MakeSample().tape);
  EXPECT_EQ(AddTape(dir.File("full.trd"), dir.File("game.tap"), m, nullptr), SourceOutcome::Stopped);
  EXPECT_EQ(MessageText(m), "There isn't enough room to copy.");
  EXPECT_EQ(ReadBytes(dir.File("full.trd")), full.bytes);
}

TEST(TapeIntoImage, EveryFailedOperationLeavesWholeFilesOnly) {
  ScratchDir dir;
  ImageBuilder before;
  before.AddFile({"old", 'C', 0, 256, 1}, 1);
  const TapeconvCoreSample s = MakeSample();
  WriteBytes(dir.File("game.tap"), s.tape);
  const std::string image = dir.File("d.trd");
  before.Save(image);
  CoreMessage m;
  uint32_t total = 0;
  // A run without a fault gives the number of operations to fail in turn; seven files at two
  // writes each already make 14.
  AddTape(image, dir.File("game.tap"), m, nullptr, 0, &total);
  ASSERT_GT(total, 14u);
  int partial = 0;
  for (uint32_t n = 1; n <= total; ++n) {
    before.Save(image);
    // The outcome is not looked at, only what is on the disk. Sectors written without their entry
    // are not listed and so do no harm.
    AddTape(image, dir.File("game.tap"), m, nullptr, n);
    EXPECT_EQ(ImageProblems(image), "") << "operation " << n;
    std::string problem;
    const int whole = NewFilesWhole(ReadBytes(image), s.files, problem);
    EXPECT_GE(whole, 0) << "operation " << n << ": " << problem;
    if (whole > 0 && whole < 7) ++partial;
  }
  EXPECT_GT(partial, 0);  // the faults did land between files
}

// Each file's sectors are written before the entry that makes it visible.
TEST(TapeIntoImage, SectorsGoOutBeforeTheirEntry) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("d.trd"));
  WriteBytes(dir.File("game.tap"), MakeSample().tape);
  CoreMessage m;
  StartHostOpTrace();
  AddTape(dir.File("d.trd"), dir.File("game.tap"), m, nullptr);
  const std::vector<HostOpRecord> ops = StopHostOpTrace();
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const HostOpRecord& r : ops)
    if (r.kind == HostOpWrite) writes.push_back({r.offset, r.count});
  // Seven files, each one write of sectors followed by one of its entry, which is why the loop
  // goes in pairs.
  ASSERT_EQ(writes.size(), 14u);
  for (size_t i = 0; i < writes.size(); i += 2) {
    // 4096 is sector 16, the first after the system track.
    EXPECT_GE(writes[i].first, 4096u) << i;   // the sectors, in the data area
    EXPECT_LT(writes[i + 1].first, 2048u) << i;  // then the entry, with the disk-information sector
    // 2304 is the end of sector 8, the disk-information sector, so a single write carries the
    // entry together with the new free-space figures.
    EXPECT_EQ(writes[i + 1].first + writes[i + 1].second, 2304u) << i;
  }
}

TEST(ImageOntoTape, EveryFailedOperationLeavesTheOldTapeOrTheNewOne) {
  ScratchDir dir;
  ImageBuilder image;
  image.AddFile({"code", 'C', 30000, 700, 3}, 7);
  image.AddFile({"prog", 'B', 100, 90, 1}, 8);
  image.Save(dir.File("i.trd"));
  const Bytes old = tapefix::TapFile(Header(3, "first", 3, 0, 32768), TapePattern(3, 1));
  const std::string tap = dir.File("t.tap");
  const int both[] = {0, 1};
  // The image is opened before the fault is set, so only the operations of ExtractToTap are
  // counted and failed.
  auto run = [&](bool append, uint32_t failAt, uint32_t* count) {
    HostFile src;
    EXPECT_TRUE(src.Open(dir.File("i.trd"), HostFile::Mode::ReadOnly));
    CoreMessage m;
    ScopedHostFault fault(HostOpAll, failAt, ErrWriteFault);
    const bool ok = ExtractToTap(src, both, tap, append, &m);
    if (count) *count = HostFaultCount();
    return ok;
  };
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "replace");
    WriteBytes(tap, old);
    uint32_t total = 0;
    ASSERT_TRUE(run(append, 0, &total));
    // The result of the faultless run is the reference for this mode; the size check after it
    // makes sure that it differs from the old tape.
    const Bytes complete = ReadBytes(tap);
    ASSERT_GT(complete.size(), old.size());
    // Appending must keep the old tape as a prefix, and replacing must not.
    EXPECT_EQ(append, std::equal(old.begin(), old.end(), complete.begin()));
    for (uint32_t n = 1; n <= total; ++n) {
      WriteBytes(tap, old);
      const bool ok = run(append, n, nullptr);
      const Bytes got = ReadBytes(tap);
      EXPECT_TRUE(got == old || got == complete) << "operation " << n;
      // Only success is tied to the new tape. A failure may leave either one, since the directory
      // flush can fail when the rename is already done.
      if (ok) {
        EXPECT_EQ(got, complete) << "operation " << n;
      }
      size_t files = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
      // The two are the image and the tape.
      EXPECT_EQ(files, 2u) << "operation " << n << ": a part file is left";
    }
  }
  // The new file is written and flushed before the rename puts it in
  // place, and the directory is flushed after it.
  WriteBytes(tap, old);
  StartHostOpTrace();
  ASSERT_TRUE(run(true, 0, nullptr));
  std::vector<HostOpKind> kinds;
  // Reads and opens are dropped, leaving the steps whose order matters.
  for (const HostOpRecord& r : StopHostOpTrace())
    if (r.kind != HostOpRead && r.kind != HostOpOpen) kinds.push_back(r.kind);
  const auto rename = std::find(kinds.begin(), kinds.end(), HostOpRename);
  ASSERT_NE(rename, kinds.end());
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), HostOpRename), 1);
  // The search ends at the rename and returns it when nothing is found, so "not equal" means that
  // a write came before it; the next line looks for a flush between that write and the rename.
  EXPECT_NE(std::find(kinds.begin(), rename, HostOpWrite), rename);
  EXPECT_NE(std::find(std::find(kinds.begin(), rename, HostOpWrite), rename, HostOpFlush), rename);
  EXPECT_NE(std::find(rename, kinds.end(), HostOpDirFlush), kinds.end());
}

TEST(ImageOntoTape, AppendingToADamagedTapeIsRefusedAndLeavesIt) {
  ScratchDir dir;
  ImageBuilder image;
  image.AddFile({"code", 'C', 30000, 700, 3}, 7);
  image.Save(dir.File("i.trd"));
  Bytes bad = tapefix::TapFile(Header(3, "first", 30, 0, 32768), TapePattern(30, 1));
  // The data block is 30 bytes with flag and checksum, 32 in all; 4 are cut off, so 28 are left.
  // The header, block 0, stays whole.
  bad.resize(bad.size() - 4);
  WriteBytes(dir.File("t.tap"), bad);
  HostFile src;
  ASSERT_TRUE(src.Open(dir.File("i.trd"), HostFile::Mode::ReadOnly));
  CoreMessage m;
  const int one[] = {0};
  EXPECT_FALSE(ExtractToTap(src, one, dir.File("t.tap"), true, &m));
  EXPECT_EQ(MessageText(m), "Wrong format of the tape file.");
  EXPECT_EQ(m.reason, "block 1: truncated: its length says 32 bytes, 28 are left in the file");
  EXPECT_EQ(ReadBytes(dir.File("t.tap")), bad);
}
