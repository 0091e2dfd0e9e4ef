// The index through the batch tool: every file that ls lists is recorded
// with the SHA-1 sha1sum gives its data; search answers masks, types,
// lengths and digests as a brute-force pass over the listings does; a
// second run reads only what changed; concurrent and killed runs leave a
// whole database.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "formats/tape_fixture.h"
#include "index/collection_fixture.h"
#include "index/database_core.h"
#include "index/sha1_core.h"
#include "platform/hostfile.h"
#include "platform/sqliteload.h"

namespace {

const std::string IndexCliPath = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

std::string Q(const std::string& s) { return "'" + s + "'"; }

// image, name, type, start, length, sectors
using IndexCliRow = std::tuple<std::string, std::string, std::string, int, int, int>;

std::set<IndexCliRow> Rows(const nlohmann::json& list) {
  std::set<IndexCliRow> rows;
  for (const auto& f : list)
    rows.insert(IndexCliRow(f["image"].get<std::string>(), f["name"].get<std::string>(), f["type"].get<std::string>(),
                    f["start"].get<int>(), f["length"].get<int>(), f["sectors"].get<int>()));
  return rows;
}

struct IndexCliListed {
  IndexCliRow row;
  bool deleted;
};

// Every entry of every image as ls --json gives it, and the archive's and
// HoBeta file's from the fixture.
std::vector<IndexCliListed> IndexCliBruteForce(const GeneratedCollection& c) {
  std::string command = IndexCliPath + " ls --json";
  for (const std::string& p : c.trd) command += " " + Q(p);
  std::string out;
  RunShell(command + " 2>/dev/null", out);
  std::vector<IndexCliListed> all;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line);
    for (const auto& f : j["files"])
      all.push_back({IndexCliRow(j["image"].get<std::string>(), f["name"].get<std::string>(), f["type"].get<std::string>(),
                         f["start"].get<int>(), f["length"].get<int>(), f["sectors"].get<int>()),
                     f["deleted"].get<bool>()});
  }
  for (const KnownFile& k : c.files)
    if (k.container == c.scl || k.container == c.hobeta)
      all.push_back({IndexCliRow(k.container, k.name, std::string(1, k.type), k.start, k.length, k.sectors), false});
  return all;
}

nlohmann::json Search(const std::string& db, const std::string& args) {
  std::string out;
  EXPECT_EQ(RunShell(IndexCliPath + " search --db " + Q(db) + " --json " + args, out), 0) << args;
  return nlohmann::json::parse(out);
}

class IndexCliTest : public ::testing::Test {
 protected:
  GeneratedCollection c{12};
  std::string db = c.dir.File("index.db");
  std::string root = c.dir.File("");

  void SetUp() override {
    root.pop_back();
    std::string out;
    ASSERT_EQ(RunShell(IndexCliPath + " index --db " + Q(db) + " " + Q(root) + " 2>/dev/null", out), 0);
  }
};

// The text form says what the JSON says, one sector in the singular.
TEST_F(IndexCliTest, TheTextFormCountsSectorsAsTheJsonDoes) {
  const nlohmann::json all = Search(db, "--name '*'");
  std::string out;
  ASSERT_EQ(RunShell(IndexCliPath + " search --db " + Q(db) + " --name '*'", out), 0);
  std::istringstream in(out);
  size_t lines = 0;
  int single = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_LT(lines, all.size());
    const int sectors = all[lines]["sectors"].get<int>();
    single += sectors == 1;
    const std::string said = ", " + std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors");
    const size_t at = line.find(said);
    ASSERT_NE(at, std::string::npos) << line;
    const size_t after = at + said.size();
    EXPECT_TRUE(after == line.size() || line[after] == ',' || line[after] == ' ') << line;
  }
  EXPECT_EQ(lines, all.size());
  EXPECT_GT(single, 0) << "the collection holds one-sector files";
}

