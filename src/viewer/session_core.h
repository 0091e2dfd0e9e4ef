// What the viewer decides about a file before it shows it, without the
// screen: whether it can be viewed, the view offered first, which bytes the
// hex dump and Z80 views show and at which Z80 address, and reading and
// writing those bytes in the image. The batch tool uses the same rules.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/trd.h"

// The views in the order of the selection window; a view returns the number
// of the view to run next, and any number from ViewEnd on ends the viewer.
enum ViewMode : int {
  ViewBasic = 0,
  ViewExtendedBasic = 1,
  ViewScreen = 2,
  ViewZxWord = 3,
  ViewHexDump = 4,
  ViewZ80 = 5,
  ViewModeCount = 6,
};
constexpr int ViewEnd = 255;

enum class ViewCheck {
  Viewable,
  LengthMismatch,  // "This file can not be opend "as file"."  CantViewAsFile
  BadAllocation,   // "Bad file allocation."                   BadAlloc
};

// The byte offset of the file's first sector in the image.
constexpr uint32_t ViewDataOffset(const CatalogueEntry& e) {
  return 4096u * e.firstTrack + 256u * e.firstSector;
}
// A code file of 192 sectors: a 48K memory image.
constexpr bool IsMemoryImage(const CatalogueEntry& e) { return e.type == 'C' && e.sectorCount == 192; }

// The viewability test: a BASIC program always passes, a memory image too,
// any other file when its length needs exactly its sectors; then the
// entry must lie inside the 160-track image.
ViewCheck CheckViewable(const CatalogueEntry& entry);
// The view the selection window offers first.
ViewMode PreselectedView(const CatalogueEntry& entry);
// The bytes the hex dump and Z80 views show: 49152 for a memory image, else
// Length (for a BASIC file the program without its variables), never more
// than the file's own sectors hold.
uint16_t ViewFileLength(const CatalogueEntry& entry);
// The Z80 address of the file's first byte: 23867 for BASIC, 16384 for a
// memory image, Start for other code, 0 otherwise.
uint16_t ViewOrigin(const CatalogueEntry& entry);

// Reads `bytes.size()` bytes of the image from the offset. False with the
// host error (ErrReadFault for an image that ends too early).
bool ReadViewedBytes(const std::string& imagePath, uint32_t offset, std::span<uint8_t> bytes, int* error);

// The work file of a save: ReplaceWorkPath's, beside the real image.
std::string SaveWorkPath(const std::string& imagePath);

enum class SaveResult {
  Saved,
  ReadOnly,    // the image cannot be opened for writing (error 5)
  CantOpen,    // any other failure to open it
  WriteFailed  // the write failed; the image holds what it held before
};
// Writes the bytes into the image at the offset; nothing else in the image
// changes. The changed image replaces the old one through
// ReplaceHostFileContents, so that a failure or the end of the process
// leaves the old image or the new one, whole (an in-place copy that was
// cut is finished by the next writing command from its journal).
SaveResult WriteViewedBytes(const std::string& imagePath, uint32_t offset, std::span<const uint8_t> bytes,
                            int* error);
