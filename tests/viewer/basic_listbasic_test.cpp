// The BASIC lister against an independent one: listbasic (Debian's
// fuse-emulator-utils) lists the same programs from tape files, the batch
// tool from TRD images. The keyword text must agree line by line once the
// differences by design, named in Normalised*, are taken out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/basic_fixture.h"

using namespace basic;

namespace {

std::string BasicListbasicQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool BasicListbasicRunCommand(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0;
}

// listbasic as the shell finds it on PATH; "" when there is none.
std::string FindListbasic() {
  std::string path;
  if (!BasicListbasicRunCommand("command -v listbasic", path)) return "";
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
  return path;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct ListedLine {
  unsigned number = 0;
  std::string text;  // what follows the line number
};

// Our line: the number in four columns, or from 10000 on a character for
// the thousands and three digits (":000", "@384"): difference 1, listbasic
// writes the number in five columns. The batch tool has already dropped
// the records' padding.
ListedLine NormalisedOurs(const std::string& line) {
  ListedLine l;
  if (line.size() < 4) return {0, line};
  const std::string field = line.substr(0, 4);
  if (field[0] == ' ' || (field[0] >= '0' && field[0] <= '9')) {
    l.number = static_cast<unsigned>(std::stoul(field));
  } else {
    l.number = static_cast<unsigned>(field[0] - '0') * 1000 + static_cast<unsigned>(std::stoul(field.substr(1)));
  }
  l.text = line.substr(4);
  return l;
}

// listbasic's line, with its notation for characters the PC cannot show
// turned into ours:
// 2. a user-defined graphic "\a" to "\u": ours is the letter A to U;
// 3. a block graphic "\" and two of " '.:": ours is the shade "░" for all;
// 4. code 127 (the Spectrum's ©) "\*": ours is its code page 437 glyph "⌂";
// 5. a backslash is doubled there, single here;
// 6. trailing spaces (after a final keyword) are dropped like ours.
ListedLine NormalisedListbasic(const std::string& line, std::set<std::string>& used) {
  ListedLine l;
  if (line.size() < 5) return {0, line};
  l.number = static_cast<unsigned>(std::stoul(line.substr(0, 5)));
  const std::string rest = line.substr(5);
  auto block = [](char c) { return c == ' ' || c == '\'' || c == '.' || c == ':'; };
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '\\' || i + 1 >= rest.size()) {
      l.text += rest[i];
    } else if (rest[i + 1] == '\\') {
      l.text += '\\';
      used.insert("backslash");
      ++i;
    } else if (rest[i + 1] == '*') {
      l.text += "\u2302";
      used.insert("127");
      ++i;
    } else if (rest[i + 1] >= 'a' && rest[i + 1] <= 'u') {
      l.text += static_cast<char>(rest[i + 1] - 'a' + 'A');
      used.insert("graphic");
      ++i;
    } else if (i + 2 < rest.size() && block(rest[i + 1]) && block(rest[i + 2])) {
      l.text += "\u2591";
      used.insert("block");
      i += 2;
    } else {
      l.text += rest[i];
    }
  }
  if (RightTrimmed(l.text) != l.text) used.insert("trailing spaces");
  l.text = RightTrimmed(l.text);
  if (l.number >= 10000) used.insert("line number");
  return l;
}

struct Program {
  const char* what;
  Bytes program;
  Bytes variables;
  size_t lines;
};

// Every keyword after a letter, after a space and before a digit.
Program EveryKeyword() {
  Bytes p;
  for (int code = 165; code <= 255; ++code) {
    const uint8_t k = static_cast<uint8_t>(code);
    p = Join({p, Line(static_cast<unsigned>(code), Text({"a", k, "b", k, " ", k, "1"}))});
  }
  return {"every keyword code 165 to 255", p, {}, 91};
}

// Hidden forms whose bytes would end the line (13), quote (34) or spell
// keywords if they were not skipped.
Bytes Hidden(const char* digits, Bytes form) {
  Bytes out(digits, digits + std::char_traits<char>::length(digits));
  out.push_back(14);
  out.insert(out.end(), form.begin(), form.end());
  return out;
}

