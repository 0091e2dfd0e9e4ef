// Many images in one call, read on one thread or on several: standard
// output, standard error and the exit code are those of one run per image
// put together, over a collection of good and damaged images, tapes, a
// directory and a FIFO under image names, an image that vanished after it
// was listed, one the user may not read, and one with a cut write beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "formats/image_fixture.h"
#include "platform/filereplace.h"
#include "platform/hostfile.h"
#include "platform/state_home_fixture.h"

namespace {

// The threads a run of the batch tool reads images on, for the scope.
class ScopedCliThreads {
 public:
  explicit ScopedCliThreads(const std::string& count) { setenv("PELMORA_CLI_THREADS", count.c_str(), 1); }
  ~ScopedCliThreads() { unsetenv("PELMORA_CLI_THREADS"); }
  ScopedCliThreads(const ScopedCliThreads&) = delete;
  ScopedCliThreads& operator=(const ScopedCliThreads&) = delete;
};

std::string BatchQuoted(const std::string& path) { return " '" + path + "'"; }

// A tape of one Bytes file "hello"; cut short, its second block is torn.
Bytes BatchTapeBytes(bool torn) {
  Bytes header = {0x00, 0x03, 'h', 'e', 'l', 'l', 'o', ' ', ' ', ' ', ' ', ' ', 10, 0, 0x00, 0x80, 0x00, 0x80};
  Bytes data = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes tape;
  for (Bytes* block : {&header, &data}) {
    uint8_t sum = 0;
    for (uint8_t b : *block) sum ^= b;
    block->push_back(sum);
    tape.push_back(static_cast<uint8_t>(block->size()));
    tape.push_back(0);
    tape.insert(tape.end(), block->begin(), block->end());
  }
  if (torn) tape.resize(tape.size() - 5);
  return tape;
}

// A good image of 1 to 5 files, BASIC programs among them (their
// autostart trailers whatever the pattern puts there), every seventh with
// its first file deleted.
void BatchGoodImage(const std::string& path, int n) {
  ImageBuilder image;
  image.SetTitle("disk" + std::to_string(n));
  static const char* const names[] = {"elite", "manic", "jetpac", "boot", "knight"};
  for (int f = 0; f <= n % 5; ++f) {
    const uint8_t sectors = static_cast<uint8_t>(1 + (n * 7 + f * 3) % 20);
    const char type = (n + f) % 3 == 0 ? 'B' : 'C';
    const uint16_t length = static_cast<uint16_t>(sectors * 256 - (n * 13 + f) % 200);
    image.AddFile({names[(n + f) % 5] + std::to_string(f), type, static_cast<uint16_t>(type == 'B' ? length : 32768),
                   length, sectors},
                  static_cast<uint8_t>(n * 5 + f));
  }
  if (n % 7 == 0) {
    image.bytes[0] = 0x01;
    image.Info(0xF4) = 1;
  }
  image.Save(path);
}

// The collection, in the order the images are given: the odd ones among
// the good, a failing image just before the torn tape.
class ImageBatchTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  ScopedStateHome state;
  std::vector<std::string> paths;

