// Squeeze never leaves an image half moved: the new image is built whole
// beside the old one and renamed over it; an image with other hard links is
// copied in place under a journal, and the next writing command finishes a
// cut copy from it, so that no later write is rolled back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>

#include "fileops/squeeze_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"
#include "platform/filereplace.h"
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
    if (e.path().filename() != "d.trd" && e.path().filename() != "link.trd" && e.path().filename() != "other.trd" &&
        e.path().filename() != "fresh.$c")
      return false;
  return true;
}

const std::string SqueezeSafetyCli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";

// Runs the batch tool; its exit status, standard error in *err.
int SqueezeSafetyRunCli(const std::string& args, std::string* err = nullptr) {
  const std::string errFile = std::filesystem::temp_directory_path() / ("pelmora-err-" + std::to_string(getpid()));
  const int status = std::system((SqueezeSafetyCli + " " + args + " >/dev/null 2>" + errFile).c_str());
  if (err) {
    const Bytes bytes = ReadBytes(errFile);
    err->assign(bytes.begin(), bytes.end());
  }
  std::filesystem::remove(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SqueezeRename, TheNewImageReplacesTheOldKeepingPermissionsAndLinks) {
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  ASSERT_EQ(chmod(dir.File("d.trd").c_str(), 0640), 0);
  ASSERT_EQ(symlink("d.trd", dir.File("link.trd").c_str()), 0);
  CoreMessage m;
  ASSERT_TRUE(SqueezeImage(dir.File("link.trd"), &m)) << MessageText(m);
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes);
  struct stat st;
  ASSERT_EQ(lstat(dir.File("d.trd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(lstat(dir.File("link.trd").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(NoWorkFiles(dir));
}

// Every operation of a squeeze fails in turn, for an image alone (renamed
// over) and one with a second hard link (copied in place under a journal):
// the image is the old one or the new one once the next writing command
// has finished what was cut, the other link sees the same, and nothing is
// left beside them.
TEST(SqueezeFaults, EveryFailedOperationLeavesTheOldImageOrTheNewAndTheNextWriteFinishes) {
  for (const bool linked : {false, true}) {
    ScratchDir dir;
    const std::string image = dir.File("d.trd");
    const Bytes before = Fragmented().bytes, after = Squeezed().bytes;
    Fragmented().Save(image);
    if (linked) {
      ASSERT_EQ(link(image.c_str(), dir.File("other.trd").c_str()), 0);
    }
    uint32_t total;
    {
      ScopedHostFault count(HostOpAll, 0, ErrNone);
      ASSERT_TRUE(SqueezeImage(image, nullptr));
      total = HostFaultCount();
    }
    ASSERT_EQ(ReadBytes(image), after);
    ASSERT_GE(total, 6u);
    for (uint32_t n = 1; n <= total; ++n) {
      WriteBytes(image, before);  // in place: the link stays
      CoreMessage m;
      bool ok;
      {
        ScopedHostFault fault(HostOpAll, n, ErrWriteFault);
        ok = SqueezeImage(image, &m);
      }
      const RecoveryReport r = FinishPendingRecovery(image);
      EXPECT_TRUE(r.result == RecoveryResult::Nothing || r.result == RecoveryResult::Finished) << n;
      const Bytes got = ReadBytes(image);
      EXPECT_TRUE(got == before || got == after) << (linked ? "linked, " : "") << "operation " << n << ": "
                                                 << MessageText(m);
      if (ok) {
        EXPECT_EQ(got, after) << n;
      }
      if (linked) {
        EXPECT_EQ(ReadBytes(dir.File("other.trd")), got) << n;
      }
      EXPECT_EQ(ImageProblems(image), "") << n;
      EXPECT_TRUE(NoWorkFiles(dir)) << (linked ? "linked, " : "") << "operation " << n;
    }
  }
}

// Only a full disk is "no room"; an I/O error on the work file is told as
// what it is, and so is one from the directory flush after the rename.
TEST(SqueezeMessages, AnIoErrorIsNoFullDiskAndAFailedDirectoryFlushIsReported) {
  struct Case {
    unsigned kind;
    uint32_t at;  // the n-th operation of that kind
    int error;
    const char* text;
  } cases[] = {
      {HostOpWrite, 1, ErrDiskFull, "There isn't enough room to create temporary file."},
      {HostOpWrite, 1, ErrWriteFault, "Runtime error 29"},
      {HostOpFlush, 1, ErrReadFault, "Runtime error 30"},
      {HostOpFlush, 2, ErrWriteFault, "Runtime error 29"},  // the directory, after the rename
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Fragmented().Save(dir.File("d.trd"));
    CoreMessage m;
    {
      ScopedHostFault fault(c.kind, c.at, c.error);
      EXPECT_FALSE(SqueezeImage(dir.File("d.trd"), &m));
    }
    std::string text = MessageText(m);
    if (m.kind == MessageKind::IoError) text = "Runtime error " + std::to_string(m.error);
    EXPECT_EQ(text, c.text) << c.kind << " " << c.at;
    EXPECT_TRUE(NoWorkFiles(dir));
  }
}

// A squeeze of a hard-linked image whose copy in place is cut (here by a
// failing write, as a kill or a failing disk would cut it), then an add,
// then a title that only shows: the add finishes the squeeze first, so the
// added file stays and the title shows the image as it is.
TEST(SqueezeRecovery, ACutCopyThenAnAddThenAReadRollsNothingBack) {
  ScratchDir dir;
  const std::string image = dir.File("d.trd");
  Fragmented().Save(image);
  ASSERT_EQ(link(image.c_str(), dir.File("other.trd").c_str()), 0);
  CoreMessage m;
  {
    // The writes: the journal, then the image in place.
    ScopedHostFault cut(HostOpWrite, 2, ErrWriteFault);
    EXPECT_FALSE(SqueezeImage(image, &m));
  }
  ASSERT_EQ(m.kind, MessageKind::IoError);
  ASSERT_FALSE(m.second.empty()) << "the message names the journal";
  ASSERT_TRUE(FileThere(m.second));
  // A cut as a kill leaves it: the head new, the rest old.
  Bytes torn = Fragmented().bytes;
  const Bytes newImage = Squeezed().bytes;
  std::copy(newImage.begin(), newImage.begin() + 4096, torn.begin());
  WriteBytes(image, torn);

  std::string err;
  EXPECT_EQ(SqueezeSafetyRunCli("check " + image, &err), 1);
  EXPECT_NE(err.find("a squeeze of " + image + " was cut"), std::string::npos) << err;
  EXPECT_NE(err.find("pelmora-cli recover " + image), std::string::npos) << err;
  EXPECT_EQ(ReadBytes(image), torn) << "check only reads";

  const ImageBuilder added = [] {
    ImageBuilder b;
    b.AddFile({"fresh", 'C', 0, 256, 1}, 0x5A);
    return b;
  }();
  WriteBytes(dir.File("fresh.$c"), HoBetaBytes({"fresh", 'C', 0, 256, 1}, Pattern(256, 0x5A)));
  ASSERT_EQ(SqueezeSafetyRunCli("add " + image + " '" + dir.File("fresh.$c") + "'", &err), 0) << err;
  EXPECT_FALSE(FileThere(m.second)) << "the add finished the squeeze first";
  ASSERT_EQ(SqueezeSafetyRunCli("title " + image, &err), 0) << err;

  // The squeezed image with the added file after the 61 packed sectors.
  const Bytes got = ReadBytes(image);
  const Bytes squeezed = Squeezed().bytes;
  EXPECT_TRUE(std::equal(squeezed.begin(), squeezed.begin() + 48, got.begin()));
  EXPECT_EQ(std::string(got.begin() + 48, got.begin() + 56), "fresh   ");
  EXPECT_EQ(got[48 + 14], 61 % 16);
  EXPECT_EQ(got[48 + 15], 61 / 16);
  EXPECT_TRUE(std::equal(got.begin() + 61 * 256, got.begin() + 62 * 256, Pattern(256, 0x5A).begin()));
  EXPECT_EQ(ImageProblems(image), "");
  EXPECT_EQ(ReadBytes(dir.File("other.trd")), got) << "the link was kept";
  EXPECT_TRUE(NoWorkFiles(dir));
}

TEST(SqueezeMessages, AReadOnlyImageAsksForItsProtectionToBeRemoved) {
  ScratchDir dir;
  Fragmented().Save(dir.File("d.trd"));
  for (int command = 0; command < 3; ++command) {
    CoreMessage m;
    ScopedHostFault fault(HostOpOpen, 1, ErrAccessDenied);  // as a read-only file refuses writing
    const bool ok = command == 0   ? CheckSqueeze(dir.File("d.trd"), &m)
                    : command == 1 ? SqueezeImage(dir.File("d.trd"), &m)
                                   : CleanImage(dir.File("d.trd"), &m);
    EXPECT_FALSE(ok) << command;
    EXPECT_EQ(MessageText(m), "Please remove \"read only\" protection.") << command;
    EXPECT_EQ(MessageTopic(m.kind), "RemoveRO");
  }
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Fragmented().bytes);
}

// A file planted where an earlier version looked for a squeezed image
// (the temporary directory, under a name any user can work out) is never
// read: the image is only ever written from what the user's own command
// made.
TEST(SqueezeRecovery, AFilePlantedInTheTemporaryDirectoryIsNeverUsed) {
  ScratchDir tmp, dir;
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string restore = savedTmp ? savedTmp : "";
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  Fragmented().Save(dir.File("d.trd"));
  const std::string real = std::filesystem::canonical(dir.File("d.trd")).string();
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : real) hash = (hash ^ c) * 0x100000001b3ull;
  char leaf[64];
  std::snprintf(leaf, sizeof leaf, "pelmora-%016llx.squeezed", static_cast<unsigned long long>(hash));
  ImageBuilder planted;
  planted.SetTitle("planted");
  planted.Save(tmp.File(leaf));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(tmp.File(leaf).c_str(), 65534, 65534), 0);  // another user's, as planted
  }
  std::string err;
  EXPECT_EQ(SqueezeSafetyRunCli("title " + dir.File("d.trd"), &err), 0) << err;
  EXPECT_EQ(SqueezeSafetyRunCli("squeeze " + dir.File("d.trd"), &err), 0) << err;
  EXPECT_EQ(ReadBytes(dir.File("d.trd")), Squeezed().bytes);
  EXPECT_TRUE(FileThere(tmp.File(leaf))) << "not ours: left alone";
  if (savedTmp)
    setenv("TMPDIR", restore.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
