// Byte chunks between an image and HoBeta files of type "C": the limit
// and field rules of the chunk dialogs, writing a chunk into a new HoBeta
// file and copying a HoBeta file's data into the image. No screen here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/hobeta.h"

// 255 sectors: the largest file a HoBeta header describes.
constexpr uint32_t ChunkMaxLength = 65280;

// The smaller of 65,280 and the bytes from the position to the image's end.
uint32_t ChunkLimit(uint32_t imagePosition);

// The length or maximum field: hexadecimal, or decimal after a leading
// "+". True with the value (0 passes); false with the field's cursor
// position: 0 (1 after a "+") for an empty text, else just after the first
// character that is not a digit or that takes the value past the limit.
bool ParseChunkNumber(std::string_view text, uint32_t limit, uint32_t& value, int& cursor);

// The header of a chunk file: the name padded to 8 bytes, type "C",
// start 0, the length, its sector count, the checksum.
HoBetaHeader ChunkHeader(std::string_view name, uint32_t length);

enum class ChunkResult {
  Done,
  CantOpenImage,   // error: the open's error code
  WrongImageSize,
  CantCreateFile,  // the chunk file (or its work file) could not be made
  WriteFailed,     // the chunk file could not be written whole; nothing is left of it
  CantOpenSource,
  WrongHoBeta,
  NotCode,
  ImageWriteFailed,  // the image is as it was before
  ImageDamaged,      // the write and the putting back both failed
  ReadFailed,
};

// Writes `length` bytes of the image from the position into a new HoBeta
// file: the header, then the data padded with zeros to whole sectors. The
// file is built beside the target and renamed over it only when complete
// and flushed, so the target is either the whole new chunk or untouched.
ChunkResult ExtractChunk(const std::string& imagePath, uint32_t position, uint32_t length,
                         std::string_view name, const std::string& targetPath, int& error);

// Copies the data of a type "C" HoBeta file into the image from the
// position: the header's length, but at most `maximum`, at most the data
// the file holds and never past the image's end; `written` gets the count.
// The changed image is built beside the old one and renamed over it, so it
// is the old image or the new one whatever fails or whenever the process
// dies. Where no file can be made beside it, the bytes go in place in one
// write and the old ones are written back when that fails.
ChunkResult InputChunk(const std::string& imagePath, uint32_t position, uint32_t maximum,
                       const std::string& sourcePath, uint32_t& written, int& error);