  void SetUp() override {
    for (int n = 0; n < 70; ++n) {
      const std::string path = dir.File("g" + std::to_string(n / 10) + "/disk" + std::to_string(n) + ".trd");
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      BatchGoodImage(path, n);
      paths.push_back(path);
    }
    std::vector<std::string> odd;
    const auto add = [&](const std::string& name) {
      odd.push_back(dir.File(name));
      return dir.File(name);
    };
    WriteBytes(add("short.trd"), Bytes(100, 0));
    WriteBytes(add("torn.tap"), BatchTapeBytes(true));
    WriteBytes(add("good.tap"), BatchTapeBytes(false));
    ImageBuilder overlap;
    overlap.AddFile({"first", 'C', 32768, 512, 2}, 1);
    overlap.AddFile({"second", 'C', 32768, 512, 2}, 2);
    overlap.PutEntry(1, {"second", 'C', 32768, 512, 2}, 1, 1);
    overlap.Save(add("overlap.trd"));
    ImageBuilder offDisk;
    offDisk.AddFile({"far", 'C', 32768, 512, 2}, 3);
    offDisk.PutEntry(0, {"far", 'C', 32768, 512, 2}, 200, 0);
    offDisk.Save(add("offdisk.trd"));
    ImageBuilder wrongInfo;
    wrongInfo.AddFile({"elite", 'C', 24576, 300, 2}, 4);
    wrongInfo.SetFreeSectors(17);
    wrongInfo.Save(add("wronginfo.trd"));
    std::filesystem::create_directory(add("dir.trd"));
    ASSERT_EQ(mkfifo(add("fifo.trd").c_str(), 0644), 0);
    // Listed, then removed before the command reads it.
    const std::string vanished = add("vanished.trd");
    BatchGoodImage(vanished, 3);
    ASSERT_EQ(unlink(vanished.c_str()), 0);
    // Unreadable for anyone but the superuser, who reads it as any other.
    const std::string locked = add("locked.trd");
    BatchGoodImage(locked, 4);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    WriteBytes(add("notes.txt"), Bytes(10, 'x'));
    // Laid out as images from the command line: a good SCL archive, a
    // damaged one, an image inside a ZIP and a member the ZIP lacks.
    const FileSpec inScl{"elite", 'C', 32768, 512, 2};
    WriteBytes(add("good.scl"), SclBytes({inScl}, {Pattern(512, 9)}));
    WriteBytes(add("bad.scl"), Bytes(7, 'x'));
    BatchGoodImage(dir.File("zipped.trd"), 5);
    ASSERT_EQ(std::system(("cd '" + dir.Path() + "' && zip -q -m pack.zip zipped.trd").c_str()), 0) << "zip is missing";
    add("pack.zip/zipped.trd");
    add("pack.zip/none.trd");
    // A second link makes the write go in place under a journal; the
    // second write (the image itself, after the journal) fails.
    const std::string cut = dir.File("g3/disk33.trd");
    ASSERT_EQ(link(cut.c_str(), dir.File("g3/disk33.link").c_str()), 0);
    {
      ScopedHostFault fault(HostOpWrite, 2, ErrWriteFault);
      ReplaceOutcome o;
      ASSERT_FALSE(ReplaceHostFileContents(cut, BlankImageBytes("cut"), "squeeze", &o));
      ASSERT_TRUE(o.journalKept);
    }
    // Spread among the good ones: one odd image after every fourth good one.
    std::vector<std::string> all;
    size_t k = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      all.push_back(paths[i]);
      if (i % 4 == 3 && k < odd.size()) all.push_back(odd[k++]);
    }
    ASSERT_EQ(k, odd.size());
    paths = all;
    ASSERT_GT(paths.size(), 80u);
  }

  std::string All() const {
    std::string words;
    for (const std::string& p : paths) words += BatchQuoted(p);
    return words;
  }
};

// What a run of `command` over all images must print, from one run per
// image: `join` puts the image's output in its place.
struct BatchExpected {
  std::string out, err;
  int code = 0;
};

// Standard error's first line without the tool's own prefix: the message a
// JSON line's error object holds.
std::string BatchFirstMessage(const std::string& err) {
  std::string line = err.substr(0, err.find('\n'));
  const std::string prefix = "pelmora-cli: ";
  return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
}

