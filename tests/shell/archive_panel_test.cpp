// Archives as read-only directories on the headless screen: the member
// tree, members opened, copied out and written into images, the hostile
// members, and every write into an archive refused. The archives are made
// by zip and by Python's zipfile, which stores names as given.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "fileops/dialog_fixture.h"
#include "panels/archivepanel.h"
#include "panels/render.h"
#include "shell/dispatch.h"
#include "shell/navigation.h"

namespace {

namespace fs = std::filesystem;

// Drives the left panel over zip files built afresh for each test, with the right panel on an
// empty directory as the usual target. A test queues the keys that will answer questions and
// messages, then enters entries or dispatches a command by number, and last compares panel
// entries, screen text and host files. The SCL, HoBeta and image contents that went into the
// archives are kept in the fixture, so what comes out can be compared byte for byte.
class ArchivePanelTest : public ImageCommandTest {
 protected:
  ImageBuilder image;
  Bytes scl, hob;
  // Refers to the global panel state, so what EnterEntry, GoParent and the commands change is seen
  // through p at once.
  Panel& p = LeftPanelState;
  void SetUp() override {
    ImageCommandTest::SetUp();
    ASSERT_EQ(std::system("command -v zip >/dev/null && command -v python3 >/dev/null"), 0)
        << "install zip and python3";
    tree.Dir("zx");
    tree.Dir("out");
    tree.Dir("make/arcade");
    image.AddFile({"elite", 'B', 10, 300, 2}, 4);
    image.Save(tree.Host("make/arcade/elite.trd"));
    scl = SclBytes({{"packed", 'C', 32768, 512, 2}}, {Pattern(512, 9)});
    WriteBytes(tree.Host("make/pack.scl"), scl);
    // The length is 20 bytes, but HoBeta carries whole sectors, so the data is a full 256 bytes.
    hob = HoBetaBytes({"fill", 'C', 32768, 20, 1}, Pattern(256, 3));
    WriteBytes(tree.Host("make/fill.$c"), hob);
    WriteBytes(tree.Host("make/readme.txt"), Bytes{'h', 'i'});
    ImageBuilder inner;
    inner.Save(tree.Host("make/inner.trd"));
    // nested.zip has to exist before the script below runs, since the script packs it into
    // games.zip.
    ASSERT_EQ(std::system(("cd " + tree.Host("make") + " && zip -q nested.zip inner.trd && zip -q -P pw secret.zip pack.scl")
                              .c_str()),
              0);
    // The 20 MiB of zeros deflate to a tiny fraction, so games.zip stays small while bomb.trd
    // unpacks to more than the program will open. readme.txt goes in to show that the panel leaves
    // it out.
    const std::string py =
        "import zipfile,sys,os\n"
        "os.chdir(sys.argv[1])\n"
        "z=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
        "for n in ['arcade/elite.trd','pack.scl','fill.$c','readme.txt','nested.zip']: z.write(n)\n"
        "z.writestr('../evil.$c', open('fill.$c','rb').read())\n"
        "z.writestr('/abs/game.scl', open('pack.scl','rb').read())\n"
        "z.writestr('bomb.trd', b'\\0'*(20*1024*1024))\n"
        "z.close()\n";
    WriteBytes(tree.Host("make.py"), Bytes(py.begin(), py.end()));
    ASSERT_EQ(std::system(("python3 " + tree.Host("make.py") + " " + tree.Host("make") + " " + tree.Host("zx/games.zip"))
                              .c_str()),
              0);
    fs::copy_file(tree.Host("make/secret.zip"), tree.Host("zx/secret.zip"));
    const Bytes zip = ReadBytes(tree.Host("zx/games.zip"));
    // A zip's directory of members ends the file, so keeping only the first third loses the record
    // by which the members are found.
    WriteBytes(tree.Host("zx/cut.zip"), Bytes(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 3)));
    ShowDirectory(RightPanelState, "out");
    // The cursor starts on games.zip, so the first EnterEntry of a test opens that archive.
    ShowDirectory(p, "zx", "games.zip");
  }
  // Outside an image the names are padded to eight characters, a space and three for the
  // extension: elite.trd gives "elite", four spaces, "trd".
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const PanelEntry& e : p.entries) names.push_back(e.name);
    return names;
  }
  void Cursor(const std::string& hostName) {
    const int at = IndexOf(p, hostName);
    // Positions count from 1 and 0 means not listed. A failed ASSERT returns from this helper
    // only; the test goes on with the cursor where it was.
    ASSERT_GT(at, 0) << hostName;
    p.cursor = at;
  }
  std::string Title() const { return ScreenText(1, 1, 40); }
};