// Member names come from whoever made the archive: the text forms show
// their control codes as \xNN and keep UTF-8 as it is.
TEST(IndexTextTest, MemberNamesReachTheTerminalWithoutTheirControlCodes) {
  GeneratedCollection c(1);
  const std::string zip = c.dir.File("d0/odd.zip");
  std::string out;
  ASSERT_EQ(RunShell("python3 -c \"import zipfile,sys; d=open(sys.argv[1],'rb').read(); z=zipfile.ZipFile(sys.argv[2],'w'); "
                     "z.writestr('ctl\\x1b[2J.trd', d); z.writestr('caf\\u00e9.trd', d); z.close()\" " +
                         Q(c.trd[0]) + " " + Q(zip),
                     out),
            0);
  const std::string db = c.dir.File("index.db");
  std::string root = c.dir.File("");
  root.pop_back();
  std::string indexed, found;
  ASSERT_EQ(RunShell(IndexCliPath + " index --db " + Q(db) + " " + Q(root) + " 2>&1", indexed), 0);
  ASSERT_EQ(RunShell(IndexCliPath + " search --db " + Q(db) + " --name '*' 2>&1", found), 0);
  for (const std::string* text : {&indexed, &found}) {
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
  }
  EXPECT_NE(found.find("odd.zip/ctl\\x1B[2J.trd: "), std::string::npos) << found;
  EXPECT_NE(found.find("odd.zip/caf\xC3\xA9.trd: "), std::string::npos) << found;
}

TEST(Sha1Test, AgreesWithSha1sum) {
  for (size_t n : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 6912, 65543}) {
    const Bytes data = Pattern(n, static_cast<uint8_t>(n));
    const std::string expected = Sha1sumOf(data);
    EXPECT_EQ(Sha1Hex(Sha1OfWith(data, false)), expected) << n << " bytes";
    EXPECT_EQ(Sha1Hex(Sha1OfWith(data, true)), expected) << n << " bytes, " << (Sha1HasInstructions() ? "with" : "without")
                                                         << " the SHA instructions";
  }
}

TEST_F(IndexCliTest, RecordsEveryLiveFileLsListsWithTheDigestSha1sumGives) {
  std::set<IndexCliRow> live, all;
  for (const IndexCliListed& l : IndexCliBruteForce(c)) {
    all.insert(l.row);
    if (!l.deleted) live.insert(l.row);
  }
  const nlohmann::json found = Search(db, "");
  EXPECT_EQ(Rows(found), live);
  EXPECT_EQ(Rows(Search(db, "--deleted")), all);
  // Each digest is sha1sum's of the data the fixture wrote.
  for (const auto& f : found) {
    const KnownFile* k = nullptr;
    for (const KnownFile& known : c.files)
      if (known.container == f["image"] && known.name == f["name"] && std::string(1, known.type) == f["type"])
        k = &known;
    ASSERT_NE(k, nullptr) << f.dump();
    EXPECT_EQ(f["sha1"], Sha1sumOf(k->data)) << f.dump();
    EXPECT_TRUE(f["member"].is_null());
  }
  // The damaged image is reported and recorded without files.
  std::string out;
  RunShell("sqlite3 " + Q(db) + " \"SELECT path, error IS NOT NULL FROM images WHERE path LIKE '%damaged%'\"", out);
  EXPECT_EQ(out, c.damaged + "|1\n");
}

struct MaskCase {
  const char* args;      // search options
  const char* mask;      // the brute force: names ("" for any), then the other filters
  const char* type;      // "" for any
  int length;            // -1 for any
  bool deleted;
};

// The masks by fnmatch: without case for the name, the type as it stands;
// a deleted entry's lost first character matches any.
bool OracleMatches(const std::string& masks, const IndexCliRow& r, bool deleted = false) {
  std::istringstream in(masks);
  std::string one;
  std::string text = masks;
  for (char& ch : text)
    if (ch == ',') ch = ' ';
  std::istringstream words(text);
  bool any = false, match = false;
  while (words >> one) {
    any = true;
    const size_t dot = one.rfind('.');
    const std::string namePart = dot == std::string::npos ? one : one.substr(0, dot);
    const std::string typePart = dot == std::string::npos ? "*" : one.substr(dot + 1);
    const bool typeOk = typePart == "*" || typePart == "?" || typePart == std::get<2>(r);
    std::string name = std::get<1>(r);
    if (deleted && !name.empty() && !namePart.empty() && namePart[0] != '*') name[0] = namePart[0];
    if (typeOk && fnmatch(namePart.c_str(), name.c_str(), FNM_CASEFOLD) == 0) match = true;
  }
  return !any || match;
}

