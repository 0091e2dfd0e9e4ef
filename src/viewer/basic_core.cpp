/*
 * Turns the bytes of a tokenised BASIC program into fixed-width text records and moves a page
 * window over them. ReadBasicProgram picks the byte range from the catalogue entry or, in a memory
 * image, from its system variables, then clips and reads it. Its bytes and stop rule go to
 * ListBasicProgram, where a Lister walks line by line, collects text and cuts it into records.
 * WriteListingRecords stores the result, and MoveListingTop works from the record count and the
 * current top, without the text. Nothing is kept between calls.
 */
#include "viewer/basic_core.h"

#include <algorithm>

const std::array<std::string_view, 91> TokenTable = {
    "RND",    "INKEY$", "PI",     "FN",       "POINT",   "SCREEN$", "ATTR",   "AT",      "TAB",
    "VAL$",   "CODE",   "VAL",    "LEN",      "SIN",     "COS",     "TAN",    "ASN",     "ACS",
    "ATN",    "LN",     "EXP",    "INT",      "SQR",     "SGN",     "ABS",    "PEEK",    "IN",
    "USR",    "STR$",   "CHR$",   "NOT",      "BIN",     "OR",      "AND",    "<=",      ">=",
    "<>",     "LINE",   "THEN",   "TO",       "STEP",    "DEF FN",  "CAT",    "FORMAT",  "MOVE",
    "ERASE",  "OPEN #", "CLOSE #", "MERGE",   "VERIFY",  "BEEP",    "CIRCLE", "INK",     "PAPER",
    "FLASH",  "BRIGHT", "INVERSE", "OVER",    "OUT",     "LPRINT",  "LLIST",  "STOP",    "READ",
    "DATA",   "RESTORE", "NEW",   "BORDER",   "CONTINUE", "DIM",    "REM",    "FOR",     "GO TO",
    "GO SUB", "INPUT",  "LOAD",   "LIST",     "LET",     "PAUSE",   "NEXT",   "POKE",    "PRINT",
    "PLOT",   "RUN",    "SAVE",   "RANDOMIZE", "IF",     "CLS",     "DRAW",   "CLEAR",   "RETURN",
    "COPY",
};

namespace {

constexpr uint8_t EndOfLine = 13;
constexpr uint8_t NumberMarker = 14;
constexpr uint8_t BlockGraphicGlyph = 176;  // ░ stands for every block graphic
// Codes from here on get a leading space when their spelling starts with a letter; earlier ones
// such as RND or SIN do not.
constexpr uint8_t KeywordOr = 197;
// RND, INKEY$ and PI lie below this code and so get no trailing space.
constexpr uint8_t KeywordFn = 168;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The lister's state for one run over the chosen bytes.
struct Lister {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  BasicListing& out;
  std::string text;       // the line text not yet written
  bool notSpace = false;  // the last thing appended was not a space
  bool lineWritten = false;

  bool Left() const { return pos < bytes.size(); }
  // Reading when nothing is left gives 0 and counts nothing.
  uint8_t Read() { return Left() ? bytes[pos++] : 0; }
  void Skip(size_t count) { pos = std::min(bytes.size(), pos + count); }

  void WriteRecord(std::string_view record) {
    if (!lineWritten) {
      // Noted before the append, while RecordCount() still equals the index of the record about to
      // be added.
      out.lineStarts.push_back(out.RecordCount());
      lineWritten = true;
    }
    out.records.append(record);
  }
  // The line text padded to a whole record and written.
  void WriteLastRecord() {
    // The resize only pads here: WriteFullRecords runs after each processed byte, so fewer than 80
    // characters are left.
    text.resize(ListingRecordSize, ' ');
    WriteRecord(text);
    text.clear();
  }
  void WriteFullRecords() {
    while (text.size() >= ListingRecordSize) {
      WriteRecord(std::string_view(text).substr(0, ListingRecordSize));
      text.erase(0, ListingRecordSize);
    }
  }

