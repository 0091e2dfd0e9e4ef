#include "formats/trd.h"

#include <algorithm>
#include <vector>

static uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

static void PutWord(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>(value >> 8);
}

static std::string HexByte(unsigned value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return std::string{"0x"} + digits[(value >> 4) & 15] + digits[value & 15];
}

CatalogueEntry DecodeEntry(std::span<const uint8_t, 16> b) {
  CatalogueEntry e;
  std::copy(b.begin(), b.begin() + 8, e.name.begin());
  e.type = b[8];
  e.start = Word(&b[9]);
  e.length = Word(&b[11]);
  e.sectorCount = b[13];
  e.firstSector = b[14];
  e.firstTrack = b[15];
  return e;
}

std::array<uint8_t, 16> EncodeEntry(const CatalogueEntry& e) {
  std::array<uint8_t, 16> b{};
  std::copy(e.name.begin(), e.name.end(), b.begin());
  b[8] = e.type;
  PutWord(&b[9], e.start);
  PutWord(&b[11], e.length);
  b[13] = e.sectorCount;
  b[14] = e.firstSector;
  b[15] = e.firstTrack;
  return b;
}

EntryHeader HeaderOf(const CatalogueEntry& entry) {
  auto bytes = EncodeEntry(entry);
  EntryHeader header{};
  std::copy(bytes.begin(), bytes.begin() + header.size(), header.begin());
  return header;
}

CatalogueEntry EntryAt(const Catalogue& catalogue, int index) {
  return DecodeEntry(std::span<const uint8_t, 16>(catalogue.data() + CatalogueEntrySize * index, 16));
}

int CatalogueEnd(const Catalogue& catalogue) {
  for (int i = 0; i < CatalogueEntries; ++i)
    if (catalogue[CatalogueEntrySize * i] == EndMark) return i;
  return CatalogueEntries;
}

bool IsBadAllocation(const CatalogueEntry& e) {
  return e.firstSector > 15 || e.firstTrack == 0 || e.firstTrack > 159 || e.sectorCount == 0 ||
         FirstLogicalSector(e) + e.sectorCount > DiskSectors;
}

bool RunInsideImage(const CatalogueEntry& e) {
  return FirstLogicalSector(e) + e.sectorCount <= DiskSectors;
}

std::string EntryLabel(const CatalogueEntry& e) {
  std::string label(e.name.begin(), e.name.end());
  label += '<';
  label += static_cast<char>(e.type);
  label += '>';
  return label;
}

uint32_t EntryShownSize(const CatalogueEntry& e) {
  if (e.type == 'B') return e.start;
  if (e.type == '#') return e.sectorCount * SectorSize;
  return e.length;
}

DiskInfoSector DecodeDiskInfo(const Sector& s) {
  DiskInfoSector info;
  info.firstFreeSector = s[InfoFirstFreeSector];
  info.firstFreeTrack = s[InfoFirstFreeTrack];
  info.diskType = s[InfoDiskType];
  info.fileCount = s[InfoFileCount];
  info.freeSectors = Word(&s[InfoFreeSectors]);
  info.trDosId = s[InfoTrDosId];
  info.deletedCount = s[InfoDeletedCount];
  std::copy(s.begin() + InfoTitle, s.begin() + InfoTitle + 8, info.title.begin());
  return info;
}

void EncodeDiskInfo(const DiskInfoSector& info, Sector& s) {
  s[InfoFirstFreeSector] = info.firstFreeSector;
  s[InfoFirstFreeTrack] = info.firstFreeTrack;
  s[InfoDiskType] = info.diskType;
  s[InfoFileCount] = info.fileCount;
  PutWord(&s[InfoFreeSectors], info.freeSectors);
  s[InfoTrDosId] = info.trDosId;
  s[InfoDeletedCount] = info.deletedCount;
  std::copy(info.title.begin(), info.title.end(), s.begin() + InfoTitle);
}

