// The real program for the tmux runs, in a temporary directory of its own
// with its help file.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The program in a directory of its own (with its help file), so that the
// favourites file it writes beside itself stays out of the build directory.
class ProgramCopy {
 public:
  ProgramCopy() {
    char tmpl[] = "/tmp/pelmora-prog-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char* name : {"pelmora", "Pelmora.hlp"}) {
      // The build's names may be links to where the files really are.
      const std::filesystem::path from = std::filesystem::canonical(std::string(PELMORA_BUILD_DIR) + "/" + name);
      const std::string to = dir_ + "/" + name;
      std::error_code ec;
      std::filesystem::create_hard_link(from, to, ec);
      if (ec) std::filesystem::copy_file(from, to);
    }
  }
  ~ProgramCopy() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;
  std::string Program() const { return dir_ + "/pelmora"; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};