TEST_F(IndexCliTest, SearchAnswersAsABruteForcePassOverTheListings) {
  const MaskCase cases[] = {
      {"--name '*'", "*", "", -1, false},
      {"--name 'e*'", "e*", "", -1, false},
      {"--name '?lite'", "?lite", "", -1, false},
      {"--name 'ELITE*'", "ELITE*", "", -1, false},
      {"--name 'elite*,boot'", "elite*,boot", "", -1, false},
      {"--name 'elite* boot zeta'", "elite* boot zeta", "", -1, false},
      {"--name 'e lite'", "e lite", "", -1, false},
      {"--name '*.B'", "*.B", "", -1, false},
      {"--name 'e*.C,*.#'", "e*.C,*.#", "", -1, false},
      {"--name '*.b'", "*.b", "", -1, false},
      {"--type B", "", "B", -1, false},
      {"--name 'm*' --type C", "m*", "C", -1, false},
      {"--length 511", "", "", 511, false},
      // Masks that start with a wildcard and end in letters: the reversed
      // names find them.
      {"--name '*ite'", "*ite", "", -1, false},
      {"--name '*ITE.C'", "*ITE.C", "", -1, false},
      {"--name '*2'", "*2", "", -1, false},
      {"--name '*oot,e*'", "*oot,e*", "", -1, false},
      {"--name '*e.?,*f'", "*e.?,*f", "", -1, false},
      {"--name '?lite.B'", "?lite.B", "", -1, false},
      {"--name '*t?'", "*t?", "", -1, false},
      {"--name '*ta' --type C", "*ta", "C", -1, false},
      // Masks with neither a literal start nor a literal end: three literal
      // characters in a row anywhere are found through the trigrams, fewer
      // by reading every row.
      {"--name '*lite1?'", "*lite1?", "", -1, false},
      {"--name '*lite?'", "*lite?", "", -1, false},
      {"--name '*ELITE*'", "*ELITE*", "", -1, false},
      {"--name '*iT*'", "*iT*", "", -1, false},
      {"--name '?L*'", "?L*", "", -1, false},
      {"--name a", "a", "", -1, false},
      {"--name '*a*'", "*a*", "", -1, false},
      {"--name '?iz?y'", "?iz?y", "", -1, false},
      {"--name '*ani*,*zz*,?oo?'", "*ani*,*zz*,?oo?", "", -1, false},
      {"--name '*lit*.C,*eta*.B'", "*lit*.C,*eta*.B", "", -1, false},
      {"--name '*LIT*.c'", "*LIT*.c", "", -1, false},
      {"--name '*lit*' --type B", "*lit*", "B", -1, false},
      {"--name '*lite2*,e*'", "*lite2*,e*", "", -1, false},
      {"--name '?lite*2'", "?lite*2", "", -1, false},
      // Deleted entries, whose first character is lost, by every kind of
      // mask.
      {"--deleted --name '*lit*'", "*lit*", "", -1, true},
      {"--deleted --name 'eli*'", "eli*", "", -1, true},
      {"--deleted --name 'elite'", "elite", "", -1, true},
      {"--deleted --name 'zeta,boot'", "zeta,boot", "", -1, true},
      {"--deleted --name '?lite*'", "?lite*", "", -1, true},
      {"--deleted --name 'Eli?e*'", "Eli?e*", "", -1, true},
      {"--deleted --name '*ite'", "*ite", "", -1, true},
      {"--deleted --name 'e*e'", "e*e", "", -1, true},
  };
  const std::vector<IndexCliListed> all = IndexCliBruteForce(c);
  for (const MaskCase& m : cases) {
    std::set<IndexCliRow> expected;
    for (const IndexCliListed& l : all) {
      if (l.deleted && !m.deleted) continue;
      if (!OracleMatches(m.mask, l.row, l.deleted)) continue;
      if (*m.type && std::get<2>(l.row) != m.type) continue;
      if (m.length >= 0 && std::get<4>(l.row) != m.length) continue;
      expected.insert(l.row);
    }
    EXPECT_EQ(Rows(Search(db, m.args)), expected) << m.args;
  }
  // A deleted entry is found by a name mask only when asked, its lost first
  // letter matching any.
  std::set<std::string> deletedImages;
  for (const IndexCliListed& l : all)
    if (l.deleted) deletedImages.insert(std::get<0>(l.row));
  ASSERT_FALSE(deletedImages.empty());
  std::set<std::string> foundDeleted;
  for (const auto& f : Search(db, "--deleted --name '*'"))
    if (std::string(f["name"])[0] == '\x01') foundDeleted.insert(f["image"]);
  EXPECT_EQ(foundDeleted, deletedImages);
  // By digest: the file that several images share.
  const Bytes common = Pattern(512, 99);
  const nlohmann::json same = Search(db, "--sha1 " + Sha1sumOf(Bytes(common.begin(), common.begin() + 300)));
  std::set<std::string> images;
  for (const auto& f : same) images.insert(f["image"]);
  EXPECT_EQ(images, (std::set<std::string>{c.trd[0], c.trd[5], c.trd[10]}));
}