  void Process(uint8_t c) {
    if (c == EndOfLine) {
      // A text that filled its last record exactly is empty by now, and this test keeps it from
      // adding a blank record.
      if (text.find_first_not_of(' ') != std::string::npos) WriteLastRecord();
    } else if (c == NumberMarker) {
      // The five bytes after the marker are the binary number; one of them may be 13 and would
      // otherwise end the line early.
      Skip(5);
    } else if (c >= 16 && c <= 21) {
      Skip(1);
    } else if (c == 22 || c == 23) {
      Skip(2);
    } else if (c < 32) {
      // other control codes show nothing
    } else if (c <= 127 || (c >= 144 && c <= 164)) {
      text += static_cast<char>(c);
      notSpace = c != ' ';
    } else if (c <= 143) {
      text += static_cast<char>(BlockGraphicGlyph);
      notSpace = true;
    } else {
      const std::string_view keyword = TokenTable[c - FirstKeywordCode];
      if (c >= KeywordOr && IsLetter(keyword.front()) && notSpace) text += ' ';
      text += keyword;
      notSpace = true;
      if (c >= KeywordFn && (IsLetter(keyword.back()) || keyword.back() == '$')) {
        text += ' ';
        notSpace = false;
      }
    }
  }

  void Run(bool stopAtVariables) {
    while (Left()) {
      const uint8_t high = Read();
      if (stopAtVariables) {
        if (high & 0xC0) return;  // 16384 and above: the variables area
      } else if (!Left()) {
        return;
      }
      const uint8_t low = Read();
      text = LineNumberText(256u * high + low);
      notSpace = true;
      lineWritten = false;
      Read();  // the line's length is not trusted: the line ends at its 13
      Read();
      if (!Left()) return;
      for (;;) {
        // A number form or control cut short by the end of the bytes ends
        // the line as the last byte does (reading on would give zeros for
        // ever).
        if (!Left()) {
          WriteLastRecord();
          return;
        }
        const uint8_t c = Read();
        if (!Left()) {  // the last byte is not processed
          // In a program that ends with 13, that 13 is this byte, so the last line's text is
          // written here and not by Process.
          WriteLastRecord();
          return;
        }
        Process(c);
        if (c == EndOfLine) break;
        WriteFullRecords();
      }
    }
  }
};

}  // namespace

std::string LineNumberText(unsigned lineNumber) {
  std::string text;
  if (lineNumber <= 9999) {
    text = std::to_string(lineNumber);
    // Up to 9999 there are at most four digits, so the unsigned difference cannot wrap.
    text.insert(0, 4 - text.size(), ' ');
    return text;
  }
  text += static_cast<char>('0' + lineNumber / 1000);
  const unsigned rest = lineNumber % 1000;
  text += static_cast<char>('0' + rest / 100);
  text += static_cast<char>('0' + rest / 10 % 10);
  text += static_cast<char>('0' + rest % 10);
  return text;
}

void ListBasicProgram(std::span<const uint8_t> bytes, bool stopAtVariables, BasicListing& listing) {
  listing.records.clear();
  listing.lineStarts.clear();
  Lister lister{bytes, 0, listing};
  lister.Run(stopAtVariables);
}

SystemVariables DecodeSystemVariables(std::span<const uint8_t, SystemVariablesSize> memory) {
  // Offsets from address 23627.
  SystemVariables v;
  v.vars = Word(memory, 0);     // 23627
  v.chans = Word(memory, 4);    // 23631
  v.prog = Word(memory, 8);     // 23635
  v.eLine = Word(memory, 14);   // 23641
  v.worksp = Word(memory, 22);  // 23649
  v.stkBot = Word(memory, 24);  // 23651
  v.stkEnd = Word(memory, 26);  // 23653
  v.ramTop = Word(memory, 103); // 23730
  return v;
}

bool SystemVariablesInOrder(const SystemVariables& v) {
  // A PROG below 16384 would put the program before the file's first byte.
  return v.prog >= 16384 && v.prog > v.chans && v.vars >= v.prog && v.eLine >= v.vars &&
         v.worksp >= v.vars && v.stkBot >= v.worksp && v.stkEnd >= v.stkBot && v.ramTop > v.stkEnd;
}

BasicSource ChooseBasicSource(const CatalogueEntry& entry, ListingKind kind) {
  const uint32_t a = entry.length;
  const bool basicFile = entry.type == 'B';
  // For other types b equals a, so both kinds list Length bytes with the stop rule on. A 'B' file
  // with Start 300 and Length 500 lists 300 bytes in extended form; with Start 500 and Length 300
  // it falls back to Length and the stop rule.
  const uint32_t b = basicFile ? entry.start : a;
  BasicSource source;
  if (kind == ListingKind::Extended && b <= a) {
    source.count = b;
    source.stopAtVariables = !basicFile;
  } else {
    source.count = a;
    source.stopAtVariables = true;
  }
  return source;
}