Sector BlankDiskInfo(std::string_view title) {
  Sector s{};
  DiskInfoSector info;
  info.firstFreeSector = 0;
  info.firstFreeTrack = 1;
  info.diskType = DiskType80x2;
  info.fileCount = 0;
  info.freeSectors = DiskSectors - FirstDataSector;
  info.trDosId = TrDosIdByte;
  info.deletedCount = 0;
  info.title.fill(' ');
  std::copy_n(title.begin(), std::min<size_t>(title.size(), 8), info.title.begin());
  EncodeDiskInfo(info, s);
  std::fill(s.begin() + 0xEA, s.begin() + 0xF3, ' ');
  return s;
}

bool ReadImageSector(HostFile& image, int logicalSector, Sector& sector) {
  if (logicalSector < 0 || logicalSector >= DiskSectors) return false;
  return image.ReadAt(SectorSize * logicalSector, sector.data(), sector.size());
}

bool WriteImageSector(HostFile& image, int logicalSector, const Sector& sector) {
  if (logicalSector < 0 || logicalSector >= DiskSectors) return false;
  return image.WriteAt(SectorSize * logicalSector, sector.data(), sector.size());
}

bool ReadCatalogue(HostFile& image, Catalogue& catalogue) {
  return image.ReadAt(0, catalogue.data(), catalogue.size());
}

bool WriteCatalogue(HostFile& image, const Catalogue& catalogue) {
  return image.WriteAt(0, catalogue.data(), catalogue.size());
}

bool ReadDiskInfo(HostFile& image, Sector& sector) {
  return image.ReadAt(DiskInfoOffset, sector.data(), sector.size());
}

bool WriteDiskInfo(HostFile& image, const Sector& sector) {
  return image.WriteAt(DiskInfoOffset, sector.data(), sector.size());
}

// The checks on the size and the disk-information sector's type and id
// bytes (the 5 bytes from InfoDiskType).
static bool CheckTrdBytes(uint64_t size, const uint8_t* bytes, std::string* reason) {
  auto fail = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (size != TrdImageSize)
    return fail("the file is " + std::to_string(size) + " bytes long, not " + std::to_string(TrdImageSize));
  if (!bytes) return fail("the disk-information sector cannot be read");
  if (bytes[0] != DiskType80x2)
    return fail("the disk type is " + HexByte(bytes[0]) + ", not " + HexByte(DiskType80x2));
  if (bytes[4] != TrDosIdByte)
    return fail("the TR-DOS id is " + HexByte(bytes[4]) + ", not " + HexByte(TrDosIdByte));
  return true;
}

bool CheckTrdFile(HostFile& file, std::string* reason) {
  const uint32_t size = file.Size();
  uint8_t bytes[5];
  const bool read = size == TrdImageSize && file.ReadAt(DiskInfoOffset + InfoDiskType, bytes, sizeof bytes);
  return CheckTrdBytes(size, read || size != TrdImageSize ? bytes : nullptr, reason);
}

bool ReadTrdHead(HostFile& image, TrdHead& head) {
  uint8_t bytes[CatalogueSize + SectorSize];
  if (!image.ReadAt(0, bytes, sizeof bytes)) return false;
  std::copy_n(bytes, CatalogueSize, head.catalogue.begin());
  std::copy_n(bytes + CatalogueSize, SectorSize, head.info.begin());
  return true;
}

bool CheckTrdHead(const HostFile& image, const TrdHead* head, std::string* reason) {
  return CheckTrdBytes(image.OpenedAs().size, head ? head->info.data() + InfoDiskType : nullptr, reason);
}

bool IsValidTrd(const std::string& path) {
  HostFile file;
  return file.Open(path, HostFile::Mode::ReadOnly) && CheckTrdFile(file);
}

bool OpenTrdImage(const std::string& path, bool forWriting, HostFile& image, CoreMessage* message) {
  if (IsHostDirectory(path)) return Report(message, MessageKind::CantOpenFile, path);
  if (!image.Open(path, forWriting ? HostFile::Mode::ReadWrite : HostFile::Mode::ReadOnly)) {
    if (forWriting && image.Error() == ErrAccessDenied)
      return Report(message, MessageKind::RemoveReadOnly);
    return Report(message, MessageKind::CantOpenFile, path);
  }
  if (!CheckTrdFile(image)) {
    image.Close();
    return Report(message, MessageKind::WrongTrd);
  }
  return true;
}

