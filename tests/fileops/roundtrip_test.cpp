// Whole commands one after another, as a user would run them: F7 and
// Write of an archive give the image an independent converter (scl2trd)
// makes, and image -> CpySCL / CpyHoB -> Write gives the image back byte
// for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "fileops/extract_dialog.h"
#include "fileops/make_dialog.h"
#include "fileops/write_dialog.h"
#include "formats/image_fixture.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

namespace {

// Chains the make, write and extract commands through the two global panels and compares the
// resulting files byte for byte. Make creates an empty image in "out", Write opens it in the right
// panel and copies the selected files of the left one into it, and OpenSource turns the left panel
// to the image in "img" for extraction. Make has to come before Write, which opens an existing
// image. The files come from a seeded generator, so their contents are the same on every run.
constexpr uint8_t kRoundtripEnter = 13;

class RoundTripTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::string saved;
  void SetUp() override {
    saved = std::filesystem::current_path();
    tree.Dir("img");
    tree.Dir("out");
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  static void ListDirectory(Panel& p, int column, const std::string& dos) {
    SetUpPanel(p, column, dos);
    int err = 0;
    ChangeDirectory(dos, &err);
    ReadDirectoryPanel(p, "");
  }
  // Gives the position counted from 1, as GetEntry and the cursor take it, which leaves 0 free to
  // mean that no entry has that name.
  static int IndexOf(const Panel& p, const std::string& hostName) {
    for (size_t i = 0; i < p.entries.size(); ++i)
      if (p.entries[i].hostName == hostName) return static_cast<int>(i) + 1;
    return 0;
  }
  // F7 in "out" with the name given and the title left as offered.
  void Make(const std::string& name) {
    ListDirectory(RightPanelState, RightPanel, tree.Dos("img"));
    // Listed after the right panel so that "out" is the current directory when the image is made.
    ListDirectory(LeftPanelState, LeftPanel, tree.Dos("out"));
    ActivePanel = LeftPanel;
    StartHeadless().Text(name).Char(kRoundtripEnter);
    MakeImage();
  }
  // F5 Write in "out": the named files selected, into out/<image>.
  void Write(const std::vector<std::string>& files, const std::string& image) {
    ListDirectory(LeftPanelState, LeftPanel, tree.Dos("out"));
    SetUpPanel(RightPanelState, RightPanel, tree.Dos("out"));
    // The image is given by its bare name, so "out" must already be current; listing the left
    // panel above sees to that.
    ASSERT_TRUE(OpenImagePanel(RightPanelState, image));
    ActivePanel = LeftPanel;
    for (const std::string& f : files) {
      // Checked before the entry is fetched, since 0 is no valid position. A failed ASSERT leaves
      // only this helper, not the test that called it.
      ASSERT_NE(IndexOf(LeftPanelState, f), 0) << f;
      SelectEntry(LeftPanelState, GetEntry(LeftPanelState, IndexOf(LeftPanelState, f)));
    }
    HeadlessBackend& b = StartHeadless();
    b.Char(kRoundtripEnter);
    WriteFiles();
    EXPECT_TRUE(b.ScriptDone());
    // Writing takes the selection mark off every file it has copied, so a count left over means
    // that one was skipped.
    EXPECT_EQ(LeftPanelState.selectedCount, 0);
  }
  // The image of img/s.trd in the left panel, "out" in the right.
  void OpenSource() {
    ListDirectory(RightPanelState, RightPanel, tree.Dos("out"));
    SetUpPanel(LeftPanelState, LeftPanel, tree.Dos("img"));
    int err = 0;
    // The right panel's listing left "out" current, and "s.trd" is looked for in "img".
    ChangeDirectory(LeftPanelState.directory, &err);
    ASSERT_TRUE(OpenImagePanel(LeftPanelState, "s.trd"));
    ActivePanel = LeftPanel;
  }
};

std::vector<FileSpec> SomeFiles(std::vector<Bytes>& data, int count, int maxSectors, unsigned seed) {
  std::mt19937 r(seed);
  std::vector<FileSpec> files;
  const char types[] = "BCD#";
  for (int i = 0; i < count; ++i) {
    // The members of a braced list are evaluated from left to right, so the draws from the
    // generator keep their order. The sector count runs from 1 to maxSectors, never 0; start and
    // length are arbitrary and need not fit the sectors.
    FileSpec f{"f" + std::to_string(i) + "x", types[r() % 4], static_cast<uint16_t>(r()), static_cast<uint16_t>(r()),
               static_cast<uint8_t>(1 + r() % maxSectors)};
    // Whole sectors are filled, whatever the length says, so the comparisons also cover the bytes
    // past a file's stated length.
    Bytes d(256 * f.sectors);
    for (uint8_t& c : d) c = static_cast<uint8_t>(r());
    files.push_back(f);
    data.push_back(d);
  }
  return files;
}

TEST_F(RoundTripTest, MakeAndWriteOfAnArchiveGiveTheImageScl2trdMakes) {
  ASSERT_EQ(std::system("command -v scl2trd >/dev/null 2>&1"), 0) << "scl2trd is missing: install fuse-emulator-utils";
  std::vector<Bytes> data;
  const std::vector<FileSpec> files = SomeFiles(data, 9, 30, 7);
  WriteBytes(tree.Host("out/game.scl"), SclBytes(files, data));
  ASSERT_EQ(std::system(("scl2trd " + tree.Host("out/game.scl") + " " + tree.Host("img/ref.trd") + " >/dev/null")
                            .c_str()),
            0);
  Make("game");
  Write({"game.scl"}, "game.trd");
  const Bytes ref = ReadBytes(tree.Host("img/ref.trd")), mine = ReadBytes(tree.Host("out/game.trd"));
  // Equal sizes are needed before the loop, which indexes both images by the same offset.
  ASSERT_EQ(ref.size(), mine.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    // The title and the converter's signature after the disk-info sector differ.
    if ((i >= 0x8F5 && i <= 0x8FC) || i == 0x900 || i == 0x901) continue;
    ASSERT_EQ(ref[i], mine[i]) << "offset " << i;
  }
}

TEST_F(RoundTripTest, AnImageThroughCpySclAndBackIsByteExact) {
  ImageBuilder image;
  // The same title that Make leaves in the new image. The archive does not bring one back, so any
  // other title here would make the last comparison fail.
  image.SetTitle("Title");
  std::vector<Bytes> data;
  const std::vector<FileSpec> files = SomeFiles(data, 6, 20, 3);
  // Files start after the 16 sectors of track 0. AddFile lays them end to end, and this running
  // sector number follows it so that the random data lands on the right file: after a first file
  // of 5 sectors the next would start at 21.
  int at = 16;
  for (size_t i = 0; i < files.size(); ++i) {
    image.AddFile(files[i], 0);
    image.FillSectors(at, files[i].sectors, data[i]);
    at += files[i].sectors;
  }
  image.Save(tree.Host("img/s.trd"));

  OpenSource();
  // Entry 1 of an opened image is not one of its files; catalogue file 0 is entry 2.
  for (int p = 2; p <= EntryCount(LeftPanelState); ++p) SelectEntry(LeftPanelState, GetEntry(LeftPanelState, p));
  StartHeadless().Text("all").Char(kRoundtripEnter);
  ExtractFiles(ExtractForm::Scl);
  ASSERT_TRUE(FileThere(tree.Host("out/all.scl")));
  // Checked on its own before the way back, so that a fault in extracting is not taken for one in
  // writing.
  EXPECT_EQ(ReadBytes(tree.Host("out/all.scl")), SclBytes(files, data));

  Make("back");
  Write({"all.scl"}, "back.trd");
  EXPECT_EQ(ReadBytes(tree.Host("out/back.trd")), image.bytes);
}

TEST_F(RoundTripTest, AnImageThroughCpyHoBFileByFileAndBackIsByteExact) {
  ImageBuilder image;
  image.SetTitle("Title");
  std::vector<Bytes> data;
  const std::vector<FileSpec> files = SomeFiles(data, 4, 10, 5);
  int at = 16;
  for (size_t i = 0; i < files.size(); ++i) {
    image.AddFile(files[i], 0);
    image.FillSectors(at, files[i].sectors, data[i]);
    at += files[i].sectors;
  }
  image.Save(tree.Host("img/s.trd"));

  std::vector<std::string> written;
  for (size_t i = 0; i < files.size(); ++i) {
    // Opened anew for every file, so that no selection carries over and the command takes the file
    // under the cursor.
    OpenSource();
    LeftPanelState.cursor = static_cast<int>(i) + 2;
    // Names h0..h3 keep the panel's order equal to the catalogue's.
    StartHeadless().Text("h" + std::to_string(i)).Char(kRoundtripEnter);
    ExtractFiles(ExtractForm::HoBeta);
    // B, C and D lower-cased; "#" is allowed in DOS names and stays.
    const std::string type(1, files[i].type == '#' ? '#' : static_cast<char>(files[i].type | 0x20));
    // The extension is "$" and the type letter: file 0 of type B becomes "h0.$b".
    written.push_back("h" + std::to_string(i) + ".$" + type);
    ASSERT_TRUE(FileThere(tree.Host("out/" + written.back()))) << written.back();
    EXPECT_EQ(ReadBytes(tree.Host("out/" + written.back())), HoBetaBytes(files[i], data[i]));
  }
  Make("back");
  Write(written, "back.trd");
  EXPECT_EQ(ReadBytes(tree.Host("out/back.trd")), image.bytes);
}

}  // namespace
