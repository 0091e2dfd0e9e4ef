// pelmora: the interactive file manager.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // --help and --version answer and end before the screen is taken, so no
  // image can be named like them by accident.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("%s\n%s\n", BannerLine, UsageLine);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("%s\n", VersionLine);
    return 0;
  }
  std::printf("%s\n", BannerLine);
  if (argc > 3) {
    std::printf("%s\n", UsageLine);
    return 1;
  }
  std::fflush(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  InstallExitHandlers();
  std::string reason;
  ConsoleBackend* backend = StartTerminalBackend(reason);
  if (!backend) {
    std::fprintf(stderr, "pelmora: %s\n", reason.c_str());
    return 1;
  }
  SetConsoleBackend(backend);
  ExitProgram(RunProgram(args));
}
