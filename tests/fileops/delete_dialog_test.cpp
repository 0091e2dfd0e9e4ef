// Del and F8 on host files and image files, and F9 (undelete), on the
// headless screen over a temporary tree.
#include "fileops/delete_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include "fileops/dialog_fixture.h"
#include "formats/trd.h"
#include "platform/filereplace.h"
#include "platform/hostfile.h"
#include "shell/dispatch.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"

namespace {

class DeleteFilesTest : public ImageCommandTest {
 protected:
  Panel& p = LeftPanelState;
  void SetUp() override {
    ImageCommandTest::SetUp();
    tree.Dir("GAMES");
    for (const char* name : {"a.trd", "b.trd", "c.trd", "d.trd", "game.trd"}) tree.Image(name);
    ShowDirectory(RightPanelState, "GAMES");
    ShowDirectory(p, "");
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(tree.Host(name)); }
};

TEST(DeleteQuestionLineTest, CountOrName) {
  EXPECT_EQ(DeleteQuestionLine(3, "x"), "3 selected files?");
  EXPECT_EQ(DeleteQuestionLine(1, "x"), "1 selected file?");
  EXPECT_EQ(DeleteQuestionLine(0, "game.trd"), "game.trd");
}

TEST_F(DeleteFilesTest, TheQuestionNamesTheCursorFileAndCancelKeepsIt) {
  p.cursor = IndexOf(p, "game.trd");
  b->Ext(0x4D).Char(13);  // to "Cancel", Enter
  DeleteFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Exists("game.trd"));
  // W = 21 + 8 = 29: the window starts at column 27, row 8.
  EXPECT_TRUE(Shown(" Delete ", 37, 8));
  EXPECT_TRUE(Shown("Do you wish to delete", 31, 10));
  EXPECT_TRUE(Shown("game.trd", 37, 11));
  EXPECT_TRUE(Shown("[ Delete ] [ Cancel ]", 31, 13));
  EXPECT_EQ(ScreenColour(b->frames.front(), 31, 13), 0x30);  // focus: black on cyan
  EXPECT_EQ(ScreenColour(b->frames.front(), 27, 8), 0x70);   // black on light grey
}

TEST_F(DeleteFilesTest, ThreeSelectedFilesAreAskedForByCount) {
  for (const char* name : {"a.trd", "b.trd", "d.trd"}) SelectEntry(p, GetEntry(p, IndexOf(p, name)));
  p.cursor = IndexOf(p, "game.trd");
  b->Char(13);
  DeleteFiles();
  EXPECT_TRUE(ShownAnywhere("3 selected files?"));
  EXPECT_FALSE(Exists("a.trd"));
  EXPECT_FALSE(Exists("b.trd"));
  EXPECT_TRUE(Exists("c.trd"));
  EXPECT_FALSE(Exists("d.trd"));
  // All three stood above the cursor: it moves up with its file.
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "game.trd");
  EXPECT_EQ(p.selectedCount, 0);
}

TEST_F(DeleteFilesTest, TwoSelectedAboveTheCursorMoveItUpByTwo) {
  SelectEntry(p, GetEntry(p, IndexOf(p, "a.trd")));
  SelectEntry(p, GetEntry(p, IndexOf(p, "b.trd")));
  p.cursor = IndexOf(p, "d.trd");
  const int before = p.cursor;
  b->Char(13);
  DeleteFiles();
  EXPECT_EQ(p.cursor, before - 2);
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "d.trd");
}

TEST_F(DeleteFilesTest, DeletingTheLastEntryPutsTheCursorOnTheNewLast) {
  p.cursor = EntryCount(p);
  ASSERT_EQ(GetEntry(p, p.cursor).hostName, "game.trd");
  b->Char(13);
  DeleteFiles();
  EXPECT_FALSE(Exists("game.trd"));
  EXPECT_EQ(p.cursor, EntryCount(p));
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "d.trd");
}

TEST_F(DeleteFilesTest, TheDelKeyErasesHostFilesInADirectoryPanel) {
  p.cursor = IndexOf(p, "c.trd");
  b->Char(13);
  EXPECT_TRUE(DispatchDeleteKey());
  EXPECT_FALSE(Exists("c.trd"));
}

