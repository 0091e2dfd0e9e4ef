// Extraction to SCL and HoBeta on the headless screen.
#include "fileops/extract_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"
#include "ui/inputline.h"

namespace {

constexpr uint8_t kExtractDialogEnter = 13, kExtractDialogEsc = 27, kBackspace = 8;

// An image panel on the left and a directory panel on the right, which receives the extracted
// files. A test adds its files first and then calls Open, which saves the image; later changes to
// the builder would not reach the disk. Keys are scripted before ExtractFiles runs, and the
// recorded frames are searched afterwards.
class ExtractTest : public ::testing::Test {
 protected:
  HeadlessBackend* b = nullptr;
  TempTree tree;
  Panel& left = LeftPanelState;
  Panel& right = RightPanelState;
  std::string saved;
  ImageBuilder image;
  std::vector<Bytes> data;

  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    tree.Dir("img");
    tree.Dir("out");
  }
  // Runs before the members are destroyed, so the process is no longer inside the temporary tree
  // when that goes.
  void TearDown() override { std::filesystem::current_path(saved); }
  // Keeps data[i] in step with the i-th file added, each with its own seed. In the panel that file
  // stands at position i + 2, as positions count from 1 and the parent entry comes first.
  void Add(const FileSpec& f) { data.push_back(image.AddFile(f, static_cast<uint8_t>(data.size() + 1))); }
  // The left directory is entered last, so that it is the current one when the image is opened by
  // its bare name. The ASSERT leaves just this function: a failed open does not stop the test that
  // called it.
  void Open() {
    image.Save(tree.Host("img/s.trd"));
    SetUpPanel(left, LeftPanel, tree.Dos("img"));
    SetUpPanel(right, RightPanel, tree.Dos("out"));
    ActivePanel = LeftPanel;
    int err = 0;
    ChangeDirectory(right.directory, &err);
    ReadDirectoryPanel(right, "");
    ChangeDirectory(left.directory, &err);
    ASSERT_TRUE(OpenImagePanel(left, "s.trd"));
  }
  // Searches all recorded frames, since the dialog has left the screen by the time a test looks.
  // Text is matched within one row, so a string broken over two rows is not found.
  bool Shown(const std::string& text) {
    for (const ConsoleState& f : b->frames)
      for (int r = 1; r <= 25; ++r)
        if (ScreenText(f, 1, r, 80).find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> OutNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree.Host("out"))) names.push_back(e.path().filename());
    // The order of directory_iterator is unspecified, so the names are sorted to make comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExtractTest, HoBetaOfAProgramIsNamedAfterItAndHoldsHeaderAndSectors) {
  Add({"prog", 'B', 100, 90, 2});
  Open();
  left.cursor = 2;
  b->Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::HoBeta);
  EXPECT_TRUE(b->ScriptDone());
  const std::string line = "Extract \"prog    <B>\" to HoBeta";
  ASSERT_TRUE(Shown(line));
  // The window is 8 columns wider than its text and centred: the line is 31 long, so w = 39 and x
  // = 41 - 19 = 22, which puts the text at column 26.
  const int w = static_cast<int>(line.size()) + 8, x = 41 - w / 2;
  const ConsoleState* dialog = nullptr;
  // No break: the last frame that shows the line is kept, the dialog in its latest state.
  for (const ConsoleState& f : b->frames)
    if (ScreenText(f, x + 4, 11, static_cast<int>(line.size())) == line) dialog = &f;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ScreenText(*dialog, x + 19, 13, 3), ".$B");
  EXPECT_EQ(ScreenText(*dialog, x + 10, 13, 4), "prog");
  EXPECT_EQ(ScreenText(*dialog, x + w / 2 - 5, 9, 9), " Extract ");
  EXPECT_EQ(OutNames(), std::vector<std::string>{"prog.$b"});
  EXPECT_EQ(ReadBytes(tree.Host("out/prog.$b")), HoBetaBytes({"prog", 'B', 100, 90, 2}, data[0]));
  EXPECT_EQ(EntryCount(right), 2);  // re-read: ".." and the new file
}

