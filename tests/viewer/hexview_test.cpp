// The hex dump view and its editor on the headless console.
#include <gtest/gtest.h>

#include "viewer/hexview_core.h"
#include "viewer/session.h"
#include "viewer/viewer_fixture.h"
#include "viewer/viewfile.h"

namespace {

using Strings = std::vector<std::string>;

class HexViewTest : public ViewerTest {
 protected:
  // A code file with these bytes at its start address, viewed in the hex
  // dump (preselected for code) with the keys queued after Keys(); the
  // view is then left, answering No when there are changes.
  void View(uint16_t start, const Bytes& data, bool answerNo = false) {
    OpenOn(AddCode("code", start, data));
    b->Char(27);
    if (answerNo) b->Ext(Key::Right).Char(13);
    ViewFile();
    EXPECT_TRUE(b->ScriptDone());
  }
  HeadlessBackend& Keys() { return b->Char(13); }
  // The editor's cursor with the text under it, at each step.
  Strings CursorTrace(int column, int row, int length) const {
    return Trace([=](const ConsoleState& f) {
      if (!f.cursorVisible || ScreenText(f, 2, 25, 9) != "Use keys:") return std::string();
      return std::to_string(f.curX) + "," + std::to_string(f.curY) + ":" + ScreenText(f, column, row, length);
    });
  }
};

Bytes Counting(size_t n, uint8_t from = 0) {
  Bytes d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(from + i);
  return d;
}

TEST(HexDumpRowTest, LayoutOfAFullAndAShortRow) {
  const Bytes d = Counting(20, 0x41);
  EXPECT_EQ(HexDumpRow(d, 0, 0x8000),
            " 8000  41 42 43 44 \xB3 45 46 47 48 \xB3 49 4A 4B 4C \xB3 4D 4E 4F 50   ABCDEFGHIJKLMNOP ");
  // Four bytes: no separator after them, characters from column 64.
  EXPECT_EQ(HexDumpRow(d, 16, 0x8000), " 8010  51 52 53 54" + std::string(45, ' ') + "QRST" + std::string(13, ' '));
  // Bit 7 is cleared for the characters; below 32 is a dot.
  const Bytes odd = {0xC1, 0x8D, 0x1F, 0x7F};
  EXPECT_EQ(HexDumpRow(odd, 0, 0).substr(63, 4), "A\xFA\xFA\x7F");
  // The address wraps at 65536.
  EXPECT_EQ(HexDumpRow(Counting(32), 16, 0xFFFA).substr(0, 6), " 000A ");
}

TEST_F(HexViewTest, AnEmptyFileShowsAnEmptyPageAndF4DoesNothing) {
  Keys().Ext(Key::F4).Char('5');
  View(0, {});
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(TraceText(76, 1, 4), Strings{"    "}) << "no SAVE";
  EXPECT_EQ(CursorTrace(1, 2, 1), Strings{}) << "no editor cursor";
}

TEST_F(HexViewTest, TwentyBytesScrollByBytesOnlyToTheLastByte) {
  Keys().Ext(Key::End).Ext(Key::PgDn).Ext(Key::Down);
  for (int i = 0; i < 21; ++i) b->Ext(Key::Right);
  View(0x8000, Counting(20, 0x41));
  Strings expected;
  for (int i = 0; i < 20; ++i) {
    char row[16];
    std::snprintf(row, sizeof row, " %04X  %02X ", 0x8000 + i, 0x41 + i);
    expected.push_back(row);
  }
  // End, PgDn and Down changed nothing; Right went a byte at a time and
  // stopped with the last byte alone on the top row.
  EXPECT_EQ(TraceText(1, 2, 10), expected);
  EXPECT_EQ(TraceText(1, 3, 80).front(), " 8010  51 52 53 54" + std::string(45, ' ') + "QRST" + std::string(13, ' '));
  EXPECT_EQ(Row(2, 11, 53), std::string(53, ' '));
  EXPECT_EQ(Row(2, 64, 17), "T" + std::string(16, ' '));
  EXPECT_EQ(Row(3), std::string(80, ' '));
}

TEST_F(HexViewTest, AddressesWrapAt65536) {
  Keys();
  View(0xFFFA, Counting(40));
  EXPECT_EQ(TraceText(1, 2, 6), Strings{" FFFA "});
  EXPECT_EQ(TraceText(1, 3, 6), Strings{" 000A "});
  EXPECT_EQ(TraceText(1, 4, 6), Strings{" 001A "});
}

TEST_F(HexViewTest, PagesOfALongFile) {
  // 1000 bytes: PgDn 368, PgDn to the last page (632), PgDn nothing, Up 16,
  // PgUp 368, Left one byte, Home.
  Keys().Ext(Key::PgDn).Ext(Key::PgDn).Ext(Key::PgDn).Ext(Key::Up).Ext(Key::PgUp).Ext(Key::Left).Ext(Key::Home);
  View(0, Counting(1000));
  EXPECT_EQ(TraceText(2, 2, 4), (Strings{"0000", "0170", "0278", "0268", "00F8", "00F7", "0000"}));
}

TEST_F(HexViewTest, HexDigitsOnTheLastByteStayOnItsLowDigit) {
  // End goes to the low digit of the last byte, Left to its high digit.
  Keys().Ext(Key::F4).Ext(Key::End).Ext(Key::Left).Char('F').Char('0').Char('7').Char(27);
  View(0, Counting(20), true);
  // The last byte (0x13) is the 4th of row 3: its digits at columns 17-18.
  EXPECT_EQ(CursorTrace(17, 3, 2), (Strings{"8,2:13", "18,3:13", "17,3:13", "18,3:F3", "18,3:F0", "18,3:F7"}));
  EXPECT_EQ(TraceText(67, 3, 1).back(), "w") << "the character column follows";
}

TEST_F(HexViewTest, CharacterColumnAndTab) {
  // Tab to the characters, type over the last two bytes, Tab back.
  Keys().Ext(Key::F4).Char(9).Ext(Key::End).Ext(Key::Left).Char('x').Char('y').Char('z').Char(9).Char(27);
  View(0, Counting(20), true);
  EXPECT_EQ(CursorTrace(66, 3, 2), (Strings{"8,2:\xFA\xFA", "64,2:\xFA\xFA", "67,3:\xFA\xFA", "66,3:\xFA\xFA",
                                            "67,3:x\xFA", "67,3:xy", "67,3:xz", "17,3:xz"}));
  EXPECT_EQ(TraceText(14, 3, 5).back(), "78 7A");
}

TEST_F(HexViewTest, EditorKeyLineAndItsRestoring) {
  Keys().Ext(Key::F4).Char(27);
  View(0, Counting(20));
  const Strings lines = TraceText(1, 25, 80);
  const std::string viewing =
      " Use keys:  \x18  \x19  \x1B  \x1A  PgUp  PgDn  Home  End  \xB3  Press Esc to exit  \xB3  F9 Menu ";
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], viewing);
  EXPECT_EQ(lines[1].substr(11, 34), "\x18  \x19  \x1A  \x1B  PgUp PgDn Home End Tab");
  EXPECT_EQ(lines[1].substr(69, 10), std::string(10, ' '));
  // Back from the editor the arrows come in the order up, down, right, left.
  EXPECT_EQ(lines[2], " Use keys:  \x18  \x19  \x1A  \x1B  PgUp  PgDn  Home  End  \xB3  Press Esc to exit  \xB3  F9 Menu ");
  EXPECT_FALSE(Last().cursorVisible);
}

