#include "index/collection_core.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "formats/catalogue.h"
#include "formats/hobeta.h"
#include "formats/scl.h"
#include "platform/hostfile.h"

ContainerKind ContainerKindOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ContainerKind::None;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (ext == "trd") return ContainerKind::Trd;
  if (ext == "scl") return ContainerKind::Scl;
  if (!ext.empty() && ext[0] == '$') return ContainerKind::HoBeta;
  return ContainerKind::None;
}

const char* ContainerKindName(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Trd: return "trd";
    case ContainerKind::Scl: return "scl";
    case ContainerKind::HoBeta: return "hobeta";
    case ContainerKind::None: break;
  }
  return "";
}

namespace {

CollectedFile FromListed(const ListedFile& f) {
  CollectedFile c;
  c.index = f.index;
  c.entry = f.entry;
  c.start = f.start;
  c.length = f.length;
  c.deleted = f.deleted;
  return c;
}

// How many of the file's bytes are its data.
uint32_t DataSize(const CatalogueEntry& e) {
  return std::min<uint32_t>(EntryShownSize(e), uint32_t{e.sectorCount} * SectorSize);
}

// The data of the files of one container, in one buffer per thread that
// stays from one container to the next: a fresh buffer for every file
// costs more in page faults than reading the file.
uint8_t* DataBuffer(size_t size) {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  thread_local size_t capacity = 0;
  if (size > capacity) {
    capacity = std::max(size, size_t{1} << 20);
    buffer.reset(new uint8_t[capacity]);
  }
  return buffer.get();
}

// The autostart trailer of a BASIC program that lies at `offset` in an
// archive or HoBeta file: the four bytes after its program and variables.
bool FindAutostart(HostFile& file, uint32_t offset, CollectedFile& c) {
  const uint32_t span = uint32_t{c.entry.sectorCount} * SectorSize;
  if (c.entry.type != 'B' || uint32_t{c.entry.start} + 4 > span) return true;
  uint8_t trailer[4];
  if (!file.ReadAt(offset + c.entry.start, trailer, sizeof trailer)) return false;
  if (trailer[0] == 0x80 && trailer[1] == 0xAA) {
    c.hasAutostart = true;
    c.autostartLine = static_cast<uint16_t>(trailer[2] | (trailer[3] << 8));
  }
  return true;
}

// Reads the data of the files that have an offset (-1: none) into the
// thread's buffer.
bool ReadData(HostFile& file, const std::vector<int64_t>& offsets, std::vector<CollectedFile>& files) {
  size_t total = 0;
  for (size_t k = 0; k < files.size(); ++k)
    if (offsets[k] >= 0) total += DataSize(files[k].entry);
  uint8_t* at = DataBuffer(total);
  for (size_t k = 0; k < files.size(); ++k) {
    if (offsets[k] < 0) continue;
    const uint32_t size = DataSize(files[k].entry);
    if (size && !file.ReadAt(static_cast<uint32_t>(offsets[k]), at, size)) return false;
    files[k].data = std::span<const uint8_t>(at, size);
    files[k].dataRead = true;
    at += size;
  }
  return true;
}

bool ReadTrd(HostFile& file, bool withData, ContainerListing& out) {
  std::string reason;
  if (!CheckTrdFile(file, &reason)) {
    out.error = "Wrong format of the TRD file. (" + reason + ")";
    return false;
  }
  std::vector<ListedFile> listed;
  if (!ReadImageListing(file, listed)) {
    out.error = "the catalogue cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  std::vector<int64_t> offsets;
  for (const ListedFile& f : listed) {
    CollectedFile c = FromListed(f);
    // The panel's rule for the autostart line.
    c.hasAutostart = f.entry.type == 'B' && !f.autostartUnknown;
    c.autostartLine = f.autostartLine;
    // The data only where the run lies inside the image.
    offsets.push_back(RunInsideImage(f.entry) ? int64_t{FirstLogicalSector(f.entry)} * SectorSize : -1);
    out.files.push_back(c);
  }
  if (withData && !ReadData(file, offsets, out.files)) {
    out.error = "a file's data cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  return true;
}

bool ReadScl(HostFile& file, bool withData, ContainerListing& out) {
  std::string reason;
  if (!CheckSclFile(file, &reason)) {
    out.error = "Wrong format of the SCL file. (" + reason + ")";
    return false;
  }
  std::array<SclEntry, SclMaxFiles> records;
  int count = 0;
  if (!ReadSclRecords(file, count, records)) {
    out.error = "the archive cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  uint32_t offset = SclHeaderSize + SclRecordSize * static_cast<uint32_t>(count);
  std::vector<int64_t> offsets;
  for (int i = 0; i < count; ++i) {
    std::array<uint8_t, 16> bytes{};
    std::copy(records[static_cast<size_t>(i)].begin(), records[static_cast<size_t>(i)].end(), bytes.begin());
    CollectedFile c = FromListed(ListEntry(DecodeEntry(bytes), i));
    c.entry.firstSector = c.entry.firstTrack = 0;
    if (!FindAutostart(file, offset, c)) {
      out.error = "the archive cannot be read: " + HostErrorWords(file.Error());
      return false;
    }
    offsets.push_back(offset);
    offset += uint32_t{c.entry.sectorCount} * SectorSize;
    out.files.push_back(c);
  }
  if (withData && !ReadData(file, offsets, out.files)) {
    out.error = "the archive cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  return true;
}

bool ReadHoBeta(HostFile& file, bool withData, ContainerListing& out) {
  std::string reason;
  if (!CheckHoBetaFile(file, &reason)) {
    out.error = "Wrong format of the HoBeta file. (" + reason + ")";
    return false;
  }
  HoBetaHeader header;
  if (!file.ReadAt(0, header.data(), header.size())) {
    out.error = "the file cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  std::array<uint8_t, 16> bytes{};
  const EntryHeader e = EntryHeaderOf(header);
  std::copy(e.begin(), e.end(), bytes.begin());
  CollectedFile c = FromListed(ListEntry(DecodeEntry(bytes), 0));
  out.files.push_back(c);
  if (!FindAutostart(file, HoBetaHeaderSize, out.files[0]) ||
      (withData && !ReadData(file, {HoBetaHeaderSize}, out.files))) {
    out.error = "the file cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  return true;
}

}  // namespace

bool ReadContainer(const std::string& path, bool withData, ContainerListing& out) {
  out = ContainerListing{};
  out.kind = ContainerKindOf(path);
  if (out.kind == ContainerKind::None) {
    out.error = "not a TRD (.trd), SCL (.scl) or HoBeta (.$?) file name";
    return false;
  }
  HostFile file;
  if (!IsRegularHostFile(path) || !file.Open(path, HostFile::Mode::ReadOnly)) {
    out.error = "Can't open the file \"" + path + "\".";
    return false;
  }
  switch (out.kind) {
    case ContainerKind::Trd: return ReadTrd(file, withData, out);
    case ContainerKind::Scl: return ReadScl(file, withData, out);
    case ContainerKind::HoBeta: return ReadHoBeta(file, withData, out);
    case ContainerKind::None: break;
  }
  return false;
}

namespace {

struct DirItem {
  std::string name;
  bool directory;
};

bool Walk(const std::string& dir, const std::function<bool(const WalkedFile&)>& visit,
          std::vector<std::string>* unreadable) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    if (unreadable) unreadable->push_back(dir);
    return true;
  }
  std::vector<DirItem> items;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (e->d_type == DT_DIR) {
      items.push_back({name, true});
    } else if (ContainerKindOf(name) != ContainerKind::None && e->d_type != DT_FIFO && e->d_type != DT_CHR &&
               e->d_type != DT_BLK && e->d_type != DT_SOCK) {
      items.push_back({name, false});
    } else if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) items.push_back({name, true});
    }
  }
  closedir(d);
  std::sort(items.begin(), items.end(), [](const DirItem& a, const DirItem& b) {
    return a.directory != b.directory ? !a.directory : a.name < b.name;
  });
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const DirItem& item : items) {
    const std::string path = prefix + item.name;
    if (item.directory) {
      if (!Walk(path, visit, unreadable)) return false;
      continue;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    WalkedFile f{path, static_cast<int64_t>(st.st_size),
                 static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (!visit(f)) return false;
  }
  return true;
}

}  // namespace

bool WalkContainers(const std::string& root, const std::function<bool(const WalkedFile&)>& visit,
                    std::vector<std::string>* unreadable) {
  return Walk(root, visit, unreadable);
}
