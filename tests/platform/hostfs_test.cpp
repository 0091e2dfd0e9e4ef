/*
 * Checks how DOS-style file calls behave on top of a host file system: wildcard matching, shown
 * names, path translation, packed times, searches, drive letters and attributes. The pure string
 * and time conversions come first, as tables of input and expected output. The rest run in a
 * fixture that builds a temporary tree and keeps its path in both host and DOS form, so one place
 * can be reached either way. Many of them move the process's current directory, which the calls
 * under test read and change, so steps within a test depend on the ones before them, and the
 * fixture puts the directory back at the end.
 */
#include "platform/hostfs.h"
#include "shell/panel_fixture.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/hostfile.h"

namespace {

// Base and extension are matched apart, and a missing extension counts as an empty one, which is
// why "readme" fits "*.*". In "?a.c" the "?" uses up the only "a" of "a.c", so the "a" after it
// has nothing left to match.
TEST(MatchWildcard, DosRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"x.$", "*.$?", true},  // "?" at the end of a part matches nothing
      {"x.$c", "*.$?", true},
      {"x.$cc", "*.$?", false},
      {"x.c", "*.$?", false},
      {"GAME.TRD", "*.trd", true},  // case does not matter
      {"game.trd", "*.TRD", true},
      {"game.trdx", "*.trd", false},
      {"Elite Collection.trd", "*.trd", true},
      {"a.b.trd", "*.trd", true},  // split at the last dot
      {"a.trd.bak", "*.trd", false},
      {"readme", "*.*", true},
      {"..", "*.*", true},
      {"..", "*.trd", false},
      {"ab.c", "a?.c", true},
      {"a.c", "a?.c", true},
      {"a.c", "?a.c", false},  // "?" before a character must match one
      {"abc.d", "a*x.d", true},  // "*" ends its part
      {"x.trd", "x", false},    // no dot in the pattern: no extension
      {"x", "x", true},
      {"x", "x.*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

// Host names are UTF-8 and counted in characters: "Привет мир.trd" has a
// base of 10 characters, cut to 7 and the mark; the Cyrillic letters stay
// letters (shown over "?" columns), code page 437's own stay its glyphs.
TEST(DisplayName, CountsCharactersOfUtf8Names) {
  struct Case {
    const char* host;
    const char* shown;
    std::u16string uni;
    bool shortened;
  };
  const Case cases[] = {
      {"\xC3\x9C" "ber.trd", "\x9A" "ber.trd", u"", false},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80.trd", "?????? ~.trd",
       std::u16string(u"Привет") + u'\0' + u'\0' + u'\0' + u'\0' + u'\0' + u'\0', true},
      {"\xCE\xBB\xCE\xBE.scl", "??.scl", std::u16string(u"λξ") + std::u16string(4, u'\0'), false},
      {"\xCE\xB1.scl", "\xE0.scl", u"", false},  // alpha is one of code page 437's
      {"bad\xFF.trd", "bad\xB0.trd", u"", false},          // a byte that is no UTF-8
      {"\xE6\x97\xA5.trd", "\xB0.trd", u"", false},          // a wide character
      {"a\x01" "b.trd", "a\xB0" "b.trd", u"", false},       // a control character
  };
  for (const Case& c : cases) {
    // Both outputs start out wrong on purpose, so a call that leaves either one unwritten fails
    // the row. A name that needs no Unicode must clear uni, not just leave it alone.
    bool shortened = !c.shortened;
    std::u16string uni = u"x";
    EXPECT_EQ(DisplayName(c.host, &shortened, &uni), c.shown) << c.host;
    EXPECT_EQ(uni, c.uni) << c.host;
    EXPECT_EQ(shortened, c.shortened) << c.host;
  }
}

TEST(DisplayName, NamesThatFitStayAndOthersAreMarked) {
  struct Case {
    const char* host;
    const char* shown;
    bool shortened;
  };
  // A base over 8 characters is cut to 7 and "~", an extension over 3 to 2 and "~": "my.directory"
  // becomes "my.di~". A name whose only dot comes first is not split and may fill 12 columns, so
  // ".a-very-long-hidden" keeps 11 characters and the mark. "a.b.trd" is short enough but is
  // marked all the same, because its inner dot was replaced.
  const Case cases[] = {
      {"GAME.TRD", "GAME.TRD", false},
      {"abcdefgh.abc", "abcdefgh.abc", false},
      {"tools", "tools", false},
      {"..", "..", false},
      {".config", ".config", false},
      {"Elite Collection.trd", "Elite C~.trd", true},
      {"abcdefghi.trd", "abcdefg~.trd", true},
      {"a.b.trd", "a_b~.trd", true},  // the shown base keeps no dot
      {"LongDirectoryName", "LongDir~", true},
      {"my.directory", "my.di~", true},
      {".a-very-long-hidden", ".a-very-lon~", true},
  };
  for (const Case& c : cases) {
    bool shortened = !c.shortened;
    EXPECT_EQ(DisplayName(c.host, &shortened), c.shown) << c.host;
    EXPECT_EQ(shortened, c.shortened) << c.host;
  }
}

// Only the root ends in a backslash. Doubled slashes, "." and ".." are folded without the
// directories having to exist: in "/a/b/../c/." the ".." removes "b" and the last "." adds
// nothing, which leaves "C:\a\c".
TEST(HostToDosPath, Forms) {
  EXPECT_EQ(HostToDosPath("/"), "C:\\");
  EXPECT_EQ(HostToDosPath("/home/user/zx"), "C:\\home\\user\\zx");
  EXPECT_EQ(HostToDosPath("/home//user/zx/"), "C:\\home\\user\\zx");
  EXPECT_EQ(HostToDosPath("/a/b/../c/."), "C:\\a\\c");
  EXPECT_EQ(HostToDosPath(""), "");
}

// Builds the expected value independently of PackFatTime. The date half has the year since 1980
// from bit 9, the month from bit 5 and then the day; the time half has the hour from bit 11, the
// minute from bit 5 and then the seconds halved. 5 March 1999, 7:04:06 gives 0x2665 and 0x3883,
// together 0x26653883.
uint32_t Fat(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(PackFatTime, LocalTimeWithDateInTheHighHalf) {
  struct tm tm {};
  // Years count from 1900 and months from 0, so 99 and 2 mean March 1999. The -1 in tm_isdst lets
  // mktime work out daylight saving time, so the local hour comes back unchanged in whatever zone
  // the test runs.
  tm.tm_year = 99;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 4;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  // Seconds are stored in steps of two, so the 7 given above comes back as 6.
  EXPECT_EQ(PackFatTime(mktime(&tm)), Fat(1999, 3, 5, 7, 4, 6));
  tm = {};
  tm.tm_year = 70;
  // The second of January keeps the result of mktime positive in zones ahead of UTC too, where the
  // first would fall before the epoch.
  tm.tm_mday = 2;
  tm.tm_isdst = -1;
  EXPECT_EQ(PackFatTime(mktime(&tm)), Fat(1980, 1, 1, 0, 0, 0));  // before 1980: the earliest date
}

// A temporary tree; the current directory is put back afterwards.
class HostFsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    saved_ = cwd;
    free(cwd);
    char tmpl[] = "/tmp/pelmora-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The links in the path are resolved here because getcwd reports a resolved path; if /tmp were
    // a link, comparisons of Cwd() with dir_ would fail.
    dir_ = std::filesystem::canonical(tmpl).string();
    dos_ = HostToDosPath(dir_);
  }
  void TearDown() override {
    // The process has to leave the tree before it is removed. Owner permissions are then added
    // back on the top directory, so that its entries can be listed and deleted.
    ASSERT_EQ(chdir(saved_.c_str()), 0);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir_);
  }
  // Creates or overwrites a file but not the directories above it, so MakeDir must come first for
  // a nested path. The stream is a temporary, so the content is written out and the file closed by
  // the end of the statement.
  void Touch(const std::string& relative, const std::string& content = "") {
    std::ofstream(dir_ + "/" + relative) << content;
  }
  void MakeDir(const std::string& relative) { std::filesystem::create_directories(dir_ + "/" + relative); }
  // Only ASCII letters change, by 32 ("g", 103, becomes "G", 71); the bytes of a UTF-8 name pass
  // through untouched.
  std::string Up(const std::string& s) {
    std::string u = s;
    std::transform(u.begin(), u.end(), u.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return u;
  }
  // Passing null makes getcwd allocate the buffer, which must be freed here. The result is empty
  // when the current directory cannot be named, for instance after it was removed.
  std::string Cwd() {
    char* cwd = getcwd(nullptr, 0);
    std::string s = cwd ? cwd : "";
    free(cwd);
    return s;
  }
  // saved_ is the directory to go back to, dir_ the root of the tree as a host path, and dos_ that
  // same root as a path on drive C.
  std::string saved_, dir_, dos_;
};

