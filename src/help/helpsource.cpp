/*
 * Turns help source text into section records with their compiled bytes, and checks the collected
 * sections against each other. ParseHelpSource walks the lines and keeps one PendingSection:
 * @section opens it through StartSection, text lines go through a fresh LineCompiler into its
 * header or body, and the next @section or the end of the source hands it to FinishSection, which
 * settles the height, joins the bytes and appends the section. A fault marks the pending section
 * as not ok, so it is never appended, while parsing goes on to find faults in later sections.
 * CheckHelpSections works on the joined list, as names can clash between files.
 */
#include "help/helpsource.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace {

struct NamedColour {
  std::string_view name;
  int value;
};
// Names are matched exactly, in lower case. Two of them give 7, so a value does not lead back to a
// single name.
constexpr NamedColour kColours[] = {
    {"black", 0},       {"blue", 1},       {"green", 2},         {"cyan", 3},
    {"red", 4},         {"magenta", 5},    {"brown", 6},         {"lightgrey", 7},
    {"grey", 7},        {"darkgrey", 8},   {"lightblue", 9},     {"lightgreen", 10},
    {"lightcyan", 11},  {"lightred", 12},  {"lightmagenta", 13}, {"yellow", 14},
    {"white", 15},
};

// Takes decimal digits only: no sign, no spaces, not empty. Three digits at most keep the value
// within 999, so it cannot overflow before it is compared with limit. value may already have
// changed when the result is false, so callers must not use it then.
bool ParseNumber(std::string_view text, int limit, int& value) {
  if (text.empty() || text.size() > 3) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= limit;
}

// A name from the table or a number 0..15, so "yellow" and "14" give the same colour.
bool ParseColour(std::string_view word, int& colour) {
  for (const NamedColour& c : kColours)
    if (c.name == word) {
      colour = c.value;
      return true;
    }
  return ParseNumber(word, 15, colour);
}

// Splits at spaces only, and a run of spaces gives no empty word. The words are views into text
// and live no longer than it does.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The code page 437 code whose glyph is the character.
bool CodeForCharacter(char32_t cp, uint8_t& code) {
  // Printable ASCII has the same codes in code page 437, so it needs no search.
  if (cp >= 0x20 && cp <= 0x7E) {
    code = static_cast<uint8_t>(cp);
    return true;
  }
  // Starts at 1, so a typed character never yields code 0; {#0} is the way to write that one.
  for (int c = 1; c < 256; ++c)
    if (Cp437ToUnicode(static_cast<uint8_t>(c)) == cp) {
      code = static_cast<uint8_t>(c);
      return true;
    }
  return false;
}

// Codes the console takes as controls even inside markup: they cannot be
// shown as characters.
bool IsConsoleControl(uint8_t code) { return code == 7 || code == 8 || code == 10 || code == 13; }

// Codes the markup writer would take as the start of an item: stored as a
// literal character item.
bool IsMarkupCode(uint8_t code) {
  // Code 16, for example, is a glyph but also HelpCodeForeground. Stored bare it would take the
  // next byte as its colour, so PutChar stores it as 0, 16.
  return code == HelpCodeLiteral || code == HelpCodeForeground || code == HelpCodeBackground ||
         code == HelpCodePosition || code == HelpCodeRepeat;
}

// One line of text compiled to section bytes.
struct CompiledLine {
  std::vector<uint8_t> bytes;  // without the CR
  // Screen columns, not bytes: a colour item adds none, a literal item one, a repeat its count.
  int columns = 0;
  bool blank = true;  // nothing in the source line
  int sourceLine = 0;
};

// Compiles one source line. fg_ and bg_ follow the colours in force at the current point, so that
// a colour item is written only where a colour changes. The state is not reset by Compile itself
// but by the return to the default colours at its end.
class LineCompiler {
 public:
  LineCompiler(int foreground, int background)
      : defaultFg_(foreground), defaultBg_(background), fg_(foreground), bg_(background) {}