TEST_F(DeleteFilesTest, ADirectoryUnderTheCursorAsksNothing) {
  p.cursor = IndexOf(p, "GAMES");
  DeleteFiles();
  EXPECT_FALSE(ShownAnywhere("Do you wish to delete"));
  EXPECT_TRUE(std::filesystem::exists(tree.Host("GAMES")));
}

TEST_F(DeleteFilesTest, DeletingTheImageTheOtherPanelShowsTurnsItBackIntoADirectoryPanel) {
  ShowImage(RightPanelState, "", "game.trd");
  int err = 0;
  ChangeDirectory(p.directory, &err);
  p.cursor = IndexOf(p, "game.trd");
  b->Char(13);
  DeleteFiles();
  EXPECT_FALSE(Exists("game.trd"));
  EXPECT_FALSE(RightPanelState.imageMode);
  EXPECT_EQ(IndexOf(RightPanelState, "game.trd"), 0);
  EXPECT_NE(IndexOf(RightPanelState, "a.trd"), 0);
}

// Through the key: F8 in the main loop deletes the image the other panel
// shows, and the key bar then offers what two directory panels offer (the
// label of F5 at column 34).
TEST_F(DeleteFilesTest, F8DeletingTheOtherPanelsImageRedrawsTheKeyBar) {
  ShowImage(RightPanelState, "", "game.trd");
  int err = 0;
  ChangeDirectory(p.directory, &err);
  p.cursor = IndexOf(p, "game.trd");
  Loop = MainLoopState{};
  DrawKeyBar(true);
  ASSERT_EQ(ScreenText(34, 25, 6), "Write ");
  b->Ext(Key::F8).Char(13).Ext(Key::F10);  // Delete, Yes; Quit
  MainLoop();
  EXPECT_FALSE(Exists("game.trd"));
  const ConsoleState& last = b->frames.back();
  EXPECT_EQ(ScreenText(last, 34, 25, 6), "Copy  ");
  EXPECT_EQ(KeyBar[5], 5);
}

TEST_F(DeleteFilesTest, AnImageOfTheOtherPanelThatStillExistsIsLeftAlone) {
  ShowImage(RightPanelState, "", "game.trd");
  int err = 0;
  ChangeDirectory(p.directory, &err);
  p.cursor = IndexOf(p, "a.trd");
  b->Char(13);
  DeleteFiles();
  EXPECT_FALSE(Exists("a.trd"));
  EXPECT_TRUE(RightPanelState.imageMode);
}

TEST_F(DeleteFilesTest, AFileThatCannotBeErasedIsNamedAndTheOthersAreStillErased) {
  // In a sticky directory an ordinary user may erase only their own files.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  tree.Dir("SHARED");
  chmod(tree.Host("SHARED").c_str(), 01777);
  tree.Image("SHARED/mine.trd");
  tree.Image("SHARED/theirs.trd");
  ASSERT_EQ(chown(tree.Host("SHARED/mine.trd").c_str(), 65534, 65534), 0);
  AsOrdinaryUser user;
  ShowDirectory(p, "SHARED");
  SelectEntry(p, GetEntry(p, IndexOf(p, "mine.trd")));
  SelectEntry(p, GetEntry(p, IndexOf(p, "theirs.trd")));
  b->Char(13).Char(13);
  DeleteFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(ShownAnywhere("Can't delete the file \"theirs.trd\"."));
  EXPECT_FALSE(Exists("SHARED/mine.trd"));
  EXPECT_TRUE(Exists("SHARED/theirs.trd"));
}

// A read-only file is not erased, whoever runs the program, though the
// directory would let it go.
TEST_F(DeleteFilesTest, AReadOnlyFileIsNotErasedAndTheOthersAreStillErased) {
  chmod(tree.Host("b.trd").c_str(), 0444);
  SelectEntry(p, GetEntry(p, IndexOf(p, "a.trd")));
  SelectEntry(p, GetEntry(p, IndexOf(p, "b.trd")));
  SelectEntry(p, GetEntry(p, IndexOf(p, "c.trd")));
  b->Char(13).Char(13);  // Delete, then the message
  DeleteFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(ShownAnywhere("Can't delete the file \"b.trd\"."));
  EXPECT_FALSE(Exists("a.trd"));
  EXPECT_TRUE(Exists("b.trd"));
  EXPECT_FALSE(Exists("c.trd"));
}

