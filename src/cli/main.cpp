// pelmora-cli: the batch tool over the same image and Z80 cores as the
// interactive program.
#include <CLI/CLI.hpp>

#include "cli/commands.h"

int CliExitCode = 0;

int main(int argc, char** argv) {
  CLI::App app{"pelmora-cli: TR-DOS image tool (TRD images, SCL archives, HoBeta files)"};
  app.require_subcommand(1);
  RegisterImageCommands(app);
  RegisterZ80Commands(app);
  RegisterListingCommands(app);
  RegisterScreenCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A usage error exits 1 like every other failure; --help exits 0.
    int code = app.exit(e);
    return code == 0 ? 0 : 1;
  }
  return CliExitCode;
}
