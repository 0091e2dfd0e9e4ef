// pelmora-cli on tapes, against the independent tape tools of Debian's
// fuse-emulator-utils: tzxlist lists the same blocks, names, types,
// lengths, parameters and checksum results as `ls --json`; tapeconv's TZX
// of a TAP is listed as the TAP is; listbasic reads the TAP that
// `extract --tap` wrote as the program `basic` lists from the image.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "formats/tape_fixture.h"
#include "viewer/basic_fixture.h"

namespace {

using tapefix::Append;
using tapefix::Header;
using tapefix::Raw;
using tapefix::Tap;
using tapefix::TapePattern;

// Checks how pelmora-cli lists, checks, converts and views tapes, with tzxlist, tapeconv and
// listbasic as independent witnesses. Tapes are put together from fixture blocks, written to a
// scratch directory and given to the programs through the shell, with their paths quoted here. The
// text of tzxlist is parsed into blocks, and the JSON of ls is held against them in both
// directions: listed files against blocks, then blocks against listed files. Other tests compare
// whole messages, or the bytes of a file before and after a command.
std::string Quote(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
  // escaped quote and opens it again: a'b becomes 'a'\''b'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The code stays -1 when the shell could not be started or did not exit normally, which no test
// takes for success or refusal.
struct ToolRun {
  int code = -1;
  std::string out;
};

// Standard error goes with the output when asked, else nowhere.
ToolRun Shell(const std::string& command, bool withErrors = false) {
  ToolRun run;
  // The redirection goes at the end of the command line. Without errors asked for, the output
  // holds nothing but standard output, which the JSON parsing and the exact comparisons rely on.
  FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ToolRun RunTapeCli(const std::string& arguments, bool withErrors = false) {
  return Shell(Quote(std::string(PELMORA_BUILD_DIR) + "/pelmora-cli") + " " + arguments, withErrors);
}

// One block as tzxlist prints it.
struct ListedBlock {
  // The TZX block ID as tzxlist prints it; -1 until its line has been read.
  int id = -1;
  int rawLength = -1;  // flag, payload and checksum
  std::vector<int> header;  // the 17 bytes of "Raw header", when shown
  int checksum = -1;        // 1 PASS, 0 FAIL, -1 not shown
};

struct TzxList {
  std::vector<ListedBlock> blocks;
  std::string title;
};

// Reads the listing line by line: a block heading opens a new entry, and the lines after it fill
// in the last entry. Lines of no known form are passed over.
TzxList RunTzxlist(const std::string& path) {
  TzxList list;
  const ToolRun run = Shell("tzxlist " + Quote(path));
  EXPECT_EQ(run.code, 0) << "tzxlist refused " << path;
  std::istringstream in(run.out);
  std::string line;
  while (std::getline(in, line)) {
    int n = 0;
    unsigned id = 0;
    if (line.rfind("--= Block #", 0) == 0) {
      list.blocks.emplace_back();
    } else if (list.blocks.empty()) {
      // Text before the first heading belongs to no block, and back() may not be called on an
      // empty vector.
      continue;
    } else if (std::sscanf(line.c_str(), "  Block type 0x%x", &id) == 1) {
      // sscanf returns 1 only if the number itself was read, so a line that merely begins alike
      // falls through to the next test.
      list.blocks.back().id = static_cast<int>(id);
    } else if (std::sscanf(line.c_str(), "  Block length: %d bytes", &n) == 1 ||
               std::sscanf(line.c_str(), "  Data length: %d bytes", &n) == 1) {
      list.blocks.back().rawLength = n;
    } else if (line.rfind("  Raw header: ", 0) == 0) {
      // The label is 14 characters long with its blanks. The bytes after it are hexadecimal, with
      // bars between the fields that are skipped below.
      std::istringstream bytes(line.substr(14));
      std::string word;
      while (bytes >> word)
        if (word != "|") list.blocks.back().header.push_back(std::stoi(word, nullptr, 16));
    } else if (line.rfind("  Checksum: ", 0) == 0) {
      list.blocks.back().checksum = line.find("(PASS)") != std::string::npos ? 1 : 0;
    } else if (line.rfind("  Full Title: ", 0) == 0) {
      list.title = line.substr(14);
    }
  }
  return list;
}

nlohmann::json LsJson(const std::string& path) {
  const ToolRun run = RunTapeCli("ls --json " + Quote(path));
  EXPECT_EQ(run.code, 0) << run.out;
  // With exceptions off, text that is no JSON gives a discarded value instead of a throw, so the
  // caller's is_array() or size check fails and the other tests still run.
  return nlohmann::json::parse(run.out, nullptr, false);
}

// Names in a tape header are filled up with blanks to ten characters, while ls gives them without.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every file `ls` lists matches its blocks in tzxlist's listing, and every
// block that carries data belongs to a listed file.
void ExpectAgreement(const std::string& path, size_t files) {
  SCOPED_TRACE(path);
  const TzxList theirs = RunTzxlist(path);
  const nlohmann::json ours = LsJson(path);
  ASSERT_TRUE(ours.is_array());
  EXPECT_EQ(ours.size(), files);
  // Marks the blocks that listed files account for. Looking up a block that was never marked gives
  // false, which the second loop relies on.
  std::map<int, bool> used;
  for (const nlohmann::json& f : ours) {
    const int block = f["block"];
    ASSERT_LT(block, static_cast<int>(theirs.blocks.size()));
    bool sums = true;
    // A file without a header has null here; its data block is then all there is to compare.
    if (!f["header_block"].is_null()) {
      const ListedBlock& h = theirs.blocks[f["header_block"].get<int>()];
      used[f["header_block"].get<int>()] = true;
      // 17 header bytes with the flag before them and the checksum after.
      EXPECT_EQ(h.rawLength, 19);
      // Raw header bytes and their checksum are compared for standard blocks alone; for a turbo
      // header the length is the one thing checked against tzxlist.
      if (h.id == 0x10) {
        ASSERT_EQ(h.header.size(), 17u);
        const std::map<std::string, int> types = {{"Program", 0}, {"Number array", 1}, {"Character array", 2}, {"Bytes", 3}};
        EXPECT_EQ(h.header[0], types.at(f["tape_type"].get<std::string>()));
        std::string name;
        for (int i = 1; i <= 10; ++i) name += static_cast<char>(h.header[i]);
        EXPECT_EQ(Trimmed(name), f["name"].get<std::string>());
        // Words are stored low byte first: 0x00 0x1B is 0x1B00, or 6912. The shift binds tighter
        // than the bar, so no brackets are needed.
        const int length = h.header[11] | h.header[12] << 8, p1 = h.header[13] | h.header[14] << 8,
                  p2 = h.header[15] | h.header[16] << 8;
        if (f["has_data"]) {
          EXPECT_EQ(length, f["length"].get<int>());
        }
        if (h.header[0] == 0) {
          // A first parameter of 32768 or more means no autostart, which ls gives as null. Both
          // sides are brought to 32768 first: 10 stays 10, while null agrees with 0x8000.
          EXPECT_EQ(f["autostart"].is_null() ? 32768 : f["autostart"].get<int>(), p1 >= 32768 ? 32768 : p1);
          EXPECT_EQ(f["program_length"].get<int>(), p2);
        } else {
          EXPECT_EQ(f["start"].get<int>(), p1);
        }
        // The header's result is kept because checksum_ok speaks for the whole file: a bad header
        // makes it false even if the data block is good.
        sums = h.checksum == 1;
      }
    }
    if (f["has_data"]) {
      const ListedBlock& d = theirs.blocks[block];
      used[block] = true;
      // The block also holds the flag and the checksum, so 6912 bytes of data make a block of
      // 6914.
      EXPECT_EQ(d.rawLength, f["length"].get<int>() + 2);
      // For a turbo or pure data block sums is left as it was, so ls is expected to find its
      // checksum good.
      if (d.id == 0x10) sums = sums && d.checksum == 1;
      EXPECT_EQ(f["checksum_ok"].get<bool>(), sums) << "block " << block;
    }
  }
  // The way back: the loop above cannot notice a block that ls leaves out, as it starts from what
  // ls gives.
  for (size_t b = 0; b < theirs.blocks.size(); ++b) {
    const ListedBlock& x = theirs.blocks[b];
    // Standard, turbo and pure data blocks.
    const bool data = x.id == 0x10 || x.id == 0x11 || x.id == 0x14;
    // Below two bytes there is no room for a flag and a checksum, so such a block need not be
    // listed.
    if (data && x.rawLength >= 2) {
      EXPECT_TRUE(used[static_cast<int>(b)]) << "block " << b << " not listed";
    }
    if (!data) {
      EXPECT_FALSE(used[static_cast<int>(b)]) << "block " << b;
    }
  }
}

tapefix::Bytes MixedTap() {
  // The tests depend on this order. Counted from 0, the files with headers take blocks 0 to 3 and
  // 5 to 8, the headerless ones 4 and 9, and the lone header 10: seven files in eleven blocks.
  tapefix::Bytes tape = tapefix::TapFile(Header(3, "screen", 6912, 16384, 32768), TapePattern(6912, 1));
  Append(tape, tapefix::TapFile(Header(0, "loader", 30, 10, 24), TapePattern(30, 2)));
  Append(tape, Tap(Raw(0x42, TapePattern(300, 3))));
  Append(tape, tapefix::TapFile(Header(1, "numbers", 21, 0x8100, 32768), TapePattern(21, 4)));
  Append(tape, tapefix::TapFile(Header(2, "letters", 9, 0xCD00, 32768), TapePattern(9, 5)));
  // The last argument spoils the checksum; the check test expects the complaint at block 9.
  Append(tape, Tap(Raw(0xFF, TapePattern(50, 6), true)));
  Append(tape, Tap(Raw(0x00, Header(3, "lost", 5, 0, 32768))));
  return tape;
}

}  // namespace

TEST(CliTape, TzxlistListsTheSameFilesAsLs) {
  ScratchDir dir;
  WriteBytes(dir.File("mixed.tap"), MixedTap());
  ExpectAgreement(dir.File("mixed.tap"), 7);

  tapefix::Bytes tzx = tapefix::TzxStart();
  Append(tzx, tapefix::TzxArchiveInfo("Big Game", "Somebody"));
  Append(tzx, tapefix::TzxGroupStart("part one"));
  // 0x8000 as the first parameter is a program without autostart, so the null case of the
  // comparison is met as well.
  Append(tzx, tapefix::TzxStandard(Raw(0x00, Header(0, "run", 4, 0x8000, 4))));
  Append(tzx, tapefix::TzxStandard(Raw(0xFF, TapePattern(4, 5))));
  Append(tzx, tapefix::TzxGroupEnd());
  Append(tzx, tapefix::TzxText("hello"));
  Append(tzx, tapefix::TzxPause(500));
  Append(tzx, tapefix::TzxTurbo(Raw(0x00, Header(3, "turbo", 40, 32768, 32768))));
  Append(tzx, tapefix::TzxTurbo(Raw(0xFF, TapePattern(40, 6))));
  Append(tzx, tapefix::TzxPure(Raw(0xAA, TapePattern(7, 8))));
  WriteBytes(dir.File("blocks.tzx"), tzx);
  // Three files from ten blocks: "run", "turbo" and the pure data block, which has no header. The
  // info, group, text and pause blocks must not be listed.
  ExpectAgreement(dir.File("blocks.tzx"), 3);
  EXPECT_EQ(RunTzxlist(dir.File("blocks.tzx")).title, "Big Game");
  const ToolRun ls = RunTapeCli("ls " + Quote(dir.File("blocks.tzx")));
  EXPECT_EQ(ls.out.substr(0, ls.out.find('\n')), "Title: Big Game");
}

// Blocks of the kinds that hold no file data and that tzxlist knows, each
// with its own length rule: tzxlist walks them to the same data block as
// the reader does.
TEST(CliTape, TzxBlockLengthsAgreeWithTzxlist) {
  using tapefix::Bytes;
  auto word = [](Bytes& b, unsigned w) { tapefix::PutWord(b, w); };
  std::vector<Bytes> blocks;
  blocks.push_back({0x12, 0x78, 0x08, 0x10, 0x00});                      // pure tone
  blocks.push_back({0x13, 2, 0x9B, 0x02, 0xDF, 0x02});                   // two pulses
  // The last three of these bytes are the data length, low byte first: 3, for the three bytes
  // appended next.
  Bytes direct = {0x15, 0x4F, 0x00, 0x00, 0x00, 8, 3, 0x00, 0x00};       // direct recording, 3 bytes
  Append(direct, {0xF0, 0x0F, 0xAA});
  blocks.push_back(direct);
  blocks.push_back({0x23, 0x01, 0x00});                                  // jump
  blocks.push_back({0x24, 0x02, 0x00});                                  // loop start
  blocks.push_back({0x25});                                              // loop end
  Bytes select = {0x28};
  // The length counts what follows it: one for the number of choices, two for the offset, one for
  // the text length and two for "go", 6 in all.
  word(select, 6);
  Append(select, {1, 0x01, 0x00, 2, 'g', 'o'});
  blocks.push_back(select);                                              // select block
  blocks.push_back({0x2A, 0, 0, 0, 0});                                  // stop if 48K
  blocks.push_back({0x2B, 1, 0, 0, 0, 1});                               // signal level
  blocks.push_back({0x31, 5, 3, 'a', 'b', 'c'});                         // message
  blocks.push_back({0x33, 1, 0x00, 0x01, 0x01});                         // hardware type
  Bytes custom = {0x35};
  // Filled up with blanks to the 16 characters of this field. The four-byte length 4 and four
  // bytes of data follow it.
  const std::string id = "POKEs           ";
  custom.insert(custom.end(), id.begin(), id.end());
  Append(custom, {4, 0, 0, 0, 1, 2, 3, 4});
  blocks.push_back(custom);                                              // custom info
  Bytes tzx = tapefix::TzxStart();
  for (const Bytes& b : blocks) Append(tzx, b);
  // The data block comes last on purpose: one wrong length before it would make the reader take
  // some other byte for an ID and miss it.
  Append(tzx, tapefix::TzxStandard(Raw(0xFF, TapePattern(10, 3))));
  ScratchDir dir;
  WriteBytes(dir.File("all.tzx"), tzx);
  const TzxList theirs = RunTzxlist(dir.File("all.tzx"));
  ASSERT_EQ(theirs.blocks.size(), blocks.size() + 1);
  // The first byte of a block is its ID, so this also shows that tzxlist kept in step through the
  // whole list.
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(theirs.blocks[i].id, blocks[i][0]) << i;
  const nlohmann::json ours = LsJson(dir.File("all.tzx"));
  ASSERT_EQ(ours.size(), 1u);
  // Twelve blocks come before it, so its number is 12, counted from 0: blocks that hold no file
  // are counted too.
  EXPECT_EQ(ours[0]["block"].get<size_t>(), blocks.size());
  EXPECT_EQ(ours[0]["length"], 10);
  const ToolRun check = RunTapeCli("check " + Quote(dir.File("all.tzx")));
  EXPECT_EQ(check.code, 0) << check.out;
}

TEST(CliTape, TapeconvTzxIsListedAsItsTap) {
  ScratchDir dir;
  WriteBytes(dir.File("mixed.tap"), MixedTap());
  ASSERT_EQ(Shell("tapeconv " + Quote(dir.File("mixed.tap")) + " " + Quote(dir.File("mixed.tzx"))).code, 0);
  nlohmann::json tap = LsJson(dir.File("mixed.tap")), tzx = LsJson(dir.File("mixed.tzx"));
  ASSERT_EQ(tap.size(), 7u);
  // The block numbers are part of the JSON, so the converted tape must have its blocks in the same
  // places as well as the same files.
  EXPECT_EQ(tap, tzx);
  ExpectAgreement(dir.File("mixed.tzx"), 7);
}

// Image files onto a tape: the header fields from the catalogue (and the
// autostart trailer), checked in tzxlist's listing; listbasic lists the
// program as `basic` lists it from the image.
TEST(CliTape, ExtractToTapWritesSaveHeadersThatTheToolsRead) {
  using namespace basic;
  const Bytes program = Join({Line(10, Text({PRINT, "\"HELLO\""})), Line(20, Text({GOTO, Number(10)})),
                              Line(30, Text({LET, "a=", Number(5)}))});
  const Bytes variables = NumericVariable('a', 5);
  ImageBuilder image = ImageWithProgram(program, variables);  // prog.B, autostart 10
  image.AddFile({"code", 'C', 30000, 700, 3}, 7);
  image.AddFile({"table", 'D', 0x8300, 300, 2}, 8);
  image.AddFile({"words", 'W', 0, 100, 1}, 9);
  ScratchDir dir;
  image.Save(dir.File("i.trd"));
  const std::string tap = dir.File("out.tap");
  ToolRun run = RunTapeCli("extract --tap " + Quote(tap) + " " + Quote(dir.File("i.trd")));
  ASSERT_EQ(run.code, 0);
  ExpectAgreement(tap, 4);
  const nlohmann::json ls = LsJson(tap);
  const size_t total = program.size() + variables.size();
  EXPECT_EQ(ls[0]["tape_type"], "Program");
  EXPECT_EQ(ls[0]["autostart"], 10);
  // The length on tape covers the program and its variables, while program_length ends where the
  // variables begin.
  EXPECT_EQ(ls[0]["length"], total);
  EXPECT_EQ(ls[0]["program_length"], program.size());
  EXPECT_EQ(ls[1]["tape_type"], "Bytes");
  EXPECT_EQ(ls[1]["start"], 30000);
  EXPECT_EQ(ls[1]["length"], 700);
  EXPECT_EQ(ls[2]["tape_type"], "Number array");
  EXPECT_EQ(ls[2]["start"], 0x8300);
  EXPECT_EQ(ls[3]["tape_type"], "Bytes");
  EXPECT_EQ(ls[3]["name"], "words");
  // The data: the image's sectors, cut to the length.
  const Bytes data = ReadBytes(tap);
  // The program takes sector 16, the first of track 1, so "code" starts at sector 17. Of its three
  // sectors, 768 bytes, the last 68 are beyond its length and are left off.
  const Bytes code(image.bytes.begin() + 256 * 17, image.bytes.begin() + 256 * 17 + 700);
  EXPECT_NE(std::search(data.begin(), data.end(), code.begin(), code.end()), data.end());

  const ToolRun theirs = Shell("listbasic " + Quote(tap));
  const ToolRun ours = RunTapeCli("basic " + Quote(dir.File("i.trd")) + " prog.B");
  ASSERT_EQ(theirs.code, 0);
  std::istringstream a(ours.out), b(theirs.out);
  std::string x, y;
  int lines = 0;
  while (std::getline(a, x)) {
    ASSERT_TRUE(std::getline(b, y)) << ours.out << "---\n" << theirs.out;
    // The number takes four columns in our listing and five in that of listbasic, so the numbers
    // are compared as values and the rest of the line as text.
    EXPECT_EQ(std::stoul(x.substr(0, 4)), std::stoul(y.substr(0, 5)));
    EXPECT_EQ(Trimmed(x.substr(4)), Trimmed(y.substr(5)));
    ++lines;
  }
  // Without this count an empty listing would pass, as the loop would not run at all.
  EXPECT_EQ(lines, 3);
  // The loop follows our lines; this makes sure that listbasic has none left over.
  EXPECT_FALSE(std::getline(b, y)) << y;
  // The tape's own program file lists the same through `basic #0`.
  EXPECT_EQ(RunTapeCli("basic " + Quote(tap) + " '#0'").out, ours.out);

  // An existing tape: refused without --force or --append; appended to.
  run = RunTapeCli("extract --tap " + Quote(tap) + " " + Quote(dir.File("i.trd")) + " code.C");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(ReadBytes(tap), data);
  run = RunTapeCli("extract --append --tap " + Quote(tap) + " " + Quote(dir.File("i.trd")) + " code.C");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(LsJson(tap).size(), 5u);
  const Bytes appended = ReadBytes(tap);
  // The old tape must be the unchanged beginning of the longer one.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), appended.begin()));
}

TEST(CliTape, CheckNamesEachProblemByBlock) {
  ScratchDir dir;
  tapefix::Bytes tape = MixedTap();
  WriteBytes(dir.File("bad.tap"), tape);
  ToolRun run = RunTapeCli("check " + Quote(dir.File("bad.tap")), true);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "pelmora-cli: " + dir.File("bad.tap") + ": block 9: bad checksum; block 10: a header without its data block\n");
  // The lone header is the last block, so the cut leaves 14 of its 19 bytes. It is then reported
  // as truncated and no longer as a header without data.
  tape.resize(tape.size() - 5);
  WriteBytes(dir.File("cut.tap"), tape);
  run = RunTapeCli("check " + Quote(dir.File("cut.tap")), true);
  EXPECT_EQ(run.out, "pelmora-cli: " + dir.File("cut.tap") +
                         ": block 9: bad checksum; block 10: truncated: its length says 19 bytes, 14 are left in "
                         "the file\n");
  tapefix::Bytes tzx = tapefix::TzxStart();
  Append(tzx, tapefix::TzxStandard(Raw(0xFF, TapePattern(3, 9))));
  // An ID that the reader does not know has no known length either, so it cannot step over the
  // block and stops there. It is block 1, as the one before it is block 0.
  tzx.push_back(0x4B);
  WriteBytes(dir.File("odd.tzx"), tzx);
  run = RunTapeCli("check " + Quote(dir.File("odd.tzx")), true);
  EXPECT_EQ(run.out, "pelmora-cli: " + dir.File("odd.tzx") + ": block 1: unknown TZX block ID 0x4B; the rest of the tape is not read\n");
  WriteBytes(dir.File("good.tap"), tapefix::TapFile(Header(3, "x", 3, 0, 32768), TapePattern(3, 1)));
  run = RunTapeCli("check " + Quote(dir.File("good.tap")));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, dir.File("good.tap") + ": ok: TAP tape, 1 file in 2 blocks\n");
}

