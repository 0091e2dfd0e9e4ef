// Find file in the program, on the headless screen over a generated tree:
// the hits are what a brute-force pass over ls --json and the fixture's
// data gives for masks, types, data across a sector boundary and deleted
// entries; a damaged image is reported and the search goes on; Esc stops
// it; Enter opens a hit's image on the file; Copy copies the hits as from
// their image panels; Esc and Ctrl+R leave the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "index/collection_fixture.h"
#include "index/findfile_oracle.h"
#include "index/findfile.h"
#include "index/findfile_core.h"
#include "index/findfile_panels.h"
#include "panels/dirlist.h"
#include "panels/openimage.h"
#include "panels/panel.h"
#include "panels/render.h"
#include "platform/headless.h"
#include "platform/hostfs.h"
#include "shell/findresults.h"
#include "shell/keybar.h"
#include "shell/mainloop.h"
#include "shell/panel_fixture.h"
#include "ui/screen.h"

namespace {

const std::string FindfileCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

// container path, TR-DOS name (trailing spaces off), type
using FindfileHit = std::tuple<std::string, std::string, char>;

// Which of the fixture's files a search must find, as the oracle gives
// them for each container.
std::set<FindfileHit> BruteForce(const GeneratedCollection& c, const FindCase& f) {
  const FindOracle oracle(c);
  std::vector<std::string> containers = c.trd;
  containers.push_back(c.scl);
  containers.push_back(c.hobeta);
  std::set<FindfileHit> hits;
  for (const std::string& container : containers)
    for (const OracleFile& o : oracle.Hits(container, f)) hits.insert({container, o.first, o.second});
  return hits;
}

class FindFileTest : public ::testing::Test {
 protected:
  GeneratedCollection c{12};
  std::string saved;
  HeadlessBackend* b = nullptr;

  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    Loop = MainLoopState{};
    FindFileLast = FindFileFields{};
    std::string root = c.dir.File("");
    root.pop_back();
    ASSERT_NO_FATAL_FAILURE(ShowBothPanelsOn(root));
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  // Types the dialog's fields and confirms; the damaged image's message is
  // answered with Enter.
  void Find(const FindCase& f) {
    b->Text(f.mask).Char(9).Text(f.type).Char(9).Text(f.containing);
    if (f.deleted) b->Char(9).Char(' ');
    b->Char(13).Char(13);
    DispatchFindCommand(FindFileCode);
  }

  std::vector<FindfileHit> ShownInOrder() {
    std::vector<FindfileHit> hits;
    std::string root = c.dir.File("");
    for (const PanelEntry& e : LeftPanelState.entries) {
      std::string name = e.name;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      hits.push_back({root + e.hostName, name, static_cast<char>(e.fileType)});
    }
    return hits;
  }