bool ReadFreeSpace(HostFile& image, WriteBatch& batch) {
  Sector info;
  if (!ReadDiskInfo(image, info)) return false;
  int first = TrackSectors * info[InfoFirstFreeTrack] + info[InfoFirstFreeSector];
  batch.firstFree = first;
  // A first free sector inside track 0 or past the disk would send new data
  // over the catalogue or out of the image: such a disk takes nothing.
  batch.freeSectors = (first >= FirstDataSector && first <= DiskSectors) ? DiskSectors - first : 0;
  batch.freeEntries = std::max(0, CatalogueEntries - static_cast<int>(info[InfoFileCount]));
  return true;
}

bool ReadFreeSpace(const std::string& path, WriteBatch& batch, int* error) {
  HostFile image;
  bool ok = image.Open(path, HostFile::Mode::ReadOnly) && ReadFreeSpace(image, batch);
  if (error) *error = ok ? ErrNone : (image.Error() ? image.Error() : ErrReadFault);
  return ok;
}

bool StartWriteBatch(HostFile& image, WriteBatch& batch) {
  Catalogue catalogue;
  if (!ReadFreeSpace(image, batch) || !ReadCatalogue(image, catalogue)) return false;
  batch.entryCount = CatalogueEnd(catalogue);
  return true;
}

int BatchEntriesLeft(const WriteBatch& batch) {
  return std::max(0, std::min(batch.freeEntries, CatalogueEntries - batch.entryCount));
}

void ScanCatalogue(const Catalogue& catalogue, CatalogueScan& scan) {
  scan = {};
  int end = FirstDataSector;
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    ++scan.fileCount;
    if (IsDeleted(e)) ++scan.deletedCount;
    end = std::max(end, FirstLogicalSector(e) + e.sectorCount);
  }
  scan.freeSectors = DiskSectors - end;
  scan.firstFreeTrack = end / TrackSectors;
  scan.firstFreeSector = end % TrackSectors;
}

int ScanCatalogue(const std::string& path, CatalogueScan& scan) {
  HostFile image;
  if (!image.Open(path, HostFile::Mode::ReadWrite)) return image.Error();
  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) return image.Error() ? image.Error() : ErrReadFault;
  ScanCatalogue(catalogue, scan);
  return ErrNone;
}

bool CheckAllocation(const Catalogue& catalogue, CoreMessage* message) {
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e)) continue;
    if (IsBadAllocation(e)) return Report(message, MessageKind::BadAllocation, EntryLabel(e));
  }
  return true;
}

// The part of an entry's run that lies in the data area, as [from, to).
static void ClippedRun(const CatalogueEntry& e, int& from, int& to) {
  int first = FirstLogicalSector(e);
  from = std::max(first, FirstDataSector);
  to = std::min(first + static_cast<int>(e.sectorCount), DiskSectors);
}

bool CheckOverlaps(const Catalogue& catalogue, bool includeDeleted, CoreMessage* message) {
  // The runs of the entries passed so far, which share no sector. An entry
  // is reported with the earlier one that owns the first sector of its run
  // already taken, as a sector-by-sector walk finds them.
  std::array<int, CatalogueEntries> from{}, to{}, owner{};
  int runs = 0;
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e) && !includeDeleted) continue;
    int first, end;
    ClippedRun(e, first, end);
    if (first >= end) continue;
    int taken = end, by = -1;
    for (int k = 0; k < runs; ++k) {
      const int at = std::max(first, from[k]);
      if (at < std::min(end, to[k]) && at < taken) {
        taken = at;
        by = owner[k];
      }
    }
    if (by >= 0)
      return Report(message, MessageKind::SameSectors, EntryLabel(EntryAt(catalogue, by)), EntryLabel(e));
    from[runs] = first;
    to[runs] = end;
    owner[runs++] = i;
  }
  return true;
}

void MarkOwnedSectors(const Catalogue& catalogue, bool includeDeleted, SectorOwners& owned) {
  owned.fill(false);
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e) && !includeDeleted) continue;
    int from, to;
    ClippedRun(e, from, to);
    for (int s = from; s < to; ++s) owned[s - FirstDataSector] = true;
  }
}

