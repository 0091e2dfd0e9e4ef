// pelmora-cli: the batch tool over the same image and Z80 cores as the
// interactive program.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/archive_paths.h"
#include "cli/subcommands.h"
#include "platform/pelmora_version.h"

thread_local int CliExitCode = 0;
const char* CliWantedSubcommand = nullptr;

std::string Printable(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::ostream& CliError() { return CliErr() << "pelmora-cli: "; }

void CliFail(const std::string& line) {
  CliError() << line << '\n';
  CliExitCode = 1;
}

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

// Help reads as the tool's own: its name in the usage line whatever path
// ran it, and positionals named by what they are, without the parser's
// type words ("TEXT REQUIRED").
void PlainHelp(CLI::App& app) {
  app.name("pelmora-cli");
  app.get_formatter()->label("REQUIRED", "");
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    sub->get_formatter()->label("REQUIRED", "");
    for (CLI::Option* option : sub->get_options())
      if (option->get_positional()) option->type_name("");
  }
}

// Output that could not be written (a full disk, a closed pipe) is a
// failure of the command, whatever it did besides.
int FinishOutput() {
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    CliError() << "standard output: " << std::strerror(error != 0 ? error : EIO) << '\n';
    return CliExitCode > 1 ? CliExitCode : 1;
  }
  return CliExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // The version alone is answered before any subcommand is built, and
  // without the parser's exception for it.
  if (argc == 2 && (std::strcmp(argv[1], "-V") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::cout << "pelmora-cli " PELMORA_VERSION "\n";
    return FinishOutput();
  }
  CLI::App app{"pelmora-cli: TR-DOS image tool (TRD images, SCL archives, HoBeta files)"};
  app.require_subcommand(1);
  // Usage errors read like every other message of the tool.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("pelmora-cli: ") + e.what() + "\nRun with --help for more information.\n";
  });
  app.set_version_flag("-V,--version", "pelmora-cli " PELMORA_VERSION);
  // A first word that is no option names the subcommand: only it is built.
  // Without one (--help, or nothing) every subcommand is.
  if (argc > 1 && argv[1][0] != '-') CliWantedSubcommand = argv[1];
  if (int code = 0; RunArchiveListing(argc, argv, &code)) return code;
  RegisterAll(app);
  AddArchivePaths(app, argc, argv);
  PlainHelp(app);
  // A first word that names no subcommand is reported as such, with the
  // valid ones, rather than as a missing subcommand.
  if (CliWantedSubcommand && !HasSubcommands(app)) {
    CliWantedSubcommand = nullptr;
    CLI::App every;
    RegisterAll(every);
    std::string names;
    for (const CLI::App* sub : every.get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + sub->get_name();
    CliError() << "unknown subcommand \"" << argv[1] << "\"; the subcommands are: " << names << "\n"
               << "Run with --help for more information.\n";
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A member that cannot be read is no usage error: its message alone.
    if (!ArchivePathFailure().empty()) {
      CliError() << ArchivePathFailure() << '\n';
      return 1;
    }
    // A usage error exits 2, as GNU tools do; --help and --version exit 0.
    // A value the checks of its file refuse (an archive path where nothing
    // may be written, a member that is not there) is a failure, 1.
    const int code = app.exit(e);
    if (code != 0) return dynamic_cast<const CLI::ValidationError*>(&e) ? 1 : 2;
  }
  return FinishOutput();
}
