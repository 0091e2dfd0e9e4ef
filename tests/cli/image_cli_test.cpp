// The batch tool's image and disk commands at their limits: the last
// track dump allows, the characters it shows as dots, a read-only image for
// chunk-put, a space as a restored entry's first character, and a squeeze
// with nothing to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/cli_run.h"
#include "formats/tape_fixture.h"

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(CliDump, TheLastRowOfTheDiskWithBit7ClearedAndControlsAsDots) {
  ScratchDir dir;
  ImageBuilder b;
  const Bytes row = {0x7F, 0xFF, 0x7E, 0x1F, 0x20, 0x41, 0xC1, 0x00, 0x80, 0x9F, 0xA0, 0x30, 0, 0, 0, 0x10};
  std::copy(row.begin(), row.end(), b.bytes.end() - 16);
  b.Save(dir.File("d.trd"));
  const CliRun run = RunCli(dir, "dump " + Quoted(dir.File("d.trd")) + " --at 9F:0F:F0 --length 16");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "9F:0F:F0  7F FF 7E 1F 20 41 C1 00 80 9F A0 30 00 00 00 10  ..~. AA... 0....\n");
}

TEST(CliDump, RefusesATrackPastTheDisk) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("d.trd"));
  for (const char* at : {"A0:00:00", "655360", "0xA0000"}) {
    const CliRun run = RunCli(dir, "dump " + Quoted(dir.File("d.trd")) + " --at " + at);
    EXPECT_EQ(run.code, 1) << at;
    EXPECT_EQ(run.out, "") << at;
    EXPECT_EQ(run.err, std::string("pelmora-cli: bad position \"") + at + "\"\n");
  }
}

TEST(CliChunkPut, AReadOnlyImageAsksForTheProtectionToGo) {
  ScratchDir dir;
  ImageBuilder b;
  b.Save(dir.File("d.trd"));
  chmod(dir.File("d.trd").c_str(), 0444);
  WriteBytes(dir.File("c.$C"), HoBetaBytes({"chunk", 'C', 0, 16, 1}, Pattern(256, 5)));
  const CliRun run = RunCli(dir, "chunk-put " + Quoted(dir.File("d.trd")) + " 05:00:10 " + Quoted(dir.File("c.$C")));
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "pelmora-cli: " + dir.File("d.trd") + ": Please remove \"read only\" protection.\n");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
}

// --force replaces a file the user may write; one without any write bit
// (for the superuser too) is left as it was, the same file, and named.
TEST(CliForce, AReadOnlyTargetIsNeverReplaced) {
  const struct {
    const char* target;
    const char* arguments;  // after the subcommand, the target last
  } cases[] = {
      {"old.trd", "new --force"},
      {"old.scl", "extract SRC --force --scl"},
      {"boot.$b", "extract SRC boot.B --force --hobeta DIR"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ImageBuilder source;
    source.AddFile({"boot", 'B', 10, 10, 1}, 1);
    source.Save(dir.File("src.trd"));
    const Bytes old = Pattern(512, 9);
    WriteBytes(dir.File(c.target), old);
    chmod(dir.File(c.target).c_str(), 0444);
    struct stat before {};
    ASSERT_EQ(stat(dir.File(c.target).c_str(), &before), 0);
    std::string arguments = c.arguments;
    if (const size_t at = arguments.find("SRC"); at != std::string::npos) arguments.replace(at, 3, Quoted(dir.File("src.trd")));
    const bool intoDir = arguments.find("DIR") != std::string::npos;
    if (intoDir)
      arguments.replace(arguments.find("DIR"), 3, Quoted(dir.File("")));
    else
      arguments += " " + Quoted(dir.File(c.target));
    const CliRun run = RunCli(dir, arguments);
    EXPECT_EQ(run.code, 1) << c.arguments;
    EXPECT_NE(run.err.find("Please remove \"read only\" protection."), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.target), std::string::npos) << run.err;
    struct stat after {};
    ASSERT_EQ(stat(dir.File(c.target).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.arguments;
    EXPECT_EQ(ReadBytes(dir.File(c.target)), old) << c.arguments;
  }
}

TEST(CliUndelete, ASpaceIsTheLowestFirstCharacter) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"boot", 'B', 0, 0, 1}, 1);
  b.AddFile({"gone", 'C', 0, 0, 1}, 2);
  b.bytes[16] = 1;
  b.Info(0xF4) = 1;
  b.Save(dir.File("d.trd"));
  const CliRun low = RunCli(dir, "undelete " + Quoted(dir.File("d.trd")) + " 1 $'\\x1f'");
  EXPECT_EQ(low.code, 1);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
  const CliRun space = RunCli(dir, "undelete " + Quoted(dir.File("d.trd")) + " 1 ' '");
  EXPECT_EQ(space.code, 0) << space.err;
  Bytes expected = b.bytes;
  expected[16] = ' ';
  expected[2048 + 0xF4] = 0;
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), expected);
}

