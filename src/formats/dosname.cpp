/*
 * Checks typed DOS base names byte by byte against one shared character table, and builds default
 * names from catalogue entries by dropping whatever that table lacks.
 */
#include "formats/dosname.h"

bool IsAllowedNameChar(uint8_t c) {
  return c != 0 && AllowedNameChars.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string LowerCaseLetters(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ValidateDosName(std::string_view name, int* cursorPosition) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (!IsAllowedNameChar(static_cast<uint8_t>(name[i]))) {
      if (cursorPosition) *cursorPosition = static_cast<int>(i + 1);
      return false;
    }
  }
  // The whole name must match, so "CON" is refused while "con1" passes; an empty name passes both
  // tests.
  const std::string lower = LowerCaseLetters(name);
  for (std::string_view reserved : ReservedDosNames) {
    if (lower == reserved) {
      if (cursorPosition) *cursorPosition = static_cast<int>(name.size());
      return false;
    }
  }
  return true;
}

std::string DefaultDosName(const CatalogueEntry& entry) {
  std::string name;
  for (uint8_t c : entry.name)
    if (IsAllowedNameChar(c)) name += static_cast<char>(c);
  return name;
}