// ---- image files ----

class DeleteImageFilesTest : public ImageCommandTest {
 protected:
  Panel& p = LeftPanelState;
  ImageBuilder image;
  void SetUp() override {
    ImageCommandTest::SetUp();
    image.AddFile({"boot", 'B', 100, 100, 1}, 1);
    image.AddFile({"screen", 'C', 16384, 6912, 27}, 2);
    image.AddFile({"code", 'C', 32768, 512, 2}, 3);
    image.Save(tree.Host("game.trd"));
    ShowImage(p, "", "game.trd");
  }
  Bytes Now() const { return ReadBytes(tree.Host("game.trd")); }
};

TEST_F(DeleteImageFilesTest, DeletingAnEntryOnlyMarksItAndCountsIt) {
  p.cursor = 3;
  b->Char(13);
  DeleteImageFiles();
  EXPECT_TRUE(ShownAnywhere("screen  <C>"));
  ImageBuilder expected = image;
  expected.bytes[16] = 1;
  expected.Info(0xF4) = 1;
  EXPECT_EQ(Now(), expected.bytes);  // FileCount, free sectors and first free sector unchanged
  EXPECT_EQ(EntryCount(p), 4);
  EXPECT_EQ(static_cast<uint8_t>(GetEntry(p, 3).name[0]), 1);
  EXPECT_EQ(p.cursor, 3);
}

// A cut squeeze (here: its journal kept, the image not yet touched) that
// moved the files: Delete finishes it first and then deletes nothing, as
// the entry chosen is no longer where the panel showed it.
TEST_F(DeleteImageFilesTest, ACutWriteIsFinishedFirstAndNothingIsDeletedOnWhatMoved) {
  const std::string path = tree.Host("game.trd");
  ASSERT_EQ(link(path.c_str(), tree.Host("other.trd").c_str()), 0);
  ImageBuilder moved;
  moved.AddFile({"code", 'C', 32768, 512, 2}, 3);
  {
    ScopedHostFault cut(HostOpWrite, 2, ErrWriteFault);  // the journal, then the image
    ASSERT_FALSE(ReplaceHostFileContents(path, moved.bytes, "squeeze", nullptr));
  }
  ASSERT_EQ(Now(), image.bytes);
  p.cursor = 3;
  b->Char(13).Char(13);  // Delete, then the message
  DeleteImageFiles();
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(ShownAnywhere("was finished first"));
  EXPECT_EQ(Now(), moved.bytes);
  EXPECT_EQ(FindPendingRecovery(path).kind, PendingKind::None);
  EXPECT_EQ(EntryCount(p), 2);
}

TEST_F(DeleteImageFilesTest, ThePseudoParentOrADeletedEntryAsksNothing) {
  p.cursor = 1;
  DeleteImageFiles();
  image.bytes[32] = 1;
  image.Save(tree.Host("game.trd"));
  ShowImage(p, "", "game.trd");
  p.cursor = 4;
  DeleteImageFiles();
  EXPECT_FALSE(ShownAnywhere("Do you wish to delete"));
  EXPECT_EQ(Now(), image.bytes);
}

TEST_F(DeleteImageFilesTest, SelectedEntriesAreDeletedAndTheOtherPanelOnTheSameImageIsReRead) {
  ShowImage(RightPanelState, "", "game.trd");
  RightPanelState.cursor = 4;
  int err = 0;
  ChangeDirectory(p.directory, &err);
  SelectEntry(p, GetEntry(p, 2));
  SelectEntry(p, GetEntry(p, 4));
  b->Char(13);
  DeleteImageFiles();
  EXPECT_TRUE(ShownAnywhere("2 selected files?"));
  const Bytes now = Now();
  EXPECT_EQ(now[0], 1);
  EXPECT_EQ(now[16], 's');
  EXPECT_EQ(now[32], 1);
  EXPECT_EQ(now[2048 + 0xF4], 2);
  EXPECT_EQ(p.selectedCount, 0);
  EXPECT_EQ(static_cast<uint8_t>(GetEntry(RightPanelState, 4).name[0]), 1);
  EXPECT_EQ(RightPanelState.cursor, 4);
}

