/*
 * Lists the files held in disk images, SCL archives, HoBeta files and tapes, and walks directories
 * to find such containers. ReadContainer and ReadContainerBytes reset the listing, set its kind
 * and pass it to the reader for that kind, which fills in the files or an error.
 * ReadArchiveContainers does this for the members of an archive and shows each listing to visit. A
 * listing does not own its files' data: the spans point into a buffer of the thread or into the
 * caller's bytes, so they must be used before the same thread reads its next container.
 */
#include "index/collection_core.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "formats/catalogue.h"
#include "formats/hobeta.h"
#include "formats/scl.h"
#include "formats/tape.h"
#include "platform/archive.h"
#include "platform/hostfile.h"
#include "platform/stagedfile.h"

// Goes by the last extension in either case, so GAME.TRD is a disk image. An extension that begins
// with "$" means HoBeta, as in prog.$B. IsArchiveName gets the whole name, not just the extension.
ContainerKind ContainerKindOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ContainerKind::None;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (ext == "trd") return ContainerKind::Trd;
  if (ext == "scl") return ContainerKind::Scl;
  if (!ext.empty() && ext[0] == '$') return ContainerKind::HoBeta;
  if (ext == "tap" || ext == "tzx") return ContainerKind::Tape;
  if (IsArchiveName(name)) return ContainerKind::Archive;
  return ContainerKind::None;
}

const char* ContainerKindName(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Trd: return "trd";
    case ContainerKind::Scl: return "scl";
    case ContainerKind::HoBeta: return "hobeta";
    case ContainerKind::Tape: return "tape";
    case ContainerKind::Archive: return "archive";
    case ContainerKind::None: break;
  }
  return "";
}

namespace {

// Copies the catalogue part only; the autostart and data fields are left for the reader to fill
// in.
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
  // The smaller of the two sizes, so an entry that claims more bytes than its sectors hold does
  // not read on into the next file.
  return std::min<uint32_t>(EntryShownSize(e), uint32_t{e.sectorCount} * SectorSize);
}

