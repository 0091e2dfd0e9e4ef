/*
 * Draws a panel of 40 columns and 24 rows into screen cells: title in row 1, headings in 2,
 * nineteen entries in 3 to 21, a rule in 22, details or the selection summary in 23, a footer in
 * 24. DrawPanelFrame lays down the headings and the rule, which DrawPanel does not repaint, so it
 * has to run first, and again when the panel changes its kind. DrawPanel turns the visible entries
 * into texts of 38 characters and hands the one under the cursor to DrawInfoLine. Texts hold one
 * code page 437 byte per column; characters that page lacks are laid over them afterwards.
 */
#include "panels/render.h"

#include <cstdio>
#include <span>

#include "panels/archivepanel.h"
#include "panels/dirlist.h"
#include "platform/cp437.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

constexpr uint8_t kFrameColour = (Blue << 4) | LightCyan;
constexpr uint8_t kCursorColour = (Cyan << 4) | Black;
constexpr uint8_t kHeaderColour = (Blue << 4) | Yellow;

constexpr uint8_t kBar = 0xB3;      // │
constexpr uint8_t kTopBar = 0xD1;   // ╤
constexpr uint8_t kBottomBar = 0xC1;  // ┴
constexpr uint8_t kDoubleHoriz = 0xCD;

// Separator places counted with the frame's left edge as 1, so each is the bar's offset in the row
// text plus 2: a directory row has its bars at 12, 22 and 31, hence 14, 24 and 33.
constexpr int kDirColumns[] = {14, 24, 33};
constexpr int kImageColumns[] = {10, 12, 18, 24, 29, 33, 37};

// Writes a text straight into screen cells in one colour.
void Put(int column, int row, const std::string& text, uint8_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    // Columns count from 1, and only the right edge of the screen is clipped.
    if (c > ScreenColumns) break;
    ScreenCell(c, row) = Cell{static_cast<uint8_t>(text[i]), colour};
  }
}

// Puts the characters of an overlay (0 = none) over the cells from column on.
void PutOverlay(int column, int row, std::u16string_view uni) {
  for (size_t i = 0; i < uni.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c > ScreenColumns) break;
    // Changes nothing but the overlay character, so the text must already be there: Put replaces
    // whole cells and would wipe an overlay laid earlier.
    if (uni[i] != 0) ScreenCell(c, row).uni = uni[i];
  }
}

// Pads on the left; a text that is too long loses its leading characters, so 12345 in 4 columns
// would give "2345". The width has to hold the largest value, as 5 does for a 16-bit start or
// length.
std::string RightAlign(const std::string& s, size_t width) {
  if (s.size() >= width) return s.substr(s.size() - width);
  return std::string(width - s.size(), ' ') + s;
}

std::string Number(long long v, size_t width) { return RightAlign(std::to_string(v), width); }

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

std::string FileSizeText(int64_t size) {
  if (size < 0) return std::string(8, ' ') + "?";
  if (size <= 999999999) return Number(size, 9);
  // Sizes of ten digits and more are shown in kilobytes, megabytes or
  // gigabytes, whichever keeps the column's 9 characters.
  static const char* const kUnits[] = {"K", "M", "G", "T"};
  uint64_t v = static_cast<uint64_t>(size);
  for (const char* unit : kUnits) {
    // Adding 512 rounds to the nearest unit: 1000000000 becomes 976563 and is shown as "
    // 976563K". Even the largest 64-bit size ends within the table, as 8388608T.
    v = (v + 512) / 1024;
    if (v <= 99999999) return Number(static_cast<long long>(v), 8) + unit;
  }
  return std::string(8, ' ') + "?";
}

