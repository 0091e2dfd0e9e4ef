// pelmora: the interactive file manager.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/hostfile.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/userdata.h"
#include "shell/startup.h"

namespace {

std::string ProgramName = "pelmora";

const char* const HelpText =
    "Two-panel file manager for ZX Spectrum TR-DOS disk images.\n"
    "\n"
    "Arguments:\n"
    "  LeftTRD    the image shown in the left panel (\".trd\" replaces any extension)\n"
    "  RightTRD   the image shown in the right panel\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Environment:\n"
    "  PELMORA_GRAPHICS  how pictures are shown: kitty, sixel, window or blocks\n"
    "  PELMORA_MOUSE     off, 0, no or false: leave the mouse to the terminal\n"
    "  NO_COLOR          any value: draw without colours\n"
    "  COLORTERM         truecolor or 24bit: the exact VGA palette\n"
    "  TERM              the terminal; one without cursor addressing is refused\n"
    "  LC_ALL, LC_CTYPE, LANG  the locale, whose character set is used\n"
    "  XDG_CONFIG_HOME   where the favourites file goes (else ~/.config/pelmora)\n"
    "  XDG_DATA_HOME     an installed program's own directory (else ~/.local/share/pelmora)\n"
    "  XDG_STATE_HOME    recovery files of writes in place, when the image's directory\n"
    "                    takes no new file (else ~/.local/state/pelmora)\n"
    "  TMPDIR            where work files go (else /tmp)\n"
    "  DISPLAY, WAYLAND_DISPLAY  a desktop for the picture window\n"
    "\n"
    "Exit status: 0 after a normal quit, 1 on a failure, 2 on a usage error,\n"
    "N after \"Runtime error N\".\n";

// Text for standard output; a write that fails (a full disk) is an error.
int PrintAndExit(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: write error: %s\n", ProgramName.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n%s\nTry '%s --help' for more information.\n", ProgramName.c_str(), what.c_str(),
               UsageLine(ProgramName).c_str(), ProgramName.c_str());
  return 2;
}

// What the command line named that could not be shown, once the terminal
// is back as it was.
void ReportCommandLineProblems() {
  for (const std::string& problem : CommandLineProblems)
    std::fprintf(stderr, "%s: %s\n", ProgramName.c_str(), problem.c_str());
}

// An installed program's first start: the user's own copy of the demo
// files, which the program then shows as its own directory.
void PrepareUserDirectory() {
  if (!RunsInstalled()) return;
  const std::string to = UserDataHostDirectory();
  if (to.empty()) return;
  int error = 0;
  if (!FillUserDataDirectory(InstalledDataDirectory(ExecutableHostDirectory()), to, &error))
    std::fprintf(stderr, "%s: %s: %s\n", ProgramName.c_str(), to.c_str(), HostErrorWords(error).c_str());
  else if (!UsableUserDataDirectory(to))
    std::fprintf(stderr, "%s: %s: not a directory of this user's; the installation's own is shown\n",
                 ProgramName.c_str(), to.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) {
    ProgramName = argv[0];
    const size_t slash = ProgramName.rfind('/');
    if (slash != std::string::npos && slash + 1 < ProgramName.size()) ProgramName.erase(0, slash + 1);
  }
  // Options answer and end before the screen is taken; "--" ends them, so
  // an image may be named like one.
  std::vector<std::string> args;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--help" || arg == "-h")
        return PrintAndExit(std::string(BannerLine) + "\n" + UsageLine(ProgramName) + "\n" + HelpText);
      if (arg == "--version" || arg == "-V") return PrintAndExit(std::string(VersionLine) + "\n");
      return UsageError((arg[1] == '-' ? "unrecognized option '" : "invalid option '") + arg + "'");
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() > 2) return UsageError("too many arguments: at most two images");
  std::printf("%s\n", BannerLine);
  std::fflush(stdout);
  PrepareUserDirectory();
  InstallExitHandlers();
  // Registered before the terminal's own give-back, so it runs after it.
  std::atexit(ReportCommandLineProblems);
  std::string reason;
  ConsoleBackend* backend = StartTerminalBackend(reason);
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", ProgramName.c_str(), reason.c_str());
    return 1;
  }
  SetConsoleBackend(backend);
  ExitProgram(RunProgram(args));
}