TEST_F(HostFsTree, UpperCasedDosPathsReachTheRealNames) {
  MakeDir("Games/sub");
  Touch("Games/Elite Collection.trd");
  std::string host;
  // Starting from -1 shows that a successful call writes 0 and does not merely leave the variable
  // alone.
  int err = -1;
  ASSERT_TRUE(ResolveDosPath(Up(dos_) + "\\GAMES\\ELITE COLLECTION.TRD", host, &err));
  EXPECT_EQ(host, dir_ + "/Games/Elite Collection.trd");
  EXPECT_EQ(err, 0);
  // A name not there yet is kept as typed, for a file about to be made.
  ASSERT_TRUE(ResolveDosPath(dos_ + "\\games\\NEW.TRD", host, &err));
  EXPECT_EQ(host, dir_ + "/Games/NEW.TRD");
  // The trailing dot of the dotted form names the same directory.
  ASSERT_TRUE(ResolveDosPath(dos_ + "\\GAMES.\\SUB.", host, &err));
  EXPECT_EQ(host, dir_ + "/Games/sub");
  // A missing directory on the way is "path not found".
  EXPECT_FALSE(ResolveDosPath(dos_ + "\\nowhere\\x.trd", host, &err));
  EXPECT_EQ(err, ErrPathNotFound);
  // Going through a file as if it were a directory gives the same error as a missing directory.
  EXPECT_FALSE(ResolveDosPath(dos_ + "\\Games\\Elite Collection.trd\\x", host, &err));
  EXPECT_EQ(err, ErrPathNotFound);
}