  // False with a message at the first fault.
  bool Compile(std::string_view text, CompiledLine& line, std::string& error) {
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '{') {
        if (!Brace(text, i, line, error)) return false;
        continue;
      }
      char32_t cp = 0;
      if (!DecodeOne(text, i, cp, error)) return false;
      if (cp == '\t') {
        error = "a tab character; use spaces";
        return false;
      }
      uint8_t code = 0;
      if (!CodeFor(cp, code, error)) return false;
      PutChar(line, code);
    }
    // Each line ends in the window's colours, so it can be drawn without the lines before it. With
    // defaults 15 on 1, "{yellow}Hi" becomes 16, 14, 'H', 'i', 16, 15.
    SetColours(line, defaultFg_, defaultBg_);
    return true;
  }

 private:
  // Reads the character at i and moves i past its bytes; on a fault i stays put. Both callers make
  // sure first that i is inside text.
  bool DecodeOne(std::string_view text, size_t& i, char32_t& cp, std::string& error) {
    auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i);
    int length = DecodeUtf8(bytes, cp);
    if (length <= 0) {
      error = "text that is not UTF-8";
      return false;
    }
    i += static_cast<size_t>(length);
    return true;
  }

  // Having a glyph is not enough: the bullet is code 7, which the console acts on, so it is turned
  // down by the second test.
  static bool CodeFor(char32_t cp, uint8_t& code, std::string& error) {
    if (!CodeForCharacter(cp, code)) {
      std::string glyph;
      AppendUtf8(glyph, cp);
      error = "the character '" + glyph + "' has no code page 437 glyph";
      return false;
    }
    if (IsConsoleControl(code)) {
      std::string glyph;
      AppendUtf8(glyph, cp);
      error = "the character '" + glyph + "' (code " + std::to_string(code) +
              ") cannot be shown: the console takes it as a control";
      return false;
    }
    return true;
  }

  // A code that doubles as a markup code gets HelpCodeLiteral before it: two bytes, but still one
  // column.
  void PutChar(CompiledLine& line, uint8_t code) {
    if (IsMarkupCode(code)) line.bytes.push_back(HelpCodeLiteral);
    line.bytes.push_back(code);
    ++line.columns;
  }

  // Setting a colour already in force stores nothing. fg_ and bg_ must change together with the
  // bytes, or a later comparison would leave out an item that is needed.
  void SetColours(CompiledLine& line, int fg, int bg) {
    if (fg != fg_) {
      line.bytes.push_back(HelpCodeForeground);
      line.bytes.push_back(static_cast<uint8_t>(fg));
      fg_ = fg;
    }
    if (bg != bg_) {
      line.bytes.push_back(HelpCodeBackground);
      line.bytes.push_back(static_cast<uint8_t>(bg));
      bg_ = bg;
    }
  }

  // A markup item from the "{" at i; i moves past its "}".
  bool Brace(std::string_view text, size_t& i, CompiledLine& line, std::string& error) {
    if (i + 1 < text.size() && text[i + 1] == '{') {
      PutChar(line, '{');
      i += 2;
      return true;
    }
    size_t j = i + 1;
    // Repeat: digits, "*", one character, "}".
    size_t digitsEnd = j;
    while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
    // Tried before the search for "}" because the repeated character can itself be a brace: {5*}}
    // is five closing braces. Digits without "*" fall through and are read as a colour number, as
    // in {14}.
    if (digitsEnd > j && digitsEnd < text.size() && text[digitsEnd] == '*') {
      int count = 0;
      if (!ParseNumber(text.substr(j, digitsEnd - j), 255, count)) {
        error = "a repeat count above 255";
        return false;
      }
      size_t k = digitsEnd + 1;
      char32_t cp = 0;
      // k is tested again after DecodeOne, which moves it past the character and perhaps to the
      // end of the line. For bad UTF-8 DecodeOne has left its own message, so the general one is
      // used only while error is empty.
      if (k >= text.size() || !DecodeOne(text, k, cp, error) || k >= text.size() || text[k] != '}') {
        if (error.empty()) error = "a repeat item needs one character and \"}\", as in {10*-}";
        return false;
      }
      uint8_t code = 0;
      if (!CodeFor(cp, code, error)) return false;
      // The character is an operand here, so it takes no literal code even when it equals a markup
      // code. {38*-} is the three bytes 31, 38 and '-', and 38 columns.
      line.bytes.push_back(HelpCodeRepeat);
      line.bytes.push_back(static_cast<uint8_t>(count));
      line.bytes.push_back(code);
      line.columns += count;
      i = k + 1;
      return true;
    }
    size_t close = text.find('}', j);
    if (close == std::string_view::npos) {
      error = "a \"{\" without its \"}\" (write {{ for the character itself)";
      return false;
    }
    std::string_view item = text.substr(j, close - j);
    i = close + 1;
    if (item == "/") {
      SetColours(line, defaultFg_, defaultBg_);
      return true;
    }
    // Gives the code directly, without going through Unicode. Only digits may follow the "#", so
    // {#} and {# 196} fail.
    if (!item.empty() && item[0] == '#') {
      int code = 0;
      if (!ParseNumber(item.substr(1), 255, code)) {
        error = "{#" + std::string(item.substr(1)) + "}: a character code is 0..255";
        return false;
      }
      if (IsConsoleControl(static_cast<uint8_t>(code))) {
        error = "the code " + std::to_string(code) + " cannot be shown: the console takes it as a control";
        return false;
      }
      PutChar(line, static_cast<uint8_t>(code));
      return true;
    }
    std::vector<std::string_view> words = Words(item);
    // Starting from the colours in force keeps the one that is not named: {on red} changes the
    // background alone, {yellow} the text alone.
    int fg = fg_, bg = bg_;
    size_t w = 0;
    if (w < words.size() && words[w] != "on") {
      if (!ParseColour(words[w], fg)) {
        error = "{" + std::string(item) + "}: \"" + std::string(words[w]) + "\" is not a colour";
        return false;
      }
      ++w;
    }
    if (w < words.size() && words[w] == "on") {
      if (w + 1 >= words.size() || !ParseColour(words[w + 1], bg)) {
        error = "{" + std::string(item) + "}: \"on\" needs a background colour";
        return false;
      }
      w += 2;
    }
    // words is empty for {} and { }. Words left over show as w falling short: in {yellow blue} w
    // is 1 after "yellow" while there are 2 words.
    if (words.empty() || w != words.size()) {
      error = "{" + std::string(item) + "} is not a colour, a repeat or a character code";
      return false;
    }
    SetColours(line, fg, bg);
    return true;
  }

  int defaultFg_, defaultBg_;
  int fg_, bg_;
};

