/*
 * Drives the editor's Extract and Input dialogs with scripted keys and checks the screen, the
 * files and the editor's state. Each test queues its whole script first, ending with the keys that
 * leave the editor, and nothing happens until Run plays it. Afterwards FrameWith finds a recorded
 * screen by its text, and ScriptDone confirms that no key was left over, which would mean a dialog
 * or message took a different path. Faults are therefore scoped around Run, not around the
 * queueing.
 */
#include <gtest/gtest.h>

#include "diskedit/commands.h"
#include "diskedit/editor.h"
#include "diskedit/editor_fixture.h"
#include "platform/hostfile.h"
#include "ui/inputline.h"

namespace {

// A control key's code is its letter's place in the alphabet; Ctrl+S opens Extract and Ctrl+O
// opens Input.
constexpr uint8_t CtrlS = 19, CtrlO = 15;

using ChunkTest = EditorTest;

TEST_F(ChunkTest, ExtractProposesTheNextFreeChunkAndFourKilobytes) {
  tree.File("chunk1.$c", 10);  // taken in any letter case
  // Enter at once accepts both proposals, the name and the length.
  B().Char(CtrlS).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* d = FrameWith(" Extract ");
  ASSERT_NE(d, nullptr);
  // Window of 59 columns at column 12, row 7.
  EXPECT_EQ(ScreenText(*d, 12 + 23, 7, 9), " Extract ");
  EXPECT_EQ(ScreenText(*d, 16, 9, 49), "Extract dump chunk to HoBeta from cursor position");
  EXPECT_EQ(ScreenText(*d, 16, 11, 5), "Name:");
  EXPECT_EQ(ScreenText(*d, 22, 11, 9), "Chunk2   ");
  EXPECT_EQ(ScreenColour(*d, 22, 11), 0x30);
  EXPECT_EQ(ScreenText(*d, 31, 11, 3), ".$C");
  EXPECT_EQ(ScreenText(*d, 16, 13, 32), "Length [1..FF00] ([+1..+65280]):");
  // The proposed length is hexadecimal: 1000 is 4096 bytes, or 16 sectors.
  EXPECT_EQ(ScreenText(*d, 49, 13, 7), "1000   ");
  EXPECT_EQ(ScreenText(*d, 57, 13, 7), "byte(s)");
  const Bytes file = ReadBytes(tree.Host("chunk2.$C"));
  ASSERT_EQ(file.size(), 17u + 4096u);
  // The dialog shows Chunk2, but the file name and the name in the header are lower case, padded
  // with spaces to 8.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), Bytes({'c', 'h', 'u', 'n', 'k', '2', ' ', ' '}));
  EXPECT_EQ(file[8], 'C');
  EXPECT_EQ(file[11] | file[12] << 8, 4096);
  EXPECT_EQ(file[14], 16);
  EXPECT_EQ(Bytes(file.begin() + 17, file.end()), Bytes(original.begin(), original.begin() + 4096));
  EXPECT_EQ(DiskEditor.menuItem, MenuExtractChunk);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, ExtractAtTheLastByteAllowsOneByte) {
  // Track 9F is 159, the last of 160, and F its last sector. That sector starts at 655104, and
  // Ctrl+PgDn goes to its end, byte 655359, where just one byte is left.
  B().Ext(Key::F8).Text("9F").Char(9).Text("F").Char(13).Ext(Key::CtrlPgDn);
  B().Char(CtrlS).Char(9).Text("2").Char(13);  // 2 is refused
  // The dialog stays open after the refusal, so the 2 is deleted before +1 is typed.
  B().Char(8).Text("+1").Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  const ConsoleState* d = FrameWith("Length [1..0001] ([+1..+00001]):");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ScreenText(*d, 49, 13, 1), "1");
  EXPECT_EQ(B().bells, 1);
  const Bytes file = ReadBytes(tree.Host("chunk1.$C"));
  ASSERT_EQ(file.size(), 17u + 256u);
  EXPECT_EQ(file[17], 0xEF);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, NamesAreCheckedAndLowerCased) {
  // con is reserved, a.b has a dot; CHUNK becomes chunk.$C. The length
  // 12C is 300 bytes.
  B().Char(CtrlS).Text("con").Char(13);
  // A refused name stays in the field, so it has to be cleared before the next one is typed. Each
  // refusal rings the bell once, which makes the two counted below.
  B().Ext(Key::Home).Ext(Key::Del).Ext(Key::Del).Ext(Key::Del).Text("a.b").Char(13);
  B().Char(127).Ext(Key::Del).Ext(Key::Del).Text("CHUNK").Char(9).Text("12C").Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_EQ(B().bells, 2);
  const Bytes file = ReadBytes(tree.Host("chunk.$C"));
  ASSERT_EQ(file.size(), 17u + 512u);
  EXPECT_EQ(file[11] | file[12] << 8, 300);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, ZeroLengthOrEmptyNameDoesNothing) {
  // +0 is a valid number, so the dialog closes without a bell and without a file.
  B().Char(CtrlS).Char(9).Text("+0").Char(13);
  // Six deletions empty the field of the proposed six-letter name.
  B().Char(CtrlS).Ext(Key::Del).Ext(Key::Del).Ext(Key::Del).Ext(Key::Del).Ext(Key::Del).Ext(Key::Del).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_FALSE(std::filesystem::exists(tree.Host("chunk1.$C")));
  EXPECT_EQ(B().bells, 0);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, ExtractAsksBeforeOverwritingAndRefusesWithChanges) {
  tree.File("mine.$C", 5);
  B().Char(CtrlS).Text("mine").Char(13).Char(27);  // the overwrite question: Esc
  // The typed 0 leaves the track changed, so Ctrl+S brings up the message instead of the dialog
  // and Enter closes it. The script must then leave by dropping the change.
  B().Char('0').Char(CtrlS).Char(13);              // unsaved change: the message
  LeaveDropping();
  ASSERT_TRUE(Run());
  EXPECT_NE(FrameWith("already exists."), nullptr);
  EXPECT_EQ(ReadBytes(tree.Host("mine.$C")).size(), 5u);
  EXPECT_NE(FrameWith("Firstly save changes please."), nullptr);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, FailedChunkWriteLeavesNoFileAndSaysSo) {
  B().Char(CtrlS).Char(13).Char(13);  // the dialog, then the message
  LeaveUnchanged();
  {
    // Every write fails from the first on, so nothing of the chunk can reach the disk.
    ScopedHostFault fault(HostOpWrite, 1, ErrDiskFull, true);
    ASSERT_TRUE(Run());
  }
  EXPECT_NE(FrameWith("Disk write error."), nullptr);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);  // only the image
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, InputWritesAtTheCursorAndReloadsTheTrack) {
  const Bytes data = Pattern(1024, 12);
  WriteBytes(tree.Host("code.$C"), HoBetaBytes({"code", 'C', 0, 1000, 4}, data));
  // On track 0, sector 15, offset 0xF0: the data runs on into track 1.
  B().Ext(Key::CtrlEnd).Ext(Key::Home);
  // 64 is hexadecimal for 100, less than the file's 1000, so the maximum decides. From offset
  // 0xFF0 (4080) 16 bytes fill track 0 and 84 go on into track 1.
  B().Char(CtrlO).Text("code").Char(9).Text("64").Char(13);  // 100 bytes
  LeaveUnchanged();  // the reloaded track has no changes
  ASSERT_TRUE(Run());
  const ConsoleState* d = FrameWith(" Input ");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ScreenText(*d, 12 + 24, 7, 7), " Input ");
  EXPECT_EQ(ScreenText(*d, 16, 9, 36), "Input from HoBeta at cursor position");
  EXPECT_EQ(ScreenText(*d, 16, 13, 33), "Maximum [1..FF00] ([+1..+65280]):");
  EXPECT_EQ(ScreenText(*d, 50, 13, 4), "FF00");
  EXPECT_EQ(ScreenText(*d, 58, 13, 7), "byte(s)");
  Bytes expected = original;
  std::copy(data.begin(), data.begin() + 100, expected.begin() + 0xFF0);
  EXPECT_EQ(Image(), expected);
  // The screen shows the image's bytes, unmarked.
  const ConsoleState& s = B().frames.back();
  EXPECT_EQ(ScreenText(s, 76, 1, 4), "    ");
  // The buffer holds the track from its start, so the first byte put in is at 0xFF0 here as in the
  // image.
  EXPECT_EQ(DiskEditor.trackBuffer[0xFF0], data[0]);
  EXPECT_EQ(DiskEditor.menuItem, MenuInputChunk);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, InputRefusesOtherTypesAndMissingFiles) {
  WriteBytes(tree.Host("prog.$C"), HoBetaBytes({"prog", 'B', 10, 100, 1}, Pattern(256, 1)));
  // The first Enter confirms the dialog, the second closes the error message; the next Ctrl+O then
  // reaches the editor.
  B().Char(CtrlO).Text("prog").Char(13).Char(13);
  B().Char(CtrlO).Text("none").Char(13).Char(13);
  LeaveUnchanged();
  ASSERT_TRUE(Run());
  EXPECT_NE(FrameWith("This is not CODE."), nullptr);
  EXPECT_NE(FrameWith("Can't open the file \"none.$C\"."), nullptr);
  EXPECT_EQ(Image(), original);
  EXPECT_TRUE(B().ScriptDone());
}

TEST_F(ChunkTest, FailedInputWriteLeavesTheImageAndTheScreenConsistent) {
  const Bytes data = Pattern(4096, 12);
  WriteBytes(tree.Host("code.$C"), HoBetaBytes({"code", 'C', 0, 4096, 16}, data));
  B().Char(CtrlO).Text("code").Char(13).Char(13);  // the dialog, then the message
  LeaveUnchanged();
  {
    // Only one write fails, yet the input must give up and not carry on with later ones.
    ScopedHostFault fault(HostOpWrite, 1, ErrWriteFault);
    ASSERT_TRUE(Run());
  }
  EXPECT_NE(FrameWith("Disk write error."), nullptr);
  EXPECT_EQ(Image(), original);
  EXPECT_FALSE(TrackChanged());
  // The buffer must agree with the file: new bytes shown here with no change marked would pass for
  // saved data.
  EXPECT_TRUE(std::equal(DiskEditor.trackBuffer.begin(), DiskEditor.trackBuffer.end(), original.begin()));
  EXPECT_TRUE(B().ScriptDone());
}

}  // namespace
