#include "fileops/write_source_core.h"

#include <array>
#include <vector>

#include "fileops/hostpaths_core.h"
#include "fileops/tapeconv_core.h"
#include "formats/dosname.h"
#include "formats/hobeta.h"
#include "formats/scl.h"
#include "platform/stagedfile.h"

SourceKind SourceKindOf(std::string_view fileName) {
  // A file staged in memory (an archive member) is known by its own name.
  const std::string staged = StagedFileName(std::string(fileName));
  const std::string base = HostBaseName(staged.empty() ? fileName : std::string_view(staged));
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos) return SourceKind::None;
  const std::string ext = LowerCaseLetters(std::string_view(base).substr(dot, 4));
  if (ext.size() >= 2 && ext[1] == '$') return SourceKind::HoBeta;
  if (ext == ".scl") return SourceKind::Scl;
  if (ext == ".trd") return SourceKind::Trd;
  if (ext == ".tap" || ext == ".tzx") return SourceKind::Tape;
  return SourceKind::None;
}

// A TR-DOS name may not begin with the catalogue's end mark (0) or deleted
// mark (1): written as it is, the file would end the catalogue or arrive
// already deleted.
static bool ReservedFirstByte(uint8_t first) { return first == EndMark || first == DeletedMark; }

// A tape source read whole and planned: every file it lists, each as a
// TR-DOS file or refused. A tape whose reading stopped at a damaged or
// unknown block is refused whole: what follows the damage is not known.
static bool PlanTapeSource(HostFile& file, TapePlan& plan, CoreMessage* message) {
  if (file.Size() > TapeMaxFileSize)
    return ReportWithReason(message, MessageKind::WrongTape, "larger than " + std::to_string(TapeMaxFileSize >> 20) + " MB");
  std::vector<uint8_t> bytes(file.Size());
  if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size()))
    return ReportIoError(message, file.Error(), file.Path());
  TapeListing listing;
  std::string reason;
  if (!ReadTape(bytes, TapeKindOf(file.Path()), listing, &reason))
    return ReportWithReason(message, MessageKind::WrongTape, reason);
  for (const TapeProblem& p : listing.problems)
    if (p.fatal) return ReportWithReason(message, MessageKind::WrongTape, p.text);
  PlanTapeWrite(bytes, listing, {}, file.Path(), plan);
  return true;
}

// Measures a source already open for reading.
static bool MeasureOpenSource(SourceKind kind, HostFile& file, SourceNeeds& needs, CoreMessage* message) {
  needs = {};
  std::string reason;
  switch (kind) {
    case SourceKind::HoBeta: {
      needs.entries = 1;
      HoBetaHeader header;
      if (!CheckHoBetaFile(file, &reason)) return ReportWithReason(message, MessageKind::WrongHoBeta, reason);
      if (!file.ReadAt(0, header.data(), header.size()))
        return ReportIoError(message, file.Error(), file.Path());
      if (HoBetaSectorCount(header) == 0)
        return ReportWithReason(message, MessageKind::WrongHoBeta, "the header says 0 sectors");
      if (ReservedFirstByte(header[0]))
        return Report(message, MessageKind::ReservedName, file.Path(), std::to_string(header[0]));
      needs.sectors = HoBetaSectorCount(header);
      return true;
    }
    case SourceKind::Scl: {
      std::array<SclEntry, SclMaxFiles> records;
      int count = 0;
      if (!CheckSclFile(file, &reason)) return ReportWithReason(message, MessageKind::WrongScl, reason);
      if (!ReadSclRecords(file, count, records)) return ReportIoError(message, file.Error(), file.Path());
      needs.entries = count;
      for (int i = 0; i < count; ++i) {
        if (records[i][13] == 0)
          return ReportWithReason(message, MessageKind::WrongScl,
                                  "file " + std::to_string(i + 1) + " has no sectors");
        if (ReservedFirstByte(records[i][0]))
          return Report(message, MessageKind::ReservedName, file.Path(), std::to_string(records[i][0]));
        needs.sectors += records[i][13];
      }
      return true;
    }
    case SourceKind::Trd:
      return MeasureTrdSource(file, needs.entries, needs.sectors, message);
    case SourceKind::Tape: {
      TapePlan plan;
      if (!PlanTapeSource(file, plan, message)) return false;
      needs.entries = static_cast<int>(plan.files.size());
      needs.sectors = plan.sectors;
      needs.refused = static_cast<int>(plan.refused.size());
      return true;
    }
    case SourceKind::None:
      return true;
  }
  return true;
}

static bool OpenSource(const std::string& path, HostFile& file, CoreMessage* message) {
  if (IsHostDirectory(path) || !file.Open(path, HostFile::Mode::ReadOnly))
    return Report(message, MessageKind::CantOpenFile, path);
  return true;
}

bool MeasureSource(const std::string& path, SourceNeeds& needs, CoreMessage* message) {
  needs = {};
  const SourceKind kind = SourceKindOf(path);
  if (kind == SourceKind::None) return true;
  HostFile file;
  return OpenSource(path, file, message) && MeasureOpenSource(kind, file, needs, message);
}

