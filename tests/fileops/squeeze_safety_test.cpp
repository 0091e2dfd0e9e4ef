// Squeeze never leaves an image half moved: the new image is built whole
// beside the old one and renamed over it; a copy in place keeps its work
// file until the copy is flushed, and the next squeeze or clean finishes
// or removes what a cut-off run left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fileops/squeeze_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "platform/hostfile.h"

namespace {

// An image with a deleted file between two live ones, so a squeeze moves data.
ImageBuilder Fragmented() {
  ImageBuilder b;
  b.SetTitle("frag");
  b.AddFile({"first", 'C', 0, 512, 2}, 1);
  b.AddFile({"\x01" "gone", 'C', 0, 256, 5}, 2);
  b.AddFile({"second", 'B', 300, 300, 3}, 3);
  b.AddFile({"third", 'C', 0, 256, 40}, 4);
  b.Info(0xF4) = 1;
  return b;
}

// What a squeeze of Fragmented() gives, laid out here: the live files from
// sector 16 in catalogue order; the old sectors after them kept.
ImageBuilder Squeezed() {
  const ImageBuilder old = Fragmented();
  ImageBuilder b = old;
  for (int i = 0; i < 2048; ++i) b.bytes[i] = 0;
  b.PutEntry(0, {"first", 'C', 0, 512, 2}, 1, 0);
  b.PutEntry(1, {"second", 'B', 300, 300, 3}, 1, 2);
  b.PutEntry(2, {"third", 'C', 0, 256, 40}, 1, 5);
  b.FillSectors(16, 2, Bytes(old.bytes.begin() + 16 * 256, old.bytes.begin() + 18 * 256));
  b.FillSectors(18, 3, Bytes(old.bytes.begin() + 23 * 256, old.bytes.begin() + 26 * 256));
  b.FillSectors(21, 40, Bytes(old.bytes.begin() + 26 * 256, old.bytes.begin() + 66 * 256));
  b.Info(0xE1) = 61 % 16;
  b.Info(0xE2) = 61 / 16;
  b.Info(0xE4) = 3;
  b.Info(0xF4) = 0;
  b.SetFreeSectors(2560 - 61);
  return b;
}

bool NoWorkFiles(const ScratchDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename() != "d.trd" && e.path().filename() != "link.trd") return false;
  return true;
}