// An asterisk can't stand in the target's extension, so C takes its place both on the screen and
// in the file name.
TEST_F(ExtractTest, ATypeNotAllowedInNamesGivesDollarC) {
  Add({"star", '*', 0, 256, 1});
  Open();
  left.cursor = 2;
  b->Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::HoBeta);
  EXPECT_TRUE(Shown("Name:"));
  EXPECT_TRUE(Shown(".$C"));
  EXPECT_EQ(OutNames(), std::vector<std::string>{"star.$c"});
}

TEST_F(ExtractTest, SclOfTheCursorFileHoldsOneFileAndLeavesNothingSelected) {
  Add({"one", 'C', 0, 256, 1});
  Add({"two", 'C', 0, 512, 2});
  Open();
  left.cursor = 3;
  b->Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::Scl);
  EXPECT_TRUE(Shown(".SCL"));
  EXPECT_EQ(ReadBytes(tree.Host("out/two.scl")), SclBytes({{"two", 'C', 0, 512, 2}}, {data[1]}));
  EXPECT_FALSE(GetEntry(left, 3).selected);
  EXPECT_EQ(left.selectedCount, 0);
}

TEST_F(ExtractTest, FiveSelectedGoInListOrderWhateverTheCursor) {
  std::vector<FileSpec> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back({"f" + std::to_string(i), 'C', 0, 256, 1});
    Add(files.back());
  }
  Open();
  // Selected out of order on purpose. Positions 7, 3, 2, 5, 6 are files 5, 1, 0, 3, 4, yet the
  // archive must hold 0, 1, 3, 4, 5. File 2, under the cursor, stays out because a selection takes
  // precedence.
  for (int p : {7, 3, 2, 5, 6}) SelectEntry(left, GetEntry(left, p));
  left.cursor = 4;  // not selected
  b->Text("five").Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::Scl);
  EXPECT_TRUE(Shown("Extract 5 selected files to SCL"));
  EXPECT_EQ(ReadBytes(tree.Host("out/five.scl")),
            SclBytes({files[0], files[1], files[3], files[4], files[5]}, {data[0], data[1], data[3], data[4], data[5]}));
  for (int p = 2; p <= 7; ++p) EXPECT_FALSE(GetEntry(left, p).selected) << p;
  EXPECT_EQ(left.selectedCount, 0);
  EXPECT_EQ(left.selectedTotal, 0);
}

TEST_F(ExtractTest, HoBetaTakesTheOneSelectedFileAndRefusesTwoBeforeAnyDialog) {
  Add({"one", 'C', 0, 256, 1});
  Add({"two", 'C', 0, 256, 1});
  Open();
  SelectEntry(left, GetEntry(left, 3));
  // The cursor is on the other file, so the name of the result shows which one was taken.
  left.cursor = 2;
  b->Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::HoBeta);
  EXPECT_EQ(OutNames(), std::vector<std::string>{"two.$c"});

  SelectEntry(left, GetEntry(left, 2));
  SelectEntry(left, GetEntry(left, 3));
  // The first extraction left frames with "Name:" in them, which would defeat the check below that
  // no dialog opened.
  b->frames.clear();
  b->Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::HoBeta);
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(Shown("You cannot extract to HoBeta more than 1 file at once."));
  EXPECT_FALSE(Shown("Name:"));
}

