/*
 * Reads TAP and TZX tapes into a listing of files and problems, and builds TAP blocks for writing.
 * LoadTape reads the host file and hands its bytes to ReadTape, where one of two walkers steps
 * through the blocks and passes those that hold data to a shared TapeReader. The reader joins a
 * header to the data block that follows, so blocks must reach it in tape order and a last lone
 * header has to be flushed. The listing holds offsets, not data, so TapeFileData needs the same
 * bytes that were read.
 */
#include "formats/tape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/hostfile.h"
#include "platform/stagedfile.h"

TapeKind TapeKindOf(std::string_view path) {
  // A file staged in memory (an archive member) is known by its own name.
  const std::string staged = StagedFileName(std::string(path));
  // The view may point into staged, which therefore has to live as long as fileName.
  const std::string_view fileName = staged.empty() ? path : std::string_view(staged);
  // Without this test the subtraction below would wrap for short names.
  if (fileName.size() < 4) return TapeKind::None;
  std::string ext(fileName.substr(fileName.size() - 4));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".tap") return TapeKind::Tap;
  if (ext == ".tzx") return TapeKind::Tzx;
  return TapeKind::None;
}

// These three read little-endian numbers and check no bounds: the caller makes sure the bytes are
// there. Bytes 0x00 0x1B give 0x1B00 = 6912.
static uint32_t TapeWord(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
static uint32_t Triple(std::span<const uint8_t> b, size_t at) { return TapeWord(b, at) | (b[at + 2] << 16); }
static uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
  return Triple(b, at) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint8_t TapeChecksum(uint8_t flag, std::span<const uint8_t> payload) {
  // The flag is part of the sum: flag 0xFF and a single payload byte 0x01 give 0xFE.
  uint8_t sum = flag;
  for (uint8_t b : payload) sum ^= b;
  return sum;
}

namespace {

// The state of one reading pass: the header waiting for its data block.
struct TapeReader {
  TapeListing& listing;
  bool pending = false;
  TapeFile header;

  void Problem(int block, std::string text, bool fatal = false) {
    // A header waiting for data that will never be read is reported first,
    // so the problem that stops the reading stays the last.
    if (fatal) FlushHeader();
    listing.problems.push_back({block, fatal, "block " + std::to_string(block) + ": " + std::move(text)});
  }

  void FlushHeader() {
    if (!pending) return;
    // Cleared before Problem is called. That call is not fatal, so it does not come back here.
    pending = false;
    header.hasData = false;
    header.block = header.headerBlock;
    Problem(header.headerBlock, "a header without its data block");
    listing.files.push_back(header);
  }

  // One block as a TAP holds it after its length word: flag, payload,
  // checksum. offset is where the flag lies in the tape file.
  void DataBlock(int block, std::span<const uint8_t> raw, uint32_t offset) {
    // Blocks too short to use return before pending is touched, so a waiting header can still be
    // joined to the next block. They also keep the size() - 2 below from wrapping.
    if (raw.empty()) {
      Problem(block, "an empty block (no flag byte); passed over");
      return;
    }
    if (raw.size() == 1) {
      Problem(block, "a block of one byte (a flag, no checksum); passed over");
      return;
    }
    const uint8_t flag = raw[0];
    const std::span<const uint8_t> payload = raw.subspan(1, raw.size() - 2);
    const bool ok = TapeChecksum(flag, payload) == raw.back();
    // Only flag 0 with exactly this payload size makes a header; a flag 0 block of another length
    // is taken as data. A header that follows a header first sends the earlier one to the listing
    // without data.
    if (flag == 0 && payload.size() == TapeHeaderPayload) {
      FlushHeader();
      header = {};
      header.hasHeader = true;
      header.type = payload[0];
      std::copy_n(payload.begin() + 1, 10, header.name.begin());
      header.headerLength = static_cast<uint16_t>(TapeWord(payload, 11));
      header.param1 = static_cast<uint16_t>(TapeWord(payload, 13));
      header.param2 = static_cast<uint16_t>(TapeWord(payload, 15));
      header.headerBlock = block;
      header.headerChecksumOk = ok;
      // The data block's result is combined with this one later, so a joined file counts as good
      // only when both blocks are.
      header.checksumOk = ok;
      if (!ok) Problem(block, "bad checksum (header)");
      pending = true;
      return;
    }
    TapeFile file;
    if (pending) {
      file = header;
      pending = false;
      // A difference is noted but the pair is kept, and dataLength follows the block: a header
      // saying 6912 before a 6000-byte payload gives 6000.
      if (file.headerLength != payload.size())
        Problem(block, "the header says " + std::to_string(file.headerLength) + " bytes, the block holds " +
                           std::to_string(payload.size()));
    }
    file.hasData = true;
    file.block = block;
    file.flag = flag;
    // One past the flag, so the offset points at the first payload byte.
    file.dataOffset = offset + 1;
    file.dataLength = static_cast<uint32_t>(payload.size());
    file.checksumOk = file.checksumOk && ok;
    if (!ok) Problem(block, "bad checksum");
    listing.files.push_back(file);
  }
};

// Damage does not make this return false: it is listed as a fatal problem and the files found
// before it stay. With a first length word of 19, the block lies at bytes 2 to 20 and the next
// length word at 21.
bool ReadTap(std::span<const uint8_t> bytes, TapeReader& r) {
  size_t pos = 0;
  int block = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 2) {
      r.Problem(block, "truncated: its length word is cut off", true);
      return true;
    }
    const uint32_t length = TapeWord(bytes, pos);
    // Cannot wrap, since at least two bytes were found above.
    const size_t left = bytes.size() - pos - 2;
    if (length > left) {
      r.Problem(block, "truncated: its length says " + std::to_string(length) + " bytes, " +
                           std::to_string(left) + " are left in the file", true);
      return true;
    }
    r.DataBlock(block, bytes.subspan(pos + 2, length), static_cast<uint32_t>(pos + 2));
    // Blocks that DataBlock passes over are counted too, which keeps the numbers in problem texts
    // in step with the tape.
    ++r.listing.blocks;
    ++block;
    pos += 2 + length;
  }
  return true;
}