TEST_F(IndexCliTest, DupesListsDataHeldInMoreThanOneImage) {
  std::string out;
  ASSERT_EQ(RunShell(IndexCliPath + " dupes --db " + Q(db) + " --json", out), 0);
  const auto groups = nlohmann::json::parse(out);
  // Brute force: digests of the fixture's live data, by container.
  std::map<std::string, std::set<std::string>> holders;
  for (const KnownFile& k : c.files)
    if (!k.deleted && !k.data.empty()) holders[Sha1sumOf(k.data)].insert(k.container);
  std::set<std::string> expected, found;
  for (const auto& [sha, where] : holders)
    if (where.size() > 1) expected.insert(sha);
  for (const auto& g : groups) {
    found.insert(g["sha1"]);
    std::set<std::string> where;
    for (const auto& f : g["files"]) {
      EXPECT_EQ(f["sha1"], g["sha1"]);
      where.insert(f["image"]);
    }
    EXPECT_EQ(where, holders[g["sha1"]]);
  }
  EXPECT_EQ(found, expected);
  EXPECT_FALSE(found.empty());
}

int64_t Scalar(const std::string& db, const char* sql) {
  sqlite3* h = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return value;
}

// An index of an earlier version made by the sqlite3 tool, holding the
// rows of this version's index.
std::string FormerIndexScript(int version, const std::string& from) {
  return FormerIndexSchema(version) + "ATTACH '" + from + "' AS now;\n"
         "INSERT INTO images SELECT id, path, kind, size, mtime_ns, error FROM now.images;\n"
         "INSERT INTO files(id, image_id, member, position, name, type, start, length, autostart, sectors, deleted, "
         "sha1) SELECT id, image_id, member, position, name, type, start, length, autostart, sectors, deleted, sha1 "
         "FROM now.files;\n";
}

// Every trigram of every recorded name (without case) finds through
// files_trigram exactly the files whose names hold it; "" when it does, or
// the first trigram that does not.
std::string TrigramsDisagree(const std::string& db) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "cannot be opened";
  auto ids = [&](const std::string& sql, const std::string& bound) {
    std::set<int64_t> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
    if (!bound.empty()) sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
    while (st && sqlite3_step(st) == SQLITE_ROW) out.insert(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return out;
  };
  std::map<int64_t, std::string> names;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT id, name FROM files", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      names[sqlite3_column_int64(st, 0)] = name;
    }
    sqlite3_finalize(st);
  }
  std::set<std::string> trigrams;
  for (const auto& [id, name] : names)
    for (size_t i = 0; i + 3 <= name.size(); ++i)
      if (std::all_of(name.begin() + i, name.begin() + i + 3, [](char ch) { return ch >= 32 && ch < 127; }))
        trigrams.insert(name.substr(i, 3));
  std::string wrong;
  for (const std::string& t : trigrams) {
    std::set<int64_t> expected;
    for (const auto& [id, name] : names)
      if (name.find(t) != std::string::npos) expected.insert(id);
    std::string quoted = "\"";
    for (char ch : t) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += '"';
    if (ids("SELECT rowid FROM files_trigram WHERE files_trigram MATCH ?", quoted) != expected) {
      wrong = t;
      break;
    }
  }
  sqlite3_close(h);
  if (trigrams.empty()) return "no trigrams";
  return wrong;
}

