// Find file in the program over archives and tapes, on the headless
// screen: the hits are what bsdtar and ls --json list of every member and
// tape; the damaged ones are reported and the search goes on; Enter on a
// member's hit opens its archive and the member with the cursor on the
// file (through a nested archive, into a tape); F3 views a tape file found
// in an archive; Copy writes a member's file into the other panel's image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "index/findfile.h"
#include "index/findfile_panels.h"
#include "index/member_fixture.h"
#include "panels/archivepanel.h"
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

const std::string FindfileMembersCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

// container path (the archive's, then '/' and the member's), name, type
using Hit = std::tuple<std::string, std::string, std::string>;

class FindMembersTest : public ::testing::Test {
 protected:
  MemberTree t;
  std::string saved;
  HeadlessBackend* b = nullptr;

  void SetUp() override {
    saved = std::filesystem::current_path();
    b = &StartHeadless();
    Loop = MainLoopState{};
    FindFileLast = FindFileFields{};
    FindFileLast.mask.clear();
    ASSERT_NO_FATAL_FAILURE(ShowBothPanelsOn(t.root));
  }
  void TearDown() override { std::filesystem::current_path(saved); }

  // The mask typed and confirmed; the message about the damaged ones
  // answered with Enter.
  void Find(const std::string& mask) {
    b->Text(mask).Char(13).Char(13);
    DispatchFindCommand(FindFileCode);
    ASSERT_TRUE(LeftPanelState.findResults) << mask;
  }

  std::set<Hit> Shown() const {
    std::set<Hit> hits;
    for (const PanelEntry& e : LeftPanelState.entries) {
      std::string name = e.name;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      const std::string container = t.root + "/" + e.hostName + (e.hitMember.empty() ? "" : "/" + e.hitMember);
      hits.insert({container, name, std::string(1, static_cast<char>(e.fileType))});
    }
    return hits;
  }

