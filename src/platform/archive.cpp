#include "platform/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <memory>

#include "platform/sharedlibrary.h"

namespace {

// libarchive is loaded the first time an archive is read, not at every
// start: with the libraries it needs (ICU and a dozen more) it took half of
// a short batch command's run, which opens no archive.
#define PELMORA_LIBARCHIVE_FUNCTIONS(X) \
  X(archive_entry_filetype) \
  X(archive_entry_hardlink) \
  X(archive_entry_is_data_encrypted) \
  X(archive_entry_is_encrypted) \
  X(archive_entry_mtime) \
  X(archive_entry_mtime_is_set) \
  X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) \
  X(archive_entry_size) \
  X(archive_entry_size_is_set) \
  X(archive_errno) \
  X(archive_read_data) \
  X(archive_read_data_skip) \
  X(archive_read_free) \
  X(archive_read_new) \
  X(archive_read_next_header) \
  X(archive_read_open_filename) \
  X(archive_read_support_filter_bzip2) \
  X(archive_read_support_filter_gzip) \
  X(archive_read_support_filter_xz) \
  X(archive_read_support_format_7zip) \
  X(archive_read_support_format_gnutar) \
  X(archive_read_support_format_rar) \
  X(archive_read_support_format_rar5) \
  X(archive_read_support_format_tar) \
  X(archive_read_support_format_zip)

struct LibArchive {
  bool loaded = false;
#define X(f) decltype(&::f) f = nullptr;
  PELMORA_LIBARCHIVE_FUNCTIONS(X)
#undef X
};

LibArchive LoadLibArchive() {
  LibArchive lib;
  SharedLibraryTable table({"libarchive.so.13", "libarchive.so"});
#define X(f) table.Take(lib.f, #f);
  PELMORA_LIBARCHIVE_FUNCTIONS(X)
#undef X
  lib.loaded = table.Complete();
  return lib;
}

// The library, loaded once; null when it cannot be (every archive then
// cannot be opened).
const LibArchive* La() {
  static const LibArchive lib = LoadLibArchive();
  return lib.loaded ? &lib : nullptr;
}