// An index of an earlier version answers searches as it is, unchanged by
// them; the next run that writes it brings it up to this version in place,
// keeping all it recorded, with every name's trigrams; two runs at once
// each do it or say the other is at it.
TEST_F(IndexCliTest, AnIndexOfAnEarlierVersionIsSearchedAndBroughtUpByTheNextRun) {
  const char* masks[] = {"*ite", "*2.C,b*", "e*", "*", "*lit*", "?L*", "*ani*,*ta"};
  const std::vector<IndexCliListed> all = IndexCliBruteForce(c);
  auto expect = [&](const std::string& mask) {
    std::set<IndexCliRow> rows;
    for (const IndexCliListed& l : all)
      if (!l.deleted && OracleMatches(mask, l.row)) rows.insert(l.row);
    return rows;
  };
  for (int version : {1, 2}) {
    const std::string old = c.dir.File("v" + std::to_string(version) + ".db");
    const std::string script = c.dir.File("v" + std::to_string(version) + ".sql");
    {
      std::ofstream sql(script);
      sql << FormerIndexScript(version, db);
    }
    std::string out;
    ASSERT_EQ(RunShell("sqlite3 " + Q(old) + " < " + Q(script), out), 0) << out;
    for (const char* m : masks) EXPECT_EQ(Rows(Search(old, "--name '" + std::string(m) + "'")), expect(m)) << m;
    EXPECT_EQ(Scalar(old, "PRAGMA user_version"), version) << "a search changes nothing";
    EXPECT_EQ(Scalar(old, "SELECT count(*) FROM sqlite_master WHERE name = 'files_trigram'"), 0);
    // Two runs at once: one brings it up, the other waits for it or says
    // that another run is writing; neither reads any container again.
    const std::string command = IndexCliPath + " index --db " + Q(old) + " " + Q(root) + " 2>&1";
    std::string out1, out2;
    int rc1 = 0, rc2 = 0;
    std::thread t([&] { rc1 = RunShell(command, out1); });
    rc2 = RunShell(command, out2);
    t.join();
    const std::string upgraded = "index upgraded from version " + std::to_string(version) + " to version 3\n";
    const std::string summary = "0 added, 0 changed, 0 removed, 14 unchanged, 1 unreadable; 0 files recorded\n";
    int upgrades = 0;
    for (const auto& [rc, text] : {std::pair{rc1, out1}, std::pair{rc2, out2}}) {
      if (rc != 0) {
        EXPECT_EQ(text, "pelmora-cli: " + old + ": " + IndexBusyMessage + "\n");
        continue;
      }
      upgrades += text.rfind(upgraded, 0) == 0;
      EXPECT_NE(text.find(summary), std::string::npos) << text;
    }
    EXPECT_EQ(upgrades, 1) << out1 << out2;
    RunShell("sqlite3 " + Q(old) + " 'PRAGMA integrity_check'", out);
    EXPECT_EQ(out, "ok\n");
    EXPECT_EQ(Scalar(old, "PRAGMA user_version"), 3);
    EXPECT_EQ(Scalar(old, "SELECT count(*) FROM files"), Scalar(db, "SELECT count(*) FROM files"));
    EXPECT_EQ(Scalar(old, "SELECT count(*) FROM files WHERE name = 'elite' AND rname <> 'etile'"), 0);
    EXPECT_EQ(TrigramsDisagree(old), "") << version;
    for (const char* m : masks) EXPECT_EQ(Rows(Search(old, "--name '" + std::string(m) + "'")), expect(m)) << m;
  }
}

