// Archives read through libarchive: listings as the packages' own tools
// give them, one member's bytes, and the hostile cases (names that climb
// out, encrypted and bomb members, damaged archives).
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "formats/image_fixture.h"
#include "shell/panel_fixture.h"

namespace {

// Collects what a shell command prints to standard output. The exit status is not passed on, so a
// command that fails, or cannot be started, shows only as short or empty text.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// Only the exit status of the shell's lookup counts; its output is thrown away.
bool Has(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Gives each test a temporary tree whose src directory holds three files. Archives are made beside
// src with outside tools, then listed and read through the functions under test.
class ArchiveTest : public ::testing::Test {
 protected:
  TempTree tree;
  // The three lengths differ, so the bytes of one member can never pass for those of another.
  Bytes image = Pattern(655360, 5), scl = Pattern(1000, 6), hob = Pattern(273, 7);
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
    // here and not as a string of archive errors.
    ASSERT_TRUE(Has("zip") && Has("7z") && Has("bsdtar") && Has("python3"))
        << "install zip, p7zip-full, libarchive-tools and python3";
    tree.Dir("src/arcade");
    WriteBytes(tree.Host("src/arcade/elite.trd"), image);
    WriteBytes(tree.Host("src/pack.scl"), scl);
    WriteBytes(tree.Host("src/arcade/fill.$c"), hob);
  }
  // Builds a command prefix that makes src the current directory, so "../" in the commands means
  // the root of the tree. Because of the &&, a failed cd stops the command and gives a nonzero
  // status.
  std::string In(const std::string&) const { return "cd " + tree.Host("src") + " && "; }
  // Returns a set because member order may differ between tools; only the names are compared.
  std::set<std::string> Listed(const std::string& archive) {
    std::vector<ArchiveMember> members;
    EXPECT_EQ(ListArchive(archive, members), ArchiveStatus::Ok);
    std::set<std::string> names;
    for (const ArchiveMember& m : members) names.insert(m.path);
    return names;
  }
  // bsdtar's own listing, the same cleaning of "./" and trailing slashes.
  std::set<std::string> BsdtarListed(const std::string& archive) {
    std::set<std::string> names;
    std::string line, out = Output("bsdtar -tf '" + archive + "'");
    for (char c : out) {
      // A name is stored when its newline arrives, so each line is cleaned exactly once.
      if (c != '\n') { line += c; continue; }
      while (line.compare(0, 2, "./") == 0) line.erase(0, 2);
      while (!line.empty() && line.back() == '/') line.pop_back();
      // An entry for the top directory itself, "./", is empty after cleaning and is left out,
      // while "./arcade/" becomes "arcade".
      if (!line.empty()) names.insert(line);
      line.clear();
    }
    return names;
  }
};

TEST_F(ArchiveTest, EveryFormatListsAsBsdtarAndGivesAMembersBytes) {
  struct Case {
    const char* name;
    const char* make;  // run in src/, making ../NAME
  };
  // The tgz case stores its names with a leading "./", yet the same clean names are expected from
  // it. The quotes around fill.$c keep the shell from expanding $c as a variable.
  const Case cases[] = {
      {"games.zip", "zip -qr ../games.zip arcade pack.scl"},
      // Not solid: libarchive 3.6, bsdtar with it, reads no member after a
      // large one in a solid block 7-Zip made.
      {"games.7z", "7z a -bd -bso0 -ms=off ../games.7z arcade pack.scl"},
      {"games.tar", "bsdtar -cf ../games.tar arcade pack.scl"},
      {"games.tar.gz", "bsdtar -czf ../games.tar.gz arcade pack.scl"},
      {"games.tgz", "tar -czf ../games.tgz ./arcade ./pack.scl"},
      {"games.tar.bz2", "bsdtar -cjf ../games.tar.bz2 arcade pack.scl"},
      {"games.tar.xz", "bsdtar -cJf ../games.tar.xz arcade pack.scl"},
      {"games.rar", "python3 ../mkrar.py ../games.rar arcade/elite.trd 'arcade/fill.$c' pack.scl"},
  };
  // No free tool writes RAR: a stored RAR 4 archive is laid out here
  // (marker, archive header, one file header per member, end block; each
  // header's CRC the low half of its CRC-32).
  const std::string rar =
      "import struct, sys, zlib\n"
      "def block(t, flags, body, add=b''):\n"
      "    h = struct.pack('<BHH', t, flags, 7 + len(body)) + body\n"
      "    return struct.pack('<H', zlib.crc32(h) & 0xFFFF) + h + add\n"
      "out = bytearray(b'Rar!\\x1a\\x07\\x00') + block(0x73, 0, bytes(6))\n"
      "for name in sys.argv[2:]:\n"
      "    data = open(name, 'rb').read(); nb = name.replace('/', '\\\\').encode()\n"
      "    out += block(0x74, 0x8000, struct.pack('<IIBIIBBHI', len(data), len(data), 2,\n"
      "        zlib.crc32(data), 0x5A210000, 20, 0x30, len(nb), 0x20) + nb, data)\n"
      "out += block(0x7B, 0x4000, b'')\n"
      "open(sys.argv[1], 'wb').write(out)\n";
  // Must be written before the loop, because the RAR case runs it as ../mkrar.py from inside src.
  WriteBytes(tree.Host("mkrar.py"), Bytes(rar.begin(), rar.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asserted, since nothing after it means anything without the archive.
    ASSERT_EQ(std::system((In("") + c.make).c_str()), 0);
    const std::string archive = tree.Host(c.name);
    EXPECT_TRUE(IsArchiveName(c.name));
    const std::set<std::string> listed = Listed(archive);
    EXPECT_EQ(listed, BsdtarListed(archive));
    // Two empty listings would also be equal, so one member known to be there is checked by name.
    EXPECT_TRUE(listed.count("arcade/elite.trd"));
    Bytes bytes;
    EXPECT_EQ(ReadArchiveMember(archive, "arcade/elite.trd", ArchiveMemberLimit, bytes), ArchiveStatus::Ok);
    EXPECT_EQ(bytes, image);
    // The buffer still holds the previous member, so this also shows that a read replaces its
    // contents and does not append.
    EXPECT_EQ(ReadArchiveMember(archive, "arcade/fill.$c", ArchiveMemberLimit, bytes), ArchiveStatus::Ok);
    EXPECT_EQ(bytes, hob);
    // A directory has no bytes to give, so asking for one answers the same as a name that is not
    // in the archive, even where the listing includes it.
    EXPECT_EQ(ReadArchiveMember(archive, "arcade", ArchiveMemberLimit, bytes), ArchiveStatus::NotFound);
    EXPECT_EQ(ReadArchiveMember(archive, "nothing.trd", ArchiveMemberLimit, bytes), ArchiveStatus::NotFound);
  }
}

TEST_F(ArchiveTest, HostileMembersAreListedAsStoredAndNeverOpenedAsTheyAsk) {
  // Python's zipfile stores names as given: one that climbs out, an
  // absolute one, a link; zip -P encrypts one; a highly compressed bomb.
  const std::string py =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('../evil.$c', b'x'*273)\n"
      "z.writestr('/abs/game.scl', b'y'*100)\n"
      "z.writestr('bomb.trd', b'\\0'*(20*1024*1024))\n"
      "i=zipfile.ZipInfo('link.trd'); i.external_attr=(0o120777<<16); z.writestr(i, '/etc/passwd')\n"
      "z.close()\n";
  // The mode 0o120777 in the upper 16 bits of external_attr, where zip keeps Unix modes, makes
  // link.trd a symbolic link; the text stored for it is its target.
  WriteBytes(tree.Host("make.py"), Bytes(py.begin(), py.end()));
  ASSERT_EQ(std::system(("python3 " + tree.Host("make.py") + " " + tree.Host("evil.zip")).c_str()), 0);
  ASSERT_EQ(std::system((In("") + "zip -q -P secret ../secret.zip pack.scl").c_str()), 0);

  std::vector<ArchiveMember> members;
  ASSERT_EQ(ListArchive(tree.Host("evil.zip"), members), ArchiveStatus::Ok);
  std::set<std::string> names;
  for (const ArchiveMember& m : members) names.insert(m.path);
  // The listing reports names exactly as stored, with the climbing and absolute paths unchanged,
  // so callers must not use them as paths on the host.
  EXPECT_EQ(names, (std::set<std::string>{"../evil.$c", "/abs/game.scl", "bomb.trd", "link.trd"}));
  for (const ArchiveMember& m : members)
    if (m.path == "link.trd") {
      EXPECT_TRUE(m.link);
    }

  Bytes bytes;
  // The member unpacks to 20 MiB of zeros, more than the limit allows. The buffer must come back
  // empty, without the part unpacked before the limit was met.
  EXPECT_EQ(ReadArchiveMember(tree.Host("evil.zip"), "bomb.trd", ArchiveMemberLimit, bytes), ArchiveStatus::TooBig);
  EXPECT_TRUE(bytes.empty());
  // A link is listed but cannot be read, neither as its stored text nor as the file it points to.
  EXPECT_EQ(ReadArchiveMember(tree.Host("evil.zip"), "link.trd", ArchiveMemberLimit, bytes), ArchiveStatus::NotFound);
  // Reading goes by the stored name, even one that climbs out; turning it into a name fit for the
  // host is left to MemberFileName.
  EXPECT_EQ(ReadArchiveMember(tree.Host("evil.zip"), "../evil.$c", ArchiveMemberLimit, bytes), ArchiveStatus::Ok);
  EXPECT_EQ(bytes.size(), 273u);
  // Written out, a member is only its last name, cleaned.
  EXPECT_EQ(MemberFileName("../evil.$c"), "evil.$c");
  EXPECT_EQ(MemberFileName("/abs/game.scl"), "game.scl");
  // A backslash separates parts just as a slash does, so the last part is b, byte 1 and .trd, and
  // the control character becomes an underscore.
  EXPECT_EQ(MemberFileName("a\\..\\b\x01.trd"), "b_.trd");
  // When the last part is ".." or there is none at all, a lone underscore stands in, so the result
  // is never empty.
  EXPECT_EQ(MemberFileName("dir/.."), "_");
  EXPECT_EQ(MemberFileName(""), "_");

  // The vector still holds the four members of evil.zip; a size of 1 afterwards shows that listing
  // replaces the old contents.
  ASSERT_EQ(ListArchive(tree.Host("secret.zip"), members), ArchiveStatus::Ok);
  ASSERT_EQ(members.size(), 1u);
  // Zip encryption of this kind covers the data but not the names, so listing succeeds and only
  // the read is refused.
  EXPECT_TRUE(members[0].encrypted);
  EXPECT_EQ(ReadArchiveMember(tree.Host("secret.zip"), "pack.scl", ArchiveMemberLimit, bytes),
            ArchiveStatus::Encrypted);
}

// Names in UTF-8 (the zip's UTF-8 flag set, as Python writes any name
// beyond ASCII) are listed and read whatever the process's locale; the
// tests run in the C locale, which cannot spell them.
TEST_F(ArchiveTest, UnicodeNamesAreListedAndReadInTheCLocale) {
  const std::string py =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('caf\\u00e9.trd', b'a'*10)\n"
      "z.writestr('\\u0438\\u0433\\u0440\\u044b/\\u0442\\u0435\\u0442\\u0440\\u0438\\u0441.scl', b'b'*20)\n"
      "z.writestr('plain.trd', b'c'*30)\n"
      "z.close()\n";
  WriteBytes(tree.Host("names.py"), Bytes(py.begin(), py.end()));
  ASSERT_EQ(std::system(("python3 " + tree.Host("names.py") + " " + tree.Host("names.zip")).c_str()), 0);
  std::vector<ArchiveMember> members;
  ASSERT_EQ(ListArchive(tree.Host("names.zip"), members), ArchiveStatus::Ok);
  std::set<std::string> names;
  for (const ArchiveMember& m : members) names.insert(m.path);
  const std::string cafe = "caf\xC3\xA9.trd";
  const std::string tetris = "\xD0\xB8\xD0\xB3\xD1\x80\xD1\x8B/\xD1\x82\xD0\xB5\xD1\x82\xD1\x80\xD0\xB8\xD1\x81.scl";
  EXPECT_EQ(names, (std::set<std::string>{cafe, tetris, "plain.trd"}));
  Bytes bytes;
  // The UTF-8 bytes that the listing gave are also the key for reading, so a name can go straight
  // from one call to the other.
  EXPECT_EQ(ReadArchiveMember(tree.Host("names.zip"), cafe, ArchiveMemberLimit, bytes), ArchiveStatus::Ok);
  EXPECT_EQ(bytes, Bytes(10, 'a'));
  EXPECT_EQ(ReadArchiveMember(tree.Host("names.zip"), tetris, ArchiveMemberLimit, bytes), ArchiveStatus::Ok);
  EXPECT_EQ(bytes, Bytes(20, 'b'));
}

TEST_F(ArchiveTest, DamagedArchivesGiveAStatusNeverACrash) {
  ASSERT_EQ(std::system((In("") + "zip -qr ../games.zip arcade pack.scl && bsdtar -czf ../games.tar.gz arcade").c_str()), 0);
  const Bytes zip = ReadBytes(tree.Host("games.zip")), tgz = ReadBytes(tree.Host("games.tar.gz"));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes flipped = zip;
  // Starting at 40 leaves the 30 fixed bytes of the first zip header intact, so the file still
  // looks like a zip; after that one byte in 97 is changed.
  for (size_t i = 40; i < flipped.size(); i += 97) flipped[i] ^= 0xA5;
  // Cutting a zip in half loses the central directory, which sits at its end, while a cut tar.gz
  // breaks off in the middle of the compressed stream.
  const Case cases[] = {
      {"cut.zip", Bytes(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2))},
      {"cut.tar.gz", Bytes(tgz.begin(), tgz.begin() + static_cast<long>(tgz.size() / 2))},
      {"flipped.zip", flipped},
      {"text.zip", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}},
      {"empty.7z", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(tree.Host(c.name), c.bytes);
    std::vector<ArchiveMember> members;
    // Listing and reading are tried independently, so each must cope with the damage on its own.
    ArchiveStatus listed = ListArchive(tree.Host(c.name), members);
    Bytes bytes;
    ArchiveStatus read = ReadArchiveMember(tree.Host(c.name), "arcade/elite.trd", ArchiveMemberLimit, bytes);
    // A damaged archive may list what precedes the damage; a member is
    // either whole or not given at all.
    EXPECT_TRUE(listed == ArchiveStatus::Corrupt || listed == ArchiveStatus::Ok);
    EXPECT_NE(read, ArchiveStatus::Ok);
    EXPECT_TRUE(bytes.empty());
  }
  std::vector<ArchiveMember> members;
  // Uses the file that the loop wrote. The .zip name does not help: content that is no archive
  // counts as corrupt, while a file that is not there gives CantOpen.
  EXPECT_EQ(ListArchive(tree.Host("text.zip"), members), ArchiveStatus::Corrupt);
  EXPECT_EQ(ListArchive(tree.Host("missing.zip"), members), ArchiveStatus::CantOpen);
}

// Case is ignored and only the end of the name decides, so a.zip.trd is not an archive. A bare
// ".zip" has no name before the extension, and .gz, .bz2 or .xz count only after .tar.
TEST(ArchiveNames, TheKindsEnteredAsDirectories) {
  for (const char* yes : {"a.zip", "A.ZIP", "b.7z", "c.tar", "d.tar.gz", "e.TGZ", "f.tar.bz2", "g.tar.xz", "h.rar"})
    EXPECT_TRUE(IsArchiveName(yes)) << yes;
  for (const char* no : {".zip", "a.gz", "a.bz2", "a.xz", "a.trd", "a.scl", "zip", "a.zip.trd"})
    EXPECT_FALSE(IsArchiveName(no)) << no;
}

}  // namespace
