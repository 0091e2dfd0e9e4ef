/*
 * Finds the help topic names that C++ source text gives as string literals. The text is first cut
 * into a flat list of tokens without comments and preprocessor lines, and two passes then run over
 * that list. The first pass gathers the functions whose last parameter or argument has a name
 * ending in topic; the second collects literals from calls to them, from initialisers and from
 * return statements. The first has to be complete before the second starts, so that a call is
 * recognised even when it stands above the declaration. Matching goes by token patterns alone,
 * without types or scopes.
 */
#include "topic_scan.h"

#include <cctype>
#include <vector>

namespace {

// Other covers numbers and character literals. They stay in the list so that an argument such as 0
// still counts as one, but their text is never taken for a topic.
enum class TokenKind { Identifier, String, Punct, Other };

struct Token {
  TokenKind kind;
  std::string text;  // a string literal without its quotes
};

// The cast is needed because the character functions are undefined for negative values, which
// bytes above 127 can be where char is signed.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Each branch moves i forward, so the loop ends on malformed input too. Tokens hold copies of
// their text and do not depend on the source view.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  size_t i = 0;
  bool lineStart = true;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // Spaces leave lineStart set, so an indented # still starts a preprocessor line.
    if (lineStart && c == '#') {  // a preprocessor line
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    lineStart = false;
    if (s.substr(i, 2) == "//") {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (s.substr(i, 2) == "/*") {
      size_t end = s.find("*/", i + 2);
      // A comment that is never closed takes the rest of the source.
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    // This must come before the identifier branch, which would take the R as a name and leave the
    // rest to be read with escapes. In R"x(ab)x" the bracket is at 3, so the delimiter is the one
    // character at 2 and the text ends at )x".
    if (c == 'R' && s.substr(i, 2) == "R\"") {  // raw string: R"delim( ... )delim"
      size_t open = s.find('(', i + 2);
      if (open != std::string_view::npos) {
        std::string close = ")" + std::string(s.substr(i + 2, open - i - 2)) + "\"";
        size_t end = s.find(close, open + 1);
        if (end == std::string_view::npos) end = s.size();
        tokens.push_back({TokenKind::String, std::string(s.substr(open + 1, end - open - 1))});
        i = end == s.size() ? end : end + close.size();
        continue;
      }
    }
    if (IdentStart(c)) {
      size_t start = i;
      while (i < s.size() && IdentChar(s[i])) ++i;
      // A prefix such as u8 or L directly before a literal belongs to it.
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        std::string_view word = s.substr(start, i - start);
        if (word == "u8" || word == "u" || word == "U" || word == "L") continue;
      }
      tokens.push_back({TokenKind::Identifier, std::string(s.substr(start, i - start))});
      continue;
    }
    // The apostrophe is part of the number, so 1'000 is one token and does not open a character
    // literal.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && (IdentChar(s[i]) || s[i] == '.' || s[i] == '\'')) ++i;
      tokens.push_back({TokenKind::Other, {}});
      continue;
    }
    if (c == '"' || c == '\'') {
      std::string text;
      ++i;
      while (i < s.size() && s[i] != c && s[i] != '\n') {
        // A backslash carries the next character along, so an escaped quote does not end the
        // literal. Escapes are not translated: \n leaves an n.
        if (s[i] == '\\' && i + 1 < s.size()) {
          text.push_back(s[i + 1]);
          i += 2;
          continue;
        }
        text.push_back(s[i]);
        ++i;
      }
      ++i;
      // As character literals become Other, a bracket in single quotes is not counted when
      // brackets are matched.
      tokens.push_back({c == '"' ? TokenKind::String : TokenKind::Other, text});
      continue;
    }
    tokens.push_back({TokenKind::Punct, std::string(1, c)});
    ++i;
  }
  return tokens;
}

bool IsPunct(const Token& t, char c) { return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c; }

// The length is compared first because the subtraction is unsigned and would wrap for a name
// shorter than the suffix. helpTopic and topic match, Topics does not.
bool EndsWithTopic(const std::string& name) {
  auto ends = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends("topic") || ends("Topic");
}

// Keeps message texts out of the result: "DirNotFound" passes, "Directory not found." fails on its
// spaces. The empty string is refused before its first character is read.
bool TopicShaped(const std::string& s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The index of the bracket that closes the one at open, or tokens.size().
size_t MatchingClose(const std::vector<Token>& t, size_t open) {
  // The token at open must be a bracket. Only its own kind is counted: in f(a(b)) the depth goes
  // 1, 2, 1, 0 and the outer bracket is returned.
  char o = t[open].text[0];
  char c = o == '(' ? ')' : o == '{' ? '}' : ']';
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (IsPunct(t[i], o)) ++depth;
    if (IsPunct(t[i], c) && --depth == 0) return i;
  }
  return t.size();
}

