// Tape files: TAP (length-prefixed blocks of flag, payload, checksum) and
// TZX (a signature, then blocks each led by an ID byte) read into a list of
// tape files, and TAP blocks written as the ROM's SAVE writes them.
//
// A standard header block (flag 0, 17-byte payload) and the data block after
// it make one file; a data block without a header is a headerless file. A
// reader works on the whole tape in memory (tapes are small) and never reads
// past the bytes it is given.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TapeKind { None, Tap, Tzx };
// From the extension of the file name, case ignored: ".tap" or ".tzx".
TapeKind TapeKindOf(std::string_view fileName);

// The header's type byte.
enum TapeHeaderType : uint8_t {
  TapeProgram = 0,
  TapeNumberArray = 1,
  TapeCharArray = 2,
  TapeBytes = 3,
};

constexpr uint32_t TapeHeaderPayload = 17;  // type, name (10), length, param 1, param 2
constexpr uint16_t TapeNoAutostart = 32768;  // parameter 1 of a Program at or above this: none
constexpr uint32_t TapeMaxFileSize = 16u << 20;  // a tape larger than this is refused

struct TapeFile {
  bool hasHeader = false;
  uint8_t type = 0;                  // header type byte (TapeHeaderType), when hasHeader
  std::array<uint8_t, 10> name{};    // as stored, when hasHeader
  uint16_t headerLength = 0;         // the header's data length
  uint16_t param1 = 0;
  uint16_t param2 = 0;
  int headerBlock = -1;              // block number of the header, from 0
  bool headerChecksumOk = true;

  bool hasData = false;              // false: a header without its data block
  int block = -1;                    // block number of the data block (of the header when none)
  uint8_t flag = 0;                  // the data block's flag byte
  uint32_t dataOffset = 0;           // where the payload (after the flag) lies in the tape file
  uint32_t dataLength = 0;           // payload bytes, without flag and checksum
  bool checksumOk = true;            // the data block's checksum (and the header's)
};

// Something the reader noticed, by block number: a bad checksum, a
// truncated block, an unknown TZX block (reading stops there), a block too
// short to hold a flag and a checksum, a header whose data is missing or
// whose length disagrees with its data block.
struct TapeProblem {
  int block = 0;
  bool fatal = false;  // reading stopped at this block
  std::string text;
};

struct TapeListing {
  TapeKind kind = TapeKind::None;
  std::vector<TapeFile> files;
  std::vector<TapeProblem> problems;
  std::string title;  // the TZX archive info's title, when present
  int blocks = 0;     // blocks read (skipped ones included)
  int skipped = 0;    // TZX blocks that hold no file data
};

// Reads a whole tape from its bytes. False only when the bytes are not a
// tape of that kind at all (a TZX without its signature); reason says why.
// Damage further on is reported in problems, and the files before it kept.
bool ReadTape(std::span<const uint8_t> bytes, TapeKind kind, TapeListing& listing, std::string* reason);
// Reads the file and then ReadTape; bytes receives the whole file. False
// with reason on a file that cannot be read, is larger than TapeMaxFileSize,
// or is not a tape; *error gets the host error of a failed open or read.
bool LoadTape(const std::string& path, std::vector<uint8_t>& bytes, TapeListing& listing, std::string* reason,
              int* error = nullptr);

// The type as a panel shows it: B (Program), D (either array), C (Bytes and
// headerless files, and any other header type).
char TapeTypeLetter(const TapeFile& file);
// "Program", "Number array", "Character array", "Bytes", "Headerless", or
// "Type N" for an unknown header type.
std::string TapeTypeName(const TapeFile& file);
// The name as stored (10 bytes) or, headerless, empty.
std::string TapeFileName(const TapeFile& file);
// The file's payload inside the tape bytes (empty for a header without data).
std::span<const uint8_t> TapeFileData(std::span<const uint8_t> tape, const TapeFile& file);
// Program: the autostart line, or -1 for none.
int TapeAutostart(const TapeFile& file);
// Finds the file "#N" (N its index in the listing, from 0) names; -1 when none.
int FindTapeFile(const TapeListing& listing, std::string_view text);

// XOR of the flag and every payload byte.
uint8_t TapeChecksum(uint8_t flag, std::span<const uint8_t> payload);
// One TAP block: length word, flag, payload, checksum.
void AppendTapBlock(std::vector<uint8_t>& tap, uint8_t flag, std::span<const uint8_t> payload);
// The 17-byte header payload: type, name padded with spaces to 10 bytes
// (longer names cut), data length, parameter 1, parameter 2.
std::array<uint8_t, TapeHeaderPayload> MakeTapeHeader(uint8_t type, std::string_view name, uint16_t length,
                                                      uint16_t param1, uint16_t param2);
// A header block and its data block (flag 0xFF), as SAVE writes a file.
void AppendTapFile(std::vector<uint8_t>& tap, const std::array<uint8_t, TapeHeaderPayload>& header,
                   std::span<const uint8_t> data);