TEST(SqueezeRename, TheNewImageReplacesTheOldKeepingPermissionsAndLinks) {
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  ASSERT_EQ(chmod(dir.File("d.trd").c_str(), 0640), 0);
  ASSERT_EQ(symlink("d.trd", dir.File("link.trd").c_str()), 0);
  CoreMessage m;
  ASSERT_TRUE(SqueezeImage(dir.File("link.trd"), "", &m)) << MessageText(m);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes);
  struct stat st;
  ASSERT_EQ(lstat(dir.File("d.trd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(lstat(dir.File("link.trd").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(NoWorkFiles(dir));
}

TEST(SqueezeFaults, EveryFailedOperationLeavesTheOldImageOrTheNewAndTheNextSqueezeTidiesUp) {
  ScratchDir dir;
  const std::string image = dir.File("d.trd");
  const Bytes before = Fragmented().bytes, after = Squeezed().bytes;
  Fragmented().Save(image);
  uint32_t total;
  {
    ScopedHostFault count(HostOpAll, 0, ErrNone);
    ASSERT_TRUE(SqueezeImage(image, "", nullptr));
    total = HostFaultCount();
  }
  ASSERT_EQ(ReadBytes(image), after);
  // Opening and checking the image, the work file, the image read whole,
  // the new one written in three, two flushes, the rename, the directory.
  ASSERT_GE(total, 12u);
  // Every operation near the start and the end, and a spread between.
  for (uint32_t n = 1; n <= total; n += (n < 40 || n + 40 > total) ? 1 : 97) {
    Fragmented().Save(image);
    CoreMessage m;
    bool ok;
    {
      ScopedHostFault fault(HostOpAll, n, ErrWriteFault);
      ok = SqueezeImage(image, "", &m);
    }
    const Bytes got = ReadBytes(image);
    EXPECT_TRUE(got == before || got == after) << "operation " << n << ": " << MessageText(m);
    if (ok) {
      EXPECT_EQ(got, after) << n;
    }
    EXPECT_EQ(ImageProblems(image), "") << n;
    CoreMessage again;
    const bool done = got == after ? CheckSqueeze(image, &again) || again.kind == MessageKind::DiskSqueezed
                                   : SqueezeImage(image, "", &again);
    EXPECT_TRUE(done) << n << ": " << MessageText(again);
    EXPECT_EQ(ReadBytes(image), after) << n;
    EXPECT_TRUE(NoWorkFiles(dir)) << "operation " << n;
  }
}

TEST(SqueezeInPlace, ARefusedRenameCopiesInPlaceAndErasesTheWorkFile) {
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  CoreMessage m;
  {
    ScopedHostFault fault(HostOpRename, 1, ErrAccessDenied);  // the rename over the image
    ASSERT_TRUE(SqueezeImage(dir.File("d.trd"), "", &m)) << MessageText(m);
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes);
  EXPECT_TRUE(NoWorkFiles(dir));
}

TEST(SqueezeInPlace, ACopyBackThatFailsKeepsItsWorkFileAndNamesIt) {
  ScratchDir other;
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  // A directory where the work file would go: the image's directory takes
  // no work file, so the fallback is used and copied back in place.
  std::filesystem::create_directory(dir.File("d.trd.squeezing"));
  const std::string fallback = other.File("$TE0.TMP");
  WriteBytes(fallback, {});
  uint32_t writes;
  {
    ScopedHostFault count(HostOpWrite, 0, ErrNone);
    CoreMessage m;
    ASSERT_TRUE(SqueezeImage(dir.File("d.trd"), fallback, &m)) << MessageText(m);
    writes = HostFaultCount();
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes);
  EXPECT_FALSE(FileThere(fallback));

  Fragmented().Save(dir.File("d.trd"));
  WriteBytes(fallback, {});
  CoreMessage m;
  {
    // A write of the copy back, 160 blocks of 4096 bytes before its end.
    ScopedHostFault fault(HostOpWrite, writes - 160, ErrWriteFault);
    EXPECT_FALSE(SqueezeImage(dir.File("d.trd"), fallback, &m));
  }
  EXPECT_EQ(m.kind, MessageKind::IoError);
  EXPECT_EQ(m.error, ErrWriteFault);
  EXPECT_EQ(m.first, dir.File("d.trd"));
  // The work file is the only whole copy of the new image: it is kept,
  // named after the image in the fallback's directory so the next squeeze
  // finds it, and the message names it.
  EXPECT_EQ(std::filesystem::path(m.second).parent_path(), std::filesystem::path(other.Path()));
  EXPECT_EQ(std::filesystem::path(m.second).filename().string().rfind("pelmora-", 0), 0u) << m.second;
  EXPECT_EQ(ReadBytes(m.second), Squeezed().bytes);
}

TEST(SqueezeRecovery, ACutCopyIsFinishedByTheNextSqueezeOrClean) {
  const ImageBuilder done = Squeezed();
  for (const bool clean : {false, true}) {
    ScratchDir dir;
    // A copy in place cut after half the image: the head is new, the rest old.
    Bytes torn = Fragmented().bytes;
    std::copy(done.bytes.begin(), done.bytes.begin() + 8192, torn.begin());
    WriteBytes(dir.File("d.trd"), torn);
    done.Save(dir.File("d.trd.squeezed"));
    CoreMessage m;
    if (clean) {
      EXPECT_TRUE(CleanImage(dir.File("d.trd"), &m)) << MessageText(m);
    } else {
      EXPECT_FALSE(CheckSqueeze(dir.File("d.trd"), &m));  // already squeezed, once finished
      EXPECT_EQ(m.kind, MessageKind::DiskSqueezed);
      EXPECT_EQ(ReadBytes(dir.File("d.trd")), done.bytes);
    }
    EXPECT_EQ(ImageProblems(dir.File("d.trd")), "");
    EXPECT_TRUE(NoWorkFiles(dir));
  }
}

TEST(SqueezeRecovery, AWorkFileStillBeingBuiltIsErasedAndTheImageLeftAlone) {
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  WriteBytes(dir.File("d.trd.squeezing"), Bytes(5000, 7));
  // A half-built file under the copy name is no image either: erased too.
  WriteBytes(dir.File("d.trd.squeezed"), Bytes(100, 7));
  CoreMessage m;
  EXPECT_TRUE(CheckSqueeze(dir.File("d.trd"), &m)) << MessageText(m);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Fragmented().bytes);
  EXPECT_TRUE(NoWorkFiles(dir));
}

TEST(SqueezeMessages, AReadOnlyImageAsksForItsProtectionToBeRemoved) {
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  for (int command = 0; command < 3; ++command) {
    CoreMessage m;
    ScopedHostFault fault(HostOpOpen, 1, ErrAccessDenied);  // as a read-only file refuses writing
    const bool ok = command == 0   ? CheckSqueeze(dir.File("d.trd"), &m)
                    : command == 1 ? SqueezeImage(dir.File("d.trd"), "", &m)
                                   : CleanImage(dir.File("d.trd"), &m);
    EXPECT_FALSE(ok) << command;
    EXPECT_EQ(MessageText(m), "Please remove \"read only\" protection.") << command;
    EXPECT_EQ(MessageTopic(m.kind), "RemoveRO");
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Fragmented().bytes);
}

// The fallback work file is asked for only when the image's directory
// takes no work file, and erased after use.
std::string MadeFallback;
int FallbacksMade = 0;
std::string MakeTestFallback() {
  ++FallbacksMade;
  WriteBytes(MadeFallback, {});
  return MadeFallback;
}

// When the image's directory takes no work file, the complete new image in
// the fallback directory is named after the image before it is copied over
// it: a copy cut short (here by a failing write, as a kill would cut it) is
// finished by the next squeeze, which finds it by that name.
TEST(SqueezeFallback, ACopyOverTheImageCutShortIsFinishedByTheNextSqueeze) {
  ScratchDir other, dir;
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string restore = savedTmp ? savedTmp : "";
  setenv("TMPDIR", other.Path().c_str(), 1);
  MadeFallback = other.File("$TE0.TMP");
  Fragmented().Save(dir.File("d.trd"));
  std::filesystem::create_directory(dir.File("d.trd.squeezing"));  // no work file beside the image
  CoreMessage m;
  {
    ScopedHostFault cut(HostOpWrite, 5, ErrWriteFault);  // the second block of the copy over the image
    EXPECT_FALSE(SqueezeImage(dir.File("d.trd"), MakeTestFallback, &m));
  }
  const Bytes torn = ReadBytes(dir.File("d.trd"));
  EXPECT_NE(torn, Fragmented().bytes);
  EXPECT_NE(torn, Squeezed().bytes);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(other.Path())) left.push_back(e.path().filename());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("pelmora-", 0), 0u) << left[0];
  EXPECT_EQ(m.second, other.File(left[0])) << "the message names the kept work file";

  // The next squeeze finishes the copy first, then finds nothing to do.
  EXPECT_FALSE(SqueezeImage(dir.File("d.trd"), MakeTestFallback, &m));
  EXPECT_EQ(m.kind, MessageKind::DiskSqueezed);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes);
  EXPECT_TRUE(std::filesystem::is_empty(other.Path()));
  if (savedTmp)
    setenv("TMPDIR", restore.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(SqueezeFallback, IsMadeOnlyWhenTheImagesDirectoryTakesNoWorkFile) {
  ScratchDir other;
  MadeFallback = other.File("$TE0.TMP");
  for (const bool blocked : {false, true}) {
    ScratchDir dir;
    Fragmented().Save(dir.File("d.trd"));
    if (blocked) std::filesystem::create_directory(dir.File("d.trd.squeezing"));
    FallbacksMade = 0;
    CoreMessage m;
    ASSERT_TRUE(SqueezeImage(dir.File("d.trd"), MakeTestFallback, &m)) << MessageText(m);
    EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes) << blocked;
    EXPECT_EQ(FallbacksMade, blocked ? 1 : 0);
    EXPECT_TRUE(std::filesystem::is_empty(other.Path())) << blocked;
  }
}

}  // namespace