int EntryOwningRun(const Catalogue& catalogue, int from, int count) {
  const int to = from + count;
  // Only the sector count and the first sector and track are looked at: a
  // batch asks this once for each file it appends.
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    const uint8_t* b = catalogue.data() + CatalogueEntrySize * i;
    const int sectors = b[13];
    const int first = TrackSectors * b[15] + b[14];
    if (sectors > 0 && first < to && from < first + sectors) return i;
  }
  return -1;
}

int CompareDiskInfo(const Catalogue& catalogue, const Sector& sector, InfoDisagreements& found) {
  CatalogueScan scan;
  ScanCatalogue(catalogue, scan);
  const DiskInfoSector info = DecodeDiskInfo(sector);
  const InfoDisagreement all[] = {
      {"Free sectors", info.freeSectors, scan.freeSectors},
      {"Number of files", info.fileCount, scan.fileCount},
      {"Deleted file(s)", info.deletedCount, scan.deletedCount},
      {"First free track", info.firstFreeTrack, scan.firstFreeTrack},
      {"First free sector", info.firstFreeSector, scan.firstFreeSector},
  };
  int count = 0;
  for (const InfoDisagreement& d : all)
    if (d.stored != d.implied) found[count++] = d;
  return count;
}

int EntryInFreeSpace(const Catalogue& catalogue, const Sector& sector) {
  const int first = TrackSectors * sector[InfoFirstFreeTrack] + sector[InfoFirstFreeSector];
  // Up to the last sector any entry can name (track 255, sector 15, plus 255).
  constexpr int Beyond = TrackSectors * 256 + 255;
  return EntryOwningRun(catalogue, first, Beyond - first);
}

bool IsPacked(const Catalogue& catalogue) {
  int expected = FirstDataSector;
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (FirstLogicalSector(e) != expected || IsDeleted(e)) return false;
    expected += e.sectorCount;
  }
  return true;
}

bool MeasureTrdSource(HostFile& source, int& files, int& sectors, CoreMessage* message) {
  files = 0;
  sectors = 0;
  if (!CheckTrdFile(source)) return Report(message, MessageKind::WrongTrd);
  Catalogue catalogue;
  if (!ReadCatalogue(source, catalogue)) return ReportIoError(message, source.Error(), source.Path());
  for (int i = 0; i < CatalogueEntries && catalogue[CatalogueEntrySize * i] != EndMark; ++i) {
    CatalogueEntry e = EntryAt(catalogue, i);
    if (IsDeleted(e)) continue;
    sectors += e.sectorCount;
    ++files;
    if (IsBadAllocation(e)) return Report(message, MessageKind::TrdFatError);
  }
  return true;
}

// Puts an appended file's entry into the head (the catalogue and the
// disk-information sector as read) at the batch's entry count, with the
// end mark after it: the first byte of the next entry, or after entry 127
// byte 2048, the first byte of the disk-information sector, which is not
// interpreted and becomes 0.
static void PlaceEntry(std::span<uint8_t> head, const WriteBatch& batch, const EntryHeader& header, int start) {
  const size_t at = CatalogueEntrySize * static_cast<size_t>(batch.entryCount);
  std::copy(header.begin(), header.end(), head.begin() + at);
  head[at + 14] = static_cast<uint8_t>(start % TrackSectors);
  head[at + 15] = static_cast<uint8_t>(start / TrackSectors);
  head[at + 16] = EndMark;
}

// The disk-information sector in the head after the batch's appends.
static void PlaceDiskInfo(std::span<uint8_t> head, const WriteBatch& batch) {
  Sector infoBytes;
  std::copy_n(head.begin() + DiskInfoOffset, infoBytes.size(), infoBytes.begin());
  DiskInfoSector info = DecodeDiskInfo(infoBytes);
  info.fileCount = static_cast<uint8_t>(batch.entryCount);
  info.freeSectors = static_cast<uint16_t>(batch.freeSectors);
  info.firstFreeSector = static_cast<uint8_t>(batch.firstFree % TrackSectors);
  info.firstFreeTrack = static_cast<uint8_t>(batch.firstFree / TrackSectors);
  EncodeDiskInfo(info, infoBytes);
  std::copy(infoBytes.begin(), infoBytes.end(), head.begin() + DiskInfoOffset);
}

