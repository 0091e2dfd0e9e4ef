// Defrag (squeeze) and Clean of the active image panel on the headless
// screen.
#include "fileops/squeeze_dialog.h"

#include "fileops/dialog_fixture.h"
#include "formats/trd.h"

namespace {

class SqueezeDialogTest : public ImageCommandTest {
 protected:
  Panel& p = LeftPanelState;
  ImageBuilder image;
  Bytes first, second;
  void SetUp() override {
    ImageCommandTest::SetUp();
    // Entry 0 lies behind entry 1 on the disk; entry 2 is deleted.
    first = Pattern(256 * 2, 1);
    second = Pattern(256 * 3, 2);
    image.PutEntry(0, {"first", 'C', 0, 512, 2}, 5, 0);
    image.FillSectors(80, 2, first);
    image.PutEntry(1, {"second", 'C', 0, 768, 3}, 1, 0);
    image.FillSectors(16, 3, second);
    image.PutEntry(2, {"\x01gone", 'C', 0, 256, 1}, 6, 0);
    image.Info(0xE1) = 1;
    image.Info(0xE2) = 6;
    image.Info(0xE4) = 3;
    image.Info(0xF4) = 1;
    image.SetFreeSectors(2560 - 97);
    image.SetTitle("KEEP");
    image.Save(tree.Host("game.trd"));
    ShowImage(p, "", "game.trd");
    ShowImage(RightPanelState, "", "game.trd");
    int err = 0;
    ChangeDirectory(p.directory, &err);
  }
  Bytes Now() const { return ReadBytes(tree.Host("game.trd")); }
};

TEST_F(SqueezeDialogTest, AsksThenPacksTheLiveFilesInCatalogueOrder) {
  b->Char(13);
  SqueezeImageCommand();
  EXPECT_TRUE(b->ScriptDone());
  // "Do you wish to squeeze "game.trd"?" is 34 long: w = 42, the window at 20.
  EXPECT_TRUE(Shown(" Squeeze ", 36, 8));
  EXPECT_TRUE(Shown("Do you wish to squeeze \"game.trd\"?", 24, 10));
  EXPECT_TRUE(Shown("[ Squeeze ] [ Cancel ]", 31, 12));
  EXPECT_EQ(ScreenColour(b->frames.front(), 31, 12), 0x30);
  EXPECT_TRUE(ShownAnywhere("Please wait..."));

  const Bytes now = Now();
  ASSERT_EQ(now.size(), 655360u);
  EXPECT_EQ(Bytes(now.begin() + 256 * 16, now.begin() + 256 * 18), first);
  EXPECT_EQ(Bytes(now.begin() + 256 * 18, now.begin() + 256 * 21), second);
  EXPECT_EQ(now[14], 0);  // entry 0 at track 1, sector 0
  EXPECT_EQ(now[15], 1);
  EXPECT_EQ(now[16 + 14], 2);  // entry 1 right after it
  EXPECT_EQ(now[16 + 15], 1);
  EXPECT_EQ(now[32], 0);  // the deleted entry is gone
  EXPECT_EQ(now[2048 + 0xE1], 5);
  EXPECT_EQ(now[2048 + 0xE2], 1);
  EXPECT_EQ(now[2048 + 0xE4], 2);
  EXPECT_EQ(now[2048 + 0xF4], 0);
  EXPECT_EQ(now[2048 + 0xE5] | (now[2048 + 0xE6] << 8), 2560 - 21);
  EXPECT_EQ(std::string(now.begin() + 2048 + 0xF5, now.begin() + 2048 + 0xF9), "KEEP");
  // Both panels show the image again: two files behind the pseudo parent.
  EXPECT_EQ(EntryCount(p), 3);
  EXPECT_EQ(EntryCount(RightPanelState), 3);
}

TEST_F(SqueezeDialogTest, CancelOrAPackedDiskLeavesTheImage) {
  b->Char(27);
  SqueezeImageCommand();
  EXPECT_EQ(Now(), image.bytes);
  ImageBuilder packed;
  packed.AddFile({"one", 'C', 0, 256, 1}, 1);
  packed.Save(tree.Host("game.trd"));
  b->Char(13).Char(13);
  SqueezeImageCommand();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(ShownAnywhere("Disk already squeezed."));
  EXPECT_FALSE(ShownAnywhere("Please wait..."));
  EXPECT_EQ(Now(), packed.bytes);
}

TEST_F(SqueezeDialogTest, ABadAllocationIsShownAndNothingIsWritten) {
  image.PutEntry(1, {"second", 'C', 0, 768, 30}, 159, 0);  // runs past sector 2559
  image.Save(tree.Host("game.trd"));
  b->Char(13).Char(13);
  SqueezeImageCommand();
  EXPECT_TRUE(ShownAnywhere("Bad allocation of file \"second  <C>\"."));
  EXPECT_FALSE(ShownAnywhere("Please wait..."));
  EXPECT_EQ(Now(), image.bytes);
}

TEST_F(SqueezeDialogTest, AFullDiskIsReportedAndTheImageStaysAsItWas) {
  b->Char(13).Char(13);
  {
    ScopedHostFault full(HostOpWrite, 1, ErrDiskFull, true);
    SqueezeImageCommand();
  }
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(ShownAnywhere("There isn't enough room to create temporary file."));
  EXPECT_EQ(Now(), image.bytes);
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root()))
    EXPECT_EQ(entry.path().filename(), "game.trd") << "a work file was left behind";
  EXPECT_EQ(EntryCount(p), 4);  // re-opened as it was
}

TEST_F(SqueezeDialogTest, AVanishedImageIsNamedByItsFullPath) {
  std::filesystem::remove(tree.Host("game.trd"));
  b->Char(13).Char(13);
  SqueezeImageCommand();
  EXPECT_TRUE(ShownAnywhere("Can't open the file \""));
  EXPECT_TRUE(ShownAnywhere("game.trd\"."));
}

TEST_F(SqueezeDialogTest, CleanZeroesOnlyWhatNoEntryUsesAndLeavesThePanel) {
  image.bytes[16 * 5] = 'o';  // an old entry after the end mark
  image.FillSectors(40, 1, Pattern(256, 9));  // data in a free sector
  image.FillSectors(96, 1, Pattern(256, 7));  // the deleted file's sector
  image.Save(tree.Host("game.trd"));
  const int cursor = p.cursor = 3;
  b->Char(13);
  CleanImageCommand();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(ShownAnywhere(" Cleaning "));
  EXPECT_TRUE(ShownAnywhere("Do you wish to clean up \"game.trd\"?"));
  EXPECT_TRUE(ShownAnywhere("[ Clean ] [ Cancel ]"));
  ImageBuilder expected = image;
  expected.bytes[16 * 5] = 0;
  for (int i = 0; i < 256; ++i) expected.bytes[256 * 40 + i] = 0;
  EXPECT_EQ(Now(), expected.bytes);  // the deleted file's sector and the disk-info sector stay
  EXPECT_EQ(p.cursor, cursor);
}

}  // namespace
