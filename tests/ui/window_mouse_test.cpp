// A click on a button of a question chooses it; clicks elsewhere, and
// other buttons of the mouse, do nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

TEST(WindowMouseTest, AClickOnAButtonOfAButtonDialogChoosesIt) {
  const struct {
    const char* what;
    int column;
    bool result;
  } cases[] = {
      // The window at 30, 9 and its buttons at 5, 5: "[ Yes ]" on screen
      // columns 34-40, "[ No ]" on 42-47, both on row 13.
      {"first button's left edge", 34, true},
      {"first button's right edge", 40, true},
      {"second button", 44, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend& b = StartHeadless();
    // A click beside the buttons, on the right row, and a right click on a
    // button: neither chooses; then the click.
    b.Mouse(MouseLeft, 41, 13).Mouse(MouseRight, 36, 13).Mouse(MouseLeft, 36, 12).Mouse(MouseLeft, c.column, 13);
    DrawWindow(30, 9, 22, 7, White, Red, DoubleFrame, true);
    EXPECT_EQ(ButtonDialog(5, 5, "Yes", "No", LightGrey, Red, Black, White, ""), c.result);
    EXPECT_TRUE(b.ScriptDone());
  }
}

TEST(WindowMouseTest, AClickChoosesInTheSaveQuestion) {
  // The window at 22, 9; on row 12 "[ Save ]" 26-33, "[ No ]" 36-41,
  // "[ Continue ]" 44-55.
  const struct {
    int column, result;
  } cases[] = {{26, 0}, {33, 0}, {36, 1}, {41, 1}, {44, 2}, {55, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    HeadlessBackend& b = StartHeadless();
    b.Mouse(MouseLeft, 34, 12).Mouse(MouseLeft, c.column, 12);
    EXPECT_EQ(ConfirmSave("Hex"), c.result);
    EXPECT_TRUE(b.ScriptDone());
  }
}

TEST(WindowMouseTest, AClickChoosesInTheOverwriteQuestion) {
  char tmpl[] = "/tmp/pelmora-click-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/x";
  std::ofstream(path) << "x";
  // The window of width 47 at 18, 8; on row 14 "[ Overwrite ]" 28-40,
  // "[ Cancel ]" 42-51.
  const struct {
    int column;
    bool result;
  } cases[] = {{28, true}, {40, true}, {42, false}, {51, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    HeadlessBackend& b = StartHeadless();
    b.Mouse(MouseLeft, 41, 14).Mouse(MouseLeft, c.column, 14);
    EXPECT_EQ(ConfirmOverwrite(path), c.result);
    EXPECT_TRUE(b.ScriptDone());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