// AppendFile with the sectors from the source file, or from bytes when
// there is no source (the source's name then names the file in messages).
static bool AppendRun(HostFile& dest, WriteBatch& batch, const EntryHeader& header, HostFile* source,
                      uint32_t sourceOffset, std::span<const uint8_t> bytes, const std::string& sourceName,
                      CoreMessage* message) {
  if (header[0] == EndMark || header[0] == DeletedMark)
    return Report(message, MessageKind::ReservedName, sourceName, std::to_string(header[0]));
  const int count = header[13];
  if (batch.firstFree < FirstDataSector || count > batch.freeSectors ||
      batch.firstFree + count > DiskSectors)
    return Report(message, MessageKind::NoRoomToCopy);
  // The entry goes at the entry count whatever FileCount says: a catalogue
  // of 128 entries takes no more, so nothing lands in the disk-info sector.
  if (batch.freeEntries < 1 || batch.entryCount < 0 || batch.entryCount >= CatalogueEntries)
    return Report(message, MessageKind::DirectoryFull);

  const int start = batch.firstFree;
  // The catalogue and the disk-information sector, read in one transfer:
  // the first 2304 bytes of the image.
  std::array<uint8_t, DiskInfoOffset + SectorSize> head;
  if (!dest.ReadAt(0, head.data(), head.size())) return ReportIoError(message, dest.Error(), dest.Path());
  // The first free sector comes from the disk-information sector, which a
  // damaged image (or a cut add) may get wrong: never write over a file.
  Catalogue catalogue;
  std::copy_n(head.begin(), catalogue.size(), catalogue.begin());
  if (const int owner = EntryOwningRun(catalogue, start, count); owner >= 0)
    return Report(message, MessageKind::FreeSpaceInUse, EntryLabel(EntryAt(catalogue, owner)));

  // The file's sectors are one run in the source and one in the image: one
  // read and one write move them all (at most 255 sectors, 65,280 bytes).
  std::array<uint8_t, SectorSize * 255> run;
  const size_t runBytes = SectorSize * static_cast<size_t>(count);
  if (source) {
    if (!source->ReadAt(sourceOffset, run.data(), runBytes))
      return ReportIoError(message, source->Error(), source->Path());
  } else {
    if (bytes.size() != runBytes) return Report(message, MessageKind::None);
    std::copy(bytes.begin(), bytes.end(), run.begin());
  }
  // Flushed before the entry is written: a machine that dies may keep the
  // entry without the data it points to otherwise.
  if (!dest.WriteAt(SectorSize * static_cast<uint32_t>(start), run.data(), runBytes) || !dest.Sync())
    return ReportIoError(message, dest.Error(), dest.Path());
  const int nextFree = start + count;

  // The entry and the disk-information sector go out together, in one
  // write from the entry to the end of the sector (at most 2304 bytes, all
  // inside the first page of the file): a failed write or a killed process
  // leaves the file either not there, its new sectors merely unused, or
  // there and counted.
  WriteBatch after = batch;
  after.firstFree = nextFree;
  after.freeSectors -= count;
  after.entryCount += 1;
  PlaceEntry(head, batch, header, start);
  PlaceDiskInfo(head, after);
  const size_t at = CatalogueEntrySize * static_cast<size_t>(batch.entryCount);
  if (!dest.WriteAt(static_cast<uint32_t>(at), head.data() + at, head.size() - at))
    return ReportIoError(message, dest.Error(), dest.Path());
  batch.firstFree = nextFree;
  batch.freeSectors -= count;
  ++batch.entryCount;
  --batch.freeEntries;
  // The file is there once the entry is on the disk.
  if (!dest.Sync()) return ReportIoError(message, dest.Error(), dest.Path());
  return true;
}

bool AppendFile(HostFile& dest, WriteBatch& batch, const EntryHeader& header, HostFile& source,
                uint32_t sourceOffset, CoreMessage* message) {
  return AppendRun(dest, batch, header, &source, sourceOffset, {}, source.Path(), message);
}

bool AppendFileBytes(HostFile& dest, WriteBatch& batch, const EntryHeader& header, std::span<const uint8_t> bytes,
                     const std::string& sourceName, CoreMessage* message) {
  return AppendRun(dest, batch, header, nullptr, 0, bytes, sourceName, message);
}

