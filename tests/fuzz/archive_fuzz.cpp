// Archives entered as directories: the listing and the reading of members
// from any bytes, within their bounds, and member names placed inside the
// tree and written out as one clean name.
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = FuzzFile("a.zip");
  PutFile(archive, {data, size});
  // The one pass the index and Find file make over every member: each
  // member visited is a file, its bytes within the limit or none.
  size_t visited = 0;
  ReadEveryArchiveMember(
      archive, [](const ArchiveMember&) { return size_t{4096}; },
      [&](const ArchiveMember& m, ArchiveStatus status, std::vector<uint8_t>& bytes) {
        ++visited;
        FUZZ_REQUIRE(!m.directory && !m.link && !m.path.empty());
        FUZZ_REQUIRE(status == ArchiveStatus::Ok ? bytes.size() <= 4096 : bytes.empty());
        return true;
      });
  FUZZ_REQUIRE(visited <= ArchiveMaxMembers);
  std::vector<ArchiveMember> members;
  if (ListArchive(archive, members) != ArchiveStatus::Ok) return 0;
  FUZZ_REQUIRE(members.size() <= ArchiveMaxMembers);
  size_t read = 0;
  for (const ArchiveMember& m : members) {
    FUZZ_REQUIRE(!m.path.empty());
    const std::string placed = PlacedMemberPath(m.path);
    // No part of the placed path is empty, "." or "..".
    for (size_t start = 0; !placed.empty() && start <= placed.size();) {
      size_t cut = placed.find('/', start);
      if (cut == std::string::npos) cut = placed.size();
      const std::string part = placed.substr(start, cut - start);
      FUZZ_REQUIRE(!part.empty() && part != "." && part != "..");
      start = cut + 1;
    }
    const std::string name = MemberFileName(m.path);
    FUZZ_REQUIRE(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                 name.find('\\') == std::string::npos);
    if (m.directory || read >= 4) continue;
    ++read;
    // A small limit, so that a member over it is refused without being held.
    constexpr size_t limit = 4096;
    std::vector<uint8_t> bytes;
    const ArchiveStatus status = ReadArchiveMember(archive, m.path, limit, bytes);
    if (status == ArchiveStatus::Ok) {
      FUZZ_REQUIRE(bytes.size() <= limit);
      FUZZ_REQUIRE(!m.link);
    } else {
      FUZZ_REQUIRE(bytes.empty());
    }
  }
  return 0;
}