TEST_F(ArchivePanelTest, TheMemberTreeIsEnteredAndLeftLikeDirectories) {
  EXPECT_EQ(GetEntry(p, p.cursor).archive, true);
  DrawPanel(p);
  // The entry at cursor n is drawn in row 2 + n. The literal is split because \x takes every hex
  // digit after it, and the A of ARCHIVE is one.
  EXPECT_NE(ScreenText(1, 2 + p.cursor, 40).find("\x10" "ARCHIVE" "\x11"), std::string::npos)
      << ScreenText(1, 2 + p.cursor, 40);
  EnterEntry();
  ASSERT_TRUE(InArchive(p));
  // Directories (the absolute and climbing names placed inside the tree),
  // the nested archive, then the images, SCL and HoBeta files; no text file.
  EXPECT_EQ(Names(), (std::vector<std::string>{"..          ", "abs         ", "arcade      ", "nested   zip",
                                               "bomb     trd", "evil     $c ", "fill     $c ", "pack     scl"}));
  EXPECT_EQ(ArchivePanelTitle(p), tree.Dos("zx") + "\\games.zip");
  Cursor("arcade/");
  EnterEntry();
  EXPECT_EQ(Names(), (std::vector<std::string>{"..          ", "elite    trd"}));
  EXPECT_EQ(ArchivePanelTitle(p), tree.Dos("zx") + "\\games.zip\\arcade");
  EXPECT_NE(Title().find("games.zip\\arcade "), std::string::npos) << Title();
  GoParent();
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "arcade/");
  p.cursor = 1;
  EnterEntry();  // ".." at the top leaves the archive
  EXPECT_FALSE(InArchive(p));
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "games.zip");
}

TEST_F(ArchivePanelTest, APanelInAnArchiveThatWasErasedShowsItsDirectory) {
  EnterEntry();
  ASSERT_TRUE(InArchive(p));
  // The file goes while the panel still shows its members. The reread must fall back to zx, where
  // secret.zip is listed and games.zip is not.
  fs::remove(tree.Host("zx/games.zip"));
  RereadPanel();
  EXPECT_FALSE(InArchive(p));
  EXPECT_EQ(IndexOf(p, "games.zip"), 0);
  EXPECT_GT(IndexOf(p, "secret.zip"), 0);
}

TEST_F(ArchivePanelTest, AnImageMemberOpensReadOnlyAndLeavesBackToItsDirectory) {
  EnterEntry();
  Cursor("arcade/");
  EnterEntry();
  Cursor("arcade/elite.trd");
  EnterEntry();
  ASSERT_TRUE(p.imageMode);
  EXPECT_EQ(p.readOnly, ReadOnlyReason::ArchiveMember);
  ASSERT_EQ(EntryCount(p), 2);
  // The cursor counts from 1 but entries from 0, so this is the file that cursor 2 stands on
  // below.
  EXPECT_EQ(p.entries[1].name, "elite   ");
  EXPECT_NE(Title().find(" TRD:elite.trd [R/O] "), std::string::npos) << Title();
  // Copied out to HoBeta: the member's sectors.
  p.cursor = 2;
  b->Char(13);
  DispatchFileopsCommand(50);
  const Bytes out = ReadBytes(tree.Host("out/elite.$b"));
  // The 17-byte HoBeta header, then two sectors of 256 bytes: 529 in all.
  ASSERT_EQ(out.size(), 17u + 512);
  // The file's data starts 16 sectors into the image, at 16 * 256 = 4096. Both whole sectors are
  // copied, not just the 300 bytes of the file's length.
  EXPECT_EQ(Bytes(out.begin() + 17, out.end()), Bytes(image.bytes.begin() + 4096, image.bytes.begin() + 4096 + 512));
  GoParent();
  EXPECT_FALSE(p.imageMode);
  ASSERT_TRUE(InArchive(p));
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "arcade/elite.trd");
}