bool AppendFiles(HostFile& dest, WriteBatch& batch, std::span<const EntryHeader> headers, HostFile& source,
                 uint32_t sourceOffset, CoreMessage* message) {
  std::vector<uint32_t> offsets(headers.size());
  for (size_t i = 0; i < headers.size(); ++i) {
    offsets[i] = sourceOffset;
    sourceOffset += SectorSize * static_cast<uint32_t>(headers[i][13]);
  }
  return AppendFilesFrom(dest, batch, headers, source, offsets, message);
}

// Walks the sectors of the first `count` files as transfers, each file
// after the one before: files that follow each other in the source too are
// one transfer. `move(from, at, bytes)` moves one: from the source's offset
// to the offset in the run; false stops the walk.
template <typename Move>
static bool ForEachTransfer(std::span<const EntryHeader> headers, std::span<const uint32_t> offsets, size_t count,
                            Move move) {
  size_t at = 0;
  for (size_t k = 0; k < count;) {
    size_t bytes = SectorSize * static_cast<size_t>(headers[k][13]);
    size_t next = k + 1;
    while (next < count && offsets[next] == offsets[k] + bytes) bytes += SectorSize * static_cast<size_t>(headers[next++][13]);
    if (!move(offsets[k], static_cast<uint32_t>(at), bytes)) return false;
    at += bytes;
    k = next;
  }
  return true;
}

bool AppendFilesFrom(HostFile& dest, WriteBatch& batch, std::span<const EntryHeader> headers, HostFile& source,
                     std::span<const uint32_t> offsets, CoreMessage* message) {
  std::vector<uint8_t> run;
  while (!headers.empty()) {
    std::array<uint8_t, DiskInfoOffset + SectorSize> head;
    if (!dest.ReadAt(0, head.data(), head.size())) return ReportIoError(message, dest.Error(), dest.Path());
    // The files that fit, with AppendFile's tests, each against the batch
    // as the files before it leave it. The entries placed for those files
    // own only the sectors before the next file's run, so each run is
    // tested against the catalogue as it was: once copied, not once a file.
    WriteBatch after = batch;
    Catalogue catalogue;
    std::copy_n(head.begin(), catalogue.size(), catalogue.begin());
    size_t fit = 0;
    for (; fit < headers.size(); ++fit) {
      const EntryHeader& header = headers[fit];
      const int count = header[13];
      if (header[0] == EndMark || header[0] == DeletedMark) break;
      if (after.firstFree < FirstDataSector || count > after.freeSectors || after.firstFree + count > DiskSectors)
        break;
      if (after.freeEntries < 1 || after.entryCount < 0 || after.entryCount >= CatalogueEntries) break;
      if (EntryOwningRun(catalogue, after.firstFree, count) >= 0) break;
      PlaceEntry(head, after, header, after.firstFree);
      after.firstFree += count;
      after.freeSectors -= count;
      ++after.entryCount;
      --after.freeEntries;
    }
    if (fit > 0) {
      const size_t runBytes = SectorSize * static_cast<size_t>(after.firstFree - batch.firstFree);
      const size_t runAt = SectorSize * static_cast<size_t>(batch.firstFree);
      // An image in memory takes the sectors straight from the source, and
      // from a host file only when it is put on a disk; between host files
      // the system copies them.
      const uint32_t to = static_cast<uint32_t>(runAt);
      uint8_t* const direct = dest.MemoryToFill(to, runBytes);
      bool sourceFailed = false;
      if (!direct && !dest.InMemory() && !source.InMemory()) {
        if (!ForEachTransfer(headers, offsets, fit, [&](uint32_t from, uint32_t at, size_t bytes) {
              return dest.CopyFrom(source, from, to + at, bytes, &sourceFailed);
            }))
          return sourceFailed ? ReportIoError(message, source.Error(), source.Path())
                              : ReportIoError(message, dest.Error(), dest.Path());
      } else {
        if (!direct) run.resize(runBytes);
        uint8_t* const into = direct ? direct : run.data();
        // Into an image in memory, a host source's sectors are taken later.
        if (!ForEachTransfer(headers, offsets, fit, [&](uint32_t from, uint32_t at, size_t bytes) {
              return (direct && dest.MemoryTakeLater(source, from, to + at, bytes)) ||
                     source.ReadAt(from, into + at, bytes);
            }))
          return ReportIoError(message, source.Error(), source.Path());
        if (!direct && !dest.WriteAt(to, run.data(), runBytes))
          return ReportIoError(message, dest.Error(), dest.Path());
      }
      // The data flushed first, as for one file.
      if (!dest.Sync()) return ReportIoError(message, dest.Error(), dest.Path());
      // The entries and the disk-information sector: one write inside the
      // first page of the file, which makes the files visible.
      PlaceDiskInfo(head, after);
      const size_t at = CatalogueEntrySize * static_cast<size_t>(batch.entryCount);
      if (!dest.WriteAt(static_cast<uint32_t>(at), head.data() + at, head.size() - at))
        return ReportIoError(message, dest.Error(), dest.Path());
      batch = after;
      if (!dest.Sync()) return ReportIoError(message, dest.Error(), dest.Path());
      headers = headers.subspan(fit);
      offsets = offsets.subspan(fit);
      if (headers.empty()) break;
    }
    // A file the run stopped at goes through AppendFile, which refuses it
    // with its own message (or, should the image have changed, adds it).
    if (!AppendFile(dest, batch, headers[0], source, offsets[0], message)) return false;
    headers = headers.subspan(1);
    offsets = offsets.subspan(1);
  }
  return true;
}