// A TZX block's body length after its ID: fixed bytes that must be there
// to read the rest, and the whole length; false for an unknown ID.
bool TzxBodyLength(uint8_t id, std::span<const uint8_t> body, size_t& fixed, uint64_t& total) {
  // Records how many bytes the length rule needs and tells whether they are there. When they are
  // not, total may stay 0, so the caller has to test fixed as well.
  auto need = [&](size_t n) {
    fixed = n;
    return body.size() >= n;
  };
  total = 0;
  switch (id) {
    // The length word follows a two-byte pause: a word of 19 gives 4 + 19 = 23.
    case 0x10: if (need(4)) total = 4 + TapeWord(body, 2); return true;           // standard speed data
    case 0x11: if (need(18)) total = 18 + Triple(body, 15); return true;      // turbo speed data
    case 0x12: need(4); total = 4; return true;                               // pure tone
    case 0x13: if (need(1)) total = 1 + 2u * body[0]; return true;            // pulse sequence
    case 0x14: if (need(10)) total = 10 + Triple(body, 7); return true;       // pure data
    case 0x15: if (need(8)) total = 8 + Triple(body, 5); return true;         // direct recording
    case 0x16: case 0x17:                                                    // C64 blocks (deprecated)
    case 0x18: case 0x19:                                                    // CSW, generalized data
    case 0x2A: case 0x2B:                                                    // stop if 48K, signal level
      // Widened to 64 bits because 4 plus a length near 0xFFFFFFFF would wrap in 32.
      if (need(4)) total = 4 + static_cast<uint64_t>(Dword(body, 0));
      return true;
    case 0x20: case 0x23: case 0x24: need(2); total = 2; return true;        // pause, jump, loop start
    case 0x21: case 0x30: if (need(1)) total = 1 + body[0]; return true;     // group start, text
    case 0x22: case 0x25: case 0x27: fixed = 0; total = 0; return true;      // group end, loop end, return
    // The word counts two-byte items, so 3 calls give 2 + 6 = 8 bytes.
    case 0x26: if (need(2)) total = 2 + 2u * TapeWord(body, 0); return true;     // call sequence
    case 0x28: case 0x32: if (need(2)) total = 2 + TapeWord(body, 0); return true;  // select, archive info
    case 0x31: if (need(2)) total = 2 + body[1]; return true;                // message
    case 0x33: if (need(1)) total = 1 + 3u * body[0]; return true;           // hardware type
    case 0x34: need(8); total = 8; return true;                              // emulation info (deprecated)
    case 0x35: if (need(20)) total = 20 + static_cast<uint64_t>(Dword(body, 16)); return true;  // custom info
    case 0x40: if (need(4)) total = 4 + Triple(body, 1); return true;         // snapshot (deprecated)
    case 0x5A: need(9); total = 9; return true;                              // glue
    default: return false;
  }
}