TEST_F(HostFsTree, AnExactMatchWinsOverOneThatDiffersInCase) {
  MakeDir("Foo");
  MakeDir("foo");
  std::string host;
  ASSERT_TRUE(ResolveDosPath(dos_ + "\\foo", host, nullptr));
  EXPECT_EQ(host, dir_ + "/foo");
  ASSERT_TRUE(ResolveDosPath(dos_ + "\\Foo", host, nullptr));
  EXPECT_EQ(host, dir_ + "/Foo");
  // Neither directory matches "FOO" exactly, so byte order decides: "F" (0x46) sorts before "f"
  // (0x66). The test needs a file system that tells case apart, or the two directories would be
  // one.
  ASSERT_TRUE(ResolveDosPath(dos_ + "\\FOO", host, nullptr));
  EXPECT_EQ(host, dir_ + "/Foo");  // the first in byte order
}

TEST_F(HostFsTree, ChangeDirectoryForms) {
  MakeDir("Games/Sub");
  int err = -1;
  // Each change below starts from where the last one ended: the tree's root, Games, Games/Sub, and
  // back up two levels.
  ASSERT_TRUE(ChangeDirectory(Up(dos_), &err));
  EXPECT_EQ(Cwd(), dir_);
  ASSERT_TRUE(ChangeDirectory("GAMES", &err));  // relative
  EXPECT_EQ(Cwd(), dir_ + "/Games");
  ASSERT_TRUE(ChangeDirectory("C:sub", &err));  // relative to drive C's directory
  EXPECT_EQ(Cwd(), dir_ + "/Games/Sub");
  ASSERT_TRUE(ChangeDirectory("..\\..", &err));
  EXPECT_EQ(Cwd(), dir_);
  std::string dos;
  // Drive 0 is the current drive and 3 is C, counting from A as 1; both report the same directory
  // here.
  ASSERT_TRUE(GetDriveDirectory(0, dos, &err));
  EXPECT_EQ(dos, dos_);
  ASSERT_TRUE(ChangeDirectory("\\", &err));  // the root of the current drive
  EXPECT_EQ(Cwd(), "/");
  ASSERT_TRUE(GetDriveDirectory(3, dos, &err));
  EXPECT_EQ(dos, "C:\\");
  ASSERT_TRUE(ChangeDirectory("..", &err));  // the root has no parent to go to
  EXPECT_EQ(Cwd(), "/");
  // This one takes a host path, and brings the process back into the tree so that the failed
  // change below can be seen to leave the directory as it was.
  ASSERT_TRUE(ChangeDirectoryHost(dir_ + "/Games", &err));
  EXPECT_FALSE(ChangeDirectory("missing", &err));
  EXPECT_EQ(err, ErrPathNotFound);
  EXPECT_EQ(Cwd(), dir_ + "/Games");
}

