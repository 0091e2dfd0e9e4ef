// ls, info and find over several images in one call: one JSON line per
// image in the order given (an error object for an image that cannot be
// read), the same listing each image gives alone, and an exit code that
// says whether any image failed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/image_fixture.h"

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