// The catalogue and the disk-information sector lie together in the first
// 2304 bytes of the image, so a change to an entry and to DeletedCount goes
// out as one transfer from the entry to DeletedCount: a failed write or a
// killed process leaves both as they were or both changed.
static bool WriteEntryMarkAndDeletedCount(HostFile& image, int index, uint8_t firstByte, int delta) {
  const uint32_t from = CatalogueEntrySize * static_cast<uint32_t>(index);
  const uint32_t countAt = DiskInfoOffset + InfoDeletedCount;
  std::array<uint8_t, DiskInfoOffset + InfoDeletedCount + 1> head;
  const size_t size = countAt - from + 1;
  if (!image.ReadAt(from, head.data(), size)) return false;
  head[0] = firstByte;
  uint8_t& count = head[size - 1];
  if (delta > 0 && count < 255) ++count;
  if (delta < 0 && count > 0) --count;
  return image.WriteAt(from, head.data(), size);
}

bool MarkDeleted(HostFile& image, int index) {
  if (index < 0 || index >= CatalogueEntries) return false;
  return WriteEntryMarkAndDeletedCount(image, index, DeletedMark, +1);
}

bool RestoreDeleted(HostFile& image, int index, uint8_t character) {
  if (index < 0 || index >= CatalogueEntries) return false;
  if (character == EndMark || character == DeletedMark) return false;
  return WriteEntryMarkAndDeletedCount(image, index, character, -1);
}

std::vector<uint8_t> BlankImageBytes(std::string_view title) {
  std::vector<uint8_t> bytes(TrdImageSize, 0);
  const Sector info = BlankDiskInfo(title);
  std::copy(info.begin(), info.end(), bytes.begin() + DiskInfoOffset);
  return bytes;
}

bool FormatBlankFile(HostFile& file, std::string_view title) {
  // The blank sectors in one write (an empty file takes them from its new
  // size alone), then the size, then the disk-information sector that makes
  // the file an image.
  if (file.Size() != 0) {
    const std::vector<uint8_t> zeros(TrdImageSize, 0);
    if (!file.Seek(0)) return false;
    if (file.Write(zeros.data(), zeros.size()) != zeros.size()) return false;
  }
  if (!file.Truncate(TrdImageSize)) return false;
  return WriteDiskInfo(file, BlankDiskInfo(title));
}

bool FormatBlank(const std::string& path, std::string_view title, int* error) {
  HostFile file;
  if (!file.Create(path)) {
    if (error) *error = file.Error();
    return false;
  }
  if (!FormatBlankFile(file, title)) {
    if (error) *error = file.Error() ? file.Error() : ErrWriteFault;
    file.Close();
    EraseHostFile(path, nullptr);
    return false;
  }
  file.Close();
  if (error) *error = ErrNone;
  return true;
}