// The title string (ID 0) of an archive info block's body.
std::string ArchiveTitle(std::span<const uint8_t> body) {
  if (body.size() < 3) return {};
  // Bytes 0 and 1 hold the block length and byte 2 the number of strings; each string is an ID, a
  // length byte and its text.
  size_t pos = 3;
  for (int n = body[2]; n > 0 && pos + 2 <= body.size(); --n) {
    const uint8_t id = body[pos];
    const size_t length = body[pos + 1];
    pos += 2;
    // A string that runs past the body ends the search, and the title stays empty.
    if (pos + length > body.size()) break;
    if (id == 0) return std::string(body.begin() + static_cast<long>(pos), body.begin() + static_cast<long>(pos + length));
    pos += length;
  }
  return {};
}

bool ReadTzx(std::span<const uint8_t> bytes, TapeReader& r, std::string* reason) {
  static constexpr char signature[] = "ZXTape!\x1A";
  // The two version bytes must be present, but their values are not tested.
  if (bytes.size() < 10 || std::memcmp(bytes.data(), signature, 8) != 0) {
    if (reason) *reason = "no TZX signature (\"ZXTape!\", 0x1A and the version)";
    return false;
  }
  size_t pos = 10;
  int block = 0;
  while (pos < bytes.size()) {
    const uint8_t id = bytes[pos];
    const std::span<const uint8_t> rest = bytes.subspan(pos + 1);
    size_t fixed = 0;
    uint64_t total = 0;
    char idText[8];
    std::snprintf(idText, sizeof idText, "0x%02X", id);
    if (!TzxBodyLength(id, rest, fixed, total)) {
      r.Problem(block, std::string("unknown TZX block ID ") + idText + "; the rest of the tape is not read", true);
      return true;
    }
    // Both tests are needed: with 3 bytes left, block 0x10 has fixed 4 and total 0, and only the
    // first test catches it. The larger of the two goes into the message.
    if (rest.size() < fixed || total > rest.size()) {
      r.Problem(block, std::string("truncated: block ") + idText + " needs " +
                           std::to_string(std::max<uint64_t>(total, fixed)) + " bytes, " +
                           std::to_string(rest.size()) + " are left in the file", true);
      return true;
    }
    const std::span<const uint8_t> body = rest.first(static_cast<size_t>(total));
    const uint32_t bodyAt = static_cast<uint32_t>(pos + 1);
    switch (id) {
      // Skipping the fixed part leaves flag, payload and checksum, as in a TAP block. The 4, 18
      // and 10 here must agree with TzxBodyLength.
      case 0x10: r.DataBlock(block, body.subspan(4), bodyAt + 4); break;
      case 0x11: r.DataBlock(block, body.subspan(18), bodyAt + 18); break;
      case 0x14: r.DataBlock(block, body.subspan(10), bodyAt + 10); break;
      case 0x32:
        // The first title that is not empty wins over those of later info blocks.
        if (r.listing.title.empty()) r.listing.title = ArchiveTitle(body);
        ++r.listing.skipped;
        break;
      default: ++r.listing.skipped; break;
    }
    ++r.listing.blocks;
    ++block;
    // The extra 1 is the ID byte, which total leaves out.
    pos += 1 + total;
  }
  return true;
}

}  // namespace

bool ReadTape(std::span<const uint8_t> bytes, TapeKind kind, TapeListing& listing, std::string* reason) {
  // Cleared before the reader takes its reference, so nothing from an earlier tape stays. False
  // comes back only for an unknown kind or a missing TZX signature; a damaged tape still gives
  // true.
  listing = {};
  listing.kind = kind;
  TapeReader reader{listing};
  bool ok = false;
  if (kind == TapeKind::Tap) {
    ok = ReadTap(bytes, reader);
  } else if (kind == TapeKind::Tzx) {
    ok = ReadTzx(bytes, reader, reason);
  } else if (reason) {
    *reason = "not a tape file name (.tap or .tzx)";
  }
  // After a fatal problem nothing is pending any more and this does nothing.
  if (ok) reader.FlushHeader();
  return ok;
}

