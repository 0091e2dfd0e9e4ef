// Files held in memory that every reader opens by path like a host file and
// nobody can write: an archive member, an SCL archive laid out as an image.
// The bytes live in an anonymous memory file of this process; its path
// (/proc/self/fd/N) is valid while the StagedFile lives, and nothing is
// left on any disk when the process ends or is killed.
#pragma once
#include <cstdint>
#include <span>
#include <string>

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;

  // A new, empty file, writable through Path() until Seal.
  bool Create(const std::string& label);
  // Create, the bytes, Seal.
  bool CreateFrom(const std::string& label, std::span<const uint8_t> bytes);
  // Makes the file read-only for good: no write permission bit, and the
  // memory sealed against writing, growing and shrinking, so that even the
  // superuser, who may open it for writing, cannot change a byte.
  bool Seal();
  void Release();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The label a staged file was created with when the path names one (its
// name, so that its kind can be told by extension); empty otherwise.
std::string StagedFileName(const std::string& path);
