// Names from images and host directories may hold any byte: message boxes
// and input fields draw control codes as glyphs instead of obeying them.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "ui/inputline.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

TEST(GlyphText, AMessageBoxDrawsControlBytesOfANameAsGlyphs) {
  HeadlessBackend& b = StartHeadless();
  b.Char(13);
  // 21 characters: the box is 29 wide at column 27, the text at column 31.
  MessageBox(std::string("Bad file \"a\nb\rc\x07" "d\x08" "e\"."), "FATError");
  const ConsoleState& shown = b.frames.back();
  EXPECT_EQ(ScreenText(shown, 31, 12, 21), std::string("Bad file \"a\nb\rc\x07" "d\x08" "e\"."));
  EXPECT_EQ(b.bells, 0);
  EXPECT_EQ(ScreenText(shown, 31, 13, 5), "     ");  // nothing moved down a line
}

TEST(GlyphText, AnInputFieldShowsItsTextAsGlyphs) {
  HeadlessBackend& b = StartHeadless();
  b.Char(13);
  EditField.column = 5;
  EditField.row = 3;
  EditField.cursor = 0;
  EditField.maxLength = 8;
  EditField.text = std::string("T\ri\ntle", 7);
  InputLine(false, "");
  EXPECT_EQ(ScreenText(b.frames.back(), 5, 3, 8), std::string("T\ri\ntle ", 8));
  EXPECT_EQ(EditField.text, std::string("T\ri\ntle", 7));
}

}  // namespace