  // The row of the results whose container and name are these.
  int RowOf(const std::string& container, const std::string& name) const {
    const EntryList& entries = LeftPanelState.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      const PanelEntry& e = entries[i];
      const std::string where = t.root + "/" + e.hostName + (e.hitMember.empty() ? "" : "/" + e.hitMember);
      if (where == container && e.name.view().starts_with(name)) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  std::string CursorName() const {
    const Panel& p = LeftPanelState;
    return p.entries[static_cast<size_t>(p.cursor - 1)].name;
  }
};

TEST_F(FindMembersTest, FindsEveryFileTheToolsListInArchivesAndTapes) {
  std::set<Hit> expected;
  for (const MemberRow& r : t.Expected()) {
    const std::string& member = std::get<1>(r);
    // The panel shows a name's first 8 characters.
    expected.insert({std::get<0>(r) + (member.empty() ? "" : "/" + member), std::get<2>(r).substr(0, 8),
                     std::get<3>(r)});
  }
  Find("*");
  EXPECT_EQ(Shown(), expected);
  // The damaged archive and members were reported.
  bool reported = false;
  for (const ConsoleState& s : b->frames)
    for (int row = 1; row <= 25; ++row)
      if (ScreenText(s, 1, row, 80).find("5 could not be read: arc/bad.zip") != std::string::npos) reported = true;
  EXPECT_TRUE(reported);
  // A tape file by its whole 10-character name.
  HandleMainKey(27, 0);
  b = &StartHeadless();
  Find("tapebytes1.C");
  EXPECT_EQ(EntryCount(LeftPanelState), 2);
}

TEST_F(FindMembersTest, FindsDataInMembersAndTapesAsASearchOfTheirBytesDoes) {
  // The tape's Bytes file's first bytes, and the nested image's across
  // its first sector boundary.
  const Bytes& tape = t.data.at({"tapebytes1", "C"});
  const Bytes& deep = t.data.at({"deepfile", "C"});
  for (const Bytes& needle : {Bytes(tape.begin(), tape.begin() + 4), Bytes(deep.begin() + 254, deep.begin() + 258)}) {
    std::set<Hit> expected;
    std::string field;
    for (uint8_t c : needle) field += "+" + std::to_string(c) + " ";
    for (const MemberRow& r : t.Expected()) {
      const Bytes& d = t.data.at({std::get<2>(r), std::get<3>(r)});
      if (std::search(d.begin(), d.end(), needle.begin(), needle.end()) == d.end()) continue;
      const std::string& member = std::get<1>(r);
      expected.insert({std::get<0>(r) + (member.empty() ? "" : "/" + member), std::get<2>(r).substr(0, 8),
                       std::get<3>(r)});
    }
    ASSERT_FALSE(expected.empty()) << field;
    b = &StartHeadless();
    FindFileLast = FindFileFields{};
    FindFileLast.mask.clear();
    b->Text("*").Char(9).Char(9).Text(field).Char(13).Char(13);
    DispatchFindCommand(FindFileCode);
    ASSERT_TRUE(LeftPanelState.findResults) << field;
    EXPECT_EQ(Shown(), expected) << field;
    HandleMainKey(27, 0);
  }
}

TEST_F(FindMembersTest, EnterOpensTheMemberInItsArchiveWithTheCursorOnTheFile) {
  Find("*");
  const Panel results = LeftPanelState;
  // An image member in a member directory.
  LeftPanelState.cursor = RowOf(t.zip + "/copy/one.trd", "boot");
  ASSERT_GT(LeftPanelState.cursor, 0);
  HandleMainKey(13, 0);
  ASSERT_TRUE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.archiveHostName, "games.zip");
  EXPECT_EQ(LeftPanelState.archiveDir, "copy/");
  EXPECT_EQ(LeftPanelState.readOnly, ReadOnlyReason::ArchiveMember);
  EXPECT_EQ(CursorName(), "boot    ");
  // ".." leaves the image for the archive's member directory, the cursor
  // on the member.
  LeftPanelState.cursor = 1;
  HandleMainKey(13, 0);
  EXPECT_FALSE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.entries[static_cast<size_t>(LeftPanelState.cursor - 1)].hostName, "copy/one.trd");

  // An image in the archive inside the archive.
  LeftPanelState = results;
  LeftPanelState.cursor = RowOf(t.zip + "/inner.tgz/deep.trd", "deepfile");
  HandleMainKey(13, 0);
  ASSERT_TRUE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.archiveNested, "inner.tgz");
  EXPECT_EQ(CursorName(), "deepfile");

  // A tape file of the TZX in the 7z archive.
  LeftPanelState = results;
  LeftPanelState.cursor = RowOf(t.sevenZip + "/tape.tzx", "tapeprog");
  HandleMainKey(13, 0);
  ASSERT_TRUE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.readOnly, ReadOnlyReason::Tape);
  EXPECT_EQ(LeftPanelState.archiveHostName, "more.7z");
  EXPECT_EQ(LeftPanelState.tapeNotes[static_cast<size_t>(LeftPanelState.cursor - 2)].name, "tapeprog  ");

  // A tape on the host.
  LeftPanelState = results;
  LeftPanelState.cursor = RowOf(t.looseTape, "badsum");
  HandleMainKey(13, 0);
  ASSERT_TRUE(LeftPanelState.imageMode);
  EXPECT_FALSE(InArchive(LeftPanelState));
  EXPECT_EQ(LeftPanelState.tapeNotes[static_cast<size_t>(LeftPanelState.cursor - 2)].name, "badsum    ");
  EXPECT_FALSE(LeftPanelState.tapeNotes[static_cast<size_t>(LeftPanelState.cursor - 2)].checksumOk);

  // A HoBeta member: its archive's directory, the cursor on it.
  LeftPanelState = results;
  LeftPanelState.cursor = RowOf(t.zip + "/three.$c", "hobfile");
  HandleMainKey(13, 0);
  EXPECT_FALSE(LeftPanelState.imageMode);
  EXPECT_EQ(LeftPanelState.entries[static_cast<size_t>(LeftPanelState.cursor - 1)].hostName, "three.$c");
}

TEST_F(FindMembersTest, F3ViewsATapeFileFoundInAnArchive) {
  Find("tapebytes1");
  LeftPanelState.cursor = RowOf(t.zip + "/tape.tap", "tapebyte");
  ASSERT_GT(LeftPanelState.cursor, 0);
  const size_t before = b->frames.size();
  b->Char(13).Char(27);  // the preselected view, then out of it
  DispatchFindCommand(ResultsViewCode);
  bool seen = false;
  for (size_t i = before; i < b->frames.size(); ++i)
    if (ScreenText(b->frames[i], 1, 1, 80).find("TAPE:tape.tap") != std::string::npos &&
        ScreenText(b->frames[i], 1, 1, 80).find("FILE:\"tapebyte") != std::string::npos)
      seen = true;
  EXPECT_TRUE(seen) << ScreenText(b->frames.back(), 1, 1, 80);
  EXPECT_TRUE(b->ScriptDone());
  // Back in the results, as they were.
  EXPECT_TRUE(LeftPanelState.findResults);
  EXPECT_FALSE(InArchive(LeftPanelState));
}