// A tape none of whose files can be TR-DOS files is not written at all,
// and said so; the image is as it was.
TEST(CliTape, AddOfATapeWithNoFileThatGoesInSaysItIsNotWritten) {
  ScratchDir dir;
  // One byte more than 255 sectors hold: 255 * 256 = 65280. The tape header can still give 65281,
  // as its length is a 16-bit word, but the file needs 256 sectors.
  WriteBytes(dir.File("big.tap"), tapefix::TapFile(Header(3, "big", 65280 + 1, 0, 32768), TapePattern(65281, 1)));
  ASSERT_EQ(RunTapeCli("new " + Quote(dir.File("d.trd"))).code, 0);
  // Taken after the image was made, so the comparison at the end covers the add command alone.
  const tapefix::Bytes before = ReadBytes(dir.File("d.trd"));
  const ToolRun run = RunTapeCli("add " + Quote(dir.File("d.trd")) + " " + Quote(dir.File("big.tap")), true);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "pelmora-cli: " + dir.File("big.tap") + ": Tape file #0 \"big       \" not written: 256 sectors, more "
                     "than 255.\nwritten: (none)\nnot written: " + dir.File("big.tap") + "\n");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), before);
}

// Views of a tape file: the screen of a 6912-byte Bytes file and the
// disassembly at its start address, from the tape's own bytes.
TEST(CliTape, ViewingCommandsReadTapeFilesByNumber) {
  ScratchDir dir;
  tapefix::Bytes code = {0x3E, 0x05, 0xC9};
  // 40000 is 0x9C40, the first address expected below. The first instruction takes two bytes, so
  // the next stands at 9C42.
  tapefix::Bytes tape = tapefix::TapFile(Header(3, "code", 3, 40000, 32768), code);
  // A header with no data still counts as file #1, which makes it possible to tell a file without
  // data from a number that is past the end.
  Append(tape, Tap(Raw(0x00, Header(3, "none", 3, 0, 32768))));
  WriteBytes(dir.File("c.tap"), tape);
  ToolRun run = RunTapeCli("disasm " + Quote(dir.File("c.tap")) + " '#0'");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "9C40  3E 05  LD A,05\n9C42  C9  RET\n");
  EXPECT_EQ(RunTapeCli("disasm " + Quote(dir.File("c.tap")) + " '#1'").code, 1);  // no data
  EXPECT_EQ(RunTapeCli("disasm " + Quote(dir.File("c.tap")) + " '#2'").code, 1);  // no such file
  const std::string text = "one\r\ntwo\r";
  // The 9 is the size of the text: five bytes up to the LF and four for "two" with its CR. It must
  // follow any change to the text.
  WriteBytes(dir.File("t.tap"), tapefix::TapFile(Header(3, "text", 9, 0, 32768), tapefix::Bytes(text.begin(), text.end())));
  EXPECT_EQ(RunTapeCli("text " + Quote(dir.File("t.tap")) + " '#0'").out, "one\ntwo\n");
}

