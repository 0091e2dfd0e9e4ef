/*
 * Checks which host directories the process module picks for the program, its settings and its
 * work files. The first test asks in place, where the build directory is writable and the three
 * answers agree. The second forks a child per case: the child gives up root, sets its own
 * environment, asks for the directories and sends them back as text through a pipe. The parent's
 * user id and environment thus stay as they were while it compares the report with the case.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  // Links are resolved so that two spellings of one directory compare equal; if that fails, the
  // path is compared as given.
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The test program lives in the build directory, which is writable here.
TEST(Process, ProgramDirectoryIsWhereTheProgramFileIs) {
  EXPECT_EQ(ProgramHostDirectory(), RealPath(PELMORA_BUILD_DIR));
  EXPECT_EQ(SettingsHostDirectory(), ProgramHostDirectory());
  EXPECT_EQ(WorkHostDirectory(), ProgramHostDirectory());
}

// An installed program's directory is not writable for the user running
// it: the settings go to the user's configuration directory, created when
// needed, and work files to the temporary directory.
TEST(Process, UnwritableProgramDirectoryFallsBackToTheUsersDirectories) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  char scratchTemplate[] = "/tmp/pelmora-process-XXXXXX";
  ASSERT_NE(mkdtemp(scratchTemplate), nullptr);
  const std::string scratch = scratchTemplate;
  // mkdtemp makes the directory with mode 0700 and the umask trims mkdir's mode, so chmod opens
  // both for the child's user.
  ASSERT_EQ(chmod(scratch.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((scratch + "/tmpdir").c_str(), 0777), 0);
  ASSERT_EQ(chmod((scratch + "/tmpdir").c_str(), 0777), 0);

  const struct {
    const char* name;
    const char* xdg;     // nullptr: unset
    const char* tmpdir;  // relative to the scratch directory; nullptr: unset
    std::string settings, work;
  } cases[] = {
      {"home", nullptr, nullptr, scratch + "/home/.config/pelmora", "/tmp"},
      {"xdg", "/xdg/", nullptr, scratch + "/xdg/pelmora", "/tmp"},
      {"relative xdg is ignored", "xdg", nullptr, scratch + "/home/.config/pelmora", "/tmp"},
      {"tmpdir", nullptr, "/tmpdir/", scratch + "/home/.config/pelmora", scratch + "/tmpdir"},
      {"missing tmpdir", nullptr, "/nowhere", scratch + "/home/.config/pelmora", "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      // The group goes first: once setuid has given up root, setgid would be refused.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      if (access(ProgramHostDirectory().c_str(), W_OK) == 0) _exit(3);  // open to everyone
      setenv("HOME", (scratch + "/home").c_str(), 1);
      mkdir((scratch + "/home").c_str(), 0700);
      // A leading slash marks a path below the scratch directory; without one the value is passed
      // on still relative.
      if (c.xdg && c.xdg[0] == '/') setenv("XDG_CONFIG_HOME", (scratch + c.xdg).c_str(), 1);
      else if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
      else unsetenv("XDG_CONFIG_HOME");
      if (c.tmpdir) setenv("TMPDIR", (scratch + c.tmpdir).c_str(), 1);
      else unsetenv("TMPDIR");
      // This call comes before stat because it is what should create the directory.
      std::string settings = SettingsHostDirectory();
      struct stat st;
      bool created = stat(settings.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      std::string report = settings + "\n" + WorkHostDirectory() + "\n" + (created ? "created" : "missing");
      if (write(fds[1], report.data(), report.size()) < 0) _exit(4);
      _exit(0);
    }
    // While the parent held its own write end open, the read loop below would never see the end of
    // the pipe.
    close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the build directory is writable for everyone";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, c.settings + "\n" + c.work + "\ncreated");
  }
  std::string remove = "rm -rf '" + scratch + "'";
  EXPECT_EQ(std::system(remove.c_str()), 0);
}

}  // namespace