  std::set<FindfileHit> Shown() {
    const std::vector<FindfileHit> hits = ShownInOrder();
    return {hits.begin(), hits.end()};
  }
};

TEST_F(FindFileTest, FindsWhatABruteForcePassFinds) {
  const FindCase cases[] = {
      {"a name", "elite", "", "", "", false},
      {"a star", "e*", "", "", "", false},
      {"a question mark", "?lite", "", "", "", false},
      {"several masks", "elite*,boot zeta", "", "", "", false},
      {"type letters in the mask", "*.B,e*.#", "", "", "", false},
      {"a type", "*", "C", "", "", false},
      {"deleted ones when asked", "?lite", "", "", "", true},
      {"data across a sector boundary", "*", "", "'CROSSING'", CrossingText, false},
      {"data in hex across the boundary", "*", "C", "53 49 4E 47", "SING", false},
      // The archive's first file begins with the bytes 247 and 254.
      {"data in an archive", "*", "", "+247 +254", std::string{char(247), char(254)}, false},
  };
  for (const FindCase& f : cases) {
    const std::set<FindfileHit> expected = BruteForce(c, f);
    ASSERT_FALSE(expected.empty()) << f.name;
    b = &StartHeadless();
    FindFileLast = FindFileFields{};
    FindFileLast.mask.clear();
    Find(f);
    ASSERT_TRUE(LeftPanelState.findResults) << f.name;
    EXPECT_EQ(Shown(), expected) << f.name;
    EXPECT_EQ(LeftPanelState.findTitle, std::string("Find: ") + f.mask) << f.name;
    // The damaged image was reported.
    bool reported = false;
    for (const ConsoleState& s : b->frames)
      for (int row = 1; row <= 25; ++row)
        if (ScreenText(s, 1, row, 80).find("could not be read: d2/damaged.trd") != std::string::npos) reported = true;
    EXPECT_TRUE(reported) << f.name;
    HandleMainKey(27, 0);  // back to the directory
    EXPECT_FALSE(LeftPanelState.findResults);
  }
}

// The fields keep the last search; the first key typed in each field
// entered replaces its old text, so the second search is its own.
TEST_F(FindFileTest, TheFirstKeyTypedInAFieldReplacesWhatTheLastSearchLeft) {
  const FindCase before{"data across a sector boundary", "*", "", "'CROSSING'", CrossingText, false};
  // The archive's first file begins with the bytes 247 and 254.
  const FindCase after{"data in an archive", "*", "", "+247 +254", std::string{char(247), char(254)}, false};
  const std::set<FindfileHit> expected = BruteForce(c, after);
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(BruteForce(c, before), expected);
  Find(before);
  ASSERT_TRUE(LeftPanelState.findResults);
  HandleMainKey(27, 0);
  Find(after);
  ASSERT_TRUE(LeftPanelState.findResults);
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(FindFileLast.containing, after.containing);
}

TEST_F(FindFileTest, EnterOpensTheHitsImageWithTheCursorOnTheFile) {
  FindFileLast.mask.clear();
  Find({"", "cross", "", "", "", false});
  ASSERT_EQ(EntryCount(LeftPanelState), 1);
  HandleMainKey(13, 0);
  const Panel& p = LeftPanelState;
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(p.imageHostName, "img1.trd");
  EXPECT_EQ(p.entries[static_cast<size_t>(p.cursor - 1)].name, "cross   ");
  EXPECT_EQ(p.directory, HostToDosPath(c.dir.File("d1/deep")));
}

TEST_F(FindFileTest, EscStopsTheSearchAndCtrlRLeavesTheResults) {
  FindFileLast.mask.clear();
  b->Text("*").Char(13).Char(27, true).Char(13);
  DispatchFindCommand(FindFileCode);
  // Stopped before the first image: nothing found, and said so.
  EXPECT_FALSE(LeftPanelState.findResults);
  EXPECT_EQ(ScreenText(b->frames.back(), 1, 1, 80).size(), 80u);
  bool said = false;
  for (int row = 1; row <= 25; ++row)
    if (ScreenText(b->frames.back(), 1, row, 80).find("Stopped; nothing found so far.") != std::string::npos) said = true;
  EXPECT_TRUE(said);
  // Ctrl+R leaves the results for the directory.
  b = &StartHeadless();
  FindFileLast.mask.clear();
  Find({"", "boot", "", "", "", false});
  ASSERT_TRUE(LeftPanelState.findResults);
  HandleMainKey(18, 0);
  EXPECT_FALSE(LeftPanelState.findResults);
  EXPECT_EQ(LeftPanelState.directory, HostToDosPath(c.dir.Path()));
  EXPECT_EQ(EntryCount(LeftPanelState), 4);  // "..", d0, d1, d2
}

TEST_F(FindFileTest, CopyCopiesTheSelectedHitsIntoTheOtherPanelsImage) {
  const std::string dest = c.dir.File("dest.trd");
  ImageBuilder().Save(dest);
  int err = 0;
  ASSERT_TRUE(ChangeDirectory(RightPanelState.directory, &err));
  ReadDirectoryPanel(RightPanelState, "");
  ASSERT_TRUE(OpenImagePanel(RightPanelState, "dest.trd"));
  ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
  FindFileLast.mask.clear();
  Find({"", "common", "", "", "", false});
  ASSERT_EQ(EntryCount(LeftPanelState), 3);  // img0, img5, img10
  // Two of them selected, then F5: one question for each image.
  b->Char(13).Char(13);
  HandleMainKey(0, 0x52);
  HandleMainKey(0, 0x52);
  DrawKeyBar(false);
  ASSERT_EQ(KeyBar[5], ResultsCopyCode);
  DispatchCommand(5);
  EXPECT_TRUE(LeftPanelState.findResults);
  std::string out;
  ASSERT_EQ(RunShell(FindfileCli + " ls --json '" + dest + "'", out), 0);
  const auto list = nlohmann::json::parse(out);
  ASSERT_EQ(list.size(), 2u) << out;
  EXPECT_EQ(list[0]["name"], "common");
  EXPECT_EQ(list[1]["name"], "common");
  // The copies hold the same data: extracted and compared with sha1sum.
  const Bytes common = Pattern(512, 99);
  RunShell(FindfileCli + " extract '" + dest + "' --hobeta '" + c.dir.File("") + "' '#1'", out);
  const Bytes hob = ReadBytes(c.dir.File("common.$c"));
  ASSERT_GE(hob.size(), 17u + 300u);
  EXPECT_EQ(Sha1sumOf(Bytes(hob.begin() + 17, hob.begin() + 17 + 300)), Sha1sumOf(Bytes(common.begin(), common.begin() + 300)));
}

}  // namespace