BatchExpected BatchFromOneRunEach(const ScratchDir& dir, const std::vector<std::string>& paths, const std::string& command,
                        const std::string& after) {
  BatchExpected e;
  const bool find = command.rfind("find", 0) == 0;
  const bool jsonLines = command.find("--json") != std::string::npos;
  const std::string key = command.rfind("ls", 0) == 0 ? "files" : "info";
  bool found = false, failed = false;
  for (size_t i = 0; i < paths.size(); ++i) {
    const CliRun one = RunCli(dir, command + BatchQuoted(paths[i]) + after);
    if (find) {
      // Each hit under the image's name; "not found" is said once, for all.
      std::istringstream hits(one.out);
      for (std::string line; std::getline(hits, line);) e.out += paths[i] + ": " + line + "\n";
      std::istringstream errors(one.err);
      for (std::string line; std::getline(errors, line);)
        if (line.find("Search sequence not found.") == std::string::npos) e.err += line + "\n";
      found |= one.code == 0;
      failed |= one.code == 2;
      continue;
    }
    e.err += one.err;
    if (one.code != 0) e.code = 1;
    if (jsonLines) {
      nlohmann::json line = {{"image", paths[i]}};
      if (one.code == 0)
        line[key] = nlohmann::json::parse(one.out);
      else
        line["error"] = BatchFirstMessage(one.err);
      e.out += line.dump() + "\n";
    } else if (command == "check") {
      e.out += one.out;
    } else {
      e.out += (i ? "\n" : "") + paths[i] + ":\n" + one.out;
    }
  }
  if (find) {
    e.code = failed ? 2 : found ? 0 : 1;
    if (!found && !failed) e.err += "pelmora-cli: Search sequence not found.\n";
  }
  return e;
}

// JSON lines compared as values: the single-image form is indented.
std::string BatchNormalised(const std::string& out, bool jsonLines) {
  if (!jsonLines) return out;
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines += nlohmann::json::parse(line).dump() + "\n";
  return lines;
}

TEST_F(ImageBatchTest, OutputErrorsAndExitCodeAreThoseOfOneRunPerImage) {
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"check", ""}, {"ls", ""}, {"ls --json", ""}, {"info", ""}, {"info --json", ""}, {"find", " \"'elite'\""}, {"find --all", " \"'elite'\""}};
  for (const auto& [command, after] : commands) {
    const BatchExpected expected = BatchFromOneRunEach(dir, paths, command, after);
    ASSERT_NE(expected.err.find("a squeeze of " + dir.File("g3/disk33.trd") + " was cut"), std::string::npos)
        << command << "\n" << expected.err;
    std::string serial;
    for (const char* threads : {"1", "2", "3", "8"}) {
      ScopedCliThreads t(threads);
      const CliRun many = RunCli(dir, command + All() + after);
      const bool jsonLines = command.find("--json") != std::string::npos;
      EXPECT_EQ(BatchNormalised(many.out, jsonLines), expected.out) << command << " on " << threads << " threads";
      EXPECT_EQ(many.err, expected.err) << command << " on " << threads << " threads";
      EXPECT_EQ(many.code, expected.code) << command << " on " << threads << " threads";
      // Byte for byte whatever the threads.
      if (serial.empty()) serial = many.out;
      EXPECT_EQ(many.out, serial) << command << " on " << threads << " threads";
    }
  }
}

}  // namespace

namespace {

// Output that cannot be written ends the run and is said as for one image,
// by the error of the write, whichever thread wrote it.
TEST_F(ImageBatchTest, AFullOutputIsSaidByItsError) {
  std::string good;
  for (const std::string& p : paths)
    if (p.find("/g") != std::string::npos && p.find("disk33") == std::string::npos) good += BatchQuoted(p);
  for (const char* threads : {"1", "4"}) {
    ScopedCliThreads t(threads);
    for (const char* command : {"ls --json", "check"}) {
      const CliRun run = RunCli(dir, std::string(command) + good + " >/dev/full");
      EXPECT_EQ(run.code, 1) << command << " on " << threads << " threads";
      EXPECT_EQ(run.err, "pelmora-cli: standard output: No space left on device\n")
          << command << " on " << threads << " threads";
    }
  }
}

}  // namespace
