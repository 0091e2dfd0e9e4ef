/*
 * Name masks come down to WildcardMatch in the end. The catalogue entry forms trim the name and
 * pass it with its type and deleted mark to MatchesNameMask, which settles the deleted and type
 * questions first and gives only the name part to the wildcard match. Host names skip that step,
 * so a dot in a mask is there an ordinary character. Byte sequences go to the viewer's search
 * instead.
 */
#include "index/match_core.h"

#include <algorithm>

#include "viewer/findseq_core.h"

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the padding at the end goes; spaces at the front or inside stay part of the name.
std::string TrimmedName(const CatalogueEntry& e) {
  std::string name(e.name.begin(), e.name.end());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

std::vector<std::string> SplitMasks(std::string_view text) {
  std::vector<std::string> masks;
  std::string current;
  for (char c : text) {
    // Separators in a row add no empty mask: "a, b" gives "a" and "b".
    if (c == ',' || c == ' ') {
      if (!current.empty()) masks.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) masks.push_back(current);
  if (masks.empty()) masks.push_back("*");
  return masks;
}

// With "*ab" on "aab" the star first takes nothing, "a" fits, then "b" fails on the second "a";
// the match goes back to just after the star with the text one further on, and "ab" fits.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  // The classic greedy match with one point to come back to.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool MatchesNameMask(std::string_view mask, std::string_view shownName, uint8_t fileType, bool deleted,
                     bool includeDeleted) {
  if (deleted && !includeDeleted) return false;
  std::string name(shownName);
  std::string_view namePart = mask;
  // The last dot divides, so "a.b.C" asks for the name "a.b" and type "C". The type is compared
  // with its case, and a mask that ends in its dot matches nothing.
  const size_t dot = mask.rfind('.');
  if (dot != std::string_view::npos) {
    namePart = mask.substr(0, dot);
    const std::string_view typePart = mask.substr(dot + 1);
    const std::string type(1, static_cast<char>(fileType));
    if (!(typePart == "*" || typePart == "?" || typePart == type)) return false;
  }
  // The deleted mark stands where the first character was.
  if (deleted && !name.empty() && !namePart.empty() && namePart[0] != '*') name[0] = namePart[0];
  return WildcardMatch(namePart, name);
}

bool MatchesMask(std::string_view mask, const CatalogueEntry& e, bool includeDeleted) {
  return MatchesNameMask(mask, TrimmedName(e), e.type, IsDeleted(e), includeDeleted);
}

// An empty list matches nothing; SplitMasks never gives one.
bool MatchesAnyMask(const std::vector<std::string>& masks, const CatalogueEntry& e, bool includeDeleted) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const std::string& m) { return MatchesMask(m, e, includeDeleted); });
}

bool MatchesAnyNameMask(const std::vector<std::string>& masks, std::string_view name, uint8_t type, bool deleted,
                        bool includeDeleted) {
  return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) {
    return MatchesNameMask(m, name, type, deleted, includeDeleted);
  });
}

bool HostNameMatches(const std::vector<std::string>& masks, std::string_view fileName) {
  return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) { return WildcardMatch(m, fileName); });
}

bool DataContains(std::span<const uint8_t> data, std::span<const uint8_t> sequence, bool useMask) {
  // The viewer's search: 16 positions at a time on the sequence's first
  // and last bytes, about three times as fast as memmem on a disk's data.
  return FindSequence(data, 0, sequence, useMask) >= 0;
}
