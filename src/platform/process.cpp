#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/backend.h"
#include "platform/userdata.h"

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Writable(const std::string& directory) {
  return !directory.empty() && ::access(directory.c_str(), W_OK) == 0;
}

// mkdir -p, private to the user as configuration directories should be.
void MakeDirectories(const std::string& path) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (at == std::string::npos) return;
  }
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

// Set by the terminal backend when it takes the terminal, so that a process
// that never draws (the batch tool) does not link the terminal code.
void (*volatile TerminalGiveBack)() = nullptr;

void GiveTerminalBackIfTaken() {
  if (void (*giveBack)() = TerminalGiveBack) giveBack();
}

void GiveBackConsole() {
  if (ConsoleBackend* backend = CurrentBackend()) backend->Restore();
  GiveTerminalBackIfTaken();
}

// "Runtime error N" and a line end, built without the library so that the
// signal handlers can use it.
void WriteRuntimeErrorLine(int code) {
  char line[32] = "Runtime error ";
  size_t length = 14;
  unsigned value = code < 0 ? 0u : static_cast<unsigned>(code);
  char digits[12];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) line[length++] = digits[--count];
  line[length++] = '\n';
  const char* data = line;
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

volatile sig_atomic_t Exiting = 0;

// The file EraseAtExit names, kept where a signal handler can reach it.
char EraseAtExitPath[PATH_MAX + 1] = {};
volatile sig_atomic_t EraseAtExitSet = 0;

void EraseWorkFileNow() {
  if (EraseAtExitSet) {
    EraseAtExitSet = 0;
    ::unlink(EraseAtExitPath);
  }
}

// A crash: terminal back, the runtime error line, the code for the fault.
void OnCrash(int signal) {
  GiveTerminalBackIfTaken();
  EraseWorkFileNow();
  int code = signal == SIGFPE ? 200 : signal == SIGABRT ? 217 : 216;
  WriteRuntimeErrorLine(code);
  ::_exit(code);
}

// A request to end: terminal back, then the signal's own default action so
// the parent sees the process ended by it.
void OnTerminate(int signal) {
  GiveTerminalBackIfTaken();
  EraseWorkFileNow();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

std::string ExecutableHostDirectory() {
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string InstalledDataDirectory(const std::string& executableDirectory) {
  const std::string dir = WithoutTrailingSlashes(executableDirectory);
  if (dir.size() < 4 || dir.compare(dir.size() - 4, 4, "/bin") != 0) return {};
  const std::string share = dir.substr(0, dir.size() - 3) + "share/pelmora";
  struct stat st;
  if (::stat(share.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return share;
}

bool RunsInstalled() { return !InstalledDataDirectory(ExecutableHostDirectory()).empty(); }

std::string ProgramHostDirectory() {
  const std::string executable = ExecutableHostDirectory();
  const std::string share = InstalledDataDirectory(executable);
  if (share.empty()) return executable;
  // Installed: the user's own copy of the demo files, once it is made.
  const std::string user = UserDataHostDirectory();
  return UsableUserDataDirectory(user) ? user : share;
}

std::string SettingsHostDirectory() {
  std::string program = ProgramHostDirectory();
  // An installed program never writes into its installation.
  if (!RunsInstalled() && Writable(program)) return program;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = WithoutTrailingSlashes(xdg);
  } else if (std::string home = HomeDirectory(); !home.empty()) {
    base = WithoutTrailingSlashes(home) + "/.config";
  }
  if (base.empty()) return WorkHostDirectory();
  std::string directory = (base == "/" ? std::string() : base) + "/pelmora";
  MakeDirectories(directory);
  return directory;
}

std::string WorkHostDirectory() {
  std::string program = ProgramHostDirectory();
  if (!RunsInstalled() && Writable(program)) return program;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') {
    struct stat st;
    if (::stat(tmp, &st) == 0 && S_ISDIR(st.st_mode) && Writable(tmp)) return WithoutTrailingSlashes(tmp);
  }
  return "/tmp";
}

void EraseAtExit(const std::string& hostPath) {
  EraseAtExitSet = 0;
  if (hostPath.empty() || hostPath.size() > PATH_MAX) return;
  hostPath.copy(EraseAtExitPath, hostPath.size());
  EraseAtExitPath[hostPath.size()] = '\0';
  EraseAtExitSet = 1;
}

void ExitProgram(int code) {
  if (Exiting) ::_exit(code);  // called again while the process is ending
  Exiting = 1;
  EraseWorkFileNow();
  GiveBackConsole();
  std::fflush(nullptr);
  std::exit(code);
}

void RuntimeError(int code) {
  if (Exiting) ::_exit(code);
  Exiting = 1;
  EraseWorkFileNow();
  GiveBackConsole();
  std::fflush(nullptr);
  WriteRuntimeErrorLine(code);
  std::exit(code);
}

namespace {
ExitHandler ShutdownHandler = nullptr;
ExitHandler OutOfMemoryHandler = nullptr;
}  // namespace

void SetTerminalGiveBack(void (*giveBack)()) { TerminalGiveBack = giveBack; }

void SetShutdownHandler(ExitHandler handler) { ShutdownHandler = handler; }
void SetOutOfMemoryHandler(ExitHandler handler) { OutOfMemoryHandler = handler; }

void QuitProgram(int code) {
  if (ShutdownHandler != nullptr && !Exiting) ShutdownHandler();
  ExitProgram(code);
}

void OutOfMemoryExit() {
  if (OutOfMemoryHandler != nullptr && !Exiting) {
    OutOfMemoryHandler();
  } else {
    std::fputs("Not enough memory.\n", stderr);
  }
  QuitProgram(1);
}

void InstallExitHandlers() {
  // Crash handlers run on a stack of their own, so that a stack overflow
  // still gives the terminal back.
  static char alternateStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alternateStack;
  ss.ss_size = sizeof alternateStack;
  ::sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(s, &sa, nullptr);

  sa.sa_handler = OnTerminate;
  sa.sa_flags = 0;
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(s, &sa, nullptr);
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
