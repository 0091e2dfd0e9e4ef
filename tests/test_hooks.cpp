// The tests run the toolkit and the panels as the program does: F1 in a
// dialog opens the help window, and the exit paths shut down first. A key
// read past the script of a strict headless console fails the running test.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "shell/startup.h"

namespace {
void FailUnscriptedRead(const std::string& screen) {
  ADD_FAILURE() << "a key was read past the script; the screen asking:\n" << screen;
}

const bool HooksInstalled = (InstallProgramHooks(), SetUnscriptedReadHook(FailUnscriptedRead), true);
}  // namespace