bool ChooseMemoryImageSource(const SystemVariables& v, ListingKind kind, BasicSource& source) {
  if (!SystemVariablesInOrder(v)) return false;
  // The order check has ensured PROG >= 16384 and VARS >= PROG, so neither subtraction goes below
  // zero. PROG at 23755 gives offset 7371.
  source.offset = v.prog - 16384u;
  source.count = static_cast<uint32_t>(v.vars - v.prog);
  source.stopAtVariables = kind == ListingKind::Basic;
  return true;
}

BasicReadResult ReadBasicProgram(HostFile& image, const CatalogueEntry& entry, ListingKind kind,
                                 std::vector<uint8_t>& bytes, bool& stopAtVariables, int* error) {
  // Cleared before the checks, so the early returns leave no bytes of an earlier call.
  bytes.clear();
  const uint32_t dataOffset = ViewDataOffset(entry);
  const uint32_t imageSize = image.Size();
  auto fail = [&](int code) {
    if (error != nullptr) *error = code;
    return BasicReadResult::ReadFailed;
  };

  BasicSource source = ChooseBasicSource(entry, kind);
  if (IsMemoryImage(entry)) {
    std::array<uint8_t, SystemVariablesSize> memory{};
    if (dataOffset + SystemVariablesOffset + SystemVariablesSize > imageSize)
      return BasicReadResult::SystemDestroyed;
    if (!image.ReadAt(dataOffset + SystemVariablesOffset, memory.data(), memory.size()))
      return fail(image.Error() != 0 ? image.Error() : ErrReadFault);
    if (!ChooseMemoryImageSource(DecodeSystemVariables(memory), kind, source))
      return BasicReadResult::SystemDestroyed;
  }
  stopAtVariables = source.stopAtVariables;

  // Only the file's own sectors, and only what the image holds.
  const uint32_t fileBytes = 256u * entry.sectorCount;
  // Comparing first keeps the unsigned subtraction from wrapping. With 2 sectors, offset 0 and a
  // count of 700 this gives 512; if the image holds just 300 more bytes, the next cut makes it
  // 300.
  uint32_t count = source.offset < fileBytes ? std::min(source.count, fileBytes - source.offset) : 0;
  const uint32_t from = dataOffset + source.offset;
  count = from < imageSize ? std::min(count, imageSize - from) : 0;
  bytes.resize(count);
  // A count of zero skips the read and still returns Ok, which leads to an empty listing.
  if (count > 0 && !image.ReadAt(from, bytes.data(), count)) {
    bytes.clear();
    return fail(image.Error() != 0 ? image.Error() : ErrReadFault);
  }
  return BasicReadResult::Ok;
}

bool WriteListingRecords(HostFile& file, const BasicListing& listing, int* error) {
  constexpr size_t Block = 64 * ListingRecordSize;
  const std::string& data = listing.records;
  for (size_t at = 0; at < data.size(); at += Block) {
    const size_t count = std::min(Block, data.size() - at);
    if (file.Write(data.data() + at, count) != count) {
      if (error != nullptr) *error = file.Error() != 0 ? file.Error() : ErrDiskFull;
      return false;
    }
  }
  return true;
}

bool MoveListingTop(ListingKey key, uint32_t recordCount, uint32_t& top) {
  const uint32_t n = recordCount;
  const uint32_t page = ListingPageRows;
  switch (key) {
    case ListingKey::Home:
      if (top == 0) return false;
      top = 0;
      return true;
    case ListingKey::Up:
      if (top == 0) return false;
      --top;
      return true;
    case ListingKey::PgUp:
      if (top == 0) return false;
      // A page back from 23 or less lands on 0; from 24 it lands on 1.
      top = top < page + 1 ? 0 : top - page;
      return true;
    case ListingKey::End:
      // A listing that fits on one page is ruled out first, as n - page would otherwise wrap below
      // zero.
      if (n <= page || top == n - page) return false;
      top = n - page;
      return true;
    case ListingKey::Down:
      if (top + page >= n) return false;
      ++top;
      return true;
    case ListingKey::PgDn:
      if (top + page >= n) return false;
      // The last page is kept full: with 60 records, top 10 moves to 33, while top 20 would pass
      // the end and stops at 37.
      top = top + 2 * page >= n ? n - page : top + page;
      return true;
  }
  return false;
}