// Builds 12 columns of name, 9 of size, 8 of date and 6 of time, with bars at offsets 12, 22 and
// 31. DrawInfoLine cuts the row at these offsets, and kDirColumns, BlankRow and TopFrame repeat
// the widths, so they have to change together.
std::string DirectoryRowText(const PanelEntry& e) {
  std::string name = e.name;
  name.resize(12, ' ');
  std::string row = name;
  row.push_back(static_cast<char>(kBar));
  if (e.attributes & 0x10) {
    bool up = e.name.rfind("..", 0) == 0;
    row += std::string(1, '\x10') + (up ? "UP--DIR" : "SUB-DIR") + std::string(1, '\x11');
  } else if (e.archive) {
    row += std::string(1, '\x10') + "ARCHIVE" + std::string(1, '\x11');
  } else {
    row += FileSizeText(e.size);
  }
  row.push_back(static_cast<char>(kBar));
  // No time stored (an archive's member directories): blank columns.
  if (e.timeStamp == 0) return row + std::string(8, ' ') + static_cast<char>(kBar) + std::string(6, ' ');
  // For example, date 0x1C79 is day 25, month 3, year 1980 + 14, shown as "25.03.94"; time 0x6F40
  // is hour 13, minute 58. The low five bits of the time, the seconds, are not shown.
  uint16_t date = static_cast<uint16_t>(e.timeStamp >> 16);
  uint16_t time = static_cast<uint16_t>(e.timeStamp & 0xFFFF);
  int day = date & 0x1F, month = (date >> 5) & 0x0F, year = 1980 + (date >> 9);
  int hour = time >> 11, minute = (time >> 5) & 0x3F;
  row += Number(day, 2) + "." + TwoDigits(month) + "." + TwoDigits(year % 100);
  row.push_back(static_cast<char>(kBar));
  row += " " + Number(hour, 2) + ":" + TwoDigits(minute);
  return row;
}

// Bytes outside 32 to 127 become a shade, so a name from an image cannot put a frame character
// such as the bar 0xB3 into the row.
uint8_t Printable(uint8_t c) { return (c < 32 || c > 127) ? Glyph::Shade : c; }

// The columns are 8, 1, 5, 5, 4, 3, 3 and 2 wide, which with seven bars makes 38. TapeRowText
// relies on the last two columns and their bar being the final 6 characters.
std::string ImageRowText(const PanelEntry& e, bool placeShown) {
  const std::string bar(1, static_cast<char>(kBar));
  if (e.attributes & 0x10)
    return ".." + std::string(6, ' ') + bar + std::string(1, '\x18') + bar + std::string(5, ' ') + bar +
           std::string(5, ' ') + bar + std::string(4, ' ') + bar + std::string(3, ' ') + bar + std::string(3, ' ') +
           bar + std::string(2, ' ');
  std::string row;
  for (size_t i = 0; i < 8; ++i) {
    uint8_t c = i < e.name.size() ? static_cast<uint8_t>(e.name[i]) : ' ';
    // A first byte of 1 marks a deleted file; it is tested before Printable, which would turn it
    // into an ordinary shade.
    row.push_back(static_cast<char>(i == 0 && c == 1 ? Glyph::DeletedMark : Printable(c)));
  }
  row += bar;
  row.push_back(static_cast<char>(Printable(e.fileType)));
  row += bar;
  row += e.fileType == 'D' ? std::string(5, ' ') : Number(e.start, 5);
  row += bar + Number(e.length, 5) + bar;
  if (e.fileType == 'B') {
    // Only 1 to 9999 is shown as a line, which also keeps the number within its 4 columns. Other
    // values give question marks or dashes, as autostartUnknown tells.
    if (e.autostartLine >= 1 && e.autostartLine <= 9999)
      row += Number(e.autostartLine, 4);
    else
      row += e.autostartUnknown ? "????" : "----";
  } else {
    row += "    ";
  }
  row += bar + Number(e.sectorCount, 3) + bar;
  // An SCL archive's files have no place on a disk.
  if (!placeShown) return row + "   " + bar + "  ";
  // A track of 160 or more, or a sector above 15, is shown as question marks instead of a number.
  row += e.firstTrack < 160 ? Number(e.firstTrack, 3) : "???";
  row += bar;
  row += e.firstSector <= 15 ? Number(e.firstSector, 2) : "??";
  return row;
}

