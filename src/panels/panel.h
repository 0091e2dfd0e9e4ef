// The two panels and their entry lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "panels/entryname.h"

// One entry of a panel, kept compact: a directory of 100,000 images holds
// 100,000 of these in each panel showing it (the names themselves shared).
struct PanelEntry {
  int64_t size = 0;
  // Directory panel: the real host name, used for every file operation,
  // with the overlay of the shown name (for each of name's 12 columns a
  // character that code page 437 lacks, shown in place of its "?"; 0 for
  // none; empty for none). Find file's results: the host path of the
  // hit's container, relative to the panel's directory.
  SharedName hostName;
  // Find file's results: the path inside the archive of a member's hit
  // (empty for none).
  SharedName hitMember;
  // Directory panel: the padded 12-character form shown; image panel: the 8
  // name characters exactly as stored.
  NameField name;
  uint32_t timeStamp = 0;         // FAT packed, date in the high 16 bits
  // Find file's results: the hit's catalogue index (position in an
  // archive); -1 for a container found by its host name.
  int32_t hitIndex = -1;
  // Find file's results: a tape file's data block; -1 for none.
  int32_t hitBlock = -1;
  uint16_t start = 0;
  uint16_t autostartLine = 0;
  uint16_t length = 0;
  uint8_t fileType = 0;           // TR-DOS type letter (catalogue byte 8)
  uint8_t attributes = 0;         // host attributes; 0x10 directory / pseudo parent
  uint8_t sectorCount = 0;
  uint8_t firstSector = 0;
  uint8_t firstTrack = 0;
  // One byte of flags.
  bool selected : 1 = false;
  bool autostartUnknown : 1 = false;  // BASIC file whose autostart line was not found
  bool shortened : 1 = false;         // the name shown had to be cut
  bool archive : 1 = false;           // an archive, entered like a directory
  // Directory panel: listed from the directory alone; size, time and the
  // read-only attribute are read when first needed (ExamineEntry).
  bool unexamined : 1 = false;
};
static_assert(sizeof(PanelEntry) <= 64, "an entry a panel stays within 64 bytes beside its shared names");

// The entries with their count; the list is rebuilt, never patched.
using EntryList = std::vector<PanelEntry>;

// Why an image panel takes no writes; None for a panel that does.
enum class ReadOnlyReason : uint8_t {
  None,
  Permission,          // the image has no write permission
  ReadOnlyFileSystem,  // the image lies on a file system mounted read-only
  ArchiveMember,       // the image is a member of an archive
  Scl,                 // the panel shows an SCL archive's files
  Tape,                // the panel shows a tape's files
};

// What a tape panel shows of each file beyond its TR-DOS entry.
struct TapeEntryNote {
  int block = 0;            // the data block's number on the tape, from 0
  bool checksumOk = true;
  int flag = -1;            // a headerless file's flag byte, else -1
  std::string name;         // the name as the tape stores it (10 characters)
  std::string type;         // 7 characters: "Program", "Bytes  ", "Num arr", "Chr arr", "No hdr "
};

constexpr int LeftPanel = 1;    // PanelColumn of the left panel
constexpr int RightPanel = 41;  // PanelColumn of the right panel

struct Panel {
  int column = LeftPanel;     // PanelColumn
  std::string directory;      // DOS path: C:\GAMES, C:\ (no trailing backslash but in a root)
  int drive = 3;              // drive letter minus 64
  bool imageMode = false;
  std::string imageName;      // name shown (at most 12 characters)
  std::string imageHostName;  // real host name of the opened image
  // Set while the image panel must not be written; every write command
  // refuses before it asks anything.
  ReadOnlyReason readOnly = ReadOnlyReason::None;
  // An image staged in memory (an SCL archive laid out, an archive member):
  // the host name of the file in the panel's directory it came from, for
  // the cursor when the panel leaves it; empty for an image on the host.
  std::string stagedFrom;
  // A tape panel's notes, by catalogue index, and the tape's archive title.
  std::vector<TapeEntryNote> tapeNotes;
  std::string tapeTitle;
  // Inside an archive (the panel a read-only directory of its members):
  // the archive's host name in `directory`, the member path of an archive
  // nested in it that is shown instead (empty for none), and the member
  // directory shown ("" at the top, else "arcade/" and so on).
  std::string archiveHostName;
  std::string archiveNested;
  std::string archiveDir;
  EntryList entries;
  // Directory panel: the host path of the directory listed, where entries
  // not yet examined are looked up.
  std::string listedHostDirectory;
  int cursor = 1;             // 1-based; widened so every entry is reachable
  int top = 1;
  int selectedCount = 0;
  int64_t selectedTotal = 0;
  std::string currentEntryName;  // CurrentEntryName
  // Centred in the bottom frame line: an image's title, free sectors, files
  // and deleted files, or a directory's free host space; empty for none.
  std::string footer;
  // Find file's results listed in place of the directory's entries, under
  // the title findTitle ("Find: mask"); the directory stays the one searched.
  bool findResults = false;
  std::string findTitle;
};

// The mark the title shows after the name of a read-only panel ("" else).
inline const char* ReadOnlyMark(const Panel& panel) {
  return panel.readOnly == ReadOnlyReason::None ? "" : " [R/O]";
}
inline bool IsReadOnlyPanel(const Panel& panel) { return panel.imageMode && panel.readOnly != ReadOnlyReason::None; }

extern Panel LeftPanelState;
extern Panel RightPanelState;
extern int ActivePanel;  // PanelColumn of the panel with the focus

Panel& PanelAt(int column);
Panel& Active();
Panel& OtherPanel();
// The n-th entry (1-based), examined; beyond the count, the last one. The
// list must not be empty.
PanelEntry& GetEntry(Panel& panel, int n);
// Reads an unexamined entry's size, time and attributes from the host; one
// gone since the listing keeps an unknown size (-1, shown as "?") and no time.
void ExamineEntry(const Panel& panel, PanelEntry& entry);
inline int EntryCount(const Panel& panel) { return static_cast<int>(panel.entries.size()); }
// Whether an entry may be selected: a file, and not a deleted image file.
bool IsSelectable(const Panel& panel, const PanelEntry& entry);
// Selection bookkeeping: count and total (of examined entries), the total
// only changed while not negative, and reset to 0 when the count returns to
// 0 by deselection.
void SelectEntry(Panel& panel, PanelEntry& entry);
void DeselectEntry(Panel& panel, PanelEntry& entry);
// The entry that stands for the directory holding an image.
PanelEntry PseudoParentEntry();