TEST_F(HostFsTree, DriveLettersOtherThanC) {
  struct Case {
    const char* path;
    int drive;
    int error;
  };
  // A and B are known letters with nothing in them, so they are "not ready"; the letters past C
  // are invalid drives. The number is the letter's place in the alphabet, so Z is 26.
  const Case cases[] = {
      {"A:\\", 1, ErrNotReady}, {"b:games", 2, ErrNotReady}, {"D:\\", 4, ErrInvalidDrive},
      {"Z:", 26, ErrInvalidDrive},
  };
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  for (const Case& c : cases) {
    int err = 0;
    EXPECT_FALSE(ChangeDirectory(c.path, &err)) << c.path;
    EXPECT_EQ(err, c.error) << c.path;
    std::string s;
    // Cleared because the error from ChangeDirectory is the same one expected next, and would
    // otherwise hide a call that set none.
    err = 0;
    EXPECT_FALSE(GetDriveDirectory(c.drive, s, &err)) << c.path;
    EXPECT_EQ(err, c.error) << c.path;
    uint64_t bytes = 0;
    EXPECT_FALSE(DriveFreeSpace(c.drive, bytes, &err));
    EXPECT_EQ(err, c.error) << c.path;
  }
  EXPECT_EQ(Cwd(), dir_);
  EXPECT_TRUE(DriveLetterKnown(1) && DriveLetterKnown(3));
  EXPECT_FALSE(DriveLetterKnown(4));
  uint64_t bytes = 0;
  int err = -1;
  EXPECT_TRUE(DriveFreeSpace(0, bytes, &err));
  EXPECT_GT(bytes, 0u);
  EXPECT_TRUE(DirectoryFreeSpace(dos_, bytes, &err));
  EXPECT_FALSE(DirectoryFreeSpace(dos_ + "\\missing\\deeper", bytes, &err));
  EXPECT_EQ(err, ErrPathNotFound);
}

TEST_F(HostFsTree, ARemovedCurrentDirectoryFallsBackToItsNearestAncestor) {
  MakeDir("keep/gone/deeper");
  ASSERT_EQ(chdir((dir_ + "/keep/gone/deeper").c_str()), 0);
  std::filesystem::remove_all(dir_ + "/keep/gone");
  std::string dos;
  int err = -1;
  // Asking for the directory also moves the process: "gone" and "deeper" no longer exist, so it
  // lands in "keep", the closest one that still does.
  ASSERT_TRUE(GetDriveDirectory(3, dos, &err));
  EXPECT_EQ(dos, dos_ + "\\keep");
  EXPECT_EQ(Cwd(), dir_ + "/keep");
}

// Runs a search to its end and gives the host names sorted, since a directory's own order is not
// defined. True means that it ended with DOS error 18, no more files; a search that matches
// nothing ends that way too, so it returns true with an empty list.
bool Find(const std::string& pattern, uint8_t attributes, std::vector<std::string>& names) {
  names.clear();
  FindSearch search;
  FindRecord r;
  for (bool ok = FindFirst(pattern, attributes, search, r); ok; ok = FindNext(search, r)) names.push_back(r.hostName);
  std::sort(names.begin(), names.end());
  return search.error == 18;
}