TEST(CliSqueeze, AnAlreadySqueezedImageIsNoFailure) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"a", 'C', 0, 0, 3}, 1);
  b.Save(dir.File("d.trd"));
  const CliRun run = RunCli(dir, "squeeze " + Quoted(dir.File("d.trd")));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "pelmora-cli: " + dir.File("d.trd") + ": Disk already squeezed.\n");
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), b.bytes);
}

}  // namespace

namespace {

// new --from in one call against new and then add, over sources of every
// kind and ones that fail (a name of no kind, passed over; a missing file,
// which stops the batch): the same image bytes, exit code and messages.
TEST(NewFromSources, IsNewThenAddInOneWrite) {
  ScratchDir dir;
  std::vector<FileSpec> headers = {{"one", 'C', 0, 700, 3}, {"two", 'B', 10, 300, 2}};
  WriteBytes(dir.File("set.scl"), SclBytes(headers, {Pattern(768, 1), Pattern(512, 2)}));
  WriteBytes(dir.File("loose.$c"), HoBetaBytes({"loose", 'C', 32768, 512, 2}, Pattern(512, 3)));
  ImageBuilder disk;
  disk.AddFile({"ondisk", 'D', 0, 512, 2}, 5);
  disk.Save(dir.File("disk.trd"));
  WriteBytes(dir.File("tape.tap"),
             tapefix::TapFile(tapefix::Header(3, "code", 300, 32768, 32768), tapefix::TapePattern(300, 4)));
  const struct {
    const char* what;
    std::string sources;
    int code, files;
  } cases[] = {
      {"every kind", "set.scl loose.\\$c disk.trd tape.tap", 0, 5},
      {"one of no kind", "set.scl notes.txt loose.\\$c", 1, 3},
      {"a missing one", "loose.\\$c gone.scl set.scl", 1, 1},
      {"an archive's member", "pack.zip/set.scl disk.trd", 0, 3},
  };
  ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && zip -q pack.zip set.scl").c_str()), 0) << "zip is missing";
  for (const auto& c : cases) {
    std::string sources;
    std::istringstream words(c.sources);
    for (std::string w; words >> w;) sources += " '" + dir.File("") + "'" + w;
    std::filesystem::remove(dir.File("a.trd"));
    std::filesystem::remove(dir.File("b.trd"));
    const CliRun blank = RunCli(dir, "new --title made '" + dir.File("a.trd") + "'");
    ASSERT_EQ(blank.code, 0) << blank.err;
    const CliRun add = RunCli(dir, "add '" + dir.File("a.trd") + "'" + sources);
    const CliRun from = RunCli(dir, "new --title made --from" + sources + " '" + dir.File("b.trd") + "'");
    EXPECT_EQ(add.code, c.code) << c.what << add.err;
    EXPECT_EQ(ReadBytes(dir.File("a.trd"))[2048 + 0xE4], c.files) << c.what;
    EXPECT_EQ(from.code, add.code) << c.what;
    EXPECT_EQ(from.err, add.err) << c.what;
    EXPECT_EQ(ReadBytes(dir.File("b.trd")), ReadBytes(dir.File("a.trd"))) << c.what;
  }
  // An existing file is replaced only with --force, and never by a new
  // image that takes it as a source.
  const Bytes before = ReadBytes(dir.File("b.trd"));
  EXPECT_EQ(RunCli(dir, "new --from '" + dir.File("set.scl") + "' '" + dir.File("b.trd") + "'").code, 1);
  const CliRun self = RunCli(dir, "new --force --from '" + dir.File("b.trd") + "' '" + dir.File("b.trd") + "'");
  EXPECT_EQ(self.code, 1);
  EXPECT_NE(self.err.find("cannot be one of its sources"), std::string::npos) << self.err;
  EXPECT_EQ(ReadBytes(dir.File("b.trd")), before);
}

}  // namespace
