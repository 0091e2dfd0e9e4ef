// The demo disk the build puts beside the program: each file opens in the
// view its type offers first, on the headless backend, and shows what it
// was made to show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "panels/openimage.h"
#include "viewer/basic_view.h"
#include "viewer/viewer_fixture.h"
#include "viewer/viewfile.h"

namespace {

class DemoDiskTest : public ViewerTest {
 protected:
  ScratchDir work;
  void OpenDemo(int index) {
    std::filesystem::copy_file(PELMORA_BUILD_DIR "/bin/demo.trd", dir.File("demo.trd"),
                               std::filesystem::copy_options::overwrite_existing);
    SetUpPanel(LeftPanelState, LeftPanel, HostToDosPath(dir.Path()));
    SetUpPanel(RightPanelState, RightPanel, HostToDosPath(dir.Path()));
    ActivePanel = LeftPanel;
    int err = 0;
    ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
    ASSERT_TRUE(OpenImagePanel(LeftPanelState, "demo.trd"));
    LeftPanelState.cursor = index + 2;
    ListingWorkDirectory = work.Path();
  }
  void TearDown() override {
    ListingWorkDirectory.clear();
    ViewerTest::TearDown();
  }
  bool Shown(const std::string& text) const {
    for (const ConsoleState& f : b->frames)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DemoDiskTest, EveryFileOpensInTheViewItsTypeOffers) {
  const struct {
    int index;
    const char* title;  // the view's title on row 1, or "" for the picture
    const char* text;   // something the view shows
  } cases[] = {
      {0, "BASIC listing", "Welcome to Pelmora"},
      {1, "HEX dump", ""},
      {2, "", ""},
      {3, "ZXWord text", "This is a ZXWord document."},
      {4, "", ""},
      {5, "HEX dump", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    SetUp();
    OpenDemo(c.index);
    b->frames.clear();
    b->graphicsFrames.clear();
    if (std::string(c.title) == "")
      b->Char(13).CharAt('x', 100);  // the picture: any key leaves
    else
      b->Char(13).Char(27).Char(27);
    ViewFile();
    if (std::string(c.title).empty()) {
      ASSERT_FALSE(b->graphicsFrames.empty()) << "no picture shown";
      continue;
    }
    EXPECT_TRUE(Shown(c.title)) << c.title;
    if (*c.text) {
      EXPECT_TRUE(Shown(c.text)) << c.text;
    }
    EXPECT_TRUE(std::filesystem::is_empty(work.Path())) << "a work file was left";
  }
}

TEST_F(DemoDiskTest, TheMemoryImageHoldsABasicProgramAndTheCodeDisassembles) {
  OpenDemo(4);
  b->Ext(Key::Home).Char(13).Char(27);  // BASIC listing of the 48K memory image
  ViewFile();
  EXPECT_TRUE(Shown("Inside a 48K memory image"));
  b->frames.clear();
  OpenDemo(1);
  b->Ext(Key::End).Char(13).Char(27).Char(27);  // Z80 instructions of the code file
  ViewFile();
  EXPECT_TRUE(Shown("LDIR"));
  EXPECT_TRUE(Shown("LD    HL,4000"));
}

}  // namespace