TEST_F(HostFsTree, SearchesFindWhatTheirAttributesAllow) {
  MakeDir("sub");
  MakeDir(".hiddendir");
  Touch("a.trd", "12345");
  Touch(".hid.trd");
  Touch("B.TRD");
  // Four entries that match "*.trd" by name but differ in kind. A link is judged by what it leads
  // to: the one to a.trd is found as a file, while the one to the pipe and the one to nowhere are
  // left out.
  ASSERT_EQ(mkfifo((dir_ + "/pipe.trd").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ + "/dead.trd").c_str()), 0);
  ASSERT_EQ(symlink("a.trd", (dir_ + "/link.trd").c_str()), 0);
  ASSERT_EQ(symlink("pipe.trd", (dir_ + "/pipelink.trd").c_str()), 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::vector<std::string> names;
  using V = std::vector<std::string>;
  EXPECT_TRUE(Find("*.trd", AttrArchive, names));
  EXPECT_EQ(names, (V{"B.TRD", "a.trd", "link.trd"}));  // no hidden file, pipe (linked or not) or dangling link
  EXPECT_TRUE(Find("*.TRD", AttrArchive | AttrHidden, names));
  EXPECT_EQ(names, (V{".hid.trd", "B.TRD", "a.trd", "link.trd"}));
  // The directory attribute adds directories to the plain files and does not replace them.
  EXPECT_TRUE(Find("*.*", AttrDirectory, names));
  EXPECT_EQ(names, (V{".", "..", "B.TRD", "a.trd", "link.trd", "sub"}));
  EXPECT_TRUE(Find(Up(dos_) + "\\*.*", AttrDirectory | AttrHidden, names));
  // The six names found above, plus .hid.trd and .hiddendir, now that hidden entries are allowed.
  EXPECT_EQ(names.size(), 8u);
  std::vector<FindRecord> found;
  int err = -1;
  // The true asks for directories only, so a.trd and the other files are dropped although "*.*"
  // matches them.
  ASSERT_TRUE(SearchDirectory("*.*", 0x37, true, found, &err));
  names.clear();
  for (const FindRecord& r : found) names.push_back(r.hostName);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (V{".", "..", ".hiddendir", "sub"}));
  EXPECT_TRUE(Find("*.scl", AttrArchive, names));
  EXPECT_TRUE(names.empty());
  FindSearch search;
  FindRecord r;
  EXPECT_FALSE(FindFirst(dos_ + "\\missing\\*.*", AttrArchive, search, r));
  // A missing directory has an error of its own, which sets it apart from a search that found
  // nothing and ended with 18.
  EXPECT_EQ(search.error, ErrPathNotFound);
}

TEST_F(HostFsTree, SeveralSearchesInOneReadEachGetTheirOwnRecords) {
  MakeDir("sub.trd");
  Touch("a.trd");
  Touch("b.scl");
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // Results go by position: the records for queries[i] land in found[i]. An entry may answer
  // several queries, as a.trd does for the second and third.
  const FindQuery queries[] = {{"*.*", 0x37, true}, {"*.trd", AttrArchive, false}, {"*.*", AttrArchive, false}};
  std::vector<FindRecord> found[3];
  int err = -1;
  ASSERT_TRUE(SearchCurrentDirectory(queries, found, &err));
  EXPECT_EQ(err, 0);
  auto names = [](const std::vector<FindRecord>& records) {
    std::vector<std::string> n;
    for (const FindRecord& r : records) n.push_back(r.hostName);
    std::sort(n.begin(), n.end());
    return n;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(found[0]), (V{".", "..", "sub.trd"}));
  EXPECT_EQ(names(found[1]), (V{"a.trd"}));  // the directory needs the directory attribute
  EXPECT_EQ(names(found[2]), (V{"a.trd", "b.scl"}));
  // Three queries need three result lists; with two the call is refused.
  std::vector<FindRecord> tooFew[2];
  EXPECT_FALSE(SearchCurrentDirectory(queries, tooFew, &err));
}

TEST_F(HostFsTree, TheRootHasNoDotEntries) {
  MakeDir("sub");
  MakeDir(".config");
  Touch("a.trd");
  // Makes the temporary tree drive C until the end of the scope, so "C:\" below means dir_ and not
  // the host's own root.
  ScopedHostRoot root(dir_);
  std::vector<std::string> names;
  Find("C:\\*.*", AttrDirectory | AttrHidden, names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".config", "a.trd", "sub"}));
  // A subdirectory has both.
  names.clear();
  Find("C:\\sub\\*.*", AttrDirectory | AttrHidden, names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
}

