// The state the views share during one run of the viewer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "formats/trd.h"
#include "panels/panel.h"

struct ViewSession {
  PanelEntry entry;            // the file being viewed
  CatalogueEntry catalogue;    // the same entry as catalogue fields
  std::string imagePath;       // host name of the image in the panel's directory
  std::string imageName;       // the image's name as the panel shows it
  std::string imageKind = "TRD";  // what the panel shows: TRD, SCL or TAPE, for the title line
  uint32_t dataOffset = 0;     // byte offset of the file's first sector in the image
  // The file's bytes and four zero bytes after them (the disassembler may
  // read that far); held while the hex dump or the Z80 view runs.
  std::unique_ptr<uint8_t[]> fileBuffer;
  uint16_t fileLength = 0;
  uint16_t origin = 0;
  uint32_t topOffset = 0, altTopOffset = 0;
  uint32_t editCursor = 0, altEditCursor = 0;
  bool modified = false;
  bool keepBuffer = false;     // the hex dump and Z80 view hand over to each other
  int menuItem = 0;            // View menu item, 0..7
  bool hexTextColumn = false;  // the hex editor works in the character column
  uint16_t searchPosition = 0;
  std::string switchItemText;  // View menu item 4: the other view's name
};

extern ViewSession Session;

// The file's bytes (fileLength of them, then the four zero bytes).
inline uint8_t* FileBytes() { return Session.fileBuffer.get(); }
