// HoBeta files: one TR-DOS file as a host file, a 17-byte header that
// repeats its catalogue data under a checksum, then its sectors.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/trd.h"

constexpr uint32_t HoBetaHeaderSize = 17;
using HoBetaHeader = std::array<uint8_t, HoBetaHeaderSize>;

// (257 x S + 105) mod 65536, S the sum of header bytes 0..14.
uint16_t HoBetaChecksum(const HoBetaHeader& header);
// Sets bytes 15 and 16 from bytes 0..14.
void SealHoBetaHeader(HoBetaHeader& header);
// Bytes 0..12 of the entry, 0, the entry's SectorCount, the checksum.
HoBetaHeader MakeHoBetaHeader(const CatalogueEntry& entry);
// The 14 bytes of a new catalogue entry: header bytes 0..12 and byte 14.
EntryHeader EntryHeaderOf(const HoBetaHeader& header);
inline int HoBetaSectorCount(const HoBetaHeader& header) { return header[14]; }

// IsValidHoBeta on a file already open: at least the header and the
// sectors it claims (bytes after them are ignored), and a right checksum.
// A header that claims more data than the file holds is refused, so no
// reader goes past the end. When it fails and reason is given, it says why.
bool CheckHoBetaFile(HostFile& file, std::string* reason = nullptr);
bool IsValidHoBeta(const std::string& path);

// The extension of a HoBeta file for a type letter: "$" and the letter
// when it is allowed in DOS names, else "$c"; lower-cased, without the dot.
std::string HoBetaExtension(uint8_t type);
// The extension as the extract dialog shows it after the name field:
// ".$B", or ".$C" for a letter not allowed in DOS names.
std::string HoBetaExtensionShown(uint8_t type);
// base + "." + the extension, the whole name lower-cased: "prog.$b".
std::string HoBetaFileName(std::string_view baseName, uint8_t type);
// Whether a host file name is taken for a HoBeta file: its extension
// (after the last dot) begins with "$".
bool HasHoBetaExtension(std::string_view fileName);
