// Temporary host trees and small TRD images for the panel and navigation tests.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/trd.h"
#include "panels/panel.h"
#include "platform/hostfile.h"
#include "platform/hostfs.h"

// Trees this process made and has not removed yet. A death test's child is
// the test program run again: it makes its own tree in the fixture and
// leaves by exit(), which never runs the fixture's destructor, so the trees
// are also removed at exit, by the process that made them only (a forked
// child that exits must not remove its parent's tree).
struct LiveTempTrees {
  pid_t maker = getpid();
  std::vector<std::string> roots;
  ~LiveTempTrees() {
    if (getpid() != maker) return;
    std::error_code ec;
    for (const std::string& root : roots) std::filesystem::remove_all(root, ec);
  }
};
inline LiveTempTrees& TempTreesOfThisProcess() {
  static LiveTempTrees trees;
  return trees;
}

class TempTree {
 public:
  TempTree() {
    char tmpl[] = "/tmp/pelmora-tree-XXXXXX";
    root_ = std::filesystem::canonical(mkdtemp(tmpl)).string();
    std::filesystem::permissions(root_, std::filesystem::perms::all);
    TempTreesOfThisProcess().roots.push_back(root_);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    auto& roots = TempTreesOfThisProcess().roots;
    std::erase(roots, root_);
  }
  const std::string& Root() const { return root_; }
  std::string Host(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  std::string Dos(const std::string& rel = "") const { return HostToDosPath(Host(rel)); }
  void Dir(const std::string& rel) const {
    std::filesystem::create_directories(Host(rel));
    std::filesystem::permissions(Host(rel), std::filesystem::perms::all);
  }
  void File(const std::string& rel, size_t size = 0) const {
    std::ofstream f(Host(rel), std::ios::binary);
    std::string zeros(size, '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  // A valid blank image with the given catalogue entries (16 bytes each,
  // written from entry 0 on; data sectors are left as formatted).
  void Image(const std::string& rel, const std::vector<CatalogueEntry>& entries = {}) const {
    int err = 0;
    FormatBlank(Host(rel), "TEST", &err);
    HostFile f;
    f.Open(Host(rel), HostFile::Mode::ReadWrite);
    for (size_t i = 0; i < entries.size(); ++i) {
      auto bytes = EncodeEntry(entries[i]);
      f.WriteAt(static_cast<uint32_t>(i * 16), bytes.data(), 16);
    }
  }

 private:
  std::string root_;
};

inline CatalogueEntry MakeEntry(const char* name, char type, uint16_t start, uint16_t length, uint8_t sectors,
                                uint8_t track, uint8_t sector) {
  CatalogueEntry e;
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    if (!ended && !name[i]) ended = true;
    e.name[i] = static_cast<uint8_t>(ended ? ' ' : name[i]);
  }
  e.type = static_cast<uint8_t>(type);
  e.start = start;
  e.length = length;
  e.sectorCount = sectors;
  e.firstTrack = track;
  e.firstSector = sector;
  return e;
}

// Runs the scope as an ordinary user when the tests run as root, so that
// file permissions count (root may write any file).
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (geteuid() == 0) active_ = seteuid(65534) == 0;
  }
  ~AsOrdinaryUser() {
    if (active_) (void)seteuid(0);
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  bool active_ = false;
};

// Drive C: lies in the given directory for the scope, so that the root of
// C: holds what the test made there and not what the machine has.
class ScopedHostRoot {
 public:
  explicit ScopedHostRoot(const std::string& hostDirectory) { SetHostRoot(hostDirectory); }
  ~ScopedHostRoot() { SetHostRoot("/"); }
  ScopedHostRoot(const ScopedHostRoot&) = delete;
  ScopedHostRoot& operator=(const ScopedHostRoot&) = delete;
};

inline void SetUpPanel(Panel& p, int column, const std::string& dir) {
  p = Panel{};
  p.column = column;
  p.directory = dir;
  p.drive = 3;
}