TEST_F(ArchivePanelTest, CopyWritesMembersUnderTheirCleanedLastNameOnly) {
  EnterEntry();
  for (const char* member : {"../evil.$c", "fill.$c", "/abs/game.scl"}) {
    // This member is listed under abs/ and not at the top, so the cursor cannot reach it here; it
    // is copied further down.
    if (std::string(member) == "/abs/game.scl") continue;
    Cursor(member);
    SelectEntry(p, GetEntry(p, p.cursor));
  }
  b->Char(13);
  DispatchFileopsCommand(5);
  EXPECT_TRUE(b->ScriptDone());
  EXPECT_EQ(ReadBytes(tree.Host("out/evil.$c")), hob);
  EXPECT_EQ(ReadBytes(tree.Host("out/fill.$c")), hob);
  // Joined to out as it stands, ../evil.$c would land here, one directory up.
  EXPECT_FALSE(fs::exists(tree.Host("evil.$c")));
  EXPECT_TRUE(HostFileWritable(tree.Host("out/fill.$c")));
  // The absolute member, from its directory.
  Cursor("abs/");
  EnterEntry();
  Cursor("/abs/game.scl");
  b->Char(13);
  DispatchFileopsCommand(5);
  EXPECT_EQ(ReadBytes(tree.Host("out/game.scl")), scl);
  EXPECT_FALSE(fs::exists("/abs/game.scl"));
}

// Whichever host operation of a copy out of the archive fails (the program
// ending on it, or going on after a message), the target
// directory holds the member whole or not at all, and the archive is as it was.
TEST_F(ArchivePanelTest, ACopyOutThatFailsAnywhereLeavesTheTargetWholeOrAbsent) {
  const Bytes archive = ReadBytes(tree.Host("zx/games.zip"));
  // The counting run and the faulted ones go through the same steps from a fresh screen, so
  // operation n is the same one in each.
  auto run = [&] {
    b = &StartHeadless();
    ShowDirectory(RightPanelState, "out");
    ShowDirectory(p, "zx", "games.zip");
    EnterEntry();
    Cursor("fill.$c");
    for (int i = 0; i < 8; ++i) b->Char(13);  // the question and any message
    DispatchFileopsCommand(5);
  };
  const unsigned kinds = HostOpWrite | HostOpFlush | HostOpRename | HostOpErase;
  uint32_t total;
  {
    // Position 0 fails nothing: the copy succeeds, and the count gives the range of the loop
    // below.
    ScopedHostFault count(kinds, 0, ErrNone);
    run();
    total = HostFaultCount();
  }
  ASSERT_EQ(ReadBytes(tree.Host("out/fill.$c")), hob);
  ASSERT_GT(total, 0u);
  for (uint32_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    // The counting run began with out empty, so each faulted run must as well.
    fs::remove(tree.Host("out/fill.$c"));
    // A write that fails unexpectedly ends the program ("Runtime error"):
    // the copy runs in a child, the files are looked at here afterwards.
    EXPECT_EXIT(
        {
          ScopedHostFault fault(kinds, n, ErrWriteFault);
          run();
          std::exit(0);
        },
        [](int status) { return WIFEXITED(status); }, "");
    // The whole listing is compared, so a work file left under another name fails the test just as
    // a partial copy does.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tree.Host("out"))) left.push_back(e.path().filename().string());
    if (!left.empty()) {
      EXPECT_EQ(left, std::vector<std::string>{"fill.$c"});
      EXPECT_EQ(ReadBytes(tree.Host("out/fill.$c")), hob);
    }
    EXPECT_EQ(ReadBytes(tree.Host("zx/games.zip")), archive);
  }
}

TEST_F(ArchivePanelTest, WriteTakesMembersAsSourcesExactlyAsHostFiles) {
  ImageBuilder().Save(tree.Host("out/d.trd"));
  ShowImage(RightPanelState, "out", "d.trd");
  ShowDirectory(p, "zx", "games.zip");
  EnterEntry();
  Cursor("pack.scl");
  SelectEntry(p, GetEntry(p, p.cursor));
  Cursor("fill.$c");
  SelectEntry(p, GetEntry(p, p.cursor));
  b->Char(13);
  DispatchFileopsCommand(52);
  ASSERT_EQ(EntryCount(RightPanelState), 3);
  // The files arrive in panel order, fill before pack, although pack was selected first.
  EXPECT_EQ(RightPanelState.entries[1].name, "fill    ");
  EXPECT_EQ(RightPanelState.entries[2].name, "packed  ");
  const Bytes d = ReadBytes(tree.Host("out/d.trd"));
  // fill takes the one sector from 4096 to 4352, and packed the two after it, up to 4864.
  EXPECT_EQ(Bytes(d.begin() + 4096, d.begin() + 4096 + 256), Pattern(256, 3));
  EXPECT_EQ(Bytes(d.begin() + 4096 + 256, d.begin() + 4096 + 768), Pattern(512, 9));
}