// The first token of the last top-level argument between the brackets.
size_t LastArgumentStart(const std::vector<Token>& t, size_t open, size_t close) {
  // Commas inside nested brackets are passed over: in f(a, g(b, c), "X") the start ends up at "X".
  // Without a top-level comma the single argument is the last one.
  size_t start = open + 1;
  int depth = 0;
  for (size_t i = open + 1; i < close; ++i) {
    if (IsPunct(t[i], '(') || IsPunct(t[i], '{') || IsPunct(t[i], '[')) ++depth;
    if (IsPunct(t[i], ')') || IsPunct(t[i], '}') || IsPunct(t[i], ']')) --depth;
    if (depth == 0 && IsPunct(t[i], ',')) start = i + 1;
  }
  return start;
}

// Takes each fitting literal from from up to but not including to, so a choice such as big ? "A" :
// "B" gives both names.
void CollectLiterals(const std::vector<Token>& t, size_t from, size_t to, std::set<std::string>& topics) {
  for (size_t i = from; i < to && i < t.size(); ++i)
    if (t[i].kind == TokenKind::String && TopicShaped(t[i].text)) topics.insert(t[i].text);
}

}  // namespace

std::set<std::string> ScanHelpTopics(std::string_view source) {
  const std::vector<Token> t = Tokenize(source);
  std::set<std::string> takers = {"ShowHelp", "MessageBox", "ShowMessage", "ButtonDialog", "InputLine"};

  // Functions declared or called with a last parameter named ...topic.
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != TokenKind::Identifier || !IsPunct(t[i + 1], '(')) continue;
    size_t close = MatchingClose(t, i + 1);
    // Skips a bracket that is never closed and an empty list, where the token before the close
    // would be the opening bracket itself.
    if (close >= t.size() || close == i + 2) continue;
    const Token& last = t[close - 1];
    if (last.kind == TokenKind::Identifier && EndsWithTopic(last.text)) takers.insert(t[i].text);
  }

  std::set<std::string> topics;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != TokenKind::Identifier) continue;
    // 1. The last argument of a call to a function that takes a topic.
    if (takers.count(t[i].text) && IsPunct(t[i + 1], '(')) {
      size_t close = MatchingClose(t, i + 1);
      CollectLiterals(t, LastArgumentStart(t, i + 1, close), close, topics);
    }
    if (!EndsWithTopic(t[i].text)) continue;
    // 2. An initialiser: name = ... up to ; or a top-level comma, or name{...}.
    if (IsPunct(t[i + 1], '=') && !(i + 2 < t.size() && IsPunct(t[i + 2], '='))) {
      // A closing bracket at depth 0 belongs to something around the initialiser, as with a
      // default argument, and ends it. In topic = pick(a, "B"), x = "C" the comma inside pick is
      // passed over and the next one stops the scan, so C is not taken.
      int depth = 0;
      size_t j = i + 2;
      for (; j < t.size(); ++j) {
        if (IsPunct(t[j], '(') || IsPunct(t[j], '{') || IsPunct(t[j], '[')) ++depth;
        if (IsPunct(t[j], ')') || IsPunct(t[j], '}') || IsPunct(t[j], ']')) {
          if (depth == 0) break;
          --depth;
        }
        if (depth == 0 && (IsPunct(t[j], ';') || IsPunct(t[j], ','))) break;
      }
      CollectLiterals(t, i + 2, j, topics);
    } else if (IsPunct(t[i + 1], '{')) {
      CollectLiterals(t, i + 2, MatchingClose(t, i + 1), topics);
    } else if (IsPunct(t[i + 1], '(')) {
      // 3. A function named ...Topic: the literals it returns.
      size_t close = MatchingClose(t, i + 1);
      size_t body = close + 1;
      while (body < t.size() && t[body].kind == TokenKind::Identifier) ++body;  // const, noexcept
      // Without a body this is a declaration or a call, which has no return statements to read.
      if (body >= t.size() || !IsPunct(t[body], '{')) continue;
      size_t end = MatchingClose(t, body);
      for (size_t j = body; j < end; ++j) {
        // Only return statements count, so a literal that the body merely compares with is not
        // collected.
        if (t[j].kind != TokenKind::Identifier || t[j].text != "return") continue;
        size_t k = j + 1;
        while (k < end && !IsPunct(t[k], ';')) ++k;
        CollectLiterals(t, j + 1, k, topics);
      }
    }
  }
  return topics;
}
