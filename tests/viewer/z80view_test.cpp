// The Z80 view and its instruction editor on the headless console.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/viewer_fixture.h"
#include "viewer/viewfile.h"
#include "viewer/z80view_core.h"

namespace {

using Z80viewStrings = std::vector<std::string>;

TEST(Z80RowTest, InstructionTextPutsOperandsInTheSeventhCharacterAndCutsAt16) {
  EXPECT_EQ(Z80InstructionText("NOP"), "NOP");
  EXPECT_EQ(Z80InstructionText("LD\tA,0A"), "LD    A,0A");
  EXPECT_EQ(Z80InstructionText("LD\t(IX-128),255"), "LD    (IX-128),2");
  EXPECT_EQ(Z80InstructionText("ABCDEF\tX"), "ABCDEFX");
}

TEST(Z80RowTest, HexAndDecimalLayouts) {
  const Bytes code = {0xDD, 0x36, 0x80, 0xFF, 0, 0, 0, 0};
  std::string row;
  DecimalMode = false;
  EXPECT_EQ(FormatZ80Row(code.data(), 4, 0, 0x8000, false, row), 4);
  EXPECT_EQ(row, " 8000  DD 36 80 FF  LD    (IX-80),FF" + std::string(31, ' ') + "\xB3 8000  ]6\xFA\x7F ");
  DecimalMode = true;
  EXPECT_EQ(FormatZ80Row(code.data(), 4, 0, 0x8000, true, row), 4);
  EXPECT_EQ(row, " 32768  221 054 128 255  LD    (IX-128),2" + std::string(25, ' ') + "\xB3 32768  ]6\xFA\x7F ");
  DecimalMode = false;
  // An instruction cut by the end of the file: DB of its first byte.
  const Bytes tail = {0xCD, 0x34, 0, 0, 0, 0};
  EXPECT_EQ(FormatZ80Row(tail.data(), 2, 0, 0, false, row), 1);
  EXPECT_EQ(row.substr(0, 30), " 0000  CD           DB    CD  ");
  EXPECT_EQ(FormatZ80Row(tail.data(), 2, 0, 0, true, row), 1);
  EXPECT_EQ(row.substr(0, 12), " 00000  205 ");
  EXPECT_EQ(row.substr(25, 10), "DB    205 ");
}

class Z80ViewTest : public ViewerTest {
 protected:
  // A code file viewed in the Z80 view (Down from the preselected hex
  // dump); the keys go after Keys(); leaving answers No to changes.
  void View(uint16_t start, const Bytes& data, bool answerNo = false) {
    OpenOn(AddCode("code", start, data));
    b->Char(27);
    if (answerNo) b->Ext(Key::Right).Char(13);
    ViewFile();
    EXPECT_TRUE(b->ScriptDone());
  }
  HeadlessBackend& Keys() { return b->Ext(Key::Down).Char(13); }
  // The instruction text of a row in each view frame.
  Z80viewStrings Text(int row) const {
    Z80viewStrings texts = TraceText(21, row, 16);
    for (std::string& t : texts) t.erase(t.find_last_not_of(' ') + 1);
    return texts;
  }
  // The instruction field while the editor is open.
  Z80viewStrings Field() const {
    return Trace([](const ConsoleState& f) {
      return ScreenText(f, 28, 22, 23) == " Enter Z80 instruction " ? ScreenText(f, 10, 23, 12) : std::string();
    });
  }
  // The row of the editor's marker in each frame, and the instruction there.
  Z80viewStrings Marker(int column = 20) const {
    return Trace([=](const ConsoleState& f) {
      for (int r = 2; r <= 21; ++r)
        if (ScreenText(f, column, r, 1) == "\x10")
          return std::to_string(r) + ":" + ScreenText(f, column + 1, r, 10);
      return std::string();
    });
  }
};

TEST_F(Z80ViewTest, TheLastBytesOfAShortInstructionAreDataLines) {
  Keys();
  View(0x8000, {0x00, 0x3E, 0x01, 0xCD, 0x34});
  EXPECT_EQ(Row(2, 1, 40), " 8000  00           NOP                 ");
  EXPECT_EQ(Row(3, 1, 40), " 8001  3E 01        LD    A,01          ");
  EXPECT_EQ(Row(4, 1, 40), " 8003  CD           DB    CD            ");
  EXPECT_EQ(Row(5, 1, 40), " 8004  34           INC   (HL)          ");
  EXPECT_EQ(Row(6), std::string(80, ' '));
  EXPECT_EQ(Row(4, 68, 12), "\xB3 8003  M   ");
}

TEST_F(Z80ViewTest, AfterAnRst08TheByteIsData) {
  // Down moves past RST 08: the page starts on its argument byte, shown as
  // DB; Up goes back one byte to the RST and the DB under it.
  Keys().Ext(Key::Down).Ext(Key::Up);
  View(0, {0xCF, 0x05, 0x3E, 0x07});
  EXPECT_EQ(Text(2), (Z80viewStrings{"RST   08", "DB    05", "RST   08"}));
  EXPECT_EQ(Text(3), (Z80viewStrings{"DB    05", "LD    A,07", "DB    05"}));
}

TEST_F(Z80ViewTest, UpMovesOneByteBackAndMayDecodeDifferently) {
  Keys().Ext(Key::Down).Ext(Key::Up).Ext(Key::Up).Ext(Key::Home);
  View(0, {0x21, 0x00, 0x40, 0xC9});
  EXPECT_EQ(TraceText(2, 2, 4), (Z80viewStrings{"0000", "0003", "0002", "0001", "0000"}));
  EXPECT_EQ(Text(2), (Z80viewStrings{"LD    HL,4000", "RET", "LD    B,B", "NOP", "LD    HL,4000"}));
}

TEST_F(Z80ViewTest, EndShowsTheLastByteAloneAndPgDnThenDoesNothing) {
  Bytes data(100, 0);
  data[99] = 0xC9;
  Keys().Ext(Key::PgDn).Ext(Key::End).Ext(Key::PgDn).Ext(Key::Down).Ext(Key::PgUp);
  View(0, data);
  // PgDn from 0 moves by the 23 one-byte NOPs of the page.
  EXPECT_EQ(TraceText(2, 2, 4), (Z80viewStrings{"0000", "0017", "0063", "004C"}));
  const Z80viewStrings atEnd = Trace([](const ConsoleState& f) {
    return ScreenText(f, 2, 2, 4) == "0063" ? ScreenText(f, 1, 2, 80) + ScreenText(f, 1, 3, 80) : std::string();
  });
  EXPECT_EQ(atEnd, Z80viewStrings{" 0063  C9           RET" + std::string(44, ' ') + "\xB3 0063  I    " + std::string(80, ' ')});
}

TEST_F(Z80ViewTest, TabSwitchesEveryNumberAndTheMarkerColumn) {
  Keys().Char(9).Ext(Key::F4).Char(27).Char(9);
  View(0x8000, {0x3E, 0x0A, 0xC9});
  EXPECT_EQ(TraceText(1, 2, 40),
            (Z80viewStrings{" 8000  3E 0A        LD    A,0A          ", " 32768  062 010          LD    A,10     ",
                     " 32768  062 010         \x10LD    A,10     ", " 32768  062 010          LD    A,10     ",
                     " 8000  3E 0A        LD    A,0A          "}));
  EXPECT_TRUE(DecimalMode == false);
}

TEST_F(Z80ViewTest, DecimalModeCutsTheLongestFormsAt16Characters) {
  Keys().Char(9);
  View(0, {0xDD, 0x36, 0x80, 0xFF});
  EXPECT_EQ(Row(2, 26, 17), "LD    (IX-128),2 ");
  DecimalMode = false;
}

TEST_F(Z80ViewTest, EditorWindowAndKeyLine) {
  Keys().Ext(Key::F4).Char(27);
  View(0, {0x00, 0x00});
  const Z80viewStrings lines = TraceText(1, 25, 80);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], " Use keys:  \x18  \x19  PgUp  PgDn ^Home ^End  Tab  \xB3  Press Esc to exit" + std::string(14, ' '));
  EXPECT_EQ(lines[2], lines[0]);
  const Z80viewStrings frame = TraceText(1, 22, 80);
  ASSERT_GE(frame.size(), 2u);
  EXPECT_EQ(frame[1], "\xC9" + std::string(26, '\xCD') + " Enter Z80 instruction " + std::string(29, '\xCD') + "\xBB");
  EXPECT_EQ(TraceText(1, 23, 10)[1], "\xBA   Asm:  ");
  EXPECT_EQ(Marker(), Z80viewStrings{"2:NOP       "});
}

