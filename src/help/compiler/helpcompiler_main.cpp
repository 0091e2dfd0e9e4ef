// pelmora-helpc: compiles the help sources into the help file.
//
//   pelmora-helpc -o build/Pelmora.hlp help/*.txt
//
// The sections go into the file in the order of the files given and, within
// a file, in the order written. Faults are reported as "file:line: message"
// on standard error; then nothing is written and the exit code is 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help/helpfile.h"
#include "help/helpsource.h"

namespace {

constexpr char kUsage[] = "usage: pelmora-helpc -o OUTPUT SOURCE.txt...\n";

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  return !in.bad();
}

// Writes beside the target first and renames, so that a failed run never
// leaves a half-written help file for the build to take as done.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fputs(kUsage, stderr);
      return 1;
    } else {
      inputs.push_back(arg);
    }
  }
  if (output.empty() || inputs.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }

  std::vector<HelpSourceSection> sections;
  std::vector<std::string> errors;
  for (const std::string& input : inputs) {
    std::string contents;
    if (!ReadWholeFile(input, contents)) {
      errors.push_back(input + ": cannot be read");
      continue;
    }
    ParseHelpSource(input, contents, sections, errors);
  }
  CheckHelpSections(sections, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }

  std::vector<HelpSectionText> texts;
  texts.reserve(sections.size());
  for (const HelpSourceSection& s : sections) texts.push_back(s.section);
  if (!WriteWholeFile(output, BuildHelpFile(texts))) {
    std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
    return 1;
  }
  return 0;
}
