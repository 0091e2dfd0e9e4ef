// The work file that every way out of the process erases.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "formats/image_fixture.h"
#include "platform/process.h"

TEST(EraseAtExit, ASignalThatEndsTheProcessErasesTheFile) {
  ScratchDir dir;
  const std::string path = dir.File("$TE0.TMP");
  // Each death test runs its block in a child process, and the parent then looks for the file. It
  // is written anew each round because the previous child erased it.
  for (int signal : {SIGTERM, SIGHUP}) {
    WriteBytes(path, {1, 2, 3});
    // The _Exit is reached only if the signal did not end the child, and then the KilledBySignal
    // check fails.
    EXPECT_EXIT(
        {
          InstallExitHandlers();
          EraseAtExit(path);
          std::raise(signal);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_FALSE(FileThere(path)) << signal;
  }
}

TEST(EraseAtExit, AnExitErasesTheFileAndAClearedNameIsKept) {
  ScratchDir dir;
  const std::string path = dir.File("$TE0.TMP");
  WriteBytes(path, {1});
  EXPECT_EXIT(
      {
        EraseAtExit(path);
        ExitProgram(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_FALSE(FileThere(path));
  // The first child erased the file, so it must exist again before the second can show that it is
  // kept.
  WriteBytes(path, {1});
  EXPECT_EXIT(
      {
        EraseAtExit(path);
        EraseAtExit("");
        ExitProgram(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(FileThere(path)) << "a cleared name is no longer erased";
}