struct ArchiveCloser {
  void operator()(struct archive* a) const { La()->archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveCloser>;

bool EndsWith(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = name[name.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// libarchive gives a member's name in the character set of the current
// locale and none at all when the name cannot be spelt there: under the C
// locale a UTF-8 name ("café.trd") would vanish from the listing. While an
// archive is read the thread's character set is UTF-8, which spells every
// name; the names are kept as the bytes they are.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8) previous_ = uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_) uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// The formats and filters of the archive kinds IsArchiveName accepts, and
// no others: a file is read as what it is, never as raw data.
ArchiveReader OpenReader(const std::string& path, ArchiveStatus& status) {
  if (!La()) {
    status = ArchiveStatus::CantOpen;
    return nullptr;
  }
  ArchiveReader a(La()->archive_read_new());
  if (!a) {
    status = ArchiveStatus::CantOpen;
    return nullptr;
  }
  La()->archive_read_support_filter_gzip(a.get());
  La()->archive_read_support_filter_bzip2(a.get());
  La()->archive_read_support_filter_xz(a.get());
  La()->archive_read_support_format_zip(a.get());
  La()->archive_read_support_format_7zip(a.get());
  La()->archive_read_support_format_tar(a.get());
  La()->archive_read_support_format_gnutar(a.get());
  La()->archive_read_support_format_rar(a.get());
  La()->archive_read_support_format_rar5(a.get());
  if (La()->archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    status = La()->archive_errno(a.get()) == ENOENT || La()->archive_errno(a.get()) == EACCES ? ArchiveStatus::CantOpen
                                                                                  : ArchiveStatus::Corrupt;
    return nullptr;
  }
  status = ArchiveStatus::Ok;
  return a;
}

std::string StoredPath(struct archive_entry* entry) {
  const char* name = La()->archive_entry_pathname_utf8(entry);
  if (!name) name = La()->archive_entry_pathname(entry);
  std::string path = name ? name : "";
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

ArchiveMember MemberOf(struct archive_entry* entry) {
  ArchiveMember m;
  m.path = StoredPath(entry);
  const mode_t type = La()->archive_entry_filetype(entry);
  m.directory = type == AE_IFDIR;
  m.link = type == AE_IFLNK || La()->archive_entry_hardlink(entry) != nullptr;
  m.size = La()->archive_entry_size_is_set(entry) ? La()->archive_entry_size(entry) : -1;
  m.mtime = La()->archive_entry_mtime_is_set(entry) ? static_cast<uint32_t>(La()->archive_entry_mtime(entry)) : 0;
  m.encrypted = La()->archive_entry_is_encrypted(entry) != 0;
  return m;
}

// The data of the member whose header was just read, whole, at most limit
// bytes.
ArchiveStatus ReadMemberData(struct archive* a, struct archive_entry* entry, size_t limit,
                             std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (La()->archive_entry_is_data_encrypted(entry)) return ArchiveStatus::Encrypted;
  if (La()->archive_entry_size_is_set(entry) && La()->archive_entry_size(entry) > static_cast<int64_t>(limit))
    return ArchiveStatus::TooBig;
  // The stored size may lie: reading stops one byte past the limit.
  uint8_t block[64 * 1024];
  for (;;) {
    const la_ssize_t n = La()->archive_read_data(a, block, sizeof block);
    if (n == 0) return ArchiveStatus::Ok;
    if (n < 0) {
      const bool encrypted = La()->archive_entry_is_encrypted(entry) != 0;
      bytes.clear();
      return encrypted ? ArchiveStatus::Encrypted : ArchiveStatus::Corrupt;
    }
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      bytes.clear();
      return ArchiveStatus::TooBig;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
}

}  // namespace

bool IsArchiveName(std::string_view name) {
  for (std::string_view tail : {".zip", ".7z", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tar.xz", ".rar"})
    if (EndsWith(name, tail) && name.size() > tail.size()) return true;
  return false;
}

ArchiveStatus ListArchive(const std::string& path, std::vector<ArchiveMember>& members) {
  members.clear();
  const Utf8Names names;
  ArchiveStatus status;
  ArchiveReader a = OpenReader(path, status);
  if (!a) return status;
  size_t nameBytes = 0;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = La()->archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return ArchiveStatus::Corrupt;
    ArchiveMember m = MemberOf(entry);
    nameBytes += m.path.size();
    if (members.size() >= ArchiveMaxMembers || nameBytes > ArchiveMaxNameBytes) return ArchiveStatus::TooMany;
    if (!m.path.empty()) members.push_back(std::move(m));
    // The next header follows; formats with a central directory skip
    // without unpacking anything.
    if (La()->archive_read_data_skip(a.get()) < ARCHIVE_WARN) return ArchiveStatus::Corrupt;
  }
  return ArchiveStatus::Ok;
}

ArchiveStatus ReadArchiveMember(const std::string& path, const std::string& memberPath, size_t limit,
                                std::vector<uint8_t>& bytes) {
  bytes.clear();
  const Utf8Names names;
  ArchiveStatus status;
  ArchiveReader a = OpenReader(path, status);
  if (!a) return status;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = La()->archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return ArchiveStatus::NotFound;
    if (r < ARCHIVE_WARN) return ArchiveStatus::Corrupt;
    // The next header call passes over the data of a member not wanted.
    if (StoredPath(entry) != memberPath) continue;
    if (La()->archive_entry_filetype(entry) != AE_IFREG || La()->archive_entry_hardlink(entry) != nullptr)
      return ArchiveStatus::NotFound;
    return ReadMemberData(a.get(), entry, limit, bytes);
  }
}

ArchiveStatus ReadEveryArchiveMember(const std::string& path,
                                     const std::function<size_t(const ArchiveMember&)>& wanted,
                                     const std::function<bool(const ArchiveMember&, ArchiveStatus,
                                                              std::vector<uint8_t>&)>& visit) {
  const Utf8Names names;
  ArchiveStatus status;
  ArchiveReader a = OpenReader(path, status);
  if (!a) return status;
  size_t count = 0, nameBytes = 0;
  std::vector<uint8_t> bytes;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = La()->archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return ArchiveStatus::Ok;
    if (r < ARCHIVE_WARN) return ArchiveStatus::Corrupt;
    const ArchiveMember m = MemberOf(entry);
    nameBytes += m.path.size();
    if (++count > ArchiveMaxMembers || nameBytes > ArchiveMaxNameBytes) return ArchiveStatus::TooMany;
    if (m.path.empty() || m.directory || m.link || La()->archive_entry_filetype(entry) != AE_IFREG) continue;
    const size_t limit = wanted(m);
    if (limit == 0) continue;
    const ArchiveStatus read = ReadMemberData(a.get(), entry, limit, bytes);
    // After a damaged member the next header says whether the rest can
    // still be read (a ZIP's directory) or not (a cut compressed stream).
    if (!visit(m, read, bytes)) return ArchiveStatus::Ok;
  }
}

std::string ArchiveStatusText(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::Ok: return "";
    case ArchiveStatus::CantOpen: return "The archive cannot be opened.";
    case ArchiveStatus::Corrupt: return "The archive is damaged or of an unknown kind.";
    case ArchiveStatus::TooMany: return "The archive has too many members to list.";
    case ArchiveStatus::Encrypted: return "The file is encrypted in the archive; it cannot be read.";
    case ArchiveStatus::TooBig: return "The file is too large to be opened from the archive.";
    case ArchiveStatus::NotFound: return "The file is not in the archive.";
  }
  return "";
}

std::string MemberFileName(std::string_view memberPath) {
  const size_t cut = memberPath.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? memberPath : memberPath.substr(cut + 1));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127 || c == ':') c = '_';
  if (name.empty() || name == "." || name == "..") return "_";
  return name;
}

std::string PlacedMemberPath(std::string_view memberPath) {
  std::string out;
  size_t start = 0;
  while (start <= memberPath.size()) {
    size_t cut = memberPath.find_first_of("/\\", start);
    if (cut == std::string_view::npos) cut = memberPath.size();
    const std::string_view part = memberPath.substr(start, cut - start);
    if (!part.empty() && part != "." && part != "..") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = cut + 1;
  }
  return out;
}
