// The index over archives and tapes through the batch tool: every file of
// every image, SCL archive, HoBeta file and tape in an archive (one nested
// level) and on the host is recorded with its member path, as bsdtar and
// ls --json list them, with the digest sha1sum gives its data; damaged
// archives and members are reported and the run goes on; an archive is
// read again only when its size or time changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "index/database_core.h"
#include "index/member_fixture.h"
#include "platform/hostfile.h"

namespace {

const std::string MemberIndexCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

std::string MemberIndexQ(const std::string& s) { return "'" + s + "'"; }

nlohmann::json MemberIndexSearch(const std::string& db, const std::string& args) {
  std::string out;
  EXPECT_EQ(RunShell(MemberIndexCli + " search --db " + MemberIndexQ(db) + " --json " + args, out), 0) << args;
  return nlohmann::json::parse(out);
}

std::set<MemberRow> MemberIndexRows(const nlohmann::json& list) {
  std::set<MemberRow> rows;
  for (const auto& f : list)
    rows.insert({f["image"].get<std::string>(), f["member"].is_null() ? "" : f["member"].get<std::string>(),
                 f["name"].get<std::string>(), f["type"].get<std::string>(), f["start"].get<int>(),
                 f["length"].get<int>(), f["sectors"].get<int>(),
                 f["autostart"].is_null() ? -1 : f["autostart"].get<int>()});
  return rows;
}

// Runs index; its standard output, standard error in *err.
int Index(const std::string& db, const std::string& root, std::string& out, std::string* err = nullptr) {
  const std::string errFile = root + "/../index.err";
  const int code = RunShell(MemberIndexCli + " index --db " + MemberIndexQ(db) + " " + MemberIndexQ(root) + " 2>" + MemberIndexQ(errFile), out);
  if (err) {
    const Bytes e = ReadBytes(errFile);
    err->assign(e.begin(), e.end());
  }
  return code;
}

class MemberIndexTest : public ::testing::Test {
 protected:
  MemberTree t;
  std::string db = t.dir.File("index.db");
  std::string out, err;
  int code = 0;

  void SetUp() override { code = Index(db, t.root, out, &err); }

