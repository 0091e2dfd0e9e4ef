// pelmora-cli: the batch tool over the same image and Z80 cores as the
// interactive program.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/archive_paths.h"
#include "cli/commands.h"

int CliExitCode = 0;
const char* CliWantedSubcommand = nullptr;

CLI::App* Subcommand(CLI::App& app, const std::string& name, const std::string& description) {
  if (CliWantedSubcommand && name != CliWantedSubcommand) return nullptr;
  return app.add_subcommand(name, description);
}

namespace {

void RegisterAll(CLI::App& app) {
  RegisterImageCommands(app);
  RegisterEditCommands(app);
  RegisterZ80Commands(app);
  RegisterListingCommands(app);
  RegisterScreenCommands(app);
  RegisterDiskCommands(app);
  RegisterIndexCommands(app);
}

bool HasSubcommands(CLI::App& app) {
  return !app.get_subcommands([](const CLI::App*) { return true; }).empty();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pelmora-cli: TR-DOS image tool (TRD images, SCL archives, HoBeta files)"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "pelmora-cli 0.1");
  // A first word that is no option names the subcommand: only it is built.
  // Without one (--help, or nothing) every subcommand is.
  if (argc > 1 && argv[1][0] != '-') CliWantedSubcommand = argv[1];
  if (int code = 0; RunArchiveListing(argc, argv, &code)) return code;
  RegisterAll(app);
  AddArchivePaths(app, argc, argv);
  // A first word that names no subcommand is reported as such, with the
  // valid ones, rather than as a missing subcommand.
  if (CliWantedSubcommand && !HasSubcommands(app)) {
    CliWantedSubcommand = nullptr;
    CLI::App every;
    RegisterAll(every);
    std::string names;
    for (const CLI::App* sub : every.get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + sub->get_name();
    std::cerr << "unknown subcommand \"" << argv[1] << "\"; the subcommands are: " << names << "\n"
              << "Run with --help for more information.\n";
    return 1;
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
