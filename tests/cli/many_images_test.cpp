// ls, info and find over several images in one call: one JSON line per
// image in the order given (an error object for an image that cannot be
// read), the same listing each image gives alone, and an exit code that
// says whether any image failed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_run.h"
#include "formats/image_fixture.h"
#include "formats/trd.h"
#include "platform/filereplace.h"
#include "platform/hostfile.h"
#include "platform/state_home_fixture.h"

namespace {

int ManyImagesRunCli(const std::string& arguments, std::string& output) {
  const std::string command = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli " + arguments + " 2>/dev/null";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<nlohmann::json> Lines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class ManyImagesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string a, b, bad, missing;
  void SetUp() override {
    a = dir.File("a.trd");
    b = dir.File("b.trd");
    bad = dir.File("bad.trd");
    missing = dir.File("missing.trd");
    ImageBuilder one;
    one.AddFile({"elite", 'C', 24576, 300, 2}, 1);
    one.Save(a);
    ImageBuilder two;
    two.SetTitle("second");
    two.AddFile({"boot", 'B', 10, 10, 1}, 2);
    two.AddFile({"elite", 'C', 24576, 300, 2}, 1);
    two.Save(b);
    WriteBytes(bad, Bytes(100, 0));
  }
  std::string Quoted(const std::string& p) { return "'" + p + "'"; }
};

TEST_F(ManyImagesTest, LsJsonGivesALinePerImageWithTheListingEachGivesAlone) {
  std::string out, alone;
  EXPECT_EQ(ManyImagesRunCli("ls --json " + Quoted(a) + " " + Quoted(bad) + " " + Quoted(b) + " " + Quoted(missing), out), 1);
  const std::vector<nlohmann::json> lines = Lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(out.substr(0, 10), "{\"image\":\"");  // the image first
  ASSERT_EQ(ManyImagesRunCli("ls --json " + Quoted(a), alone), 0);
  EXPECT_EQ(lines[0], nlohmann::json({{"image", a}, {"files", nlohmann::json::parse(alone)}}));
  ASSERT_EQ(ManyImagesRunCli("ls --json " + Quoted(b), alone), 0);
  EXPECT_EQ(lines[2], nlohmann::json({{"image", b}, {"files", nlohmann::json::parse(alone)}}));
  EXPECT_EQ(lines[1]["image"], bad);
  EXPECT_EQ(lines[1]["error"], bad + ": Wrong format of the TRD file.");
  EXPECT_EQ(lines[3]["image"], missing);
  EXPECT_EQ(lines[3]["error"], missing + ": Can't open the file \"" + missing + "\".");
  EXPECT_FALSE(lines[1].contains("files"));

  EXPECT_EQ(ManyImagesRunCli("ls --json " + Quoted(a) + " " + Quoted(b), out), 0);
  EXPECT_EQ(Lines(out).size(), 2u);
}

TEST_F(ManyImagesTest, InfoJsonGivesALinePerImage) {
  std::string out, alone;
  EXPECT_EQ(ManyImagesRunCli("info --json " + Quoted(b) + " " + Quoted(missing), out), 1);
  const std::vector<nlohmann::json> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  ASSERT_EQ(ManyImagesRunCli("info --json " + Quoted(b), alone), 0);
  EXPECT_EQ(lines[0]["info"], nlohmann::json::parse(alone));
  EXPECT_EQ(lines[0]["info"]["title"], "second");
  EXPECT_TRUE(lines[1].contains("error"));
}

TEST_F(ManyImagesTest, FindSearchesEveryImageAndNamesIt) {
  // "elite" lies in each image's catalogue at entry 0 or 1: offset 0 in a,
  // 16 in b. The image that cannot be read makes the exit code 2, as grep's
  // for a file it cannot read; the others are still searched.
  std::string out;
  EXPECT_EQ(ManyImagesRunCli("find --all " + Quoted(a) + " " + Quoted(bad) + " " + Quoted(b) + " \"'elite'\"", out), 2);
  EXPECT_EQ(out, a + ": 00:00:00  0\n" + b + ": 00:00:10  16\n");
  EXPECT_EQ(ManyImagesRunCli("find " + Quoted(a) + " " + Quoted(b) + " \"'boot'\"", out), 0);
  EXPECT_EQ(out, b + ": 00:00:00  0\n");
  // One image keeps the plain form.
  EXPECT_EQ(ManyImagesRunCli("find " + Quoted(b) + " \"'elite'\"", out), 0);
  EXPECT_EQ(out, "00:00:10  16\n");
}

}  // namespace

namespace {

// Names with any bytes: every byte outside 32..126 as \u00XX in the line
// too, and the same values as the single-image form.
TEST(ManyImagesJson, NamesHoldAnyByteAsInTheSingleImageForm) {
  ScratchDir dir;
  ImageBuilder b;
  b.AddFile({"\x01" "el\"q\\", 'C', 32768, 6912, 27}, 2);
  b.AddFile({std::string("\x08\x7F\xC9" "x  y", 7), '#', 0x1234, 5, 5}, 3);
  b.AddFile({"\xFFplain", '\x7F', 1, 2, 1}, 4);
  b.Save(dir.File("odd.trd"));
  ImageBuilder().Save(dir.File("blank.trd"));
  std::string out, alone;
  ASSERT_EQ(ManyImagesRunCli("ls --json '" + dir.File("odd.trd") + "' '" + dir.File("blank.trd") + "'", out), 0);
  EXPECT_NE(out.find("\"\\u0001el\\\"q\\\\\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"\\u0008\\u007F\\u00C9x  y\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"type\":\"\\u007F\""), std::string::npos) << out;
  ASSERT_EQ(ManyImagesRunCli("ls --json '" + dir.File("odd.trd") + "'", alone), 0);
  const std::vector<nlohmann::json> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["files"], nlohmann::json::parse(alone));
  EXPECT_EQ(lines[1]["files"], nlohmann::json::array());
}

}  // namespace