// Writes a source open as `file`, and measured as needing `needs` (a tape
// is planned again from the file), into the destination.
static bool WriteOpenSource(SourceKind kind, const std::string& path, HostFile& file, const SourceNeeds& needs,
                            HostFile& dest, WriteBatch& batch, CoreMessage* message,
                            std::vector<CoreMessage>* refused) {
  if (kind == SourceKind::Tape) {
    TapePlan plan;
    if (!PlanTapeSource(file, plan, message)) return false;
    if (refused) refused->insert(refused->end(), plan.refused.begin(), plan.refused.end());
    return WriteTapePlan(plan, dest, batch, message);
  }
  if (needs.sectors > batch.freeSectors) return Report(message, MessageKind::NoRoomToCopy);
  if (needs.entries > BatchEntriesLeft(batch)) return Report(message, MessageKind::DirectoryFull);
  // The whole run the source will take must be free of every entry, so a
  // damaged first free sector refuses the source before any of it is written.
  {
    Catalogue catalogue;
    if (!ReadCatalogue(dest, catalogue)) return ReportIoError(message, dest.Error(), dest.Path());
    if (const int owner = EntryOwningRun(catalogue, batch.firstFree, needs.sectors); owner >= 0)
      return Report(message, MessageKind::FreeSpaceInUse, EntryLabel(EntryAt(catalogue, owner)));
  }

  switch (kind) {
    case SourceKind::HoBeta: {
      HoBetaHeader header;
      if (!file.ReadAt(0, header.data(), header.size()))
        return ReportIoError(message, file.Error(), path);
      return AppendFile(dest, batch, EntryHeaderOf(header), file, HoBetaHeaderSize, message);
    }
    case SourceKind::Scl: {
      std::array<SclEntry, SclMaxFiles> records;
      int count = 0;
      if (!ReadSclRecords(file, count, records)) return ReportIoError(message, file.Error(), path);
      // The archive's data follow each other: its files go in as one run.
      return AppendFiles(dest, batch, std::span(records.data(), static_cast<size_t>(count)), file,
                         SclHeaderSize + SclRecordSize * count, message);
    }
    case SourceKind::Trd: {
      // The catalogue as it is now; entries appended below are not in it,
      // even when the destination is this very image.
      Catalogue catalogue;
      if (!ReadCatalogue(file, catalogue)) return ReportIoError(message, file.Error(), path);
      const int end = CatalogueEnd(catalogue);
      std::vector<EntryHeader> headers;
      std::vector<uint32_t> offsets;
      for (int i = 0; i < end; ++i) {
        const CatalogueEntry e = EntryAt(catalogue, i);
        if (IsDeleted(e)) continue;
        headers.push_back(HeaderOf(e));
        offsets.push_back(SectorSize * static_cast<uint32_t>(FirstLogicalSector(e)));
      }
      // The live files as one batch: one data flush, one catalogue write.
      return AppendFilesFrom(dest, batch, headers, file, offsets, message);
    }
    case SourceKind::Tape:
    case SourceKind::None: break;
  }
  return true;
}

bool WriteSource(const std::string& path, HostFile& dest, WriteBatch& batch, CoreMessage* message,
                 std::vector<CoreMessage>* refused) {
  const SourceKind kind = SourceKindOf(path);
  if (kind == SourceKind::None) return true;
  HostFile file;
  SourceNeeds needs;
  if (!OpenSource(path, file, message)) return false;
  if (kind != SourceKind::Tape && !MeasureOpenSource(kind, file, needs, message)) return false;
  return WriteOpenSource(kind, path, file, needs, dest, batch, message, refused);
}

SourceOutcome AddSource(const std::string& path, HostFile& dest, WriteBatch& batch,
                        CoreMessage* message, std::vector<CoreMessage>* refused) {
  // The source is opened, measured and read once: a missing one stops the
  // batch, one that cannot be read or fails its format test is passed over.
  const SourceKind kind = SourceKindOf(path);
  HostFile file;
  if (kind == SourceKind::None || IsHostDirectory(path) || !file.Open(path, HostFile::Mode::ReadOnly)) {
    int error = ErrNone;
    if (!HostFileExists(path, &error) && error != ErrAccessDenied) {
      Report(message, MessageKind::CantOpenFile, path);
      return SourceOutcome::Stopped;
    }
    if (kind == SourceKind::None) return SourceOutcome::Written;
    Report(message, MessageKind::CantOpenFile, path);
    return SourceOutcome::Skipped;
  }
  SourceNeeds needs;
  CoreMessage local;
  if (!MeasureOpenSource(kind, file, needs, &local)) {
    const bool stop = local.kind == MessageKind::IoError;
    if (message) *message = local;
    return stop ? SourceOutcome::Stopped : SourceOutcome::Skipped;
  }
  if (needs.sectors > batch.freeSectors) {
    Report(message, MessageKind::NoRoomToCopy);
    return SourceOutcome::Stopped;
  }
  if (needs.entries > BatchEntriesLeft(batch)) {
    Report(message, MessageKind::DirectoryFull);
    return SourceOutcome::Stopped;
  }
  std::vector<CoreMessage> notWritten;
  if (!WriteOpenSource(kind, path, file, needs, dest, batch, message, &notWritten)) return SourceOutcome::Stopped;
  if (notWritten.empty()) return SourceOutcome::Written;
  // A tape whose other files went in: it is not done, the batch goes on.
  if (message) *message = notWritten.front();
  if (refused) refused->insert(refused->end(), notWritten.begin(), notWritten.end());
  return SourceOutcome::Skipped;
}