// A hit of Find file: the TR-DOS name and type, then the container's path,
// its end kept when it is too long.
std::string ResultRowText(const PanelEntry& e) {
  const std::string bar(1, static_cast<char>(kBar));
  std::string row;
  for (size_t i = 0; i < 8; ++i) {
    // A container found by its host name has no catalogue entry, so its name and type columns stay
    // blank.
    uint8_t c = e.hitIndex < 0 ? ' ' : i < e.name.size() ? static_cast<uint8_t>(e.name[i]) : ' ';
    row.push_back(static_cast<char>(i == 0 && c == 1 ? Glyph::DeletedMark : Printable(c)));
  }
  row += bar;
  row.push_back(static_cast<char>(e.hitIndex < 0 ? ' ' : Printable(e.fileType)));
  row += bar;
  std::string path = DecodeHostText(e.hitMember.empty() ? e.hostName : e.hostName + "/" + e.hitMember).ch;
  // Two dots and the last 25 characters make 27 again. The cut works on the decoded text, so it
  // cannot split a UTF-8 sequence.
  if (path.size() > 27) path = ".." + path.substr(path.size() - 25);
  path.resize(27, ' ');
  return row + path;
}

// Carries the separators on below the last entry, so the widths must be those of ImageRowText and
// DirectoryRowText.
std::string BlankRow(bool imageMode) {
  const std::string bar(1, static_cast<char>(kBar));
  if (imageMode)
    return std::string(8, ' ') + bar + " " + bar + std::string(5, ' ') + bar + std::string(5, ' ') + bar +
           std::string(4, ' ') + bar + std::string(3, ' ') + bar + std::string(3, ' ') + bar + "  ";
  return std::string(12, ' ') + bar + std::string(9, ' ') + bar + std::string(8, ' ') + bar + std::string(6, ' ');
}

std::string ResultsBlankRow() {
  const std::string bar(1, static_cast<char>(kBar));
  return std::string(8, ' ') + bar + " " + bar + std::string(27, ' ');
}

std::string ResultsTopFrame() {
  return std::string(8, static_cast<char>(kDoubleHoriz)) + static_cast<char>(kTopBar) +
         static_cast<char>(kDoubleHoriz) + static_cast<char>(kTopBar) + std::string(27, static_cast<char>(kDoubleHoriz));
}

// Joins runs of the double line with a tee above each separator. The widths and tees add up to 38,
// for a directory 12 + 9 + 8 + 6 + 3.
std::string TopFrame(bool imageMode) {
  static const int kDir[] = {12, 9, 8, 6};
  static const int kImage[] = {8, 1, 5, 5, 4, 3, 3, 2};
  std::string s;
  auto build = [&](const int* widths, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (i) s.push_back(static_cast<char>(kTopBar));
      s.append(static_cast<size_t>(widths[i]), static_cast<char>(kDoubleHoriz));
    }
  };
  if (imageMode)
    build(kImage, 8);
  else
    build(kDir, 4);
  return s;
}

// The count -1 of an unknown total takes the plural too, giving "? bytes".
std::string Plural(const std::string& word, long long n) { return n == 1 ? word : word + "s"; }

// A tape file's row: the image row with its place columns holding the
// block number and a mark for a bad checksum.
std::string TapeRowText(const Panel& p, const PanelEntry& e, int index) {
  std::string row = ImageRowText(e, false);
  // The parent entry comes in with index -1 and keeps its plain row.
  if ((e.attributes & 0x10) || index < 0 || index >= static_cast<int>(p.tapeNotes.size())) return row;
  const TapeEntryNote& note = p.tapeNotes[static_cast<size_t>(index)];
  // Drops the blank track and sector columns with the bar between them and puts the same 6 columns
  // back: block 12 with a bad checksum ends in " 12", a bar and "!!".
  row.resize(row.size() - 6);
  row += (note.block <= 999 ? Number(static_cast<unsigned>(note.block), 3) : "***") + std::string(1, static_cast<char>(kBar)) +
         (note.checksumOk ? "  " : "!!");
  return row;
}

// The tape file under the cursor as the tape has it: its name as stored,
// its type, its block and what is wrong with it.
std::string TapeInfoText(const Panel& p, int index) {
  if (index < 0 || index >= static_cast<int>(p.tapeNotes.size())) return {};
  const TapeEntryNote& note = p.tapeNotes[static_cast<size_t>(index)];
  std::string info;
  for (char c : note.name) info.push_back(static_cast<char>(Printable(static_cast<uint8_t>(c))));
  // A fixed width for the name keeps the type at the same column for each file.
  info.resize(10, ' ');
  info += " " + note.type + " #" + std::to_string(note.block);
  if (note.flag >= 0) {
    char flag[16];
    std::snprintf(flag, sizeof flag, " flag %02X", static_cast<unsigned>(note.flag));
    info += flag;
  }
  if (!note.checksumOk) info += " bad checksum";
  // Filled up to the whole line, so nothing of the former details stays behind a short text.
  info.resize(38, ' ');
  return info;
}