TEST_F(Z80ViewTest, NopOverAThreeByteInstructionMovesTheMarkerToTheNextRow) {
  Keys().Ext(Key::F4).Text("nop").Char(13).Char(27);
  View(0, {0x21, 0x00, 0x40, 0xC9}, true);
  EXPECT_EQ(Text(2).back(), "NOP");
  EXPECT_EQ(Text(3).back(), "NOP");
  EXPECT_EQ(Text(4).back(), "LD    B,B");
  EXPECT_EQ(Text(5).back(), "RET");
  EXPECT_EQ(Marker(), (Z80viewStrings{"2:LD    HL,4", "3:NOP       "}));
  EXPECT_EQ(TraceText(76, 1, 4).back(), "SAVE");
}

TEST_F(Z80ViewTest, AnInstructionPastTheEndOnlySoundsTheBell) {
  Keys().Ext(Key::F4).Ext(Key::Down).Text("LD HL,0").Char(13).Char(27);
  View(0, {0x00, 0x00});
  EXPECT_EQ(b->bells, 1);
  EXPECT_EQ(Text(3).back(), "NOP");
  EXPECT_EQ(TraceText(76, 1, 4), Z80viewStrings{"    "}) << "nothing written";
  EXPECT_EQ(Field().back(), "LD HL,0     ") << "the text stays";
}