namespace {

// A hit whose image changed after the search is not acted on: its entry
// no longer holds the file found there.
TEST_F(FindFileTest, AHitWhoseImageChangedSinceIsPassedOver) {
  const std::string dest = c.dir.File("dest.trd");
  ImageBuilder().Save(dest);
  int err = 0;
  ASSERT_TRUE(ChangeDirectory(RightPanelState.directory, &err));
  ReadDirectoryPanel(RightPanelState, "");
  ASSERT_TRUE(OpenImagePanel(RightPanelState, "dest.trd"));
  ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
  FindFileLast.mask.clear();
  Find({"", "common", "", "", "", false});
  ASSERT_EQ(EntryCount(LeftPanelState), 3);
  std::string out;
  ASSERT_EQ(RunShell(FindfileCli + " rm '" + c.trd[0] + "' common.C", out), 0);
  for (int i = 0; i < 3; ++i) HandleMainKey(0, 0x52);
  const int bellsBefore = b->bells;
  b->Char(13).Char(13);  // the questions for img5 and img10
  DrawKeyBar(false);
  DispatchCommand(5);
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(b->bells, bellsBefore + 1);
  ASSERT_EQ(RunShell(FindfileCli + " ls --json '" + dest + "'", out), 0);
  EXPECT_EQ(nlohmann::json::parse(out).size(), 2u) << out;
}

}  // namespace

namespace {

HeadlessBackend* EscBackend = nullptr;
std::string EscAfter;

// Esc typed while the readers are ahead: the hits are those taken in up to
// then, in the order found, whichever the readers had read past it.
TEST_F(FindFileTest, EscInTheMiddleKeepsTheHitsTakenInUpToThen) {
  std::string root = c.dir.File("");
  root.pop_back();
  std::vector<std::string> containers;
  ContainersInWalkOrder(root, containers);
  EscAfter = c.dir.File("d1/img4.trd");
  const FindCase f{"every file", "*", "", "", "", false};
  const FindOracle oracle(c);
  std::vector<FindfileHit> expected;
  size_t all = 0;
  bool before = true;
  for (const std::string& container : containers) {
    for (const OracleFile& o : oracle.Hits(container, f)) {
      if (before) expected.push_back({container, o.first, o.second});
      ++all;
    }
    if (container == EscAfter) before = false;
  }
  ASSERT_FALSE(before);
  ASSERT_LT(expected.size(), all);
  for (int readers : {1, 4}) {
    b = &StartHeadless();
    FindFileLast = FindFileFields{};
    FindFileLast.mask.clear();
    FindFileReaders = readers;
    EscBackend = b;
    SetFindStepHook([](FindStep step, const std::string& path) {
      if (step == FindStep::Taken && path == EscAfter) EscBackend->Char(27, true);
    });
    b->Text("*").Char(13);
    DispatchFindCommand(FindFileCode);
    SetFindStepHook(nullptr);
    FindFileReaders = 0;
    ASSERT_TRUE(LeftPanelState.findResults) << "readers " << readers;
    EXPECT_EQ(ShownInOrder(), expected) << "readers " << readers;
    EXPECT_TRUE(b->ScriptDone());
    HandleMainKey(27, 0);
  }
}

}  // namespace