bool LoadTape(const std::string& path, std::vector<uint8_t>& bytes, TapeListing& listing, std::string* reason,
              int* error) {
  bytes.clear();
  listing = {};
  const TapeKind kind = TapeKindOf(path);
  HostFile file;
  if (IsHostDirectory(path) || !IsRegularHostFile(path) || !file.Open(path, HostFile::Mode::ReadOnly)) {
    // The first two tests can refuse the path before Open has run, hence the code used when the
    // file has none.
    if (error) *error = file.Error() ? file.Error() : ErrFileNotFound;
    if (reason) *reason = "the file cannot be opened";
    return false;
  }
  // Tested before the resize, so the limit also bounds the memory taken. Here error is left as it
  // was.
  if (file.Size() > TapeMaxFileSize) {
    if (reason) *reason = "larger than " + std::to_string(TapeMaxFileSize >> 20) + " MB";
    return false;
  }
  bytes.resize(file.Size());
  // An empty file skips the read; as .tap it gives a listing without blocks, as .tzx it fails on
  // the signature.
  if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size())) {
    if (error) *error = file.Error();
    if (reason) *reason = "the file cannot be read: " + HostErrorWords(file.Error());
    bytes.clear();
    return false;
  }
  return ReadTape(bytes, kind, listing, reason);
}

char TapeTypeLetter(const TapeFile& file) {
  if (!file.hasHeader) return 'C';
  switch (file.type) {
    case TapeProgram: return 'B';
    case TapeNumberArray:
    case TapeCharArray: return 'D';
    default: return 'C';
  }
}

std::string TapeTypeName(const TapeFile& file) {
  if (!file.hasHeader) return "Headerless";
  switch (file.type) {
    case TapeProgram: return "Program";
    case TapeNumberArray: return "Number array";
    case TapeCharArray: return "Character array";
    case TapeBytes: return "Bytes";
    default: return "Type " + std::to_string(file.type);
  }
}

std::string TapeFileName(const TapeFile& file) {
  if (!file.hasHeader) return {};
  return std::string(file.name.begin(), file.name.end());
}

std::span<const uint8_t> TapeFileData(std::span<const uint8_t> tape, const TapeFile& file) {
  // Comparing with the space left avoids adding offset and length, which could wrap; the offset
  // test before it keeps the subtraction from wrapping.
  if (!file.hasData || file.dataOffset > tape.size() || file.dataLength > tape.size() - file.dataOffset) return {};
  return tape.subspan(file.dataOffset, file.dataLength);
}

int TapeAutostart(const TapeFile& file) {
  if (!file.hasHeader || file.type != TapeProgram || file.param1 >= TapeNoAutostart) return -1;
  return file.param1;
}

int FindTapeFile(const TapeListing& listing, std::string_view text) {
  // At most six digits get through, so n stays below 1000000 and cannot overflow. "#0" is the
  // first file and "#007" the eighth.
  if (text.size() < 2 || text.size() > 7 || text[0] != '#') return -1;
  int n = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n < static_cast<int>(listing.files.size()) ? n : -1;
}

void AppendTapBlock(std::vector<uint8_t>& tap, uint8_t flag, std::span<const uint8_t> payload) {
  // The length counts flag and checksum: 17 payload bytes give 19, stored as 0x13 0x00. It must
  // fit 16 bits, so a payload may have at most 65533 bytes.
  const size_t length = payload.size() + 2;
  tap.push_back(static_cast<uint8_t>(length & 0xFF));
  tap.push_back(static_cast<uint8_t>(length >> 8));
  tap.push_back(flag);
  tap.insert(tap.end(), payload.begin(), payload.end());
  tap.push_back(TapeChecksum(flag, payload));
}

std::array<uint8_t, TapeHeaderPayload> MakeTapeHeader(uint8_t type, std::string_view name, uint16_t length,
                                                      uint16_t param1, uint16_t param2) {
  std::array<uint8_t, TapeHeaderPayload> h{};
  h[0] = type;
  // Short names are filled up with spaces, long ones cut at ten bytes.
  for (size_t i = 0; i < 10; ++i) h[1 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
  const uint16_t words[3] = {length, param1, param2};
  for (int i = 0; i < 3; ++i) {
    // The words land at 11, 13 and 15, where DataBlock reads them.
    h[11 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    h[12 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  return h;
}

void AppendTapFile(std::vector<uint8_t>& tap, const std::array<uint8_t, TapeHeaderPayload>& header,
                   std::span<const uint8_t> data) {
  // The header must go first, since a reader joins it to the block after it.
  AppendTapBlock(tap, 0x00, header);
  AppendTapBlock(tap, 0xFF, data);
}