// add with a tape: its files that can be TR-DOS files go in; the ones that
// cannot are named, and the tape is said to be written but for them.
TEST(CliTape, AddNamesTheTapeFilesItLeavesOut) {
  ScratchDir dir;
  WriteBytes(dir.File("mixed.tap"), MixedTap());
  ASSERT_EQ(RunTapeCli("new " + Quote(dir.File("d.trd"))).code, 0);
  const ToolRun run = RunTapeCli("add " + Quote(dir.File("d.trd")) + " " + Quote(dir.File("mixed.tap")), true);
  // One file left out is enough for exit code 1, even though the others were written.
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "pelmora-cli: " + dir.File("mixed.tap") + ": Tape file #6 \"lost      \" not written: no data after its header.\n"
                     "written: (none)\nwritten but for the files named above: " + dir.File("mixed.tap") +
                     "\nnot written: (none)\n");
  const ToolRun ls = RunTapeCli("ls --json " + Quote(dir.File("d.trd")));
  const nlohmann::json files = nlohmann::json::parse(ls.out, nullptr, false);
  // Six of the seven files: the one with the bad checksum goes in too, as the message names "lost"
  // alone.
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[0]["name"], "screen");
  EXPECT_EQ(files[1]["name"], "loader");
  EXPECT_EQ(files[1]["type"], "B");
  // A file without a header has no name of its own and gets the tape's name with its block number,
  // here 4.
  EXPECT_EQ(files[2]["name"], "mixed4");
  EXPECT_EQ(files[4]["name"], "letters");
  // For an array this is the first parameter of its tape header, carried over unchanged.
  EXPECT_EQ(files[4]["start"], 0xCD00);
}
