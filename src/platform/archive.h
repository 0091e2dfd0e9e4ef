// Archives as read-only directories (ZIP, 7z, tar and compressed tar, RAR),
// read through libarchive: the listing of their members, and one member's
// bytes. Nothing here ever writes an archive, and nothing a member's name
// says is taken as a host path.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveMember {
  std::string path;    // as stored, '/'-separated, without a leading "./"; a directory ends without '/'
  int64_t size = -1;   // unpacked size; -1 when the archive does not tell
  uint32_t mtime = 0;  // seconds since 1970, 0 when not stored
  bool directory = false;
  bool link = false;       // a symbolic or hard link: listed, never followed nor read
  bool encrypted = false;  // its data can only be read with a password
};

enum class ArchiveStatus {
  Ok,
  CantOpen,   // the file cannot be opened
  Corrupt,    // not an archive of a known format, or damaged (cut short, bad headers)
  TooMany,    // the listing passed its bounds on members or name bytes
  Encrypted,  // the member's data is encrypted
  TooBig,     // the member is larger than the limit asked for
  NotFound,   // no member of that path, or one that is no file
};

// Bounds of one listing, so that a crafted archive costs little.
constexpr size_t ArchiveMaxMembers = 200000;
constexpr size_t ArchiveMaxNameBytes = 32u << 20;
// The largest member read for opening: larger than any image, SCL archive
// or HoBeta file can be.
constexpr size_t ArchiveMemberLimit = 1u << 20;
// The largest nested archive read into memory to be entered.
constexpr size_t ArchiveNestedLimit = 64u << 20;

// Whether the name ends as an archive's does: .zip, .7z, .tar, .tar.gz,
// .tgz, .tar.bz2, .tar.xz, .rar (any case).
bool IsArchiveName(std::string_view name);

// Reads the archive's directory only (no member data is unpacked, where the
// format allows it): every member, directories included.
ArchiveStatus ListArchive(const std::string& path, std::vector<ArchiveMember>& members);
// Unpacks the one member at memberPath (as listed) whole: only that member;
// at most limit bytes, else TooBig without reading on.
ArchiveStatus ReadArchiveMember(const std::string& path, const std::string& memberPath, size_t limit,
                                std::vector<uint8_t>& bytes);
// Reads the archive once from its start to its end, for a walk over every
// member: for each file member (no directory, no link) `wanted` says how
// many bytes at most to unpack (0: pass over it), and `visit` gets the
// bytes, or the status of a member that could not be read (Encrypted,
// TooBig, Corrupt); visit returns false to stop the pass (Ok then). Ok
// when the whole archive was read; CantOpen, Corrupt
// or TooMany when it stopped (the members before were visited), within
// the bounds of a listing.
ArchiveStatus ReadEveryArchiveMember(const std::string& path,
                                     const std::function<size_t(const ArchiveMember&)>& wanted,
                                     const std::function<bool(const ArchiveMember&, ArchiveStatus,
                                                              std::vector<uint8_t>&)>& visit);
// The message a status gives ("" for Ok).
std::string ArchiveStatusText(ArchiveStatus status);

// The member's path placed in the archive's tree: its components joined by
// '/', empty, "." and ".." ones dropped, so that no name climbs out.
std::string PlacedMemberPath(std::string_view memberPath);

// The last component of a member's path, cleaned to a name fit for a host
// file: no '/' or '\\', no control characters, never "." or ".." or empty
// (then "_"); the name a member is written out under.
std::string MemberFileName(std::string_view memberPath);