// Names made for the edges of the trigram index: literal runs at the start,
// the end and inside, runs shorter than three, repeated letters, a quote
// and a dot in a name, a byte outside ASCII, case; a tape file's longer
// name. Each mask answers as fnmatch over the names.
TEST(IndexSearchTest, MasksWithLiteralRunsAnswerAsFnmatchOverTheNames) {
  ScratchDir dir;
  const std::vector<std::pair<std::string, char>> names = {
      {"elite10", 'C'}, {"Elite1", 'B'}, {"elite1xx", 'C'}, {"elITe19", 'D'}, {"lite1", 'C'},   {"xlite1y", 'C'},
      {"li", 'C'},      {"lit", 'B'},    {"a", 'C'},        {"aaaa", 'C'},    {"ab\"cd", 'C'},  {"\xC1lite1", 'C'},
      {"e.lite", 'C'},  {"e1ite1z", 'B'}, {"LITE", 'C'},    {"zlitz", 'D'}};
  ImageBuilder b;
  for (size_t i = 0; i < names.size(); ++i)
    b.AddFile({names[i].first, names[i].second, 0, 100, 1}, static_cast<uint8_t>(i + 1));
  b.Save(dir.File("names.trd"));
  WriteBytes(dir.File("long.tap"),
             tapefix::TapFile(tapefix::Header(3, "zzelite123", 300, 32768, 32768), tapefix::TapePattern(300, 4)));
  std::vector<std::pair<std::string, char>> all = names;
  all.push_back({"zzelite123", 'C'});
  const std::string db = dir.File("index.db");
  std::string out;
  ASSERT_EQ(RunShell(IndexCliPath + " index --db " + Q(db) + " " + Q(dir.Path()) + " 2>/dev/null", out), 0);
  auto utf8 = [](const std::string& bytes) {
    std::string text;
    for (unsigned char ch : bytes) {
      if (ch < 0x80) {
        text += static_cast<char>(ch);
      } else {
        text += static_cast<char>(0xC0 | (ch >> 6));
        text += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    return text;
  };
  const char* masks[] = {"*lite1?", "*lite1*", "?lite1*", "*LITE*", "*lit*.C", "*it", "li", "lit", "*li*",
                         "*aaa*",   "*AAA*",   "*b\"c*", "*\xC1lit*", "*e.lit*.C", "*1ite*", "*ite1?,*tz",
                         "*elite12*", "z*e1*3", "*z?it*", "?lit?"};
  for (const char* m : masks) {
    std::set<std::string> expected, found;
    for (const auto& [name, type] : all)
      if (OracleMatches(m, IndexCliRow("", name, std::string(1, type), 0, 0, 0))) expected.insert(utf8(name));
    for (const auto& f : Search(db, "--name '" + std::string(m) + "'")) found.insert(f["name"].get<std::string>());
    EXPECT_EQ(found, expected) << m;
  }
  EXPECT_EQ(TrigramsDisagree(db), "");
}

// A tape file's name has up to 10 characters: its end is found through the
// reversed names as a TR-DOS name's is, and as a pass over every row finds it.
TEST(IndexSearchTest, AMaskEndingInLettersFindsTheEndOfATapeFilesLongerName) {
  ScratchDir dir;
  WriteBytes(dir.File("long.tap"),
             tapefix::TapFile(tapefix::Header(3, "longname12", 300, 32768, 32768), tapefix::TapePattern(300, 4)));
  WriteBytes(dir.File("other.tap"),
             tapefix::TapFile(tapefix::Header(3, "name12xx", 300, 32768, 32768), tapefix::TapePattern(300, 5)));
  const std::string db = dir.File("index.db");
  std::string out;
  ASSERT_EQ(RunShell(IndexCliPath + " index --db " + Q(db) + " " + Q(dir.Path()) + " 2>/dev/null", out), 0);
  auto names = [&](const std::string& mask) {
    std::set<std::string> found;
    for (const auto& f : Search(db, "--name '" + mask + "'")) found.insert(f["name"].get<std::string>());
    return found;
  };
  const std::set<std::string> longOne = {"longname12"};
  EXPECT_EQ(names("*12"), longOne);
  EXPECT_EQ(names("*ONGNAME12"), longOne);
  EXPECT_EQ(names("?ongname12"), longOne);
  EXPECT_EQ(names("*xx"), std::set<std::string>{"name12xx"});
  EXPECT_EQ(names("*e12,*x"), (std::set<std::string>{"longname12", "name12xx"}));
}

TEST_F(IndexCliTest, ASecondRunReadsOnlyWhatChangedAndRemovesWhatIsGone) {
  std::string out;
  ASSERT_EQ(RunShell(IndexCliPath + " index --db " + Q(db) + " " + Q(root), out), 0);
  EXPECT_EQ(out, "0 added, 0 changed, 0 removed, 14 unchanged, 1 unreadable; 0 files recorded\n");
  // One image gains a file, one goes, one comes.
  ASSERT_EQ(RunShell(IndexCliPath + " add " + Q(c.trd[2]) + " " + Q(c.hobeta), out), 0);
  std::filesystem::last_write_time(c.trd[2], std::filesystem::last_write_time(c.trd[2]) + std::chrono::seconds(5));
  std::filesystem::remove(c.trd[4]);
  ImageBuilder b;
  b.AddFile({"newcomer", 'C', 1, 100, 1}, 77);
  b.Save(c.dir.File("d0/new.trd"));
  ASSERT_EQ(RunShell(IndexCliPath + " index --db " + Q(db) + " " + Q(root), out), 0);
  std::multiset<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ(lines, (std::multiset<std::string>{"changed " + c.trd[2], "removed " + c.trd[4],
                                               "added " + c.dir.File("d0/new.trd"),
                                               "1 added, 1 changed, 1 removed, 12 unchanged, 1 unreadable; 5 files recorded"}))
      << out;
  EXPECT_EQ(Search(db, "--name newcomer").size(), 1u);
  EXPECT_EQ(Search(db, "--name hobelite").size(), 2u);  // the HoBeta file and its copy in img2
  for (const auto& f : Search(db, "")) EXPECT_NE(f["image"], c.trd[4]);
  // The trigrams follow the files as they come and go.
  EXPECT_EQ(Search(db, "--name '*wcom*'").size(), 1u);
  EXPECT_EQ(TrigramsDisagree(db), "");
}

// Run in this process: an unchanged container is not opened again, and one
// whose read failed is read again on the next run.
TEST(IndexCoreTest, UnchangedContainersAreNotOpenedAndFailedOnesAreReadAgain) {
  GeneratedCollection c(6);
  const std::string db = c.dir.File("i.db");
  std::string root = c.dir.File("");
  root.pop_back();
  std::string error;
  IndexRunSummary first, clean;
  {
    IndexDb d;
    ASSERT_TRUE(OpenIndex(db, true, d, error)) << error;
    ASSERT_TRUE(RunIndex(d, {root}, [](const IndexChange&) {}, nullptr, clean, error)) << error;
  }
  // Each read that can fail, failed in turn: the run goes on, the container
  // is reported, and the next run records it after all.
  uint32_t reads;
  std::vector<std::string> pathOf;  // the file each counted operation is on
  {
    std::filesystem::remove(db);
    IndexDb d;
    ASSERT_TRUE(OpenIndex(db, true, d, error));
    ScopedHostFault count(HostOpRead | HostOpOpen, 0, ErrNone);
    StartHostOpTrace();
    ASSERT_TRUE(RunIndex(d, {root}, [](const IndexChange&) {}, nullptr, first, error));
    for (const HostOpRecord& r : StopHostOpTrace())
      if (r.kind == HostOpOpen || r.kind == HostOpRead) pathOf.push_back(r.path);
    reads = HostFaultCount();
  }
  ASSERT_EQ(pathOf.size(), reads);
  ASSERT_GT(reads, 10u);
  for (uint32_t n = 1; n <= reads; ++n) {
    std::filesystem::remove(db);
    IndexDb d;
    ASSERT_TRUE(OpenIndex(db, true, d, error));
    std::vector<std::string> unreadable;
    IndexRunSummary s;
    {
      ScopedHostFault fault(HostOpRead | HostOpOpen, n, ErrReadFault);
      ASSERT_TRUE(RunIndex(d, {root}, [&](const IndexChange& ch) {
        if (ch.kind == IndexChange::Unreadable) unreadable.push_back(ch.path);
      }, nullptr, s, error)) << n;
    }
    EXPECT_EQ(s.added, clean.added) << n;
    // The damaged one, and the one whose operation failed.
    const std::set<std::string> expected = {c.damaged, pathOf[n - 1]};
    EXPECT_EQ(std::set<std::string>(unreadable.begin(), unreadable.end()), expected) << n;
    IndexRunSummary again;
    StartHostOpTrace();
    ASSERT_TRUE(RunIndex(d, {root}, [](const IndexChange&) {}, nullptr, again, error));
    const std::vector<HostOpRecord> ops = StopHostOpTrace();
    EXPECT_EQ(again.unreadable, clean.unreadable) << n;
    EXPECT_EQ(again.files, clean.files - s.files) << n;
    // Only the two that failed were opened: the damaged image and the one.
    std::set<std::string> opened;
    for (const HostOpRecord& r : ops)
      if (r.kind == HostOpOpen) opened.insert(r.path);
    EXPECT_EQ(opened, (std::set<std::string>(unreadable.begin(), unreadable.end()))) << n;
  }
}

// SQLite is loaded when an index is opened: without it (no such library,
// or a library without its functions) no index is opened or made, and the
// reason names the library to install.
TEST(IndexLibraryTest, WithoutSqliteNoIndexIsOpenedOrMade) {
  ScratchDir dir;
  const std::string db = dir.File("index.db");
  std::string error;
  for (const char* library : {"libpelmora-absent.so.0", "libz.so.1"}) {
    ScopedSqliteLibrary missing(library);
    for (bool forWriting : {true, false}) {
      IndexDb d;
      error.clear();
      EXPECT_FALSE(OpenIndex(db, forWriting, d, error)) << library;
      EXPECT_EQ(error, "the SQLite library (libsqlite3.so.0, package libsqlite3-0) cannot be loaded; the index needs it")
          << library;
    }
    EXPECT_FALSE(std::filesystem::exists(db)) << library;
  }
  // The library itself again once the test's stand-in is gone.
  IndexDb d;
  EXPECT_TRUE(OpenIndex(db, true, d, error)) << error;
}

TEST_F(IndexCliTest, ARunWhileAnotherWritesSaysSoAndChangesNothing) {
  ImageBuilder b;
  b.AddFile({"late", 'C', 1, 100, 1}, 78);
  b.Save(c.dir.File("d1/late.trd"));
  // Another writer holds the database.
  IndexDb other;
  std::string error, out;
  ASSERT_TRUE(OpenIndex(db, true, other, error));
  ASSERT_EQ(sqlite3_exec(other.handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string command = IndexCliPath + " index --db " + Q(db) + " " + Q(root) + " 2>&1";
  EXPECT_EQ(RunShell(command, out), 1);
  EXPECT_EQ(out, "pelmora-cli: " + db + ": " + IndexBusyMessage + "\n");
  ASSERT_EQ(sqlite3_exec(other.handle, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(Search(db, "--name late").empty());
  // Two runs at once: each either does the work or says the other is at it.
  std::string out1, out2;
  int rc1 = 0, rc2 = 0;
  std::thread t([&] { rc1 = RunShell(command, out1); });
  rc2 = RunShell(command, out2);
  t.join();
  for (const auto& [rc, text] : {std::pair{rc1, out1}, std::pair{rc2, out2}}) {
    if (rc != 0) {
      EXPECT_NE(text.find(db + ": " + IndexBusyMessage + "\n"), std::string::npos) << text;
    }
  }
  EXPECT_TRUE(rc1 == 0 || rc2 == 0);
  RunShell("sqlite3 " + Q(db) + " 'PRAGMA integrity_check'", out);
  EXPECT_EQ(out, "ok\n");
  EXPECT_EQ(Search(db, "--name late").size(), 1u);
}

}  // namespace

namespace {

// A database file the index did not make, or one that is not the user's
// own, is never written.
TEST(IndexDbTrust, RefusesFilesItDidNotMake) {
  GeneratedCollection c(1);
  std::string out;
  const std::string other = c.dir.File("other.db");
  ASSERT_EQ(RunShell("sqlite3 '" + other + "' 'CREATE TABLE mine(x); INSERT INTO mine VALUES(42)'", out), 0);
  EXPECT_EQ(RunShell(IndexCliPath + " index --db '" + other + "' '" + c.dir.File("d0") + "' 2>&1", out), 1);
  EXPECT_EQ(out, "pelmora-cli: " + other + ": not an index made by pelmora-cli index\n");
  RunShell("sqlite3 '" + other + "' .dump", out);
  EXPECT_EQ(out.find("images"), std::string::npos) << out;
  EXPECT_EQ(RunShell(IndexCliPath + " search --db '" + other + "' 2>&1", out), 1);

  EXPECT_EQ(RunShell(IndexCliPath + " index --db '" + c.dir.File("d0") + "' '" + c.dir.File("d0") + "' 2>&1", out), 1);
  EXPECT_EQ(out, "pelmora-cli: " + c.dir.File("d0") + ": not a regular file; the index is kept only in a file of its own\n");

  if (geteuid() == 0) {
    const std::string foreign = c.dir.File("foreign.db");
    ASSERT_EQ(RunShell(IndexCliPath + " index --db '" + foreign + "' '" + c.dir.File("d0") + "' >/dev/null 2>&1", out), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(RunShell(IndexCliPath + " index --db '" + foreign + "' '" + c.dir.File("d0") + "' 2>&1", out), 1);
    EXPECT_EQ(out, "pelmora-cli: " + foreign +
                       ": the file belongs to another user; the index is written only into a file of your own\n");
  }
}

}  // namespace
