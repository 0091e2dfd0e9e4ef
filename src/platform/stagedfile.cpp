/*
 * Wraps one anonymous memory file: Create opens it and derives its path from the descriptor,
 * CreateFrom also writes the bytes and seals them, and Release closes it. While nothing is held
 * fd_ is -1, which moves and failed steps restore. StagedFileName goes the other way, from such a
 * path back to the label.
 */
#include "platform/stagedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

StagedFile::~StagedFile() { Release(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool StagedFile::Create(const std::string& label) {
  Release();
  // The kernel takes at most 249 bytes of a label and refuses a longer one;
  // its end, which holds the extension that tells the file's kind, is kept.
  const std::string kept = label.size() > 200 ? label.substr(label.size() - 200) : label;
  fd_ = ::memfd_create(kept.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) return false;
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  return true;
}

bool StagedFile::CreateFrom(const std::string& label, std::span<const uint8_t> bytes) {
  if (!Create(label)) return false;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done; an error or a zero count
  // drops the whole file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      Release();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (!Seal()) {
    Release();
    return false;
  }
  return true;
}

bool StagedFile::Seal() {
  if (fd_ < 0) return false;
  if (::fchmod(fd_, S_IRUSR) != 0) return false;
  // F_SEAL_SEAL makes the set of seals itself final, so none can be added later.
  return ::fcntl(fd_, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0;
}

void StagedFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string StagedFileName(const std::string& path) {
  static const std::string prefix = "/proc/self/fd/";
  if (path.compare(0, prefix.size(), prefix) != 0) return {};
  char target[512];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length comes from n.
  std::string link(target, static_cast<size_t>(n));
  static const std::string memfd = "/memfd:", deleted = " (deleted)";
  if (link.compare(0, memfd.size(), memfd) != 0) return {};
  link.erase(0, memfd.size());
  // A link "/memfd:game.scl (deleted)" ends up as "game.scl".
  if (link.size() >= deleted.size() && link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0)
    link.resize(link.size() - deleted.size());
  return link;
}
