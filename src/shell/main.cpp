// pelmora: the interactive file manager.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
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