namespace {

// A tape among the images: its line holds what ls gives for it alone.
TEST(ManyImagesJson, ATapeGetsItsLineToo) {
  ScratchDir dir;
  ImageBuilder().Save(dir.File("blank.trd"));
  // A header of Bytes "hello" (32768, 10 bytes) and its data block.
  Bytes header = {0x00, 0x03, 'h', 'e', 'l', 'l', 'o', ' ', ' ', ' ', ' ', ' ', 10, 0, 0x00, 0x80, 0x00, 0x80};
  Bytes data = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (Bytes* block : {&header, &data}) {
    uint8_t sum = 0;
    for (uint8_t b : *block) sum ^= b;
    block->push_back(sum);
  }
  Bytes tape = {static_cast<uint8_t>(header.size()), 0};
  tape.insert(tape.end(), header.begin(), header.end());
  tape.push_back(static_cast<uint8_t>(data.size()));
  tape.push_back(0);
  tape.insert(tape.end(), data.begin(), data.end());
  WriteBytes(dir.File("t.tap"), tape);
  std::string out, alone;
  ASSERT_EQ(ManyImagesRunCli("ls --json '" + dir.File("blank.trd") + "' '" + dir.File("t.tap") + "'", out), 0);
  ASSERT_EQ(ManyImagesRunCli("ls --json '" + dir.File("t.tap") + "'", alone), 0);
  const std::vector<nlohmann::json> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_EQ(lines[1]["image"], dir.File("t.tap"));
  EXPECT_EQ(lines[1]["files"], nlohmann::json::parse(alone));
  EXPECT_EQ(lines[1]["files"][0]["name"], "hello");
}

}  // namespace

// check and ls over many images read each directory's journals once and
// still tell of every cut write: one pending beside its image, one whose
// journal others may write (ignored, never applied), and none for the rest.
TEST(ManyImagesCutWrites, EachImagesCutWriteIsToldAsWhenItIsAlone) {
  ScratchDir dir;
  ScopedStateHome state;
  const std::vector<std::string> names = {"a.trd", "cut.trd", "b.trd", "foreign.trd", "c.trd"};
  for (const std::string& name : names) {
    ImageBuilder image;
    image.AddFile({"elite", 'C', 24576, 300, 2}, 1);
    image.Save(dir.File(name));
  }
  const Bytes before = ReadBytes(dir.File("foreign.trd"));
  for (const char* name : {"cut.trd", "foreign.trd"}) {
    // A second link makes the write go in place under a journal; the
    // second write (the image itself, after the journal) fails.
    ASSERT_EQ(link(dir.File(name).c_str(), dir.File(std::string(name) + ".link").c_str()), 0);
    ScopedHostFault cut(HostOpWrite, 2, ErrWriteFault);
    ReplaceOutcome o;
    ASSERT_FALSE(ReplaceHostFileContents(dir.File(name), BlankImageBytes("cut"), "squeeze", &o));
    ASSERT_TRUE(o.journalKept);
    if (std::string(name) == "foreign.trd") {
      ASSERT_EQ(chmod(o.journal.c_str(), 0622), 0);
    }
  }
  std::string all;
  for (const std::string& name : names) all += " '" + dir.File(name) + "'";

  const CliRun check = RunCli(dir, "check" + all);
  EXPECT_EQ(check.code, 1);
  for (const char* name : {"a.trd", "b.trd", "c.trd", "foreign.trd"})
    EXPECT_NE(check.out.find(dir.File(name) + ": ok: TRD image, 1 file, 0 deleted"), std::string::npos) << name;
  EXPECT_NE(check.err.find("a squeeze of " + dir.File("cut.trd") + " was cut"), std::string::npos) << check.err;
  EXPECT_NE(check.err.find(dir.File("foreign.trd") + ": the recovery file"), std::string::npos) << check.err;
  EXPECT_EQ(check.err, RunCli(dir, "check '" + dir.File("cut.trd") + "'").err +
                           RunCli(dir, "check '" + dir.File("foreign.trd") + "'").err);

  const CliRun ls = RunCli(dir, "ls --json" + all);
  EXPECT_EQ(ls.code, 0);
  EXPECT_EQ(Lines(ls.out).size(), names.size());
  EXPECT_NE(ls.err.find("a squeeze of " + dir.File("cut.trd") + " was cut"), std::string::npos) << ls.err;
  EXPECT_NE(ls.err.find(dir.File("foreign.trd") + ": the recovery file"), std::string::npos) << ls.err;
  EXPECT_EQ(ReadBytes(dir.File("foreign.trd")), before) << "looking changes nothing";
}
