// pelmora-cli basic and text: the listing and the text as the viewer shows
// them, in UTF-8, with the viewer's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "viewer/basic_fixture.h"

using namespace basic;

namespace {

// Runs the built pelmora-cli as a child process on disk images made in a scratch directory, and
// checks its exit code, listing and error text. A test saves an image, passes its quoted path to
// the runner and reads the result from one ListingRun. Standard output and standard error are kept
// apart, so a listing can be compared whole while a refusal is searched for in the errors. The
// code stays -1 when the program did not start or did not exit normally, so it cannot pass for the
// 0 or 1 a test expects.
struct ListingRun {
  int code = -1;
  std::string out;
  std::string err;
};

ListingRun ListingCliRunCli(const ScratchDir& dir, const std::string& arguments) {
  ListingRun run;
  const std::string errPath = dir.File("stderr.txt");
  // The arguments go to the shell as given, so the caller quotes them: without its quotes, '#0'
  // would begin a shell comment and be lost.
  const std::string command = std::string("'") + PELMORA_BUILD_DIR + "/pelmora-cli' " + arguments + " 2>'" + errPath + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // pclose waits for the program to end, so the error file is complete before it is read below.
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes err = ReadBytes(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}

// An image with one file of the given type and bytes at track 1.
void SaveImageWithFile(const std::string& path, char type, const Bytes& data, uint16_t start = 0) {
  ImageBuilder image;
  // Rounds up to whole sectors: 1 and 256 bytes give 1, 257 give 2. The count must fit a byte, so
  // data may have at most 255 * 256 = 65280 bytes.
  const uint8_t sectors = static_cast<uint8_t>((data.size() + 255) / 256);  // 0 for no bytes
  image.AddFile(FileSpec{"doc", type, start, static_cast<uint16_t>(data.size()), sectors}, 3);
  Bytes padded = data;
  padded.resize(256u * sectors, 0);
  image.FillSectors(16, sectors, padded);
  image.Save(path);
}

}  // namespace

TEST(CliText, PrintsLinesWithTabsExpandedAndGlyphsInUtf8) {
  ScratchDir dir;
  // CR LF and a lone CR both end a line here. The tab after "two" stands at column 3 and runs to
  // column 8, hence five spaces before the x.
  const std::string text = "one\r\ntwo\tx\rthree\n\x01\x7f\xb0\r\n";
  SaveImageWithFile(dir.File("t.trd"), 'W', Bytes(text.begin(), text.end()));
  ListingRun run = ListingCliRunCli(dir, "text '" + dir.File("t.trd") + "' doc.W");
  EXPECT_EQ(run.code, 0) << run.err;
  // The LF not after a CR is a character (◙), as are 1 (☺), 127 (⌂), 176 (░).
  EXPECT_EQ(run.out, "one\ntwo     x\nthree\u25d9\u263a\u2302\u2591\n");
}

TEST(CliText, AnEmptyFilePrintsNothing) {
  ScratchDir dir;
  SaveImageWithFile(dir.File("t.trd"), 'W', Bytes{});
  ListingRun run = ListingCliRunCli(dir, "text '" + dir.File("t.trd") + "' doc.W");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(CliText, AFileWhoseLengthDoesNotMatchItsSectorsIsRefused) {
  ScratchDir dir;
  ImageBuilder image;
  image.AddFile(FileSpec{"doc", 'W', 0, 100, 2}, 3);  // 100 bytes need 1 sector, not 2
  image.Save(dir.File("t.trd"));
  ListingRun run = ListingCliRunCli(dir, "text '" + dir.File("t.trd") + "' doc.W");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("This file can not be opend \"as file\"."), std::string::npos) << run.err;
}

TEST(CliBasic, ListsAProgramWithGraphicsAsTheViewShowsThem) {
  ScratchDir dir;
  // Bytes 144 and 164 are the first and last user-defined graphics, shown as the letters A and U;
  // 128 is the empty block graphic, shown as ░.
  ImageWithProgram(Join({Line(10, Text({PRINT, Bytes{144, 164, 128}, "\"x\""})), Line(20, Text({GOTO, Number(10)}))}))
      .Save(dir.File("p.trd"));
  ListingRun run = ListingCliRunCli(dir, "basic '" + dir.File("p.trd") + "' prog.B");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "  10 PRINT AU\u2591\"x\"\n  20 GO TO 10\n");
}

TEST(CliBasic, TheExtendedListingGoesOnPastLine16384) {
  ScratchDir dir;
  ImageWithProgram(Join({Line(10, Text({CLS})), Line(16384, Text({PRINT, Number(1)})), Line(20, Text({CLS}))}))
      .Save(dir.File("p.trd"));
  ListingRun basicRun = ListingCliRunCli(dir, "basic '" + dir.File("p.trd") + "' '#0'");
  EXPECT_EQ(basicRun.out, "  10 CLS\n");
  ListingRun extended = ListingCliRunCli(dir, "basic '" + dir.File("p.trd") + "' prog.B --extended");
  EXPECT_EQ(extended.code, 0) << extended.err;
  // The number has four columns, so the thousands share one character: 16384 has 16 of them, and
  // '0' + 16 is 48 + 16 = 64, the code of '@'; 384 follows.
  EXPECT_EQ(extended.out, "  10 CLS\n@384 PRINT 1\n  20 CLS\n");
}

TEST(CliBasic, ListsTheProgramInsideAMemoryImage) {
  ScratchDir dir;
  MemoryImage m;
  m.Place(Join({Line(1, Text({BORDER, Number(0)})), Line(2, Text({PRINT, "\"snap\""}))}), NumericVariable('a', 1));
  ImageWithMemory(m).Save(dir.File("s.trd"));
  ListingRun run = ListingCliRunCli(dir, "basic '" + dir.File("s.trd") + "' snap.C");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "   1 BORDER 0\n   2 PRINT \"snap\"\n");
}

TEST(CliBasic, AMemoryImageWithItsSystemVariablesOutOfOrderIsRefused) {
  ScratchDir dir;
  MemoryImage m;
  m.Place(Line(1, Text({CLS})));
  m.Set(23631, 23755);  // CHANS = PROG
  ImageWithMemory(m).Save(dir.File("s.trd"));
  ListingRun run = ListingCliRunCli(dir, "basic '" + dir.File("s.trd") + "' snap.C");
  EXPECT_EQ(run.code, 1);
  // The refusal comes before any line is printed, not after part of a listing.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Sorry, basic system destroyed."), std::string::npos) << run.err;
}

TEST(CliBasic, AMissingFileIsReported) {
  ScratchDir dir;
  ImageWithProgram(Line(10, Text({CLS}))).Save(dir.File("p.trd"));
  ListingRun run = ListingCliRunCli(dir, "basic '" + dir.File("p.trd") + "' nothere.B");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("no file \"nothere.B\""), std::string::npos) << run.err;
}
