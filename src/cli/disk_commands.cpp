// The disk editor's subcommands of pelmora-cli: dump and find over the raw
// image, chunk-get and chunk-put between the image and HoBeta files, over
// the same cores as the editor. Positions are given as TRACK:SECTOR:OFFSET
// in hexadecimal (as the editor's address column shows them) or as a byte
// offset in the image (decimal, or 0x..).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "cli/archive_paths.h"
#include "cli/image_batch.h"
#include "cli/subcommands.h"
#include "diskedit/chunk_core.h"
#include "diskedit/search_core.h"
#include "diskedit/track_core.h"
#include "formats/trd.h"
#include "viewer/findseq_core.h"

namespace {

// "TT:SS:OO" (hex) or a byte offset; false when it is neither or lies
// outside the image.
bool ParsePosition(const std::string& text, uint32_t& position) {
  unsigned t = 0, s = 0, o = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%x:%x:%x%c", &t, &s, &o, &tail) == 3) {
    if (t >= DiskTracks || s >= TrackSectors || o > 255) return false;
    position = ImagePosition({static_cast<int>(t), static_cast<int>(s), static_cast<int>(o)});
    return true;
  }
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  uint32_t v = 0;
  const auto [rest, ec] = std::from_chars(begin, end, v, hex ? 16 : 10);
  if (ec != std::errc() || rest != end || begin == end || v >= TrdImageSize) return false;
  position = v;
  return true;
}

std::string Address(uint32_t position) {
  const DiskPosition p = PositionAt(position);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02X:%02X:%02X", p.track, p.sector, p.offset);
  return buffer;
}

bool CheckImage(const std::string& image) {
  CliNotePendingWrite(image);
  HostFile file;
  int error = 0;
  switch (OpenEditorImage(image, false, file, error)) {
    case ImageStatus::Ok:
      return true;
    case ImageStatus::WrongSize:
      CliFail(image + ": Wrong format of the TRD file.");
      return false;
    default:
      CliFail(image + ": Can't open the file \"" + image + "\".");
      return false;
  }
}

struct DumpOptions {
  std::string image, at = "0";
  uint32_t length = 256;
};

// Rows as the editor shows them: address, 16 bytes in hex, the characters
// with bit 7 cleared and values below 32 as dots.
void RunDump(const DumpOptions& o) {
  uint32_t at = 0;
  if (!ParsePosition(o.at, at)) return CliFail("bad position \"" + o.at + "\"");
  if (!CheckImage(o.image)) return;
  HostFile file;
  int error = 0;
  OpenEditorImage(o.image, false, file, error);
  const uint32_t length = std::min(o.length, TrdImageSize - at);
  std::vector<uint8_t> bytes(length);
  if (!file.ReadAt(at, bytes.data(), length)) return CliFail(o.image + ": the image cannot be read");
  for (uint32_t row = 0; row < length; row += 16) {
    std::string hex, chars;
    for (uint32_t i = row; i < row + 16 && i < length; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X ", bytes[i]);
      hex += b;
      const uint8_t c = bytes[i] & 0x7F;
      chars += (c < 32 || c == 127) ? '.' : static_cast<char>(c);
    }
    hex.resize(48, ' ');
    std::cout << Address(at + row) << "  " << hex << ' ' << chars << '\n';
  }
}

struct FindOptions {
  std::vector<std::string> images;  // the images, then the sequence
  std::string from = "0";
  bool mask = false, all = false;
};

// Every match (or the first) of a sequence in the Find dialog's syntax, in
// each image; with several images each line begins with the image's name.
// As grep: 0 when a match was printed, 1 when there is none, 2 on an error
// (an image that cannot be searched is reported and the others are
// searched).
void RunFind(const FindOptions& o) {
  const auto error = [](const std::string& line) {
    CliFail(line);
    CliExitCode = 2;
  };
  // The last argument is the sequence (the batch tool's argument parser
  // takes a list only at the end).
  std::vector<std::string> images = o.images;
  const std::string text = images.back();
  images.pop_back();
  std::vector<uint8_t> sequence;
  int errorPosition = 0;
  if (!ParseSequence(text, sequence, errorPosition))
    return error("bad sequence at character " + std::to_string(errorPosition));
  if (sequence.empty()) return error("empty sequence");
  uint32_t from = 0;
  if (!ParsePosition(o.from, from)) return error("bad position \"" + o.from + "\"");
  // Output that can no longer be written ends the search: the failed
  // write is reported as the command's failure when it returns. Each image
  // is searched on its own, on several threads when there are many; what
  // it found and whether it failed are kept by its place. Every hit of an
  // image may be a great many lines, so --all searches on this thread,
  // where the first failed write stops it.
  std::vector<int> foundIn(images.size(), 0);
  std::vector<char> failedIn(images.size(), 0);
  ForEachImageInOrder(images.size(), [&](size_t i) {
    const std::string& image = images[i];
    if (const std::string failure = ArchiveSourceError(image); !failure.empty()) {
      CliFail(Printable(failure));
      failedIn[i] = 1;
      return;
    }
    if (!CheckImage(image)) {
      failedIn[i] = 1;
      return;
    }
    const std::string prefix = images.size() > 1 ? image + ": " : "";
    for (uint32_t position = from;; ++position) {
      int readError = 0;
      const ImageSearchResult r = SearchImage(image, position, sequence, o.mask, nullptr, readError);
      if (r == ImageSearchResult::CantOpen || r == ImageSearchResult::ReadFailed) {
        CliFail(image + ": " + HostErrorWords(readError));
        failedIn[i] = 1;
        break;
      }
      if (r != ImageSearchResult::Found) break;
      CliOut() << prefix << Address(position) << "  " << position << '\n';
      ++foundIn[i];
      if (CliOutputFailed() || !o.all) break;
    }
  }, o.all);
  const int found = std::accumulate(foundIn.begin(), foundIn.end(), 0);
  const bool failed = std::find(failedIn.begin(), failedIn.end(), 1) != failedIn.end();
  if (failed) {
    CliExitCode = 2;
    return;
  }
  if (found == 0) CliFail((images.size() == 1 ? images[0] + ": " : std::string()) + "Search sequence not found.");
}