// The section being read.
struct PendingSection {
  HelpSourceSection source;
  int width = 0;
  // 0 is free to mean auto, as StartSection turns down a written height below HelpMinHeight.
  int height = 0;  // 0: auto
  // Text lines go to header while hasHeader is set and inBody is not; in a section without @header
  // they all go to body.
  bool hasHeader = false;
  bool inBody = false;
  uint8_t alignment = HelpAlignCentre;
  std::vector<CompiledLine> header, body;
  // Each place that clears this has also added a message, so FinishSection can drop the section in
  // silence.
  bool ok = true;
};

std::string Where(std::string_view file, int line) { return std::string(file) + ":" + std::to_string(line) + ": "; }

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > HelpMaxNameLength) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
}

// Reads "@section NAME size=WxH colour=C".
bool StartSection(std::string_view fileName, int lineNo, std::string_view directive, PendingSection& s,
                  std::vector<std::string>& errors) {
  std::vector<std::string_view> words = Words(directive);
  s.source.file = std::string(fileName);
  s.source.line = lineNo;
  std::string where = Where(fileName, lineNo);
  if (words.size() < 2) {
    errors.push_back(where + "@section needs a name, a size and a colour");
    return false;
  }
  std::string_view name = words[1];
  if (!ValidName(name)) {
    errors.push_back(where + "\"" + std::string(name) +
                     "\" is not a section name: 1 to 16 letters and digits, starting with a letter");
    return false;
  }
  s.source.topic = std::string(name);
  // The record gets the upper-cased key that lookups compare; topic keeps the written spelling for
  // messages.
  s.source.section.record.name = HelpTopicKey(name);
  bool haveSize = false, haveColour = false;
  // The settings may come in either order. One given twice is checked both times and the last one
  // stays.
  for (size_t i = 2; i < words.size(); ++i) {
    std::string_view w = words[i];
    size_t eq = w.find('=');
    // A word without "=" is all key with an empty value, so a bare "size" gets the message about
    // size and not the one about unknown settings.
    std::string_view key = w.substr(0, eq == std::string_view::npos ? w.size() : eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : w.substr(eq + 1);
    if (key == "size") {
      size_t x = value.find('x');
      int width = 0, height = 0;
      bool autoHeight = x != std::string_view::npos && value.substr(x + 1) == "auto";
      // The limit of 255 only sorts out malformed numbers; the window's own range is tested below
      // with a message that names it. For 60xauto the height stays 0.
      if (x == std::string_view::npos || !ParseNumber(value.substr(0, x), 255, width) ||
          (!autoHeight && !ParseNumber(value.substr(x + 1), 255, height))) {
        errors.push_back(where + "size=" + std::string(value) + ": write it as WIDTHxHEIGHT, as in size=60x18");
        return false;
      }
      if (width < HelpMinWidth || width > HelpMaxWidth) {
        errors.push_back(where + "width " + std::to_string(width) + " is outside " + std::to_string(HelpMinWidth) +
                         ".." + std::to_string(HelpMaxWidth));
        return false;
      }
      if (!autoHeight && (height < HelpMinHeight || height > HelpMaxHeight)) {
        errors.push_back(where + "height " + std::to_string(height) + " is outside " +
                         std::to_string(HelpMinHeight) + ".." + std::to_string(HelpMaxHeight));
        return false;
      }
      s.width = width;
      s.height = autoHeight ? 0 : height;
      haveSize = true;
    } else if (key == "colour" || key == "color") {
      int colour = 0;
      if (!ParseColour(value, colour)) {
        errors.push_back(where + "\"" + std::string(value) + "\" is not a colour");
        return false;
      }
      s.source.section.record.colour = static_cast<uint8_t>(colour);
      haveColour = true;
    } else {
      errors.push_back(where + "unknown setting \"" + std::string(w) + "\" (size= and colour= are known)");
      return false;
    }
  }
  if (!haveSize || !haveColour) {
    errors.push_back(where + "@section needs size= and colour=");
    return false;
  }
  return true;
}

// Checks the section as a whole, completes its record and appends it. s.source is moved away, so s
// must be replaced or dropped afterwards, as both calls in ParseHelpSource do.
void FinishSection(PendingSection& s, std::vector<HelpSourceSection>& sections, std::vector<std::string>& errors) {
  if (!s.ok) return;
  while (!s.body.empty() && s.body.back().blank) s.body.pop_back();
  std::string where = Where(s.source.file, s.source.line);
  const std::string& name = s.source.topic;
  if (s.hasHeader && !s.inBody) {
    errors.push_back(where + "section " + name + ": @header needs @body after its lines");
    return;
  }
  const int headerLines = static_cast<int>(s.header.size());
  if (s.hasHeader && headerLines == 0) {
    errors.push_back(where + "section " + name + ": @header without header lines");
    return;
  }
  if (s.body.empty()) {
    errors.push_back(where + "section " + name + " has no text");
    return;
  }
  int height = s.height;
  const int minHeight = headerLines > 0 ? HelpMinHeightWithHeader : HelpMinHeight;
  if (height == 0) {
    int rows = 2 + headerLines + (headerLines > 0 ? 1 : 0) + static_cast<int>(s.body.size());
    height = std::clamp(rows, minHeight, HelpMaxHeight);
  }
  // Only a written height can be too low here, as an automatic one has been clamped. StartSection
  // lets 5 and 6 pass because it cannot know yet whether a header follows.
  if (height < minHeight) {
    errors.push_back(where + "section " + name + ": a window with header lines is at least " +
                     std::to_string(HelpMinHeightWithHeader) + " high");
    return;
  }
  // Frame 2, separator 1 and one row of text make the 4. A window 7 high takes up to 3 header
  // lines and one 22 high up to 18, so the count also fits the record's single byte.
  if (headerLines > height - 4) {
    errors.push_back(where + "section " + name + ": " + std::to_string(headerLines) +
                     " header lines leave no row for the text in a window " + std::to_string(height) + " high");
    return;
  }

  HelpSectionText& out = s.source.section;
  out.record.width = static_cast<uint8_t>(s.width);
  out.record.height = static_cast<uint8_t>(height);
  out.record.headerLines = static_cast<uint8_t>(headerLines);
  out.record.headerAlignment = s.alignment;
  out.text.clear();
  // Header lines go first, and record.headerLines tells where the body begins. The CR is added
  // here, for the last line too.
  for (const auto* part : {&s.header, &s.body})
    for (const CompiledLine& line : *part) {
      out.text.insert(out.text.end(), line.bytes.begin(), line.bytes.end());
      out.text.push_back(HelpLineEnd);
    }
  // The record keeps both the line count and the text size in 16 bits.
  if (s.body.size() > 0xFFFF || out.text.size() > 0xFFFF) {
    errors.push_back(where + "section " + name + " is longer than 65535 bytes");
    return;
  }
  out.record.lines = static_cast<uint16_t>(s.body.size());
  sections.push_back(std::move(s.source));
}

}  // namespace