TEST_F(FindMembersTest, CopyWritesMembersFilesIntoTheOtherPanelsImage) {
  const std::string dest = t.dir.File("tree/dest.trd");
  ImageBuilder().Save(dest);
  int err = 0;
  ASSERT_TRUE(ChangeDirectory(RightPanelState.directory, &err));
  ReadDirectoryPanel(RightPanelState, "");
  ASSERT_TRUE(OpenImagePanel(RightPanelState, "dest.trd"));
  ASSERT_TRUE(ChangeDirectory(LeftPanelState.directory, &err));
  Find("alpha,deepfile,tapeprog");
  // The image member's file, the nested one's and the tape's in the 7z.
  for (const auto& [container, name] : {std::pair{t.zip + "/disk/one.trd", "alpha"},
                                        std::pair{t.zip + "/inner.tgz/deep.trd", "deepfile"},
                                        std::pair{t.sevenZip + "/tape.tzx", "tapeprog"}}) {
    LeftPanelState.cursor = RowOf(container, name);
    ASSERT_GT(LeftPanelState.cursor, 0) << container;
    HandleMainKey(0, 0x52);  // Insert selects it
  }
  b->Char(13).Char(13).Char(13);  // one question for each container
  DrawKeyBar(false);
  ASSERT_EQ(KeyBar[5], ResultsCopyCode);
  DispatchCommand(5);
  EXPECT_TRUE(LeftPanelState.findResults);
  std::string out;
  ASSERT_EQ(RunShell(FindfileMembersCli + " ls --json '" + dest + "'", out), 0);
  std::set<std::string> names;
  for (const auto& f : nlohmann::json::parse(out)) names.insert(f["name"].get<std::string>() + "." + f["type"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"alpha.C", "deepfile.C", "tapeprog.B"})) << out;
  // The copies hold the data: extracted as HoBeta files and compared.
  for (const auto& [name, type] : {std::pair{"alpha", "C"}, std::pair{"deepfile", "C"}, std::pair{"tapeprog", "B"}}) {
    const std::string file = std::string(name) + "." + type;
    ASSERT_EQ(RunShell(FindfileMembersCli + " extract '" + dest + "' --hobeta '" + t.dir.File("") + "' " + file, out), 0) << file;
    const Bytes hob = ReadBytes(t.dir.File(std::string(name) + ".$" + (type[0] == 'B' ? "b" : "c")));
    const Bytes& known = t.data.at({name, type});
    ASSERT_GE(hob.size(), 17u + known.size()) << file;
    EXPECT_EQ(Sha1sumOf(Bytes(hob.begin() + 17, hob.begin() + 17 + static_cast<long>(known.size()))), Sha1sumOf(known))
        << file;
  }
}

// The search of an archive can be stopped between its containers (Esc
// in a large archive): what was found before stays.
TEST(FindMembersCoreTest, ASearchOfAnArchiveStopsWhenAsked) {
  MemberTree t;
  FindRequest request;
  request.masks = {"*"};
  std::vector<FindHit> all, some;
  std::vector<std::string> unreadable;
  EXPECT_TRUE(SearchContainer(t.zip, request, all, unreadable));
  int asked = 0;
  EXPECT_TRUE(SearchContainer(t.zip, request, some, unreadable, [&] { return ++asked < 2; }));
  EXPECT_EQ(asked, 2);
  std::set<std::string> members, allMembers;
  for (const FindHit& h : some) members.insert(h.member);
  for (const FindHit& h : all) allMembers.insert(h.member);
  EXPECT_EQ(allMembers.size(), 6u);
  // The first two containers in the archive's order, and no more.
  EXPECT_EQ(members, (std::set<std::string>{"disk/one.trd", "copy/one.trd"}));
}

}  // namespace