  // One more image added to the 7z archive by 7z.
  void Image7z() {
    std::filesystem::create_directories(t.stage + "/sub");
    ImageBuilder b;
    b.AddFile({"newfile", 'C', 30004, 100, 1}, 30);
    b.Save(t.stage + "/sub/new.trd");
    std::string ignored;
    RunShell("cd " + MemberIndexQ(t.stage) + " && 7z a -bso0 -bsp0 " + MemberIndexQ(t.sevenZip) + " sub/new.trd >/dev/null 2>&1", ignored);
  }
};

TEST_F(MemberIndexTest, RecordsEveryFileInArchivesAndTapesAsTheToolsListThem) {
  const std::set<MemberRow> expected = t.Expected();
  // The tools found what the fixture put there: both copies of the image,
  // the nested one, the tape in the ZIP and as TZX in the 7z, the sound
  // member after the damaged ones.
  std::set<std::string> members;
  for (const MemberRow& r : expected) members.insert(std::get<1>(r));
  EXPECT_EQ(members, (std::set<std::string>{"", "disk/one.trd", "copy/one.trd", "two.scl", "three.$c", "tape.tap",
                                            "inner.tgz/deep.trd", "two.trd", "tape.tzx", "ok.trd"}));
  const nlohmann::json found = MemberIndexSearch(db, "");
  EXPECT_EQ(MemberIndexRows(found), expected);
  // Each digest is sha1sum's of the data the fixture made.
  for (const auto& f : found) {
    const auto known = t.data.find({f["name"].get<std::string>(), f["type"].get<std::string>()});
    ASSERT_NE(known, t.data.end()) << f.dump();
    EXPECT_EQ(f["sha1"], Sha1sumOf(known->second)) << f.dump();
  }
  // A tape's 10-character name is found whole, with its type letter.
  EXPECT_EQ(MemberIndexSearch(db, "--name tapebytes1.C").size(), 2u);
  EXPECT_EQ(MemberIndexSearch(db, "--name 'tape*1'").size(), 2u);
}

TEST_F(MemberIndexTest, ReportsDamagedArchivesMembersAndTapesAndGoesOn) {
  // Each damaged one is named, the archive and the member joined by '/'.
  for (const std::string& line : {t.badArchive + ": The archive is damaged or of an unknown kind.",
                                  t.mixed + "/corrupt.trd: The archive is damaged or of an unknown kind.",
                                  t.mixed + "/broken.trd: Wrong format of the TRD file.",
                                  t.mixed + "/big.trd: The file is too large to be opened from the archive.",
                                  t.looseTape + ": block 3: bad checksum",
                                  t.root + "/tapes/cut.tap: block 2: truncated"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  EXPECT_NE(out.find("6 unreadable"), std::string::npos) << out;
  // What lies after them was recorded: the sound member, the image after
  // the archives, both files of the damaged tape.
  EXPECT_EQ(MemberIndexSearch(db, "--name okfile").size(), 1u);
  EXPECT_EQ(MemberIndexSearch(db, "--name lastfile").size(), 1u);
  EXPECT_EQ(MemberIndexSearch(db, "--name loosefile").size(), 1u);
  EXPECT_EQ(MemberIndexSearch(db, "--name cutfile").size(), 1u);
  std::string rows;
  RunShell("sqlite3 " + MemberIndexQ(db) + " \"SELECT kind, error IS NOT NULL FROM images ORDER BY path\"", rows);
  // The damaged archive and the one with damaged members are marked to be
  // read again.
  EXPECT_EQ(rows, "archive|1\narchive|0\narchive|1\narchive|0\ntrd|0\ntape|0\ntape|0\ntrd|0\n");
}

TEST_F(MemberIndexTest, DupesNameEachMemberThatHoldsTheData) {
  std::string list;
  ASSERT_EQ(RunShell(MemberIndexCli + " dupes --db " + MemberIndexQ(db) + " --json", list), 0);
  std::map<std::string, std::set<std::string>> where;  // sha1: image/member
  for (const auto& g : nlohmann::json::parse(list))
    for (const auto& f : g["files"])
      where[g["sha1"]].insert(f["image"].get<std::string>() + "/" + f["member"].get<std::string>());
  // Two members of one archive hold the same image; the tape is in two
  // archives, once as TAP and once as TZX.
  EXPECT_EQ(where[Sha1sumOf(t.data.at({"alpha", "C"}))],
            (std::set<std::string>{t.zip + "/disk/one.trd", t.zip + "/copy/one.trd"}));
  EXPECT_EQ(where[Sha1sumOf(t.data.at({"tapeprog", "B"}))],
            (std::set<std::string>{t.zip + "/tape.tap", t.sevenZip + "/tape.tzx"}));
}

TEST_F(MemberIndexTest, AnArchiveIsReadAgainOnlyWhenItsSizeOrTimeChanged) {
  // The ZIP's bytes replaced by others of the same size, its time put
  // back: not read again, its files stay as recorded.
  struct stat before;
  ASSERT_EQ(stat(t.zip.c_str(), &before), 0);
  WriteBytes(t.zip, Bytes(static_cast<size_t>(before.st_size), 'q'));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, t.zip.c_str(), times, 0), 0);
  ASSERT_EQ(Index(db, t.root, out, &err), 0) << err;
  EXPECT_EQ(out, "0 added, 0 changed, 0 removed, 7 unchanged, 4 unreadable; 1 files recorded\n");
  // Only the archives that could not be read whole were read again: the
  // damaged one and the one with damaged members (its sound one recorded
  // again).
  EXPECT_EQ(err, "pelmora-cli: " + t.badArchive + ": The archive is damaged or of an unknown kind.\n"
                 "pelmora-cli: " + t.mixed + "/corrupt.trd: The archive is damaged or of an unknown kind.\n"
                 "pelmora-cli: " + t.mixed + "/broken.trd: Wrong format of the TRD file. (the file is 1000 bytes long, not 655360)\n"
                 "pelmora-cli: " + t.mixed + "/big.trd: The file is too large to be opened from the archive.\n");
  EXPECT_EQ(MemberIndexSearch(db, "--name alpha").size(), 2u);
  // The 7z made again with one more image, the mixed ZIP gone.
  Image7z();
  std::filesystem::remove(t.mixed);
  ASSERT_EQ(Index(db, t.root, out, &err), 0) << err;
  EXPECT_NE(out.find("changed " + t.sevenZip + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("removed " + t.mixed + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("0 added, 1 changed, 1 removed, 5 unchanged, 1 unreadable; 5 files recorded"),
            std::string::npos) << out;
  const nlohmann::json added = MemberIndexSearch(db, "--name newfile");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["member"], "sub/new.trd");
  EXPECT_TRUE(MemberIndexSearch(db, "--name okfile").empty());
  EXPECT_EQ(MemberIndexSearch(db, "--name twofile").size(), 1u);
}

// image, member, name, type, sha1
using Recorded = std::tuple<std::string, std::string, std::string, std::string, std::string>;

std::set<Recorded> RecordedFiles(const std::string& db) {
  IndexDb d;
  std::string error;
  std::vector<IndexedFile> files;
  EXPECT_TRUE(OpenIndex(db, false, d, error)) << error;
  EXPECT_TRUE(SearchIndex(d, IndexQuery{}, files, error)) << error;
  std::set<Recorded> out;
  for (const IndexedFile& f : files) out.insert({f.image, f.member, f.name, f.type, f.sha1});
  return out;
}

// Run in this process: each read of the host files a run makes (the
// images and tapes, the members staged in memory) failed in turn. The run
// goes on, reports at most that one container or member more, and the
// next run records every file a clean run records: a failure loses
// nothing for good.
TEST(MemberIndexCoreTest, AFailedReadIsReportedAndTheNextRunRecordsEverything) {
  MemberTree t;
  std::string error;
  IndexRunSummary clean, counted;
  const std::string cleanDb = t.dir.File("clean.db");
  {
    IndexDb d;
    ASSERT_TRUE(OpenIndex(cleanDb, true, d, error)) << error;
    ASSERT_TRUE(RunIndex(d, {t.root}, [](const IndexChange&) {}, nullptr, clean, error)) << error;
  }
  const std::set<Recorded> expected = RecordedFiles(cleanDb);
  ASSERT_GT(expected.size(), 15u);
  uint32_t reads;
  {
    IndexDb d;
    ASSERT_TRUE(OpenIndex(t.dir.File("count.db"), true, d, error));
    ScopedHostFault count(HostOpRead | HostOpOpen, 0, ErrNone);
    ASSERT_TRUE(RunIndex(d, {t.root}, [](const IndexChange&) {}, nullptr, counted, error));
    reads = HostFaultCount();
  }
  ASSERT_GT(reads, 10u);
  for (uint32_t n = 1; n <= reads; ++n) {
    const std::string db = t.dir.File("f" + std::to_string(n) + ".db");
    IndexDb d;
    ASSERT_TRUE(OpenIndex(db, true, d, error));
    IndexRunSummary s, again;
    {
      ScopedHostFault fault(HostOpRead | HostOpOpen, n, ErrReadFault);
      ASSERT_TRUE(RunIndex(d, {t.root}, [](const IndexChange&) {}, nullptr, s, error)) << n << ": " << error;
    }
    EXPECT_LE(s.unreadable, clean.unreadable + 1) << n;
    EXPECT_LE(s.files, clean.files) << n;
    ASSERT_TRUE(RunIndex(d, {t.root}, [](const IndexChange&) {}, nullptr, again, error)) << n;
    EXPECT_EQ(RecordedFiles(db), expected) << n;
  }
}

}  // namespace