// Fills row 23 by the first case that applies: a selection hides the details of the entry, then
// come search results, a tape file, an image entry, a shortened name and an ordinary directory
// entry. rowText must be the row as built for this kind of panel, since parts are taken from it by
// offset.
void DrawInfoLine(const Panel& p, const PanelEntry& e, const std::string& rowText) {
  const int P = p.column;
  if (p.selectedCount > 0) {
    std::string summary;
    if (p.imageMode) {
      // Counted from the entries at each draw, as the panel's running total adds up sizes and not
      // sectors.
      long long sectors = 0;
      for (const PanelEntry& x : p.entries)
        if (x.selected && !(x.attributes & 0x10)) sectors += x.sectorCount;
      summary = std::to_string(sectors) + Plural(" sector", sectors);
    } else {
      summary = FormatByteCount(p.selectedTotal) + Plural(" byte", p.selectedTotal);
    }
    summary += " in " + std::to_string(p.selectedCount) + Plural(" selected file", p.selectedCount);
    Put(P + 1, 23, std::string(38, ' '), kHeaderColour);
    Put(P + (40 - static_cast<int>(summary.size())) / 2, 23, summary, kHeaderColour);
    return;
  }
  std::string info;
  std::u16string infoUni;
  if (p.findResults) {
    // The whole path, its end kept, then what the image panel would show.
    ShownText path = DecodeHostText(e.hitMember.empty() ? e.hostName : e.hostName + "/" + e.hitMember);
    std::string text = path.ch;
    if (e.hitIndex >= 0) {
      text += " " + std::to_string(e.start) + " " + std::to_string(e.length);
    }
    if (text.size() > 38) text = ".." + text.substr(text.size() - 36);
    text.resize(38, ' ');
    Put(P + 1, 23, text, kFrameColour);
    return;
  }
  if (p.imageMode && p.readOnly == ReadOnlyReason::Tape && !(e.attributes & 0x10)) {
    // Entry 1 is the parent, so the 1-based cursor 2 belongs to note 0.
    Put(P + 1, 23, TapeInfoText(p, p.cursor - 2), kFrameColour);
    return;
  }
  if (p.imageMode) {
    info = rowText;
  } else if (e.shortened) {
    // A shortened name may stand for several: the real one, as much as
    // fits before the size.
    ShownText real = DecodeHostText(e.hostName);
    // 28 characters of the name, a space and the 9 of the size column, which starts at offset 13,
    // make 38. The overlay is cut to the same 28, or it would run on over the size.
    real.ch.resize(28, ' ');
    if (!real.uni.empty()) real.uni.resize(28, u'\0');
    info = real.ch + ' ' + rowText.substr(13, 9);
    infoUni = real.uni;
    Put(P + 1, 23, info, kFrameColour);
    PutOverlay(P + 1, 23, infoUni);
    return;
  } else {
    std::string name = UnpadName(e.name);
    // A name without an extension loses its closing dot here, but the parent entry's ".." must
    // stay whole.
    if (name != ".." && !name.empty() && name.back() == '.') name.pop_back();
    if (const std::u16string_view uni = e.hostName.overlay(); !uni.empty()) {
      // The overlay follows UnpadName: base columns, the dot, extension columns.
      const size_t dot = name.find('.');
      for (size_t i = 0; i < name.size(); ++i) {
        // The overlay follows the padded form, where the extension starts at column 9. In "AB.TRD"
        // the dot is at 2, so the T at 3 takes column 9 and the D at 5 column 11; the dot itself
        // has no overlay.
        size_t column = dot == std::string::npos || i < dot ? i : i == dot ? std::string::npos : 9 + (i - dot - 1);
        infoUni.push_back(column < uni.size() ? uni[column] : u'\0');
      }
    }
    // Padded back to 12, so the rest of the row keeps its offsets and the bars are found where
    // kDirectoryBars puts them.
    name.resize(12, ' ');
    info = name + rowText.substr(12);
  }
  // Only the column separators go: a name may hold a bar of its own.
  static constexpr size_t kDirectoryBars[] = {12, 22, 31};
  static constexpr size_t kImageBars[] = {8, 10, 16, 22, 27, 31, 35};
  for (size_t at : p.imageMode ? std::span<const size_t>(kImageBars) : std::span<const size_t>(kDirectoryBars))
    if (at < info.size()) info[at] = ' ';
  Put(P + 1, 23, info, kFrameColour);
  PutOverlay(P + 1, 23, infoUni);
}

}  // namespace

