/*
 * Copies a run of bytes between a TRD image and a HoBeta file of type C, and parses and bounds the
 * length the user typed. It has no screen output: results come back as a ChunkResult, with the
 * host's error code beside it. Both directions clamp the length with ChunkLimit and prepare all
 * data in memory before writing. Neither writes straight into its target: an extract fills a work
 * file first, and an input replaces the image as a whole.
 */
#include "diskedit/chunk_core.h"

#include <algorithm>
#include <vector>

#include "diskedit/track_core.h"
#include "fileops/beside_core.h"
#include "platform/filereplace.h"

// The most bytes a chunk at this position may have. The test comes first because the unsigned
// subtraction would wrap for a position past the end.
uint32_t ChunkLimit(uint32_t imagePosition) {
  if (imagePosition >= TrdImageSize) return 0;
  return std::min(ChunkMaxLength, TrdImageSize - imagePosition);
}

// Reads hexadecimal, or decimal after "+". On failure value is 0 and cursor tells where to put the
// edit cursor; on success cursor is left as it was. Zero is accepted.
bool ParseChunkNumber(std::string_view text, uint32_t limit, uint32_t& value, int& cursor) {
  const bool decimal = !text.empty() && text[0] == '+';
  const size_t first = decimal ? 1 : 0;
  value = 0;
  // Empty text, or a "+" with no digits after it.
  if (text.size() == first) {
    cursor = static_cast<int>(first);
    return false;
  }
  uint32_t v = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (!decimal && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (!decimal && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    if (digit < 0) {
      cursor = static_cast<int>(i + 1);
      return false;
    }
    v = v * (decimal ? 10 : 16) + static_cast<uint32_t>(digit);
    // Testing after each digit keeps v within the limit before the next multiplication, so it
    // can't wrap for limits up to 0x0FFFFFFF. With limit 1000 hexadecimal, "1001" fails at its
    // fourth digit with cursor 4.
    if (v > limit) {
      cursor = static_cast<int>(i + 1);
      return false;
    }
  }
  value = v;
  return true;
}

// Builds the header with the name cut or padded to 8 characters and a start address of 0. The
// length must not exceed 255 sectors, as the count has a single byte.
HoBetaHeader ChunkHeader(std::string_view name, uint32_t length) {
  HoBetaHeader h{};
  for (size_t i = 0; i < 8; ++i) h[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
  h[8] = 'C';
  h[9] = 0;
  h[10] = 0;
  h[11] = static_cast<uint8_t>(length & 0xFF);
  h[12] = static_cast<uint8_t>(length >> 8);
  h[13] = 0;
  // Rounded up to whole sectors: 300 bytes take 2 sectors of 256.
  h[14] = static_cast<uint8_t>((length + SectorSize - 1) / SectorSize);
  // Must come last, since the HoBeta checksum covers the bytes set above.
  SealHoBetaHeader(h);
  return h;
}


// A length of 0 succeeds without creating a file.
ChunkResult ExtractChunk(const std::string& imagePath, uint32_t position, uint32_t length, std::string_view name,
                         const std::string& targetPath, int& error) {
  error = ErrNone;
  if (length == 0) return ChunkResult::Done;
  length = std::min(length, ChunkLimit(position));
  HostFile image;
  switch (OpenEditorImage(imagePath, false, image, error)) {
    case ImageStatus::Ok:
      break;
    case ImageStatus::WrongSize:
      return ChunkResult::WrongImageSize;
    default:
      return ChunkResult::CantOpenImage;
  }
  const HoBetaHeader header = ChunkHeader(name, length);
  // Whole sectors, zeroed beforehand: for 300 bytes the buffer has 512, and the last 212 stay zero
  // instead of carrying neighbouring image data.
  std::vector<uint8_t> data(static_cast<size_t>(header[14]) * SectorSize, 0);
  if (!image.ReadAt(position, data.data(), length)) {
    error = image.Error();
    return ChunkResult::ReadFailed;
  }
  image.Close();

  HostFile work;
  std::string workPath;
  if (!CreateBeside(targetPath, work, workPath, &error)) return ChunkResult::CantCreateFile;
  if (work.Write(header.data(), header.size()) != header.size() ||
      work.Write(data.data(), data.size()) != data.size()) {
    // A short write may leave no host error behind; it is then reported as a full disk.
    error = work.Error() ? work.Error() : ErrDiskFull;
    DiscardBeside(work, workPath);
    return ChunkResult::WriteFailed;
  }
  if (!PutBesideInPlace(work, workPath, targetPath, false, &error)) return ChunkResult::WriteFailed;
  return ChunkResult::Done;
}

// The source is read and checked before the image is opened, so a bad HoBeta file never touches
// the image.
ChunkResult InputChunk(const std::string& imagePath, uint32_t position, uint32_t maximum,
                       const std::string& sourcePath, uint32_t& written, int& error) {
  error = ErrNone;
  written = 0;
  HostFile source;
  if (!source.Open(sourcePath, HostFile::Mode::ReadOnly)) {
    error = source.Error();
    return ChunkResult::CantOpenSource;
  }
  if (!CheckHoBetaFile(source)) return ChunkResult::WrongHoBeta;
  HoBetaHeader header;
  if (!source.ReadAt(0, header.data(), header.size())) {
    error = source.Error();
    return ChunkResult::ReadFailed;
  }
  if (header[8] != 'C') return ChunkResult::NotCode;
  // The header's length, but never more than asked for, than the data the
  // file holds (its sectors), or than the image holds from the position.
  uint32_t count = static_cast<uint32_t>(header[11] | (header[12] << 8));
  // A header length of 300 with 2 sectors and a maximum of 100 gives 100. The last bound also
  // keeps the copy into the image buffer below inside it.
  count = std::min({count, maximum, static_cast<uint32_t>(HoBetaSectorCount(header)) * SectorSize,
                    ChunkLimit(position)});
  std::vector<uint8_t> data(count);
  if (count > 0 && !source.ReadAt(HoBetaHeaderSize, data.data(), count)) {
    error = source.Error();
    return ChunkResult::ReadFailed;
  }
  source.Close();

  HostFile image;
  switch (OpenEditorImage(imagePath, true, image, error)) {
    case ImageStatus::Ok:
      break;
    case ImageStatus::WrongSize:
      return ChunkResult::WrongImageSize;
    default:
      return ChunkResult::CantOpenImage;
  }
  // Tested only after the image has been opened, so an unusable image is reported even when there
  // is nothing to copy.
  if (count == 0) return ChunkResult::Done;
  std::vector<uint8_t> whole(TrdImageSize);
  if (!image.ReadAt(0, whole.data(), TrdImageSize)) {
    error = image.Error();
    return ChunkResult::ReadFailed;
  }
  image.Close();
  std::copy(data.begin(), data.end(), whole.begin() + position);

  // The changed image replaces the image the path names (links followed,
  // other links kept) whole, so that whatever fails, and whenever the
  // process dies, it is either the old one or the new one.
  ReplaceOutcome outcome;
  if (!ReplaceHostFileContents(imagePath, whole, "chunk-put", &outcome)) {
    error = outcome.error;
    return ChunkResult::ImageWriteFailed;
  }
  // Set only after the replacement succeeded; on every other path it stays 0.
  written = count;
  return ChunkResult::Done;
}
