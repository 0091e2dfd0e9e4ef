// Read-only image panels: every command that would write the image says so
// and leaves every byte; the commands that only read still work.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileops/dialog_fixture.h"
#include "fileops/info_dialog.h"
#include "platform/hostfile.h"
#include "shell/dispatch.h"
#include "viewer/session_core.h"
#include "diskedit/track_core.h"
#include "shell/navigation.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRemoveReadOnly = "Please remove \"read only\" protection.";

// Builds a protected image and a writable directory for each test. Row 1 of an image panel is
// "..", so cursor 2 is boot, 3 is screen and 4 is the deleted file. boot takes sector 16 and
// screen sectors 17 to 43, which is where the byte offsets checked below come from.
class ReadOnlyPanelTest : public ImageCommandTest {
 protected:
  ImageBuilder image;
  void SetUp() override {
    ImageCommandTest::SetUp();
    tree.Dir("ro");
    tree.Dir("rw");
    image.AddFile({"boot", 'B', 100, 100, 1}, 1);
    image.AddFile({"screen", 'C', 16384, 6912, 27}, 2);
    image.AddFile({"gone", 'C', 0, 256, 1}, 3);
    // Catalogue entries are 16 bytes long, so offset 32 is the first name byte of the third one;
    // TR-DOS marks a deleted file with 1 there.
    image.bytes[32] = 1;  // a deleted file, so that UnEras has something to act on
    image.Save(tree.Host("ro/game.trd"));
    ImageBuilder().Save(tree.Host("rw/blank.trd"));
    WriteBytes(tree.Host("rw/prog.$C"), HoBetaBytes({"prog", 'C', 0, 256, 1}, Pattern(256, 3)));
    fs::permissions(tree.Host("ro/game.trd"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  void TearDown() override {
    fs::permissions(tree.Host("ro/game.trd"), fs::perms::owner_all);
    ImageCommandTest::TearDown();
  }
  Bytes Now() const { return ReadBytes(tree.Host("ro/game.trd")); }
};

// True as soon as one traced operation could change a file; a flush counts as well. Reads, and an
// empty trace, give false.
bool Writes(const std::vector<HostOpRecord>& trace) {
  for (const HostOpRecord& r : trace)
    if (r.kind == HostOpWrite || r.kind == HostOpRename || r.kind == HostOpErase || r.kind == HostOpFlush)
      return true;
  return false;
}

// Runs each command of the table against the protected image, which is the target in the right
// panel for the write and copy cases and the left, active panel otherwise. Each must show the
// message and leave both the trace and the file free of changes.
TEST_F(ReadOnlyPanelTest, EveryWriteCommandRefusesBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    int code;
    bool readOnlyActive;  // the read-only image in the active panel, else in the other
    bool otherIsImage;    // the other panel shows rw/blank.trd, else the directory rw
    const char* keys;     // typed into the dialog the command opens, if any
  };
  const Case cases[] = {
      {"Defrag", 71, true, false, ""},       {"Delete", 81, true, false, ""},
      {"Clean", 82, true, false, ""},        {"UnEras", 91, true, false, ""},
      {"Information", 41, true, false, "\r"}, {"Header", 61, true, false, "\r"},
      {"Write into it", 52, false, false, ""}, {"Copy into it", 55, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = &StartHeadless();
    Panel& roPanel = c.readOnlyActive ? LeftPanelState : RightPanelState;
    Panel& otherPanel = c.readOnlyActive ? RightPanelState : LeftPanelState;
    if (c.otherIsImage)
      ShowImage(otherPanel, "rw", "blank.trd");
    else
      ShowDirectory(otherPanel, "rw", "prog.$C");
    ShowImage(roPanel, "ro", "game.trd");
    ASSERT_EQ(roPanel.readOnly, ReadOnlyReason::Permission);
    ActivePanel = LeftPanel;
    Panel& active = Active();
    active.cursor = c.code == 91 ? 4 : 2;
    if (!active.imageMode) active.cursor = IndexOf(active, "prog.$C");
    // Keys are queued before the command runs, because its dialogs read them while
    // DispatchFileopsCommand is still working. Information and Header take the Enter from the
    // table first and then the one for the message box; the others meet the message at once.
    for (const char* k = c.keys; *k; ++k) b->Char(static_cast<uint8_t>(*k));
    b->Char(13);  // the message box
    const Bytes before = Now();
    // Tracing starts once the panels are set up and the image is read, so the trace holds the
    // command's own operations alone.
    StartHostOpTrace();
    EXPECT_TRUE(DispatchFileopsCommand(c.code));
    const std::vector<HostOpRecord> trace = StopHostOpTrace();
    EXPECT_TRUE(ShownAnywhere(kRemoveReadOnly));
    EXPECT_TRUE(b->ScriptDone());
    // The trace also catches a write that puts back the same bytes or goes to another file, which
    // the comparison below would miss.
    EXPECT_FALSE(Writes(trace));
    EXPECT_EQ(Now(), before);
  }
}

// Only Esc is queued. The same dialog gets Enter in the table above, and there the message does
// appear, so looking is allowed and confirming is refused.
TEST_F(ReadOnlyPanelTest, InformationOpensToLookAndEscLeavesWithoutAMessage) {
  ShowDirectory(RightPanelState, "rw");
  ShowImage(LeftPanelState, "ro", "game.trd");
  b->Char(27);
  InformationDialog();
  EXPECT_TRUE(ShownAnywhere(" Information "));
  EXPECT_FALSE(ShownAnywhere(kRemoveReadOnly));
}

TEST_F(ReadOnlyPanelTest, CopyingOutToHoBetaWorks) {
  ShowDirectory(RightPanelState, "rw");
  ShowImage(LeftPanelState, "ro", "game.trd");
  LeftPanelState.cursor = 3;  // screen.C, the live file
  b->Char(13);
  DispatchFileopsCommand(50);
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_FALSE(ShownAnywhere(kRemoveReadOnly));
  const Bytes out = ReadBytes(tree.Host("rw/screen.$c"));
  // A HoBeta file is a 17-byte header followed by whole sectors: 17 + 27 * 256 = 6929 bytes. The
  // data must equal image bytes 4352 to 11263, which are sectors 17 to 43.
  ASSERT_EQ(out.size(), 17u + 27 * 256);
  EXPECT_EQ(Bytes(out.begin() + 17, out.end()), Bytes(image.bytes.begin() + 256 * 17, image.bytes.begin() + 256 * 44));
}

// The viewer's save and the disk editor's track write refuse a file
// without write permission even for the superuser, who could open it.
TEST_F(ReadOnlyPanelTest, TheViewerAndTheDiskEditorNeverWriteAProtectedImage) {
  const std::string path = tree.Host("ro/game.trd");
  const Bytes before = Now();
  const uint8_t bytes[4] = {1, 2, 3, 4};
  int error = 0;
  // Both functions are called directly, without a dialog or command in front, so the refusal has
  // to come from them. Offset 4096 is the first byte of boot's data.
  EXPECT_EQ(WriteViewedBytes(path, 4096, bytes, &error), SaveResult::ReadOnly);
  TrackData track{};
  EXPECT_EQ(WriteImageTrack(path, 1, track, error), ImageStatus::CantOpen);
  EXPECT_EQ(error, ErrAccessDenied);
  EXPECT_EQ(Now(), before);
}

// Follows an archive through its whole stay in a panel: opened, reopened, copied from, refused for
// Delete and left again. While it is shown, p.imageHostName names the stage and p.stagedFrom keeps
// the archive's own name.
TEST_F(ReadOnlyPanelTest, EnterOnAnSclArchiveShowsItsFilesAsAReadOnlyPanel) {
  const std::vector<FileSpec> files = {{"boot", 'B', 100, 300, 2}, {"screen", 'C', 16384, 6912, 27}};
  const std::vector<Bytes> data = {Pattern(512, 1), Pattern(27 * 256, 2)};
  WriteBytes(tree.Host("rw/pack.scl"), SclBytes(files, data));
  ShowDirectory(RightPanelState, "ro");
  ShowDirectory(LeftPanelState, "rw", "pack.scl");
  Panel& p = LeftPanelState;
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(p.readOnly, ReadOnlyReason::Scl);
  ASSERT_EQ(EntryCount(p), 3);
  EXPECT_EQ(p.entries[1].name, "boot    ");
  EXPECT_EQ(p.entries[2].name, "screen  ");
  EXPECT_EQ(p.entries[2].sectorCount, 27);
  EXPECT_NE(ScreenText(1, 1, 40).find(" SCL:pack.scl [R/O] "), std::string::npos) << ScreenText(1, 1, 40);
  // Name, type, start, length, line, sectors; no place on a disk.
  const std::string bar = "\xb3";
  EXPECT_EQ(ScreenText(2, 5, 38), "screen  " + bar + "C" + bar + "16384" + bar + " 6912" + bar + "    " + bar + " 27" +
                                      bar + "   " + bar + "  ");

  // Read again as the viewer does afterwards: the same panel, its stage kept.
  const std::string staged = p.imageHostName;
  EXPECT_TRUE(OpenImagePanel(p, staged));
  EXPECT_EQ(p.readOnly, ReadOnlyReason::Scl);
  EXPECT_EQ(p.stagedFrom, "pack.scl");
  ASSERT_EQ(EntryCount(p), 3);
  // Copied out to HoBeta: the archive's bytes of the file.
  p.cursor = 3;
  b->Char(13);
  DispatchFileopsCommand(50);
  const Bytes out = ReadBytes(tree.Host("ro/screen.$c"));
  ASSERT_EQ(out.size(), 17u + 27 * 256);
  EXPECT_EQ(Bytes(out.begin() + 17, out.end()), data[1]);

  // Writes are refused; leaving puts the cursor on the archive.
  b->Char(13);
  EXPECT_TRUE(DispatchFileopsCommand(81));
  EXPECT_TRUE(ShownAnywhere(kRemoveReadOnly));
  GoParent();
  EXPECT_FALSE(p.imageMode);
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "pack.scl");
  EXPECT_TRUE(p.stagedFrom.empty());
}

TEST_F(ReadOnlyPanelTest, AnSclPanelsFilesCopyIntoAnImageInTheOtherPanel) {
  const std::vector<FileSpec> files = {{"boot", 'B', 100, 300, 2}, {"screen", 'C', 16384, 6912, 27}};
  const std::vector<Bytes> data = {Pattern(512, 1), Pattern(27 * 256, 2)};
  WriteBytes(tree.Host("rw/pack.scl"), SclBytes(files, data));
  ShowImage(RightPanelState, "rw", "blank.trd");
  ShowDirectory(LeftPanelState, "rw", "pack.scl");
  EnterEntry();
  ASSERT_EQ(LeftPanelState.readOnly, ReadOnlyReason::Scl);
  LeftPanelState.cursor = 3;
  b->Char(13);
  DispatchFileopsCommand(55);
  ASSERT_EQ(EntryCount(RightPanelState), 2);
  EXPECT_EQ(RightPanelState.entries[1].name, "screen  ");
  // Read from the host, so the file itself is proved and not just the panel's list. The first file
  // on a blank disk starts after the 16 sectors of the catalogue track, at 16 * 256 = 4096.
  const Bytes d = ReadBytes(tree.Host("rw/blank.trd"));
  EXPECT_EQ(Bytes(d.begin() + 4096, d.begin() + 4096 + 27 * 256), data[1]);
}

// Flipping one bit of the last byte makes the stored sum wrong whatever it was, while the rest of
// the archive stays intact. The panel must remain a directory, and the queued Enter answers the
// message.
TEST_F(ReadOnlyPanelTest, ADamagedSclArchiveIsNotOpened) {
  Bytes bytes = SclBytes({{"boot", 'B', 100, 300, 2}}, {Pattern(512, 1)});
  bytes.back() ^= 0x40;  // the checksum
  WriteBytes(tree.Host("rw/bad.scl"), bytes);
  ShowDirectory(LeftPanelState, "rw", "bad.scl");
  b->Char(13);
  EnterEntry();
  EXPECT_FALSE(LeftPanelState.imageMode);
  EXPECT_TRUE(ShownAnywhere("Wrong format of the SCL file."));
  EXPECT_TRUE(b->ScriptDone());
}

}  // namespace