TEST_F(DeleteImageFilesTest, TheDelKeyDeletesImageFilesInAnImagePanel) {
  p.cursor = 2;
  b->Char(13);
  EXPECT_TRUE(DispatchDeleteKey());
  EXPECT_EQ(Now()[0], 1);
  EXPECT_TRUE(std::filesystem::exists(tree.Host("game.trd")));
}

// A write that fails on the image it has just opened is nobody's doing:
// the program gives the terminal back and ends with "Runtime error N",
// N being its exit code; the image is as it was.
TEST_F(DeleteImageFilesTest, AnUnexpectedWriteFailureEndsWithARuntimeError) {
  p.cursor = 2;
  b->Char(13);
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the report goes to standard output; the test reads standard error
        ArmHostFault(HostOpWrite, 1, ErrWriteFault);
        DeleteImageFiles();
        std::exit(0);
      },
      ::testing::ExitedWithCode(ErrWriteFault), "^Runtime error 29\n$");
  EXPECT_EQ(Now(), image.bytes);
}

TEST_F(DeleteImageFilesTest, CancelWritesNothing) {
  p.cursor = 2;
  b->Char(27);
  DeleteImageFiles();
  EXPECT_EQ(Now(), image.bytes);
}

// ---- undelete ----

class UndeleteTest : public DeleteImageFilesTest {
 protected:
  void SetUp() override {
    DeleteImageFilesTest::SetUp();
    image.bytes[0] = 1;
    image.Info(0xF4) = 1;
    image.Save(tree.Host("game.trd"));
    ShowImage(p, "", "game.trd");
  }
};

TEST_F(UndeleteTest, TheTypedCharacterBecomesTheFirstNameByte) {
  p.cursor = 2;
  b->Text("b").Char(13);
  UndeleteImageFile();
  EXPECT_TRUE(b->ScriptDone());
  // "Undelete "?oot    <B>"" is 22 long: W = 28 + 8 = 36, the window at 23.
  EXPECT_TRUE(Shown(" Unerase ", 23 + 14 - 1, 8));
  EXPECT_TRUE(Shown("Undelete \"?oot    <B>\"", 23 + 18 - 11 + 1 - 1, 10));
  EXPECT_TRUE(Shown("Type the first character: ", 23 + 5 - 1, 12));
  ImageBuilder expected = image;
  expected.bytes[0] = 'b';
  expected.Info(0xF4) = 0;
  EXPECT_EQ(Now(), expected.bytes);
  EXPECT_EQ(GetEntry(p, 2).name, "boot    ");
}

TEST_F(UndeleteTest, TheBottomFrameLineCountsOneDeletedFileLess) {
  EXPECT_NE(p.footer.find("1 deleted"), std::string::npos) << p.footer;
  p.cursor = 2;
  b->Text("b").Char(13);
  UndeleteImageFile();
  EXPECT_EQ(p.footer.find("deleted"), std::string::npos) << p.footer;
  EXPECT_EQ(ScreenText(Console, 1, 24, 40).find("deleted"), std::string::npos);
}

TEST_F(UndeleteTest, ASpaceTypedIsTheNewFirstCharacter) {
  p.cursor = 2;
  b->Text(" ").Char(13);
  UndeleteImageFile();
  EXPECT_EQ(Now()[0], ' ');
  EXPECT_EQ(Now()[2048 + 0xF4], 0);
  EXPECT_EQ(GetEntry(p, 2).name, " oot    ");
}

TEST_F(UndeleteTest, ACountOfZeroStaysZero) {
  image.Info(0xF4) = 0;
  image.Save(tree.Host("game.trd"));
  p.cursor = 2;
  b->Text("x").Char(13);
  UndeleteImageFile();
  EXPECT_EQ(Now()[0], 'x');
  EXPECT_EQ(Now()[2048 + 0xF4], 0);
}

TEST_F(UndeleteTest, EscOrALiveEntryChangesNothing) {
  p.cursor = 2;
  b->Text("b").Char(27);
  UndeleteImageFile();
  p.cursor = 3;
  UndeleteImageFile();
  EXPECT_EQ(Now(), image.bytes);
  EXPECT_EQ(static_cast<uint8_t>(GetEntry(p, 2).name[0]), 1);
}

}  // namespace
