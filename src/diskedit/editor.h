// The disk editor: one logical track of an image in memory, edited as hex
// digits or characters, written back only when the user saves.
#pragma once
#include <cstdint>
#include <string>

#include "diskedit/track_core.h"

struct DiskEditorState {
  std::string imageName;      // as the user sees it, for messages and the title
  std::string imagePath;      // host name, relative to directory
  std::string directory;      // host directory of the image's panel
  TrackData trackBuffer{};    // TrackBuffer: the loaded track as edited
  TrackData referenceTrack{}; // ReferenceTrack: as last read or written
  int loadedTrack = 0;        // LoadedTrack
  DiskPosition cursor;        // DiskCursor
  bool lowNibble = false;     // the cursor is on the second hex digit
  bool textColumn = false;    // the cursor is in the character column
  int topLine = 0;            // TopLine, a position within the track (0..3728)
  DiskPosition previous;      // the cursor at the start of the pass
  bool redraw = false;
  int menuItem = 0;               // DiskMenuItem
  uint32_t searchPosition = 0;    // ImageSearchPosition
  bool leave = false;
};

extern DiskEditorState DiskEditor;

// Command code 4: the editor on the .trd file under the active directory
// panel's cursor; afterwards both panels are directory panels again and
// drawn, and the result is true (the caller then draws the key bar).
bool EditDisk();
// The editor on an image in the current directory (the panels are left
// alone); false when its first track could not be loaded.
bool RunDiskEditor(const std::string& shownName, const std::string& hostPath);

// Reads the cursor's track into both buffers; shows what failed.
bool LoadTrack();
// Writes the buffer to the loaded track; shows what failed and then keeps
// the buffer, the reference and so the SAVE mark.
bool WriteTrack();
bool TrackChanged();
// The save question; true when the caller may go on.
bool AskSaveTrack(bool leaving);
void DrawEditorTitle(bool full);
void DrawTrackNumber();
void DrawEditorRows();
// Runs one key of the editor, read as a character or 0 and an extended
// code (the menu runs its items through here as well).
void RunEditorKey(uint8_t ch, uint8_t scan);