TEST_F(ArchivePanelTest, NestedArchivesOpenOneLevelDeep) {
  EnterEntry();
  Cursor("nested.zip");
  EnterEntry();
  EXPECT_EQ(Names(), (std::vector<std::string>{"..          ", "inner    trd"}));
  EXPECT_EQ(ArchivePanelTitle(p), tree.Dos("zx") + "\\games.zip\\nested.zip");
  Cursor("inner.trd");
  EnterEntry();
  EXPECT_TRUE(p.imageMode);
  // The first step closes the image, the second leaves nested.zip for the top of games.zip.
  GoParent();
  GoParent();
  EXPECT_EQ(GetEntry(p, p.cursor).hostName, "nested.zip");
}

TEST_F(ArchivePanelTest, HostileAndDamagedArchivesGiveMessagesAndChangeNothing) {
  struct Case {
    const char* what;
    const char* archive;
    const char* member;  // entered inside the archive, if any
    const char* message;
  };
  const Case cases[] = {
      {"a bomb", "games.zip", "bomb.trd", "The file is too large to be opened from the archive."},
      {"an encrypted member", "secret.zip", "pack.scl", "The file is encrypted in the archive; it cannot be read."},
      {"a cut-off archive", "cut.zip", nullptr, "The archive is damaged or of an unknown kind."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = &StartHeadless();
    ShowDirectory(p, "zx", c.archive);
    // Queued ahead to dismiss the message; ScriptDone at the end shows that the key was taken.
    b->Char(13);
    EnterEntry();
    if (c.member) {
      // Encryption hides a member's data but not its name, so secret.zip can be entered and
      // listed, and only opening pack.scl fails.
      ASSERT_TRUE(InArchive(p));
      Cursor(c.member);
      EnterEntry();
      EXPECT_TRUE(InArchive(p));
      EXPECT_FALSE(p.imageMode);
    } else {
      EXPECT_FALSE(InArchive(p));
    }
    EXPECT_TRUE(ShownAnywhere(c.message));
    EXPECT_TRUE(b->ScriptDone());
  }
}

TEST_F(ArchivePanelTest, EveryWriteIntoAnArchiveIsRefused) {
  const Bytes before = ReadBytes(tree.Host("zx/games.zip"));
  WriteBytes(tree.Host("out/mine.$c"), hob);
  struct Case {
    const char* what;
    int code;
    bool archiveActive;
  };
  // Delete and MkTRD start in the archive's panel; the copy starts in the right panel and has the
  // archive as its target.
  const Case cases[] = {{"Delete", 8, true}, {"MkTRD", 7, true}, {"Copy into it", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = &StartHeadless();
    ShowDirectory(p, "zx", "games.zip");
    EnterEntry();
    Cursor("fill.$c");
    ShowDirectory(RightPanelState, "out", "mine.$c");
    ActivePanel = c.archiveActive ? LeftPanel : RightPanel;
    b->Char(13);
    // Traced only around the command, so that setting up the panels does not count. With nothing
    // but opens and reads allowed, a write tried and then undone would fail too.
    StartHostOpTrace();
    EXPECT_TRUE(DispatchFileopsCommand(c.code));
    const std::vector<HostOpRecord> trace = StopHostOpTrace();
    for (const HostOpRecord& r : trace) EXPECT_TRUE(r.kind == HostOpOpen || r.kind == HostOpRead) << r.path;
    EXPECT_TRUE(ShownAnywhere("An archive is read only: nothing is written into it."));
    EXPECT_EQ(ReadBytes(tree.Host("zx/games.zip")), before);
    EXPECT_TRUE(fs::exists(tree.Host("out/mine.$c")));
    // The panel choice is global and the copy case moves it to the right, so it is put back.
    ActivePanel = LeftPanel;
  }
}

}  // namespace