// The data of the files of one container, in one buffer per thread that
// stays from one container to the next: a fresh buffer for every file
// costs more in page faults than reading the file.
uint8_t* DataBuffer(size_t size) {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  thread_local size_t capacity = 0;
  // The buffer only grows, from at least 1 MiB, and new[] here does not zero it. Growing frees the
  // old bytes, and without growth the next container overwrites them, so spans from an earlier
  // call are dead either way.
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
  // The result tells whether reading worked, not whether a line was found: true here means there
  // is no trailer to look for. All four bytes must lie in the file's sectors; with one sector of
  // 256 bytes a start of 252 fits and 253 does not.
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
  // The total is taken first so that DataBuffer is asked once. Asking for each file could grow the
  // buffer and leave the spans already set pointing at freed memory. offsets must have one entry
  // for each file, in the same order.
  size_t total = 0;
  for (size_t k = 0; k < files.size(); ++k)
    if (offsets[k] >= 0) total += DataSize(files[k].entry);
  uint8_t* at = DataBuffer(total);
  for (size_t k = 0; k < files.size(); ++k) {
    if (offsets[k] < 0) continue;
    const uint32_t size = DataSize(files[k].entry);
    // An empty file needs no read but still gets an empty span and dataRead set.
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
  // Grows in step with out.files, which ReadData relies on. That holds because out comes in
  // without files.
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
  // The files are in the listing by now, so after a failure here it holds both them and an error.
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
  // The data follows the header and all the records, run after run, so each run starts at the sum
  // of those before it.
  uint32_t offset = SclHeaderSize + SclRecordSize * static_cast<uint32_t>(count);
  std::vector<int64_t> offsets;
  for (int i = 0; i < count; ++i) {
    // DecodeEntry takes a catalogue entry of 16 bytes; the record fills the front and whatever it
    // does not cover stays zero.
    std::array<uint8_t, 16> bytes{};
    std::copy(records[static_cast<size_t>(i)].begin(), records[static_cast<size_t>(i)].end(), bytes.begin());
    CollectedFile c = FromListed(ListEntry(DecodeEntry(bytes), i));
    // A file in an SCL archive has no place on a disk, so its position is zero whatever was
    // decoded.
    c.entry.firstSector = c.entry.firstTrack = 0;
    // Needs offset at the start of this file's data, so it comes before offset moves on. It reads
    // from the archive even when withData is false.
    if (!FindAutostart(file, offset, c)) {
      out.error = "the archive cannot be read: " + HostErrorWords(file.Error());
      return false;
    }
    offsets.push_back(offset);
    // Moves by whole sectors and not by DataSize, which can be smaller and would misplace each
    // file after this one.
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
  // Stored before the two reads below, because they write into out.files[0] and not into c. The
  // single offset given to ReadData matches this single file.
  out.files.push_back(c);
  if (!FindAutostart(file, HoBetaHeaderSize, out.files[0]) ||
      (withData && !ReadData(file, {HoBetaHeaderSize}, out.files))) {
    out.error = "the file cannot be read: " + HostErrorWords(file.Error());
    return false;
  }
  return true;
}

// Each tape file as a panel shows it, with the data of those that have it.
bool ReadTapeFiles(std::span<const uint8_t> bytes, TapeKind kind, bool withData, ContainerListing& out) {
  TapeListing listing;
  std::string reason;
  if (!ReadTape(bytes, kind, listing, &reason)) {
    out.error = "Wrong format of the tape file. (" + reason + ")";
    return false;
  }
  for (size_t i = 0; i < listing.files.size(); ++i) {
    const TapeFile& f = listing.files[i];
    CollectedFile c;
    c.index = static_cast<int>(i);
    c.onTape = true;
    c.block = f.block;
    c.tapeName = TapeFileName(f);
    while (!c.tapeName.empty() && c.tapeName.back() == ' ') c.tapeName.pop_back();
    // The entry's name has a fixed length: short names are padded with spaces, long ones cut.
    // tapeName keeps the whole name.
    c.entry.name.fill(' ');
    std::copy_n(c.tapeName.begin(), std::min<size_t>(c.tapeName.size(), c.entry.name.size()), c.entry.name.begin());
    c.entry.type = static_cast<uint8_t>(TapeTypeLetter(f));
    // Bytes and arrays keep their parameter 1 (the address, the variable);
    // a Program and a headerless file have no start.
    c.start = f.hasHeader && f.type != TapeProgram ? f.param1 : 0;
    // A file whose data block is absent shows the length its header gives.
    c.length = static_cast<uint16_t>(f.hasData ? f.dataLength : f.headerLength);
    c.entry.start = c.start;
    c.entry.length = c.length;
    // A negative line means there is no autostart. It is raised to 0 before the cast, as -1 in 16
    // bits would turn into 65535.
    const int line = TapeAutostart(f);
    c.hasAutostart = line >= 0;
    c.autostartLine = static_cast<uint16_t>(std::max(line, 0));
    if (withData && f.hasData) {
      // A view of bytes and not a copy, so bytes must stay alive and unchanged while the listing
      // is in use.
      c.data = TapeFileData(bytes, f);
      c.dataRead = true;
    }
    out.files.push_back(std::move(c));
  }
  // Problems do not make the result false: the files found are still listed, the texts are joined
  // with "; ", and one fatal problem is enough to set cut.
  for (const TapeProblem& problem : listing.problems) {
    out.damage += (out.damage.empty() ? "" : "; ") + problem.text;
    out.cut = out.cut || problem.fatal;
  }
  return true;
}

// out.kind must be set before the call. Tapes do not come this way, as both callers hand them to
// ReadTapeFiles first.
bool ReadOpened(HostFile& file, bool withData, ContainerListing& out) {
  switch (out.kind) {
    case ContainerKind::Trd: return ReadTrd(file, withData, out);
    case ContainerKind::Scl: return ReadScl(file, withData, out);
    case ContainerKind::HoBeta: return ReadHoBeta(file, withData, out);
    default: break;
  }
  return false;
}

}  // namespace

bool ReadContainer(const std::string& path, bool withData, ContainerListing& out) {
  out = ContainerListing{};
  out.kind = ContainerKindOf(path);
  // Archives are turned away as well, since one listing describes a single container;
  // ReadArchiveContainers handles them.
  if (out.kind == ContainerKind::None || out.kind == ContainerKind::Archive) {
    out.error = "not a TRD (.trd), SCL (.scl), HoBeta (.$?) or tape (.tap, .tzx) file name";
    return false;
  }
  if (out.kind == ContainerKind::Tape) {
    // The tape's bytes stay in the thread's buffer as its files' data.
    thread_local std::vector<uint8_t> bytes;
    TapeListing ignored;
    std::string reason;
    int error = 0;
    // Only a failure that left no bytes ends here. With bytes at hand ReadTapeFiles goes through
    // them again and words its own error.
    if (!LoadTape(path, bytes, ignored, &reason, &error) && bytes.empty()) {
      out.error = error ? "Can't open the file \"" + path + "\"." : "Wrong format of the tape file. (" + reason + ")";
      return false;
    }
    return ReadTapeFiles(bytes, TapeKindOf(path), withData, out);
  }
  HostFile file;
  if (!IsRegularHostFile(path) || !file.Open(path, HostFile::Mode::ReadOnly)) {
    out.error = "Can't open the file \"" + path + "\".";
    return false;
  }
  return ReadOpened(file, withData, out);
}

bool ReadContainerBytes(std::span<const uint8_t> bytes, ContainerKind kind, bool withData, ContainerListing& out) {
  // The caller passes the member path in through out, so it must be saved from the reset. Its name
  // is needed below for the tape kind and for the staged file.
  const std::string member = out.member;
  out = ContainerListing{};
  out.kind = kind;
  out.member = member;
  if (kind == ContainerKind::Tape) {
    const TapeKind tapeKind = TapeKindOf(member);
    // A member whose name tells no tape kind is read as a TAP.
    return ReadTapeFiles(bytes, tapeKind == TapeKind::None ? TapeKind::Tap : tapeKind, withData, out);
  }
  // The readers of images and SCL archives read a file: the bytes are
  // staged as one in memory.
  StagedFile staged;
  // staged has to outlive the reading through file. The data itself goes into the thread's buffer,
  // so the listing stays usable after both are gone.
  HostFile file;
  if (!staged.CreateFrom(MemberFileName(member), bytes) || !file.Open(staged.Path(), HostFile::Mode::ReadOnly)) {
    out.error = ArchiveStatusText(ArchiveStatus::CantOpen);
    return false;
  }
  return ReadOpened(file, withData, out);
}

namespace {

// The containers of one archive, the members of a nested one under its
// member path; depth 1 inside a nested archive.
bool ReadArchiveAt(const std::string& path, const std::string& prefix, int depth, bool withData,
                   const std::function<bool(ContainerListing&)>& visit, bool& stopped, std::string& error) {
  // Answers with a size limit, 0 for a member that is not wanted. A nested archive is wanted only
  // at depth 0, so nesting ends after one level.
  auto wanted = [&](const ArchiveMember& m) -> size_t {
    switch (ContainerKindOf(MemberFileName(m.path))) {
      case ContainerKind::Trd:
      case ContainerKind::Scl:
      case ContainerKind::HoBeta:
      case ContainerKind::Tape: return ArchiveMemberLimit;
      case ContainerKind::Archive: return depth == 0 ? ArchiveNestedLimit : 0;
      case ContainerKind::None: break;
    }
    return 0;
  };
  auto read = [&](const ArchiveMember& m, ArchiveStatus status, std::vector<uint8_t>& bytes) {
    ContainerListing listing;
    listing.member = prefix + PlacedMemberPath(m.path);
    listing.kind = ContainerKindOf(MemberFileName(m.path));
    if (status != ArchiveStatus::Ok) {
      listing.error = ArchiveStatusText(status);
      // Assigns and answers at once: when visit returns false, stopped becomes true and the result
      // is false, which asks for no more members.
      return !(stopped = !visit(listing));
    }
    if (listing.kind != ContainerKind::Archive) {
      // The result is not needed: a failure leaves its text in listing.error, and visit gets the
      // listing either way.
      ReadContainerBytes(bytes, listing.kind, withData, listing);
      return !(stopped = !visit(listing));
    }
    StagedFile nested;
    std::string nestedError;
    // ReadArchiveAt works on a path, so the nested bytes are staged first. Members of a nested
    // inner.zip are then shown under "inner.zip/".
    if (!nested.CreateFrom(MemberFileName(m.path), bytes)) {
      nestedError = ArchiveStatusText(ArchiveStatus::CantOpen);
    } else if (ReadArchiveAt(nested.Path(), listing.member + "/", depth + 1, withData, visit, stopped, nestedError)) {
      // visit has already been given the inner members, so nothing is shown for the nested archive
      // itself. stopped is shared by both levels, and a stop inside must end the outer archive
      // too.
      return !stopped;
    }
    // A nested archive that cannot be read is one damaged member.
    listing.error = nestedError;
    return !(stopped = !visit(listing));
  };
  const ArchiveStatus status = ReadEveryArchiveMember(path, wanted, read);
  if (status == ArchiveStatus::Ok) return true;
  error = ArchiveStatusText(status);
  return false;
}

}  // namespace

bool ReadArchiveContainers(const std::string& path, bool withData,
                           const std::function<bool(ContainerListing&)>& visit, std::string& error) {
  if (!IsRegularHostFile(path)) {
    error = ArchiveStatusText(ArchiveStatus::CantOpen);
    return false;
  }
  bool stopped = false;
  return ReadArchiveAt(path, "", 0, withData, visit, stopped, error);
}

namespace {

struct DirItem {
  std::string name;
  bool directory;
};

// False means only that visit asked to stop, and it passes up through all levels. A directory that
// cannot be opened is noted and passed over, so the rest of the tree is still walked.
bool Walk(const std::string& dir, const std::function<bool(const WalkedFile&)>& visit,
          std::vector<std::string>* unreadable) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    if (unreadable) unreadable->push_back(dir);
    return true;
  }
  // The directory is read to its end and closed before a subdirectory is entered, so a deep tree
  // does not pile up open handles.
  std::vector<DirItem> items;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Tested before the name, so a directory called games.trd is entered and not taken for an
    // image.
    if (e->d_type == DT_DIR) {
      items.push_back({name, true});
    } else if (ContainerKindOf(name) != ContainerKind::None && e->d_type != DT_FIFO && e->d_type != DT_CHR &&
               e->d_type != DT_BLK && e->d_type != DT_SOCK) {
      // A symbolic link gets this far on its name alone; stat below settles what it leads to.
      items.push_back({name, false});
    } else if (e->d_type == DT_UNKNOWN) {
      // Some file systems do not fill in d_type. lstat does not follow links, so a link to a
      // directory is not entered and cannot lead the walk in a circle.
      struct stat st;
      if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) items.push_back({name, true});
    }
  }
  closedir(d);
  // Files come before subdirectories and each group is in name order, so the visits do not depend
  // on the order readdir gives.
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
    // stat follows links, so a link to a regular file is visited with the size and time of its
    // target. A file that has gone since the directory was read is passed over.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The time is one number of nanoseconds: 2 seconds and 5 nanoseconds give 2000000005.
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
