// The soundness check the fault and kill tests rely on: each rule of the
// layout broken on its own in an image laid out by hand is named; the
// image itself, and the limits the rules allow, are sound.
#include "formats/image_checks.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Three files, the middle one deleted, laid out as TR-DOS lays them out.
ImageBuilder Sound() {
  ImageBuilder b;
  b.AddFile({"boot", 'B', 100, 100, 1}, 1);
  b.AddFile({"gone", 'C', 0, 512, 2}, 2);
  b.AddFile({"screen", 'C', 16384, 6912, 27}, 3);
  b.bytes[16] = 1;
  b.Info(0xF4) = 1;
  return b;
}

void SetFirstFree(ImageBuilder& b, int sector) {
  b.Info(0xE1) = static_cast<uint8_t>(sector % 16);
  b.Info(0xE2) = static_cast<uint8_t>(sector / 16);
}

// One file of `count` sectors from logical sector `first`, the counts after it.
ImageBuilder OneFile(int first, int count) {
  ImageBuilder b;
  b.PutEntry(0, {"last", 'C', 0, 0, static_cast<uint8_t>(count)}, first / 16, first % 16);
  b.Info(0xE4) = 1;
  SetFirstFree(b, first + count);
  b.SetFreeSectors(2560 - first - count);
  return b;
}

struct CheckCase {
  const char* what;
  std::function<void(ImageBuilder&)> change;
  const char* named;  // part of the problem given; null: sound
  InfoCounts counts = InfoCounts::FromEntries;
};

TEST(ImageProblems, EachBrokenRuleIsNamedAndTheImageOtherwiseSound) {
  const CheckCase cases[] = {
      {"as laid out", [](ImageBuilder&) {}, nullptr},
      {"one byte short", [](ImageBuilder& b) { b.bytes.pop_back(); }, "size 655359"},
      {"one byte long", [](ImageBuilder& b) { b.bytes.push_back(0); }, "size 655361"},
      {"disk type", [](ImageBuilder& b) { b.Info(0xE3) = 0x17; }, "disk type"},
      {"TR-DOS id", [](ImageBuilder& b) { b.Info(0xE7) = 0x11; }, "TR-DOS id"},
      {"first free sector 16", [](ImageBuilder& b) { b.Info(0xE1) = 16; }, "first free sector above"},
      {"first free track 0", [](ImageBuilder& b) { b.Info(0xE2) = 0; }, "first free track"},
      {"file count 129", [](ImageBuilder& b) { b.Info(0xE4) = 129; }, "file count above"},
      {"live entry on track 0", [](ImageBuilder& b) { b.bytes[32 + 15] = 0; }, "entry 2 lies outside"},
      {"live entry on sector 16", [](ImageBuilder& b) { b.bytes[14] = 16; }, "entry 0 lies outside"},
      {"live entry of no sectors", [](ImageBuilder& b) { b.bytes[13] = 0; }, "entry 0 lies outside"},
      {"deleted entry over a live one", [](ImageBuilder& b) { b.bytes[16 + 14] = 0; }, "entry 0 and entry 1 share sector 16"},
      // Entry 2 from logical sector 17, where the deleted entry 1 begins.
      {"live entry over a deleted one", [](ImageBuilder& b) { b.bytes[32 + 14] = 1; },
       "entry 1 and entry 2 share sector 17"},
      {"first free sector inside the last file", [](ImageBuilder& b) { SetFirstFree(b, 45); }, "inside the files"},
      {"first free sector inside, counts as set",
       [](ImageBuilder& b) { SetFirstFree(b, 45); },
       "inside the files",
       InfoCounts::AsSet},
      {"first free sector after a gap", [](ImageBuilder& b) { SetFirstFree(b, 47); }, "the files end at 46"},
      {"a gap, counts as set", [](ImageBuilder& b) { SetFirstFree(b, 47); }, nullptr, InfoCounts::AsSet},
      {"free sectors", [](ImageBuilder& b) { b.SetFreeSectors(2515); }, "free sectors 2515, not 2514"},
      {"file count", [](ImageBuilder& b) { b.Info(0xE4) = 2; }, "file count 2"},
      {"deleted count", [](ImageBuilder& b) { b.Info(0xF4) = 0; }, "deleted count 0"},
      {"the counts as set",
       [](ImageBuilder& b) {
         b.SetFreeSectors(100);
         b.Info(0xE4) = 7;
         b.Info(0xF4) = 0;
       },
       nullptr, InfoCounts::AsSet},
      // What lies after the end mark is no entry, whatever it holds.
      {"an old entry after the end mark",
       [](ImageBuilder& b) { b.PutEntry(4, {"old", 'C', 0, 0, 200}, 0, 99); }, nullptr},
      {"the end mark moved before the last file", [](ImageBuilder& b) { b.bytes[32] = 0; }, "the files end at 19"},
  };
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  for (const CheckCase& c : cases) {
    ImageBuilder b = Sound();
    c.change(b);
    b.Save(path);
    const std::string problems = ImageProblems(path, c.counts);
    if (!c.named) {
      EXPECT_EQ(problems, "") << c.what;
    } else {
      EXPECT_NE(problems.find(c.named), std::string::npos) << c.what << ": " << problems;
    }
  }
}

TEST(ImageProblems, AFileMayEndOnTheLastSectorOfTheDiskAndNoFurther) {
  ScratchDir dir;
  const std::string path = dir.File("d.trd");
  OneFile(2559, 1).Save(path);
  EXPECT_EQ(ImageProblems(path), "");  // first free track 160, sector 0: the disk is full
  ImageBuilder over = OneFile(2559, 2);
  SetFirstFree(over, 2560);
  over.SetFreeSectors(0);
  over.Save(path);
  EXPECT_EQ(ImageProblems(path), "entry 0 lies outside the disk");
  ImageBuilder beyond = OneFile(2544, 1);
  SetFirstFree(beyond, 2561);  // track 160, sector 1
  beyond.Save(path);
  EXPECT_EQ(ImageProblems(path), "first free track outside 1..160");
}

}  // namespace