TEST_F(ExtractTest, AReservedNameOrAForbiddenCharacterBeepsWithTheCursorOnTheFault) {
  Add({"one", 'C', 0, 256, 1});
  Open();
  left.cursor = 2;
  struct Case {
    const char* typed;
    // The dot of "a.b" is character 2. A reserved name is at fault as a whole, and the cursor
    // stays at 3, its length; letter case makes no difference.
    int cursor;
  } cases[] = {{"Con", 3}, {"a.b", 2}, {"nul", 3}};
  for (const Case& c : cases) {
    // A new backend for each case, so that bells and script start afresh. The Esc is needed
    // because the dialog stays open after the beep.
    b = &StartHeadless();
    b->Text(c.typed).Char(kExtractDialogEnter).Char(kExtractDialogEsc);
    ExtractFiles(ExtractForm::Scl);
    EXPECT_TRUE(b->ScriptDone()) << c.typed;
    EXPECT_EQ(b->bells, 1) << c.typed;
    EXPECT_EQ(EditField.cursor, c.cursor) << c.typed;
    EXPECT_TRUE(OutNames().empty()) << c.typed;
  }
}

TEST_F(ExtractTest, AnEmptiedNameWritesNothing) {
  Add({"one", 'C', 0, 256, 1});
  Open();
  left.cursor = 2;
  // End, then one Backspace for each letter of the default name "one". Enter on the empty field
  // closes the dialog without a further key.
  b->Ext(0x4F).Char(kBackspace).Char(kBackspace).Char(kBackspace).Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::Scl);
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_TRUE(OutNames().empty());
}

TEST_F(ExtractTest, ADeletedCursorEntryIsExtractedKeepingItsMarkInTheRecord) {
  Add({"xgone", 'C', 0, 256, 1});
  // Must come before Open, which saves the image. The mark replaces the "x", leaving "gone" as the
  // default name.
  image.bytes[0] = 1;
  Open();
  left.cursor = 2;
  b->Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::Scl);
  ASSERT_EQ(OutNames(), std::vector<std::string>{"gone.scl"});  // the byte 1 is not in the default name
  const Bytes scl = ReadBytes(tree.Host("out/gone.scl"));
  // Eight signature bytes and the file count come first, so offset 9 is the first name byte of the
  // first record.
  EXPECT_EQ(scl[9], 1);
}

TEST_F(ExtractTest, AnAcceptedOverwriteReplacesTheTargetAndADeclinedOneKeepsIt) {
  Add({"one", 'C', 0, 256, 1});
  Open();
  WriteBytes(tree.Host("out/one.scl"), Pattern(40, 9));
  left.cursor = 2;
  b->Char(kExtractDialogEnter).Ext(0x4D).Char(kExtractDialogEnter);  // name as given; Cancel the overwrite
  ExtractFiles(ExtractForm::Scl);
  EXPECT_EQ(ReadBytes(tree.Host("out/one.scl")), Pattern(40, 9));
  b = &StartHeadless();
  // The second Enter accepts the overwrite, the choice that is focused when the question appears.
  b->Char(kExtractDialogEnter).Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::Scl);
  EXPECT_EQ(ReadBytes(tree.Host("out/one.scl")), SclBytes({{"one", 'C', 0, 256, 1}}, {data[0]}));
  // The listing also shows that no temporary file is left beside the target.
  EXPECT_EQ(OutNames(), std::vector<std::string>{"one.scl"});
}

TEST_F(ExtractTest, AReadOnlyTargetIsNamedAndKept) {
  Add({"one", 'C', 0, 256, 1});
  Open();
  WriteBytes(tree.Host("out/one.scl"), Pattern(40, 9));
  // permissions() replaces the whole mode by default, so owner read is all that remains.
  std::filesystem::permissions(tree.Host("out/one.scl"), std::filesystem::perms::owner_read);
  left.cursor = 2;
  b->Char(kExtractDialogEnter).Char(kExtractDialogEnter);
  ExtractFiles(ExtractForm::Scl);
  EXPECT_TRUE(b->ScriptDone());
  // The message gives the full DOS path of the target, not just the name typed.
  EXPECT_TRUE(Shown("Can't open the file \"" + AddBackslash(tree.Dos("out")) + "one.scl\"."));
  EXPECT_EQ(ReadBytes(tree.Host("out/one.scl")), Pattern(40, 9));
  EXPECT_EQ(OutNames(), std::vector<std::string>{"one.scl"});
}

}  // namespace
