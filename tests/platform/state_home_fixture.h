// A private state directory for the scope: $XDG_STATE_HOME points at a
// scratch directory owned by the given user (mode 0700), and is put back.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "formats/image_fixture.h"

class ScopedStateHome {
 public:
  explicit ScopedStateHome(uid_t owner = geteuid()) {
    if (const char* saved = std::getenv("XDG_STATE_HOME")) {
      had_ = true;
      saved_ = saved;
    }
    (void)!chown(dir_.Path().c_str(), owner, static_cast<gid_t>(-1));
    chmod(dir_.Path().c_str(), 0700);
    setenv("XDG_STATE_HOME", dir_.Path().c_str(), 1);
  }
  ~ScopedStateHome() {
    if (had_)
      setenv("XDG_STATE_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
  }
  ScopedStateHome(const ScopedStateHome&) = delete;
  ScopedStateHome& operator=(const ScopedStateHome&) = delete;
  // Where the journals go.
  std::string Journals() const { return dir_.Path() + "/pelmora"; }

 private:
  ScratchDir dir_;
  bool had_ = false;
  std::string saved_;
};
