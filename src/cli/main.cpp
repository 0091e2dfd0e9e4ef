// pelmora-cli: the batch tool over the same image and Z80 cores as the
// interactive program.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/commands.h"

int CliExitCode = 0;

int main(int argc, char** argv) {
  CLI::App app{"pelmora-cli: TR-DOS image tool (TRD images, SCL archives, HoBeta files)"};
  app.require_subcommand(1);
  RegisterImageCommands(app);
  RegisterEditCommands(app);
  RegisterZ80Commands(app);
  RegisterListingCommands(app);
  RegisterScreenCommands(app);
  RegisterDiskCommands(app);
  // A first word that names no subcommand is reported as such, with the
  // valid ones, rather than as a missing subcommand.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
      known = known || sub->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known) {
      std::cerr << "unknown subcommand \"" << argv[1] << "\"; the subcommands are: " << names << "\n"
                << "Run with --help for more information.\n";
      return 1;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A usage error exits 1 like every other failure; --help exits 0.
    int code = app.exit(e);
    return code == 0 ? 0 : 1;
  }
  return CliExitCode;
}