TEST_F(Z80ViewTest, AWrongLineRingsAndPutsTheCursorAtTheFault) {
  Keys().Ext(Key::F4).Text("ld a,(hl").Char(13).Char(27);
  View(0, {0x00, 0x00});
  EXPECT_EQ(b->bells, 1);
  EXPECT_EQ(Field().back(), "LD A,(HL    ") << "normalised";
  const Z80viewStrings cursor = Trace([](const ConsoleState& f) {
    return f.cursorVisible && f.curY == 23 ? std::to_string(f.curX) : std::string();
  });
  EXPECT_EQ(cursor.back(), "18") << "on the position reported (8, the end of the text)";
  EXPECT_EQ(TraceText(76, 1, 4), Z80viewStrings{"    "});
}

TEST_F(Z80ViewTest, EmptyEnterMovesDownAndScrollsByOneInstructionOnRow21) {
  // 30 two-byte instructions: Enter 19 times reaches row 21, the 20th
  // scrolls by one instruction with the marker staying on row 21.
  Bytes data;
  for (int i = 0; i < 30; ++i) data.insert(data.end(), {0x3E, static_cast<uint8_t>(i)});
  Keys().Ext(Key::F4);
  for (int i = 0; i < 20; ++i) b->Char(13);
  b->Char(27);
  View(0, data);
  const Z80viewStrings marks = Marker();
  ASSERT_EQ(marks.size(), 21u);
  EXPECT_EQ(marks[19], "21:LD    A,13");
  EXPECT_EQ(marks[20], "21:LD    A,14") << "row 21 again, one instruction on";
  EXPECT_EQ(TraceText(2, 2, 4).back(), "0002");
  EXPECT_EQ(TraceText(2, 21, 4).back(), "0028");
}

TEST_F(Z80ViewTest, EditorUpFromTheFirstRowMovesTheListingOneByteBack) {
  // From offset 1 the bytes decode as LD BC,023E and RET.
  Keys().Ext(Key::Down).Ext(Key::F4).Ext(Key::Up).Ext(Key::Down).Ext(Key::CtrlHome).Ext(Key::CtrlEnd).Char(27);
  View(0, {0x3E, 0x01, 0x3E, 0x02, 0xC9});
  EXPECT_EQ(Marker(), (Z80viewStrings{"2:LD    A,02", "2:LD    BC,0", "3:RET       ", "2:LD    A,01", "2:RET       "}));
  EXPECT_EQ(TraceText(2, 2, 4), (Z80viewStrings{"0000", "0002", "0001", "0000", "0004"}));
}

}  // namespace

