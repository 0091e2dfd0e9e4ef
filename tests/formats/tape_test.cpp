/*
 * Checks the tape reader on TAP and TZX bytes built by the fixture, and the TAP writer against the
 * same fixture. The reader turns a tape into a listing of files, block counts and problems; each
 * file refers back to its place in the tape, and its data is fetched with the listing entry and
 * the same bytes together. Damage inside a tape is reported in the listing while the read itself
 * still succeeds; a TZX without its signature makes the read fail.
 */
#include "formats/tape.h"

#include <gtest/gtest.h>

#include "formats/tape_fixture.h"

using namespace tapefix;

namespace {

// Expects success even for damaged tapes, whose faults are then looked up in the listing. A test
// of a refused tape has to call ReadTape itself.
TapeListing Read(const tapefix::Bytes& bytes, TapeKind kind) {
  TapeListing listing;
  std::string reason;
  EXPECT_TRUE(ReadTape(bytes, kind, listing, &reason)) << reason;
  return listing;
}

// Joins the problems into one string so that a single comparison checks their number, order and
// wording. Fatal ones, after which reading ends, carry " [stop]"; no problems give an empty
// string.
std::string Problems(const TapeListing& l) {
  std::string out;
  for (const TapeProblem& p : l.problems) out += (out.empty() ? "" : " | ") + p.text + (p.fatal ? " [stop]" : "");
  return out;
}

// The entry holds an offset into the tape, so pass the very bytes the listing was read from.
std::string DataOf(const tapefix::Bytes& tape, const TapeFile& f) {
  const auto d = TapeFileData(tape, f);
  return std::string(d.begin(), d.end());
}

std::string Str(const tapefix::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(TapeReader, HeaderAndDataMakeOneFileHeaderlessBlocksTheirOwn) {
  const tapefix::Bytes code = TapePattern(200, 1), prog = TapePattern(20, 2), raw = TapePattern(30, 3);
  tapefix::Bytes tape = TapFile(Header(3, "screen", 200, 30000, 32768), code);
  Append(tape, Tap(Raw(0x42, raw)));
  Append(tape, TapFile(Header(0, "loader", 20, 10, 16), prog));
  const TapeListing l = Read(tape, TapeKind::Tap);
  EXPECT_EQ(Problems(l), "");
  // Blocks count from 0: header 0 and data 1, the headerless block 2, header 3 and data 4. The
  // five blocks make three files, since a header and its data are one.
  EXPECT_EQ(l.blocks, 5);
  ASSERT_EQ(l.files.size(), 3u);

  EXPECT_TRUE(l.files[0].hasHeader);
  // The padding to 10 characters is kept.
  EXPECT_EQ(TapeFileName(l.files[0]), "screen    ");
  EXPECT_EQ(TapeTypeLetter(l.files[0]), 'C');
  EXPECT_EQ(l.files[0].param1, 30000);
  EXPECT_EQ(l.files[0].headerBlock, 0);
  EXPECT_EQ(l.files[0].block, 1);
  EXPECT_EQ(DataOf(tape, l.files[0]), Str(code));
  // Length word, header block (19 bytes), length word, flag.
  EXPECT_EQ(l.files[0].dataOffset, 2u + 19 + 2 + 1);

  EXPECT_FALSE(l.files[1].hasHeader);
  EXPECT_EQ(l.files[1].flag, 0x42);
  // With no header to give a type, the file is treated as code.
  EXPECT_EQ(TapeTypeLetter(l.files[1]), 'C');
  EXPECT_EQ(DataOf(tape, l.files[1]), Str(raw));

  EXPECT_EQ(TapeTypeLetter(l.files[2]), 'B');
  EXPECT_EQ(TapeAutostart(l.files[2]), 10);
  EXPECT_EQ(l.files[2].param2, 16);
  EXPECT_EQ(l.files[2].block, 4);
}

// Damaged and odd tapes: what is listed and what is said, by block.
TEST(TapeReader, BadInputIsReportedByBlockAndFilesBeforeItKept) {
  // These two blocks are 0 and 1, so whatever a case appends starts at block 2.
  const tapefix::Bytes good = TapFile(Header(3, "first", 4, 100, 32768), TapePattern(4, 5));
  struct Case {
    const char* what;
    tapefix::Bytes tail;
    size_t files;
    const char* problems;
  };
  tapefix::Bytes cutBlock = Tap(Raw(0xFF, TapePattern(40, 1)));
  // Flag, 40 bytes and checksum make the 42 that the length word states; cutting 10 leaves 32.
  cutBlock.resize(cutBlock.size() - 10);
  // The first two bytes are the length word, 65535, which leaves 4 bytes for the block.
  tapefix::Bytes longLength = {0xFF, 0xFF, 0xFF, 1, 2, 3};
  // With flag and checksum this is 65,535 bytes, the most a 16-bit length can state.
  tapefix::Bytes big = Tap(Raw(0xFF, TapePattern(65533, 9)));
  tapefix::Bytes headerOnly = Tap(Raw(0, Header(0, "prog", 10, 0, 10)));
  tapefix::Bytes badSum = Tap(Raw(0xFF, TapePattern(9, 2), true));
  tapefix::Bytes mismatch = Tap(Raw(0, Header(3, "short", 50, 0, 32768)));
  Append(mismatch, Tap(Raw(0xFF, TapePattern(8, 1))));
  // Only a broken length ends the reading, because the next block can no longer be found. Blocks
  // too short to hold data are passed over and add no file, which leaves the count at 1; a lone
  // header, a bad checksum or a wrong length still gives a second file.
  const Case cases[] = {
      {"truncated block", cutBlock, 1, "block 2: truncated: its length says 42 bytes, 32 are left in the file [stop]"},
      {"length past the end", longLength, 1, "block 2: truncated: its length says 65535 bytes, 4 are left in the file [stop]"},
      {"half a length word", {7}, 1, "block 2: truncated: its length word is cut off [stop]"},
      {"zero-length block", {0, 0}, 1, "block 2: an empty block (no flag byte); passed over"},
      {"flag only", {1, 0, 0xFF}, 1, "block 2: a block of one byte (a flag, no checksum); passed over"},
      {"65,535-byte block", big, 2, ""},
      {"header without data", headerOnly, 2, "block 2: a header without its data block"},
      {"bad checksum", badSum, 2, "block 2: bad checksum"},
      {"length disagrees", mismatch, 2, "block 3: the header says 50 bytes, the block holds 8"},
  };
  for (const Case& c : cases) {
    tapefix::Bytes tape = good;
    Append(tape, c.tail);
    const TapeListing l = Read(tape, TapeKind::Tap);
    EXPECT_EQ(Problems(l), c.problems) << c.what;
    // Must stop the test on a mismatch, since the next line indexes the list.
    ASSERT_EQ(l.files.size(), c.files) << c.what;
    EXPECT_EQ(DataOf(tape, l.files[0]), Str(TapePattern(4, 5))) << c.what;
  }
  // The big block is whole: 65,533 bytes of payload.
  tapefix::Bytes tape = good;
  Append(tape, big);
  EXPECT_EQ(Read(tape, TapeKind::Tap).files[1].dataLength, 65533u);
  // A header whose data never comes is a file without data, not lost.
  tape = good;
  Append(tape, headerOnly);
  // Copied out, because the listing is a temporary that is gone after this statement.
  const TapeFile lone = Read(tape, TapeKind::Tap).files[1];
  EXPECT_TRUE(lone.hasHeader && !lone.hasData);
  // With no data block to point at, the file carries the number of its header block.
  EXPECT_EQ(lone.block, 2);
  EXPECT_TRUE(TapeFileData(tape, lone).empty());
  // A bad checksum marks the file and keeps it.
  tape = good;
  Append(tape, badSum);
  EXPECT_FALSE(Read(tape, TapeKind::Tap).files[1].checksumOk);
  EXPECT_TRUE(Read(tape, TapeKind::Tap).files[0].checksumOk);
}

TEST(TapeReader, TzxDataBlocksListedOthersSkippedTitleKept) {
  tapefix::Bytes tzx = TzxStart();
  Append(tzx, TzxArchiveInfo("Big Game", "Somebody"));
  Append(tzx, TzxGroupStart("part one"));
  Append(tzx, TzxStandard(Raw(0x00, Header(0, "run", 4, 0x8000, 4))));
  Append(tzx, TzxStandard(Raw(0xFF, TapePattern(4, 5))));
  Append(tzx, TzxGroupEnd());
  Append(tzx, TzxText("hello"));
  Append(tzx, TzxPause(500));
  Append(tzx, TzxTurbo(Raw(0x00, Header(3, "turbo", 40, 32768, 32768))));
  Append(tzx, TzxTurbo(Raw(0xFF, TapePattern(40, 6))));
  Append(tzx, TzxPure(Raw(0xAA, TapePattern(7, 8))));
  const TapeListing l = Read(tzx, TapeKind::Tzx);
  EXPECT_EQ(Problems(l), "");
  EXPECT_EQ(l.title, "Big Game");
  // The two info and group blocks are 0 and 1, the first header and data 2 and 3, the group end,
  // text and pause 4 to 6, the turbo pair 7 and 8, the pure data 9. The skipped five are 0, 1, 4,
  // 5 and 6; the title is still taken from block 0.
  EXPECT_EQ(l.blocks, 10);
  EXPECT_EQ(l.skipped, 5);
  ASSERT_EQ(l.files.size(), 3u);
  EXPECT_EQ(TapeFileName(l.files[0]), "run       ");
  // The header's first parameter is 0x8000, which is no line to start from, and -1 says so.
  EXPECT_EQ(TapeAutostart(l.files[0]), -1);
  EXPECT_EQ(l.files[0].block, 3);
  EXPECT_EQ(DataOf(tzx, l.files[0]), Str(TapePattern(4, 5)));
  EXPECT_EQ(TapeFileName(l.files[1]), "turbo     ");
  EXPECT_EQ(l.files[1].block, 8);
  EXPECT_EQ(DataOf(tzx, l.files[1]), Str(TapePattern(40, 6)));
  EXPECT_FALSE(l.files[2].hasHeader);
  EXPECT_EQ(l.files[2].flag, 0xAA);
  EXPECT_EQ(DataOf(tzx, l.files[2]), Str(TapePattern(7, 8)));
}

TEST(TapeReader, TzxUnknownIdAndCutBlockStopTheReading) {
  tapefix::Bytes tzx = TzxStart();
  Append(tzx, TzxStandard(Raw(0xFF, TapePattern(3, 9))));
  tapefix::Bytes unknown = tzx;
  // An unknown ID gives no way to tell how long its block is, so the sound block appended after it
  // must stay unread and only the first file is listed.
  unknown.push_back(0x4B);
  Append(unknown, TzxStandard(Raw(0xFF, TapePattern(3, 9))));
  TapeListing l = Read(unknown, TapeKind::Tzx);
  EXPECT_EQ(Problems(l), "block 1: unknown TZX block ID 0x4B; the rest of the tape is not read [stop]");
  EXPECT_EQ(l.files.size(), 1u);
  tapefix::Bytes cut = tzx;
  Append(cut, TzxText("a longer text"));
  // After the ID, the text block has a length byte and 13 characters, 14 bytes in all; 3 fewer
  // leaves 11.
  cut.resize(cut.size() - 3);
  l = Read(cut, TapeKind::Tzx);
  EXPECT_EQ(Problems(l), "block 1: truncated: block 0x30 needs 14 bytes, 11 are left in the file [stop]");
  // A TAP file offered as TZX is refused outright, with the cause in the reason and not in a
  // problem list.
  TapeListing none;
  std::string reason;
  EXPECT_FALSE(ReadTape(TapFile(Header(3, "x", 1, 0, 0), {1}), TapeKind::Tzx, none, &reason));
  EXPECT_NE(reason.find("no TZX signature"), std::string::npos);
}

// The writer against the same file built by hand: SAVE's header layout
// and the XOR checksums.
TEST(TapeWriter, HeaderAndDataBlocksAsSaveWritesThem) {
  const tapefix::Bytes data = TapePattern(300, 4);
  std::vector<uint8_t> tap;
  // The writer appends, so starting from an empty buffer lets the whole result be compared with
  // the hand-built file.
  AppendTapFile(tap, MakeTapeHeader(TapeBytes, "screen", 300, 16384, 32768), data);
  EXPECT_EQ(tap, TapFile(Header(3, "screen", 300, 16384, 32768), data));
  // The example header of a 200-byte Bytes file at 30000.
  const auto h = MakeTapeHeader(TapeBytes, "screen", 200, 30000, 32768);
  // Type 3, the name padded with four spaces, then three words, low byte first: 200 is C8 00,
  // 30000 is 30 75 and 32768 is 00 80.
  const tapefix::Bytes expected = {0x03, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x20, 0x20,
                                   0x20, 0x20, 0xc8, 0x00, 0x30, 0x75, 0x00, 0x80};
  EXPECT_EQ(tapefix::Bytes(h.begin(), h.end()), expected);
  // The checksum is the XOR of the flag, here 0, and the 17 header bytes; the four padding spaces
  // cancel out.
  EXPECT_EQ(TapeChecksum(0, h), 0x02);  // as tzxlist reports for that header
}
