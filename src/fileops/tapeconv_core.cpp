/*
 * Converts files between a tape and a TR-DOS image, in both directions. Towards the image,
 * PlanTapeWrite has TapeFileAsTrd build a header and sector-padded bytes for each chosen file, and
 * WriteTapePlan checks the whole plan against the open batch before appending it. Towards the
 * tape, ExtractToTap has ImageFileAsTape add each file to a buffer in memory, and the target is
 * replaced only when all are in. A program's autostart line is a header parameter on tape and a
 * four-byte trailer on disk.
 */
#include "fileops/tapeconv_core.h"

#include <algorithm>

#include "fileops/hostpaths_core.h"
#include "platform/filereplace.h"

static void PutWord(EntryHeader& h, int at, uint32_t value) {
  h[at] = static_cast<uint8_t>(value & 0xFF);
  h[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::string TapeTrdName(const TapeFile& file, std::string_view tapePath) {
  std::string name;
  if (file.hasHeader) {
    name.assign(file.name.begin(), file.name.begin() + 8);
  } else {
    std::string base = HostBaseName(tapePath);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    const std::string number = std::to_string(file.block);
    // The block number is kept whole and the base gives way: the base GAMETAPE and block 12 give
    // GAMETA12.
    base.resize(std::min(base.size(), 8 - std::min<size_t>(8, number.size())));
    name = base + number;
  }
  name.resize(8, ' ');
  return name;
}

bool TapeFileAsTrd(std::span<const uint8_t> tape, const TapeFile& file, std::string_view tapePath,
                   TapeAsTrd& out, std::string* why) {
  auto refuse = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (!file.hasData) return refuse("no data after its header");
  const std::span<const uint8_t> data = TapeFileData(tape, file);
  if (data.size() > 0xFFFF) return refuse("longer than 65,535 bytes");
  const std::string name = TapeTrdName(file, tapePath);
  // An entry whose name began with one of these bytes would read as the end of the catalogue or as
  // a deleted file.
  const uint8_t first = static_cast<uint8_t>(name[0]);
  if (first == EndMark || first == DeletedMark)
    return refuse("its name begins with byte " + std::to_string(first));

  out.header = {};
  std::copy(name.begin(), name.end(), out.header.begin());
  out.bytes.assign(data.begin(), data.end());
  const uint32_t size = static_cast<uint32_t>(data.size());
  const int autostart = TapeAutostart(file);
  if (!file.hasHeader) {
    out.header[8] = 'C';
    PutWord(out.header, 9, 0);
    PutWord(out.header, 11, size);
  } else if (file.type == TapeProgram) {
    out.header[8] = 'B';
    // For a program the first word is the whole length and the second the part before the
    // variables: 500 bytes of data with param2 400 give 500 and 400.
    PutWord(out.header, 9, size);
    PutWord(out.header, 11, std::min<uint32_t>(file.param2, size));
    if (autostart >= 0) {
      out.bytes.push_back(0x80);
      out.bytes.push_back(0xAA);
      out.bytes.push_back(static_cast<uint8_t>(autostart & 0xFF));
      out.bytes.push_back(static_cast<uint8_t>(autostart >> 8));
    }
  } else {
    const bool array = file.type == TapeNumberArray || file.type == TapeCharArray;
    out.header[8] = array ? 'D' : 'C';
    PutWord(out.header, 9, file.param1);
    PutWord(out.header, 11, size);
  }
  if (out.bytes.empty()) return refuse("no bytes");
  // Rounds up: 300 bytes take 2 sectors. 65,280 bytes fill exactly 255, and 65,281 need 256, which
  // the one-byte count at header[13] cannot hold.
  const size_t sectors = (out.bytes.size() + SectorSize - 1) / SectorSize;
  if (sectors > 255)
    return refuse(std::to_string(sectors) + " sectors, more than 255");
  out.bytes.resize(sectors * SectorSize, 0);
  out.header[13] = static_cast<uint8_t>(sectors);
  return true;
}

std::string TapeFileLabel(const TapeListing& listing, int index) {
  const TapeFile& f = listing.files[static_cast<size_t>(index)];
  std::string label = "#" + std::to_string(index);
  if (f.hasHeader) return label + " \"" + TapeFileName(f) + "\"";
  return label + " (headerless, block " + std::to_string(f.block) + ")";
}

// A file that is refused goes into plan.refused with its reason, and the rest are still planned.
// files and from run in parallel, so from[i] is the listing index of files[i].
void PlanTapeWrite(std::span<const uint8_t> tape, const TapeListing& listing, std::span<const int> indices,
                   std::string_view tapePath, TapePlan& plan) {
  plan = {};
  // Declared outside the branch because indices becomes a view of it.
  std::vector<int> all;
  if (indices.empty()) {
    for (size_t i = 0; i < listing.files.size(); ++i) all.push_back(static_cast<int>(i));
    indices = all;
  }
  for (int index : indices) {
    if (index < 0 || index >= static_cast<int>(listing.files.size())) continue;
    TapeAsTrd file;
    std::string why;
    if (!TapeFileAsTrd(tape, listing.files[static_cast<size_t>(index)], tapePath, file, &why)) {
      CoreMessage m;
      Report(&m, MessageKind::TapeFileRefused, TapeFileLabel(listing, index), why);
      plan.refused.push_back(m);
      continue;
    }
    plan.sectors += file.header[13];
    plan.files.push_back(std::move(file));
    plan.from.push_back(index);
  }
}

// Room and entry count are checked for the plan as a whole, so a plan that is too big writes
// nothing rather than its first few files.
bool WriteTapePlan(const TapePlan& plan, HostFile& dest, WriteBatch& batch, CoreMessage* message) {
  if (plan.sectors > batch.freeSectors) return Report(message, MessageKind::NoRoomToCopy);
  if (static_cast<int>(plan.files.size()) > BatchEntriesLeft(batch)) return Report(message, MessageKind::DirectoryFull);
  if (plan.files.empty()) return true;
  // The whole run the files will take must be free of every entry, so a
  // damaged first free sector refuses them before any is written.
  Catalogue catalogue;
  if (!ReadCatalogue(dest, catalogue)) return ReportIoError(message, dest.Error(), dest.Path());
  if (const int owner = EntryOwningRun(catalogue, batch.firstFree, plan.sectors); owner >= 0)
    return Report(message, MessageKind::FreeSpaceInUse, EntryLabel(EntryAt(catalogue, owner)));
  for (const TapeAsTrd& f : plan.files)
    if (!AppendFileBytes(dest, batch, f.header, f.bytes, std::string(f.header.begin(), f.header.begin() + 8), message))
      return false;
  return true;
}

// ---- image files onto a tape ----

static bool IsNumberArrayByte(uint8_t b) { return b >= 0x81 && b <= 0x9A; }
static bool IsCharArrayByte(uint8_t b) { return b >= 0xC1 && b <= 0xDA; }

bool ImageFileAsTape(HostFile& image, const CatalogueEntry& e, std::vector<uint8_t>& tap, CoreMessage* message) {
  if (!RunInsideImage(e)) return Report(message, MessageKind::BadAllocation, EntryLabel(e));
  std::vector<uint8_t> sectors(SectorSize * static_cast<size_t>(e.sectorCount));
  if (!sectors.empty() && !image.ReadAt(SectorSize * FirstLogicalSector(e), sectors.data(), sectors.size()))
    return ReportIoError(message, image.Error(), image.Path());
  const std::string name(e.name.begin(), e.name.end());
  uint8_t type = TapeBytes;
  uint32_t length = e.length;
  uint16_t param1 = e.start, param2 = TapeNoAutostart;
  if (e.type == 'B') {
    type = TapeProgram;
    // The reverse of TapeFileAsTrd: e.start holds the whole length and e.length the part before
    // the variables, so 500 and 400 become length 500 and param2 400.
    length = e.start;
    param2 = std::min(e.length, e.start);
    param1 = TapeNoAutostart;
    // The trailer after the program's bytes, when it is there.
    const size_t at = e.start;
    // The trailer may lie at the very end of the sectors, so all four bytes must fit before any is
    // read; it is left out of length.
    if (at + 4 <= sectors.size() && sectors[at] == 0x80 && sectors[at + 1] == 0xAA)
      param1 = static_cast<uint16_t>(sectors[at + 2] | (sectors[at + 3] << 8));
  } else if (e.type == 'D') {
    const uint8_t variable = static_cast<uint8_t>(e.start >> 8);
    type = IsCharArrayByte(variable) ? TapeCharArray : TapeNumberArray;
    // e.start 0xC200 has the high byte 0xC2, so it is a character array and is kept. 0x0000 names
    // no variable, and becomes a number array with 0x8100.
    param1 = IsNumberArrayByte(variable) || IsCharArrayByte(variable) ? e.start : 0x8100;
  }
  // A catalogue length above the sectors owned, such as 600 bytes in 2 sectors, is cut to the 512
  // that were read.
  length = std::min<uint32_t>(length, static_cast<uint32_t>(sectors.size()));
  AppendTapFile(tap, MakeTapeHeader(type, name, static_cast<uint16_t>(length), param1, param2),
                std::span<const uint8_t>(sectors.data(), length));
  return true;
}

bool ExtractToTap(HostFile& image, std::span<const int> indices, const std::string& targetPath, bool append,
                  CoreMessage* message) {
  if (SameHostFile(image.Path(), targetPath)) return Report(message, MessageKind::CopyItself);
  if (IsHostDirectory(targetPath)) return Report(message, MessageKind::CantOpenFile, targetPath);
  int existsError = ErrNone;
  // A target that cannot be looked at for lack of access counts as existing, so it is not taken
  // for a new file.
  const bool exists = HostFileExists(targetPath, &existsError) || existsError == ErrAccessDenied;
  if (exists && !IsRegularHostFile(targetPath)) return Report(message, MessageKind::CantOpenFile, targetPath);
  if (exists && !HostFileWritable(targetPath)) return Report(message, MessageKind::RemoveReadOnly);

  Catalogue catalogue;
  if (!ReadCatalogue(image, catalogue)) return ReportIoError(message, image.Error(), image.Path());
  const int end = CatalogueEnd(catalogue);
  std::vector<uint8_t> tap;
  if (append && exists) {
    TapeListing listing;
    std::string reason;
    int error = ErrNone;
    if (!LoadTape(targetPath, tap, listing, &reason, &error)) {
      if (error != ErrNone && error != ErrFileNotFound) return ReportIoError(message, error, targetPath);
      return ReportWithReason(message, MessageKind::WrongTape, reason);
    }
    if (listing.kind != TapeKind::Tap) return ReportWithReason(message, MessageKind::WrongTape, "not a .tap file");
    for (const TapeProblem& p : listing.problems)
      if (p.fatal) return ReportWithReason(message, MessageKind::WrongTape, p.text);
  }
  for (int index : indices) {
    // Leaving here, or on a file that fails, loses only the buffer; the target has not been
    // touched yet.
    if (index < 0 || index >= end) return Report(message, MessageKind::None);
    if (!ImageFileAsTape(image, EntryAt(catalogue, index), tap, message)) return false;
  }

  // The tape is replaced whole: built beside it, flushed, renamed over it.
  ReplaceOutcome outcome;
  if (!ReplaceHostFileContents(targetPath, tap, "extract", &outcome)) {
    if (outcome.refused) return Report(message, MessageKind::CantOpenFile, targetPath);
    return ReportIoError(message, outcome.error, outcome.failedPath.empty() ? targetPath : outcome.failedPath);
  }
  return true;
}
