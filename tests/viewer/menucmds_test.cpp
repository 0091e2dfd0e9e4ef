// The View menu's commands in the hex dump: go to address, change origin,
// address swap, find and search next.
#include <gtest/gtest.h>

#include "viewer/viewer_fixture.h"
#include "viewer/viewfile.h"

namespace {

using MenucmdsStrings = std::vector<std::string>;

class MenuCommandTest : public ViewerTest {
 protected:
  void View(uint16_t start, const Bytes& data) {
    OpenOn(AddCode("code", start, data));
    b->Char(27);
    ViewFile();
    EXPECT_TRUE(b->ScriptDone());
  }
  HeadlessBackend& Keys() { return b->Char(13); }
  MenucmdsStrings Tops() const { return TraceText(2, 2, 4); }
  // The address field's text and cursor while a dialog reads it.
  MenucmdsStrings Field(int column, int row) const {
    return Trace([=](const ConsoleState& f) {
      const int x = f.winLeft + f.curX - 1, y = f.winTop + f.curY - 1;
      return f.cursorVisible && y == row ? ScreenText(f, column, row, 6) + "@" + std::to_string(x) : std::string();
    });
  }
};

TEST_F(MenuCommandTest, GoToAddressShowsTheRangeAndRefusesWhatLiesOutside) {
  // 7FFF and 8100 are refused; 80FF is accepted.
  Keys().Ext(Key::F8).Text("7FFF").Char(13).Char(127).Text("8100").Char(13).Char(127).Text("80FF").Char(13);
  // Again in decimal: +33023 is 80FF.
  b->Ext(Key::Home).Ext(Key::F8).Text("+33023").Char(13);
  View(0x8000, Bytes(0x100, 0));
  EXPECT_TRUE(EverShown("Enter address in range [+32768..+33023] or [8000..80FF]: ", 9, 14));
  EXPECT_EQ(ScreenColour(b->frames[2], 5, 12), 0x70);
  EXPECT_EQ(b->bells, 2);
  EXPECT_EQ(Tops(), (MenucmdsStrings{"8000", "80FF", "8000", "80FF"}));
  // The bell leaves the cursor at the end of the refused text.
  const MenucmdsStrings field = Field(66, 14);
  EXPECT_NE(std::find(field.begin(), field.end(), "7FFF  @70"), field.end());
}

TEST_F(MenuCommandTest, GoToAddressInAFileThatWrapsPast65535) {
  Keys().Ext(Key::F8).Text("0100").Char(13).Char(127).Text("FEFF").Char(13).Char(127).Text("00FF").Char(13);
  b->Ext(Key::F8).Text("FF10").Char(13).Ext(Key::F8).Text("0").Char(13);
  View(0xFF00, Bytes(0x200, 0));
  EXPECT_EQ(b->bells, 2);
  EXPECT_EQ(Tops(), (MenucmdsStrings{"FF00", "00FF", "FF10", "0000"}));
  EXPECT_TRUE(EverShown("[+65280..+00255] or [FF00..00FF]: ", 32, 14));
}

TEST_F(MenuCommandTest, BadAddressTextsRingWithTheCursorOnTheFault) {
  // A wrong digit, five hex digits, a decimal number past 65535; then an
  // empty field ends the dialog like Esc.
  // End and Ctrl+Backspace empty the field between the tries.
  Keys().Ext(Key::F8).Text("80G0").Char(13).Ext(Key::End).Char(127).Text("80000").Char(13);
  b->Ext(Key::End).Char(127).Text("+70000").Char(13).Ext(Key::End).Char(127).Char(13);
  View(0x8000, Bytes(0x100, 0));
  EXPECT_EQ(b->bells, 3);
  const MenucmdsStrings field = Field(66, 14);
  for (const char* at : {"80G0  @69", "80000 @71", "+70000@72", "      @66"})
    EXPECT_NE(std::find(field.begin(), field.end(), at), field.end()) << at;
  EXPECT_EQ(Tops(), MenucmdsStrings{"8000"});
}

TEST_F(MenuCommandTest, ChangeOriginInHexOrDecimalAndItsLimits) {
  // F9, Home: item 0; +16384, then 4000 again, then five hex digits are
  // refused and Esc keeps the origin.
  Keys().Ext(Key::F9).Ext(Key::Home).Char(13).Text("+16384").Char(13);
  b->Ext(Key::F9).Char(13).Text("4000").Char(13);
  b->Ext(Key::F9).Char(13).Text("12345").Char(13).Char(27);
  View(0x8000, Bytes(32, 0));
  EXPECT_TRUE(EverShown("Enter new origin address: ", 24, 13));
  EXPECT_EQ(b->bells, 1);
  EXPECT_EQ(Tops(), (MenucmdsStrings{"8000", "4000"}));
}

TEST_F(MenuCommandTest, AddressSwapTogglesWithTheStartOnlyAfterAMove) {
  // F5 right after opening changes nothing; after PgDn it goes to the
  // start, and F5 again back.
  Keys().Ext(Key::F5).Ext(Key::PgDn).Ext(Key::F5).Ext(Key::F5);
  View(0, Bytes(1000, 0));
  EXPECT_EQ(Tops(), (MenucmdsStrings{"0000", "0170", "0000", "0170"}));
}

TEST_F(MenuCommandTest, FindStartsAtTheFirstByteShownAndSearchNextGoesOn) {
  Bytes data(64, 0);
  data[0] = data[1] = data[2] = 0xAA;
  data[40] = 0xAA;
  // Find AA at 0 (the first byte shown), Search next 1, 2, 40, then not found.
  Keys().Ext(Key::F7).Text("AA").Char(13).Ext(Key::F3).Ext(Key::F3).Ext(Key::F3).Ext(Key::F3).Char(13);
  View(0, data);
  EXPECT_EQ(Tops(), (MenucmdsStrings{"0000", "0001", "0002", "0028"}));
  EXPECT_TRUE(EverShown("Search sequence not found.", 28, 10));
}

TEST_F(MenuCommandTest, FKeysInTheOpenMenuRunTheirOwnItems) {
  Bytes data(1000, 0);
  data[40] = data[80] = 0xAA;
  // F9 then F7: Find AA, at 40; F9 then F3: Search next, at 80; F9 then F8:
  // Go to address 0.
  Keys().Ext(Key::F9).Ext(Key::F7).Text("AA").Char(13);
  b->Ext(Key::F9).Ext(Key::F3);
  b->Ext(Key::F9).Ext(Key::F8).Text("0").Char(13);
  View(0, data);
  EXPECT_EQ(Tops(), (MenucmdsStrings{"0000", "0028", "0050", "0000"}));
  EXPECT_EQ(FindText, "AA");
}

TEST_F(MenuCommandTest, FindWithTheMaskAndASequenceEndingOnTheLastByte) {
  Bytes data(40, 0);
  const char* word = "PrInT";
  for (int i = 0; i < 5; ++i) data[35 + i] = static_cast<uint8_t>(word[i]);
  data[39] |= 0x80;  // bit 7 on the last letter
  // Without the mask 'print' is not found; with it (Tab, Space) it is.
  Keys().Ext(Key::F7).Text("'print'").Char(13).Char(13);
  b->Ext(Key::F7).Char(9).Char(' ').Char(13);
  View(0, data);
  EXPECT_EQ(Tops(), (MenucmdsStrings{"0000", "0023"}));
  EXPECT_TRUE(UseMask);
  EXPECT_EQ(FindText, "'print'");
}

TEST_F(MenuCommandTest, ASequenceLongerThanTheFileIsNotFound) {
  Keys().Ext(Key::F7).Text("01 02 03 04 05").Char(13).Char(13);
  View(0, Bytes{1, 2, 3, 4});
  EXPECT_TRUE(EverShown("Search sequence not found.", 28, 10));
  EXPECT_EQ(Tops(), MenucmdsStrings{"0000"});
}

TEST_F(MenuCommandTest, AViewingStartsAtTheStartButKeepsTheSearchAndTheNumberBase) {
  Keys().Ext(Key::PgDn).Ext(Key::F7).Text("+7").Char(13);
  View(0, Bytes(1000, 7));
  EXPECT_EQ(FindText, "+7");
  // The next viewing: at offset 0, and F5 changes nothing.
  b->frames.clear();
  b->Char(13).Ext(Key::F5).Char(27);
  ViewFile();
  EXPECT_EQ(Tops(), MenucmdsStrings{"0000"});
  EXPECT_EQ(FindText, "+7");
}

}  // namespace