bool ParseHelpSource(std::string_view fileName, std::string_view source, std::vector<HelpSourceSection>& sections,
                     std::vector<std::string>& errors) {
  // errors may already hold faults from other files, so the result compares sizes. Sections
  // without a fault are appended even when the result is false.
  const size_t errorsBefore = errors.size();
  PendingSection current;
  bool inSection = false;
  int lineNo = 0;
  size_t pos = 0;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte order mark some editors write
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(pos, end - pos);
    // One past the line feed. After a last line without one, pos ends beyond the source, which
    // stops the loop.
    pos = end + 1;
    ++lineNo;
    // The CR must go before the spaces, or spaces in front of a CR LF would stay and count as
    // columns.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Skipped only after lineNo has counted it, so messages keep the right line. Text that begins
    // with "#" can be written with {#35}.
    if (!text.empty() && text[0] == '#') continue;
    std::string where = Where(fileName, lineNo);

    if (!text.empty() && text[0] == '@') {
      std::vector<std::string_view> words = Words(text);
      std::string_view directive = words[0];
      if (directive == "@section") {
        // The open section must be handed over before current is overwritten.
        if (inSection) FinishSection(current, sections, errors);
        current = PendingSection{};
        inSection = true;
        current.ok = StartSection(fileName, lineNo, text, current, errors);
      } else if (!inSection) {
        errors.push_back(where + std::string(directive) + " before the first @section");
      } else if (directive == "@header") {
        // Until @header comes, lines collect in the body. Blank ones are allowed there and cleared
        // below; text would already belong to the body, so it is a fault.
        bool textBefore = std::any_of(current.body.begin(), current.body.end(),
                                      [](const CompiledLine& l) { return !l.blank; });
        if (current.hasHeader || current.inBody || textBefore) {
          errors.push_back(where + "@header must come first in a section, once");
          current.ok = false;
        } else {
          current.hasHeader = true;
          current.body.clear();
          std::string_view align = words.size() > 1 ? words[1] : std::string_view("centre");
          if (align == "left") {
            current.alignment = HelpAlignLeft;
          } else if (align == "right") {
            current.alignment = HelpAlignRight;
          } else if (align == "centre" || align == "center") {
            current.alignment = HelpAlignCentre;
          } else {
            errors.push_back(where + "@header takes left, right or centre, not \"" + std::string(align) + "\"");
            current.ok = false;
          }
        }
      } else if (directive == "@body") {
        if (!current.hasHeader || current.inBody) {
          errors.push_back(where + "@body ends a header; it follows @header, once");
          current.ok = false;
        }
        current.inBody = true;
      } else {
        errors.push_back(where + "unknown directive " + std::string(directive) +
                         " (write {#64} for a line that starts with @)");
        if (inSection) current.ok = false;
      }
      continue;
    }

    if (!inSection) {
      if (!text.empty()) errors.push_back(where + "text before the first @section");
      continue;
    }
    // After a fault the section's remaining text is passed over, so one mistake does not bring a
    // message for each line. Directives above are still checked.
    if (!current.ok) continue;
    const SectionRecord& record = current.source.section.record;
    LineCompiler compiler(HelpTextColour(record.colour), record.colour);
    CompiledLine line;
    line.sourceLine = lineNo;
    line.blank = text.empty();
    std::string error;
    if (!compiler.Compile(text, line, error)) {
      errors.push_back(where + error);
      current.ok = false;
      continue;
    }
    // A window 60 wide shows 56 columns. columns is compared and not the number of bytes, since
    // colour items take bytes but no room on the screen.
    const int textWidth = current.width - 4;
    if (line.columns > textWidth) {
      errors.push_back(where + "the line is " + std::to_string(line.columns) + " columns wide; section " +
                       current.source.topic + " shows " + std::to_string(textWidth) + " (its width - 4)");
      current.ok = false;
      continue;
    }
    bool header = current.hasHeader && !current.inBody;
    (header ? current.header : current.body).push_back(std::move(line));
  }
  if (inSection) FinishSection(current, sections, errors);
  return errors.size() == errorsBefore;
}

// Names are compared in upper case, so Copy and COPY clash. The search stops at the first earlier
// match: three sections of one name give two messages.
bool CheckHelpSections(std::span<const HelpSourceSection> sections, std::vector<std::string>& errors) {
  const size_t errorsBefore = errors.size();
  for (size_t i = 0; i < sections.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (sections[i].section.record.name == sections[j].section.record.name) {
        errors.push_back(Where(sections[i].file, sections[i].line) + "section " + sections[i].topic +
                         " is already written at " + sections[j].file + ":" + std::to_string(sections[j].line));
        break;
      }
  if (sections.size() > static_cast<size_t>(HelpMaxSections))
    errors.push_back("the help file holds at most " + std::to_string(HelpMaxSections) + " sections, not " +
                     std::to_string(sections.size()));
  return errors.size() == errorsBefore;
}