void DrawPanelFrame(Panel& panel) {
  DrawWindow(panel.column, 1, 40, 24, LightCyan, Blue, DoubleFrame, false);
  const int P = panel.column;
  Put(P, 22, std::string(1, '\xC7') + std::string(38, '\xC4') + std::string(1, '\xB6'), kFrameColour);
  if (panel.findResults) {
    Put(P + 3, 2, "Name   T Image", kHeaderColour);
  } else if (panel.imageMode && panel.readOnly == ReadOnlyReason::Tape) {
    Put(P + 3, 2, "Name   T Start  Size Line Sec Blk CK", kHeaderColour);
  } else if (panel.imageMode) {
    Put(P + 3, 2, "Name   T Start  Size Line Sec  FT FS", kHeaderColour);
  } else {
    Put(P + 5, 2, "Name        Size     Date    Time", kHeaderColour);
  }
  SetForeground(LightCyan);
  // Runs after the headings are written: the bars in row 2 fall on spaces of the heading text,
  // which would erase them in the other order.
  auto separator = [&](int k) {
    Put(P + k - 1, 1, std::string(1, static_cast<char>(kTopBar)), kFrameColour);
    for (int r = 2; r <= 21; ++r) Put(P + k - 1, r, std::string(1, static_cast<char>(kBar)), kFrameColour);
    Put(P + k - 1, 22, std::string(1, static_cast<char>(kBottomBar)), kFrameColour);
  };
  if (panel.findResults)
    for (int k : {kImageColumns[0], kImageColumns[1]}) separator(k);
  else if (panel.imageMode)
    for (int k : kImageColumns) separator(k);
  else
    for (int k : kDirColumns) separator(k);
}

// Besides drawing, this examines the entries that come into view and records the name under the
// cursor, so it changes the panel.
void DrawPanel(Panel& panel) {
  const int P = panel.column;
  const bool active = ActivePanel == P;
  // A directory path is host text (UTF-8), cut by characters.
  ShownText title;
  if (panel.findResults)
    title = DecodeHostText(" " + panel.findTitle + " ");
  else if (panel.imageMode && panel.readOnly == ReadOnlyReason::Tape)
    title.ch = " TAPE:" + (panel.tapeTitle.empty() ? panel.imageName : panel.tapeTitle.substr(0, 20)) +
               ReadOnlyMark(panel) + " ";
  else if (panel.imageMode)
    title.ch = std::string(panel.readOnly == ReadOnlyReason::Scl ? " SCL:" : " TRD:") + panel.imageName +
               ReadOnlyMark(panel) + " ";
  else if (InArchive(panel))
    title = DecodeHostText(" " + ArchivePanelTitle(panel) + " ");
  else
    title = DecodeHostText(" " + panel.directory + " ");
  int titleColumn;
  if (title.ch.size() > 36) {
    // 17 characters, two dots and 17 more fill the 36 columns. The overlay is cut at the same
    // places, with two empty positions for the dots, so its characters stay over the right
    // columns.
    title.ch = title.ch.substr(0, 17) + ".." + title.ch.substr(title.ch.size() - 17);
    if (!title.uni.empty()) title.uni = title.uni.substr(0, 17) + std::u16string(2, u'\0') + title.uni.substr(title.uni.size() - 17);
    titleColumn = P + 2;
  } else {
    titleColumn = P + 2 + (36 - static_cast<int>(title.ch.size())) / 2;
  }
  // The whole line is drawn before the title, so a shorter title leaves nothing of a longer one
  // before it.
  Put(P + 1, 1, panel.findResults ? ResultsTopFrame() : TopFrame(panel.imageMode), kFrameColour);
  Put(titleColumn, 1, title.ch, active ? kCursorColour : kFrameColour);
  PutOverlay(titleColumn, 1, title.uni);

  const int count = EntryCount(panel);
  bool infoDrawn = false;
  for (int r = 3; r <= 21; ++r) {
    int i = panel.top + (r - 3);
    if (i > count || i < 1) {
      Put(P + 1, r, panel.findResults ? ResultsBlankRow() : BlankRow(panel.imageMode), kFrameColour);
      continue;
    }
    PanelEntry& e = panel.entries[static_cast<size_t>(i - 1)];
    ExamineEntry(panel, e);  // a directory's entries are read as they come on screen
    uint8_t colour = (active && i == panel.cursor) ? kCursorColour : kFrameColour;
    // Only the text colour changes, so a selected entry under the cursor still shows the cursor's
    // background.
    if (e.selected) colour = static_cast<uint8_t>((colour & 0xF0) | Yellow);
    std::string text = panel.findResults                       ? ResultRowText(e)
                       : !panel.imageMode                          ? DirectoryRowText(e)
                       : panel.readOnly == ReadOnlyReason::Tape ? TapeRowText(panel, e, i - 2)
                                                                : ImageRowText(e, panel.readOnly != ReadOnlyReason::Scl);
    Put(P + 1, r, text, colour);
    // Images store their names as bytes and results are drawn without an overlay, so this is for
    // directory rows alone.
    if (!panel.imageMode && !panel.findResults) PutOverlay(P + 1, r, e.hostName.overlay());
    if (i == panel.cursor) {
      DrawInfoLine(panel, e, text);
      infoDrawn = true;
      // Left as it was while the panel shows an image or search results.
      if (!panel.imageMode && !panel.findResults) panel.currentEntryName = e.name;
    }
  }
  // With nothing under the cursor the line is blanked, so no stale details stay.
  if (!infoDrawn) Put(P + 1, 23, std::string(38, ' '), kFrameColour);
  Put(P + 1, 24, std::string(38, '\xCD'), kFrameColour);
  if (!panel.footer.empty()) {
    std::string footer = panel.footer.substr(0, 38);
    Put(P + (40 - static_cast<int>(footer.size())) / 2, 24, footer, kFrameColour);
  }
  SetBackground(Blue);
  SetForeground(LightCyan);
}