// C: in a directory of its own: paths map onto it both ways, ".." stops at
// it, and a host path outside it is shown as its root.
TEST_F(HostFsTree, DriveCInADirectoryOfItsOwn) {
  MakeDir("Games/zx");
  ScopedHostRoot root(dir_);
  EXPECT_EQ(HostToDosPath(dir_), "C:\\");
  EXPECT_EQ(HostToDosPath(dir_ + "/Games/zx"), "C:\\Games\\zx");
  EXPECT_EQ(HostToDosPath("/elsewhere"), "C:\\");
  std::string host;
  int err = -1;
  ASSERT_TRUE(ResolveDosPath("C:\\GAMES\\ZX", host, &err));
  EXPECT_EQ(host, dir_ + "/Games/zx");
  ASSERT_TRUE(ResolveDosPath("C:\\..\\..\\Games", host, &err));
  EXPECT_EQ(host, dir_ + "/Games");
  ASSERT_TRUE(ChangeDirectory("C:\\Games\\zx", &err));
  EXPECT_EQ(Cwd(), dir_ + "/Games/zx");
  ASSERT_TRUE(ChangeDirectory("\\", &err));
  EXPECT_EQ(Cwd(), dir_);
  ASSERT_TRUE(ChangeDirectory("..", &err));  // no parent above the root
  EXPECT_EQ(Cwd(), dir_);
  std::string dos;
  ASSERT_TRUE(GetDriveDirectory(3, dos, &err));
  EXPECT_EQ(dos, "C:\\");
}

TEST_F(HostFsTree, RecordsCarryAttributesSizeAndTime) {
  MakeDir(".cfg");
  Touch("Elite Collection.trd", std::string(300, 'x'));
  struct tm tm {};
  tm.tm_year = 99;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 4;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  // The first entry is the access time and the second the modification time; both are set to the
  // same moment.
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/Elite Collection.trd").c_str(), times, 0), 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  FindSearch search;
  FindRecord r;
  ASSERT_TRUE(FindFirst("elite*.trd", AttrArchive, search, r));
  EXPECT_EQ(r.hostName, "Elite Collection.trd");
  EXPECT_EQ(r.name, "Elite C~.trd");
  EXPECT_TRUE(r.shortened);
  EXPECT_EQ(r.attr, AttrArchive);
  EXPECT_EQ(r.size, 300u);
  // Shifting out the low half compares the date alone. The next check takes the minute from bits 5
  // to 10 of the time half.
  EXPECT_EQ(r.time >> 16, Fat(1999, 3, 5, 0, 0, 0) >> 16);
  EXPECT_EQ((r.time >> 5) & 0x3F, 4u);
  ASSERT_TRUE(FindFirst("*.*", AttrDirectory | AttrHidden, search, r));
  // FindFirst has already filled r with the first match, so the body must run before FindNext
  // replaces it. A leading dot makes ".cfg" hidden, but ".." is a plain directory entry despite
  // its dots.
  do {
    if (r.hostName == ".cfg") {
      EXPECT_EQ(r.attr, AttrDirectory | AttrHidden);
    } else if (r.hostName == "..") {
      EXPECT_EQ(r.attr, AttrDirectory);
    }
  } while (FindNext(search, r));
}

TEST_F(HostFsTree, ReadOnlyAttributeClearsAndRestoresWriteBits) {
  Touch("game.trd");
  const std::string path = dir_ + "/game.trd";
  uint8_t attr = 0;
  int err = -1;
  ASSERT_TRUE(GetFileAttributes(path, attr, &err));
  EXPECT_EQ(attr, AttrArchive);
  ASSERT_TRUE(SetFileAttributes(path, AttrReadOnly | AttrArchive, &err));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mode is read straight from the host, so this does not rely on GetFileAttributes. 0222
  // covers the write bits of owner, group and others, and all three must be gone.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_TRUE(GetFileAttributes(path, attr, &err));
  EXPECT_EQ(attr, AttrReadOnly | AttrArchive);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  FindSearch search;
  FindRecord r;
  ASSERT_TRUE(FindFirst("GAME.TRD", AttrArchive, search, r));  // read-only files are always found
  EXPECT_EQ(r.attr, AttrReadOnly | AttrArchive);
  ASSERT_TRUE(SetFileAttributes(path, AttrArchive, &err));
  ASSERT_TRUE(GetFileAttributes(path, attr, &err));
  EXPECT_EQ(attr, AttrArchive);
  // A missing file in an existing directory is "file not found", unlike the "path not found" of a
  // missing directory.
  EXPECT_FALSE(SetFileAttributes(dir_ + "/missing.trd", AttrArchive, &err));
  EXPECT_EQ(err, ErrFileNotFound);
}

}  // namespace