TEST_F(HexViewTest, CursorMovesScrollThePageOneRowAtATime) {
  Keys();
  for (int i = 0; i < 16; ++i) b->Ext(Key::Down);
  b->Ext(Key::F4).Ext(Key::Up).Ext(Key::Down).Ext(Key::PgUp).Char(27);
  View(0, Counting(1000));
  // At 0x100 the editor starts on the first row; Up scrolls by one row;
  // Down moves the cursor only; PgUp near the start: byte 0, page at 0.
  EXPECT_EQ(CursorTrace(2, 2, 4), (Strings{"8,2:0100", "8,2:00F0", "8,3:00F0", "8,2:0000"}));
}

TEST_F(HexViewTest, EditorPgDnAndEndKeepTheCursorOnThePage) {
  Keys().Ext(Key::F4).Ext(Key::PgDn).Ext(Key::End).Ext(Key::Home).Char(27);
  View(0, Counting(1000));
  // PgDn: byte 368 on the last row of a page from 0x10; End: byte 999 on
  // the last page (from 632); Home: byte 0.
  EXPECT_EQ(CursorTrace(2, 2, 4), (Strings{"8,2:0000", "8,24:0010", "60,24:0278", "8,2:0000"}));
}

TEST_F(HexViewTest, TheFirstChangeDrawsSave) {
  Keys().Ext(Key::F4).Char('1').Char('2').Char(27);
  View(0, Counting(20), true);
  EXPECT_EQ(TraceText(76, 1, 4), (Strings{"    ", "SAVE"}));
  EXPECT_EQ(TraceText(8, 2, 2), (Strings{"00", "10", "12"}));
  bool red = false;
  for (const ConsoleState& f : b->frames) red = red || (ScreenText(f, 76, 1, 4) == "SAVE" && ScreenColour(f, 76, 1) == 0xB4);
  EXPECT_TRUE(red);
}

}  // namespace

namespace {

TEST_F(HexViewTest, ABasicFileShowsItsProgramOnlyFrom23867) {
  // Start 300 (program and variables), Length 100 (the program): 100 bytes.
  OpenOn(AddFile({"prog", 'B', 300, 100, 2}, Counting(300)));
  // The hex dump from BASIC's preselection: Up, Up from 0 is 4.
  b->Ext(Key::Up).Ext(Key::Up).Char(13).Char(27);
  ViewFile();
  ASSERT_TRUE(b->ScriptDone());
  EXPECT_EQ(Row(2, 1, 6), " 5D3B ");
  EXPECT_EQ(Row(8, 1, 6), " 5D9B ");
  EXPECT_EQ(Row(8, 8, 11), "60 61 62 63");
  EXPECT_EQ(Row(8, 19, 45), std::string(45, ' '));
  EXPECT_EQ(Row(9), std::string(80, ' '));
}

TEST_F(HexViewTest, F6ToTheZ80ViewAndBackKeepsThePlaceAndTheChanges) {
  // PgDn, edit the first byte shown, F6: the Z80 view lists from the same
  // byte, with the change; F6 back: the same page, SAVE still shown.
  Keys().Ext(Key::PgDn).Ext(Key::F4).Text("C9").Char(27).Ext(Key::F6).Ext(Key::F6);
  View(0x8000, Bytes(1000, 0), true);
  const Strings titles = TraceText(2, 1, 16);
  EXPECT_EQ(titles, (Strings{"HEX dump  \xB3  TRD", "Z80 instructions", "HEX dump  \xB3  TRD"}));
  const Strings z80 = Trace([](const ConsoleState& f) {
    return ScreenText(f, 2, 1, 16) == "Z80 instructions" ? ScreenText(f, 1, 2, 30) + ScreenText(f, 76, 1, 4)
                                                         : std::string();
  });
  EXPECT_EQ(z80, Strings{" 8170  C9           RET       SAVE"});
  EXPECT_EQ(TraceText(1, 2, 10).back(), " 8170  C9 ");
}

}  // namespace