std::vector<Program> Programs() {
  std::vector<Program> all;
  all.push_back(EveryKeyword());
  all.push_back({"numbers with their hidden five-byte forms",
                 Join({Line(10, Text({LET, "a=", Number(10)})),
                       Line(20, Text({FOR, "i=", Number(1), TO, Number(100), STEP, Number(2)})),
                       Line(30, Text({PRINT, Hidden("3.5", {0x82, 0x60, 0, 0, 0}), ";", Hidden("13", {0, 0, 13, 0, 0})})),
                       Line(40, Text({LET, "b=", Hidden("34", {0, 0, 34, 0, 0}), "*", Hidden("245", {0, 0, 245, 0, 0})})),
                       Line(50, Text({IF, "a", GE, Number(10), THEN, GOTO, Number(10)})),
                       Line(60, Text({LET, "c=", BIN, Hidden("1010", {0, 0, 10, 0, 0})})),
                       Line(70, Text({RANDOMIZE, Hidden("0", {0, 0, 0, 0, 0}), ":", NEXT, "i"}))}),
                 Join({NumericVariable('a', 10), NumericVariable('b', 3)}), 7});
  all.push_back({"strings",
                 Join({Line(10, Text({PRINT, "\"HELLO, WORLD\""})),
                       Line(20, Text({LET, "a$=\"a\"+\"b\"+", CHRS, Number(65)})),
                       Line(30, Text({PRINT, "\"quoted ", PRINT, " inside\";", STRS, "a"})),
                       Line(40, Text({PRINT, "\"\"\"\"", ";", VALS, "\"1\""}))}),
                 {}, 4});
  all.push_back({"REM lines",
                 Join({Line(1, Text({REM, " a plain remark"})), Line(2, Text({REM, PRINT, "x", GOTO, "5"})),
                       Line(3, Text({REM})), Line(4, Text({CLS, ":", REM, "  two  spaces  "}))}),
                 {}, 4});
  all.push_back({"colour control codes",
                 Join({Line(10, Text({INK, Number(2), ":", PAPER, Number(7), ":", BORDER, Number(1)})),
                       Line(20, Text({PRINT, "\"", Bytes{16, 2}, "red", Bytes{17, 6}, "on", Bytes{18, 1}, "flash",
                                      Bytes{19, 1}, Bytes{20, 1}, Bytes{21, 0}, "\""})),
                       Line(30, Text({PRINT, "\"", Bytes{22, 13, 5}, "at", Bytes{23, 13, 0}, "tab\""})),
                       Line(40, Text({PRINT, "\"", Bytes{16, 13}, "x", Bytes{17, 14}, "y\""}))}),
                 {}, 4});
  all.push_back({"line numbers above 9999",
                 Join({Line(9999, Text({CLS})), Line(10000, Text({PRINT, Number(1)})),
                       Line(12345, Text({GOSUB, Number(10000)})), Line(16383, Text({RETURN}))}),
                 {}, 4});
  // Codes 163 and 164 are left out: listbasic spells them as the 128K
  // keywords SPECTRUM and PLAY, the lister shows the 48K's graphics T and U.
  Bytes graphics = {PRINT};
  for (int c = 144; c <= 162; ++c) graphics.push_back(static_cast<uint8_t>(c));
  Bytes blocks = {PRINT};
  for (int c = 128; c <= 143; ++c) blocks.push_back(static_cast<uint8_t>(c));
  all.push_back({"graphics and the characters the PC shows differently",
                 Join({Line(10, graphics), Line(20, blocks), Line(30, Text({PRINT, "\"\\`^", Bytes{127}, "#\""}))}),
                 {}, 3});
  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "segment" + std::to_string(i) + " ";
  all.push_back({"lines longer than a record",
                 Join({Line(10, Text({REM, longText.c_str()})),
                       Line(20, Text({PRINT, "a", AND, "b", OR, "c", AND, "d", OR, "e", AND, "f", OR, "g", AND, "h",
                                      OR, "i", AND, "j", OR, "k", AND, "l", OR, "m", AND, "n", OR, "o", AND, "p"}))}),
                 {}, 2});
  return all;
}

}  // namespace

TEST(BasicListbasicDiff, KeywordTextAgreesLineByLine) {
  const std::string listbasic = FindListbasic();
  ASSERT_FALSE(listbasic.empty()) << "listbasic is not installed (apt-get install fuse-emulator-utils)";
  const std::string cli = std::string(PELMORA_BUILD_DIR) + "/pelmora-cli";
  std::set<std::string> used;
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.what);
    ScratchDir dir;
    ImageWithProgram(p.program, p.variables).Save(dir.File("p.trd"));
    WriteBytes(dir.File("p.tap"), TapeWithProgram(p.program, p.variables));
    std::string ours, theirs;
    ASSERT_TRUE(BasicListbasicRunCommand(BasicListbasicQuote(cli) + " basic " + BasicListbasicQuote(dir.File("p.trd")) + " prog.B", ours));
    ASSERT_TRUE(BasicListbasicRunCommand(BasicListbasicQuote(listbasic) + " " + BasicListbasicQuote(dir.File("p.tap")), theirs));
    const std::vector<std::string> ourLines = SplitLines(ours), theirLines = SplitLines(theirs);
    EXPECT_EQ(ourLines.size(), p.lines);
    ASSERT_EQ(ourLines.size(), theirLines.size()) << ours << "\n---\n" << theirs;
    for (size_t i = 0; i < ourLines.size(); ++i) {
      const ListedLine a = NormalisedOurs(ourLines[i]), b = NormalisedListbasic(theirLines[i], used);
      EXPECT_EQ(a.number, b.number) << ourLines[i] << "\n" << theirLines[i];
      EXPECT_EQ(a.text, b.text) << ourLines[i] << "\n" << theirLines[i];
    }
  }
  // Each named difference is met by the table, so none is assumed blindly.
  for (const char* rule : {"line number", "graphic", "block", "127", "backslash", "trailing spaces"})
    EXPECT_TRUE(used.count(rule)) << "the table never meets the difference: " << rule;
}

// The tape builder itself: listbasic reads its file as the program it
// holds, so the comparison above never compares two empty listings.
TEST(BasicListbasicDiff, TheTapeFileIsReadByListbasic) {
  const std::string listbasic = FindListbasic();
  ASSERT_FALSE(listbasic.empty()) << "listbasic is not installed (apt-get install fuse-emulator-utils)";
  ScratchDir dir;
  WriteBytes(dir.File("p.tap"), TapeWithProgram(Line(10, Text({PRINT, "\"HI\""}))));
  std::string out;
  ASSERT_TRUE(BasicListbasicRunCommand(BasicListbasicQuote(listbasic) + " " + BasicListbasicQuote(dir.File("p.tap")), out));
  EXPECT_EQ(out, "   10 PRINT \"HI\"\n");
}