std::string DirectoryFooter(uint64_t freeBytes) {
  // Without the limit a larger value would turn negative and be shown as "?".
  int64_t bytes = freeBytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(freeBytes);
  return " " + FormatByteCount(bytes) + Plural(" byte", bytes) + " free ";
}

// Prefers the long form while it fits 38 columns: " GAMES: 120 free, 14 files, 2 deleted " fills
// them exactly. With 12 deleted files it would need 39, so the short " GAMES 120 free 14 files 12
// del " is used.
std::string ImageFooter(std::string_view title, int freeSectors, int files, int deleted) {
  std::string name;
  for (char c : title) name.push_back(static_cast<char>(Printable(static_cast<uint8_t>(c))));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const std::string head = name.empty() ? " " : " " + name + ": ";
  const std::string counts = std::to_string(freeSectors) + " free, " + std::to_string(files) + Plural(" file", files);
  std::string text = head + counts + (deleted > 0 ? ", " + std::to_string(deleted) + " deleted " : " ");
  if (text.size() <= 38) return text;
  // The short form fits any values: 8 title characters, 4, 3 and 3 digits.
  text = (name.empty() ? " " : " " + name + " ") + std::to_string(freeSectors) + " free " + std::to_string(files) +
         Plural(" file", files) + (deleted > 0 ? " " + std::to_string(deleted) + " del " : " ");
  return text.substr(0, 38);
}

std::string FormatByteCount(int64_t total) {
  if (total < 0) return "?";
  uint64_t v = static_cast<uint64_t>(total);
  int divisions = 0;
  // Values below 9216000 keep all their digits, so 9215999 gives "9.215.999", while 9216000 is
  // divided once and gives "9.000K".
  while (v >= 9216000) {
    v = (v + 512) / 1024;
    ++divisions;
  }
  std::string s = std::to_string(v);
  if (s.size() > 3) s.insert(s.size() - 3, ".");
  // The length now includes the first dot, so more than 7 means at least seven digits.
  if (s.size() > 7) s.insert(s.size() - 7, ".");
  // The largest 64-bit total is divided four times, down to 8388608, so the index stays within the
  // table.
  static const char* const kUnits[] = {"", "K", "M", "G", "T"};
  return s + kUnits[divisions];
}