struct ChunkOptions {
  std::string image, at, file, name;
  uint32_t length = 0;
};

void RunChunkGet(const ChunkOptions& o) {
  uint32_t at = 0;
  if (!ParsePosition(o.at, at)) return CliFail("bad position \"" + o.at + "\"");
  const uint32_t limit = ChunkLimit(at);
  if (o.length == 0 || o.length > limit) return CliFail("the length must be 1 to " + std::to_string(limit));
  CliNotePendingWrite(o.image);
  int error = 0;
  switch (ExtractChunk(o.image, at, o.length, o.name, o.file, error)) {
    case ChunkResult::Done:
      std::cout << o.file << ": " << o.length << " bytes from " << Address(at) << '\n';
      return;
    case ChunkResult::WrongImageSize:
      return CliFail(o.image + ": Wrong format of the TRD file.");
    case ChunkResult::CantOpenImage:
      return CliFail(o.image + ": Can't open the file \"" + o.image + "\".");
    default:
      return CliFail(o.file + ": Disk write error.");
  }
}

void RunChunkPut(const ChunkOptions& o) {
  uint32_t at = 0;
  if (!ParsePosition(o.at, at)) return CliFail("bad position \"" + o.at + "\"");
  const uint32_t limit = ChunkLimit(at);
  const uint32_t maximum = o.length == 0 ? limit : o.length;
  if (maximum > limit) return CliFail("the maximum must be 1 to " + std::to_string(limit));
  if (!CliFinishCutWrite(o.image)) return;
  uint32_t written = 0;
  int error = 0;
  switch (InputChunk(o.image, at, maximum, o.file, written, error)) {
    case ChunkResult::Done:
      std::cout << o.image << ": " << written << " bytes at " << Address(at) << '\n';
      return;
    case ChunkResult::CantOpenSource:
      return CliFail(o.file + ": Can't open the file \"" + o.file + "\".");
    case ChunkResult::WrongHoBeta:
      return CliFail(o.file + ": Wrong format of the HoBeta file.");
    case ChunkResult::NotCode:
      return CliFail(o.file + ": This is not CODE.");
    case ChunkResult::WrongImageSize:
      return CliFail(o.image + ": Wrong format of the TRD file.");
    case ChunkResult::CantOpenImage:
      return CliFail(o.image + ": " +
                  (error == ErrAccessDenied ? "Please remove \"read only\" protection."
                                            : "Can't open the file \"" + o.image + "\"."));
    case ChunkResult::ImageDamaged:
      return CliFail(o.image + ": Disk write error. The image could not be put back as it was.");
    default:
      return CliFail(o.image + ": Disk write error.");
  }
}

}  // namespace

void RegisterDiskCommands(CLI::App& app) {
  auto dump = std::make_shared<DumpOptions>();
  if (CLI::App* d = Subcommand(app, "dump", "Show raw bytes of an image as the disk editor does")) {
    d->add_option("IMAGE", dump->image, "TRD image")->required();
    d->add_option("--at", dump->at, "First byte: TT:SS:OO in hex, or a byte offset")->type_name("POS");
    d->add_option("--length", dump->length, "Number of bytes (default 256)")->type_name("N");
    d->callback([dump] { RunDump(*dump); });
  }

  auto find = std::make_shared<FindOptions>();
  if (CLI::App* f = Subcommand(app, "find", "Find a byte sequence in the whole image (the Find dialog's syntax: "
                                             "hex bytes, +decimal, 'text')")) {
    f->add_option("IMAGE... SEQUENCE", find->images,
                  "TRD images, then the sequence, e.g. \"C3 00 80\" or \"'PRINT'\"")
        ->required()
        ->expected(2, CLI::detail::expected_max_vector_size);
    f->add_option("--from", find->from, "Where to start: TT:SS:OO in hex, or a byte offset")->type_name("POS");
    f->add_flag("--mask", find->mask, "Ignore the case of a-z and bit 7 of the data");
    f->add_flag("--all", find->all, "Every match, not only the first");
    f->callback([find] { RunFind(*find); });
  }

  auto get = std::make_shared<ChunkOptions>();
  if (CLI::App* g = Subcommand(app, "chunk-get", "Write raw bytes of an image into a HoBeta file of type C")) {
    g->add_option("IMAGE", get->image, "TRD image")->required();
    g->add_option("POS", get->at, "First byte: TT:SS:OO in hex, or a byte offset")->required();
    g->add_option("LENGTH", get->length, "Number of bytes (at most 65280)")->required();
    g->add_option("FILE", get->file, "HoBeta file to write")->required();
    g->add_option("--name", get->name, "Name in the HoBeta header (default: chunk)");
    g->callback([get] {
      if (get->name.empty()) get->name = "chunk";
      RunChunkGet(*get);
    });
  }

  auto put = std::make_shared<ChunkOptions>();
  if (CLI::App* p = Subcommand(app, "chunk-put", "Copy a type C HoBeta file's data into an image at a position")) {
    p->add_option("IMAGE", put->image, "TRD image")->required();
    p->add_option("POS", put->at, "First byte: TT:SS:OO in hex, or a byte offset")->required();
    p->add_option("FILE", put->file, "HoBeta file to read")->required();
    p->add_option("--max", put->length, "At most this many bytes")->type_name("N");
    p->callback([put] { RunChunkPut(*put); });
  }
}