namespace {

// One line of `pelmora-cli disasm`: the address and the instruction's bytes.
struct Z80viewListedLine {
  unsigned address = 0;
  int length = 0;
};

std::vector<Z80viewListedLine> CliListing(const std::string& image, uint32_t offset, int lines) {
  const std::string command = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli disasm '" + image + "' code.C --offset " +
                              std::to_string(offset) + " 2>/dev/null";
  std::vector<Z80viewListedLine> listed;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return listed;
  char line[128];
  while (static_cast<int>(listed.size()) < lines && std::fgets(line, sizeof line, pipe)) {
    // "8000  3E 0A  LD A,0A": the address, two spaces, the bytes up to two spaces.
    Z80viewListedLine l;
    l.address = static_cast<unsigned>(std::strtoul(line, nullptr, 16));
    const char* bytes = line + 6;
    const char* end = std::strstr(bytes, "  ");
    l.length = end ? static_cast<int>((end - bytes + 1) / 3) : 0;
    listed.push_back(l);
  }
  pclose(pipe);
  return listed;
}

TEST_F(Z80ViewTest, ScrollingLandsOnTheInstructionsTheBatchToolListsFromTheSameByte) {
  // Pseudo-random code: instructions of every length, prefixes, RST 08.
  Bytes data(3000);
  uint32_t state = 99;
  for (uint8_t& byte : data) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  data[700] = 0xCF;
  Keys();
  for (int key : {Key::PgDn, Key::PgDn, Key::Down, Key::Down, Key::Down, Key::Up, Key::Up, Key::PgDn, Key::Down,
                  Key::PgUp, Key::Down, Key::Up, Key::PgDn, Key::PgDn, Key::Down})
    b->Ext(static_cast<uint8_t>(key));
  View(0x6000, data);
  // Each page lists, row by row, the instructions the batch tool lists from
  // the page's first byte (its own decoding of the same bytes).
  std::vector<ConsoleState> pages;
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, 2, 1, 16) == "Z80 instructions" &&
        (pages.empty() || ScreenText(pages.back(), 1, 2, 80) != ScreenText(f, 1, 2, 80)))
      pages.push_back(f);
  ASSERT_GE(pages.size(), 10u);
  std::vector<uint32_t> tops;
  for (const ConsoleState& page : pages) {
    const uint32_t top = (static_cast<uint32_t>(std::stoul(ScreenText(page, 2, 2, 4), nullptr, 16)) - 0x6000) & 0xFFFF;
    tops.push_back(top);
    const std::vector<Z80viewListedLine> listed = CliListing(ImagePath(), top, 23);
    ASSERT_EQ(listed.size(), 23u);
    for (int r = 0; r < 23; ++r) {
      const std::string row = ScreenText(page, 1, 2 + r, 20);
      EXPECT_EQ(std::stoul(row.substr(1, 4), nullptr, 16), listed[static_cast<size_t>(r)].address) << top << " " << r;
      const std::string bytes = row.substr(7, 12);
      const int shown = static_cast<int>((bytes.find_last_not_of(' ') + 2) / 3);
      EXPECT_EQ(shown, listed[static_cast<size_t>(r)].length) << top << " " << r;
    }
  }
  // The steps between the pages: PgDn by the page's length, Down by the
  // first instruction's, Up one byte, PgUp 23 bytes.
  const int keys[] = {Key::PgDn, Key::PgDn, Key::Down, Key::Down, Key::Down, Key::Up, Key::Up, Key::PgDn,
                      Key::Down, Key::PgUp, Key::Down, Key::Up, Key::PgDn, Key::PgDn, Key::Down};
  ASSERT_EQ(tops.size(), std::size(keys) + 1);
  for (size_t i = 0; i < std::size(keys); ++i) {
    const std::vector<Z80viewListedLine> from = CliListing(ImagePath(), tops[i], 23);
    int pageLength = 0;
    for (const Z80viewListedLine& l : from) pageLength += l.length;
    uint32_t expected = tops[i];
    switch (keys[i]) {
      case Key::PgDn: expected += static_cast<uint32_t>(pageLength); break;
      case Key::Down: expected += static_cast<uint32_t>(from[0].length); break;
      case Key::Up: expected -= 1; break;
      case Key::PgUp: expected = expected <= 23 ? 0 : expected - 23; break;
    }
    EXPECT_EQ(tops[i + 1], expected) << "step " << i;
  }
}

}  // namespace

namespace {

TEST_F(Z80ViewTest, TheNumberBaseOutlivesTheViewingAndItem7WithoutChangesDoesNothing) {
  Keys().Char(9);
  View(0x8000, {0x3E, 0x0A});
  EXPECT_TRUE(DecimalMode);
  // The next viewing lists in decimal at once; F9, item 7 (End) with no
  // changes asks nothing.
  b->frames.clear();
  b->Ext(Key::Down).Char(13).Ext(Key::F9).Ext(Key::End).Char(13).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_EQ(TraceText(1, 2, 7), Z80viewStrings{" 32768 "});
  for (const ConsoleState& f : b->frames) EXPECT_NE(ScreenText(f, 34, 9, 14), " Save changes ");
  DecimalMode = false;
}

}  // namespace
