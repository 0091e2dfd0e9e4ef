/*
 * Builds, checks and names HoBeta files around one 17-byte header. The header is filled from an
 * encoded catalogue entry and then sealed; the check recomputes the same checksum, so a change to
 * bytes 0..14 calls for sealing again.
 */
#include "formats/hobeta.h"

#include <algorithm>

#include "formats/dosname.h"

static uint32_t HeaderSum(const HoBetaHeader& h) {
  uint32_t sum = 0;
  for (int i = 0; i < 15; ++i) sum += h[i];
  return sum;
}

uint16_t HoBetaChecksum(const HoBetaHeader& header) {
  // The sum is at most 15 x 255 = 3825, so the product fits 32 bits. A sum of 256 gives 65792 +
  // 105 = 65897, kept as 361.
  return static_cast<uint16_t>((257u * HeaderSum(header) + 105u) & 0xFFFF);
}

void SealHoBetaHeader(HoBetaHeader& header) {
  const uint16_t checksum = HoBetaChecksum(header);
  header[15] = static_cast<uint8_t>(checksum & 0xFF);
  header[16] = static_cast<uint8_t>(checksum >> 8);
}

HoBetaHeader MakeHoBetaHeader(const CatalogueEntry& entry) {
  const auto bytes = EncodeEntry(entry);
  HoBetaHeader header{};
  std::copy(bytes.begin(), bytes.begin() + 13, header.begin());
  header[13] = 0;
  // The count sits one place later than in a 14-byte entry header, after the zero byte;
  // EntryHeaderOf moves it back to byte 13.
  header[14] = entry.sectorCount;
  // Sealing comes last because the checksum covers the bytes set above.
  SealHoBetaHeader(header);
  return header;
}

EntryHeader EntryHeaderOf(const HoBetaHeader& header) {
  EntryHeader entry{};
  std::copy(header.begin(), header.begin() + 13, entry.begin());
  entry[13] = header[14];
  return entry;
}

bool CheckHoBetaFile(HostFile& file, std::string* reason) {
  auto fail = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  const uint32_t size = file.Size();
  if (size < HoBetaHeaderSize)
    return fail("the file is " + std::to_string(size) + " bytes long, shorter than its 17-byte header");
  HoBetaHeader header;
  if (!file.ReadAt(0, header.data(), header.size())) return fail("the header cannot be read");
  // With 3 sectors claimed this is 17 + 3 x 256 = 785 bytes.
  const uint32_t needed = HoBetaHeaderSize + SectorSize * header[14];
  if (needed > size)
    return fail("the header claims " + std::to_string(header[14]) + " sectors, the file is " +
                std::to_string(size) + " bytes long, " + std::to_string(needed) + " are needed");
  const uint16_t checksum = HoBetaChecksum(header);
  const uint16_t stored = static_cast<uint16_t>(header[15] | (header[16] << 8));
  if (stored != checksum)
    return fail("the header checksum is " + std::to_string(stored) + ", its bytes give " +
                std::to_string(checksum));
  return true;
}

bool IsValidHoBeta(const std::string& path) {
  HostFile file;
  return file.Open(path, HostFile::Mode::ReadOnly) && CheckHoBetaFile(file);
}

std::string HoBetaExtension(uint8_t type) {
  std::string ext = "$";
  ext += IsAllowedNameChar(type) ? static_cast<char>(type) : 'c';
  return LowerCaseLetters(ext);
}

std::string HoBetaExtensionShown(uint8_t type) {
  std::string ext = ".$";
  ext += IsAllowedNameChar(type) ? static_cast<char>(type) : 'C';
  return ext;
}

std::string HoBetaFileName(std::string_view baseName, uint8_t type) {
  // The extension is already lower-case; this pass is for the base name.
  return LowerCaseLetters(std::string(baseName) + "." + HoBetaExtension(type));
}

bool HasHoBetaExtension(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  // The folders are cut off first, so the dot in "a.$b/file" is not taken for an extension.
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.find_last_of('.');
  return dot != std::string_view::npos && dot + 1 < fileName.size() && fileName[dot + 1] == '$';
}
