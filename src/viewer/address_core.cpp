/*
 * Turns typed address text into a number, tests an address against the range a file occupies, and
 * words the prompt for that range; parsing knows nothing of the file, so the range test is a
 * separate step.
 */
#include "viewer/address_core.h"

#include <cstdio>

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ParseAddress(std::string_view text, uint32_t& value, int& errorPosition) {
  value = 0;
  errorPosition = 0;
  const bool decimal = !text.empty() && text[0] == '+';
  // The whole text is checked before any arithmetic, so in "+70000x" the x at position 7 is
  // reported, not the overflow at position 6.
  for (size_t i = decimal ? 1 : 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = decimal ? (c >= '0' && c <= '9') : HexDigitValue(c) >= 0;
    if (!digit) {
      errorPosition = static_cast<int>(i) + 1;
      return false;
    }
  }
  if (decimal) {
    for (size_t i = 1; i < text.size(); ++i) {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      if (value > 65535) {
        errorPosition = static_cast<int>(i) + 1;
        return false;
      }
    }
    return true;
  }
  if (text.size() > 4) {
    errorPosition = static_cast<int>(text.size());
    return false;
  }
  for (char c : text) value = value * 16 + static_cast<uint32_t>(HexDigitValue(c));
  return true;
}

bool AddressInFile(uint32_t address, uint16_t origin, uint16_t fileLength) {
  if (fileLength == 0 || address > 0xFFFF) return false;
  // Origin 65000 with length 1000 gives end 464, so addresses from 65000 up and those below 464
  // are inside.
  const uint32_t end = (static_cast<uint32_t>(origin) + fileLength) % 65536;
  if (origin < end) return address >= origin && address < end;
  return address >= origin || address < end;
}

std::string GotoAddressPrompt(uint16_t origin, uint16_t fileLength) {
  // Adding 65535 modulo 65536 subtracts one without going negative.
  const unsigned last = (static_cast<unsigned>(origin) + fileLength + 65535) % 65536;
  char text[80];
  std::snprintf(text, sizeof text, "Enter address in range [+%05u..+%05u] or [%04X..%04X]: ",
                static_cast<unsigned>(origin), last, static_cast<unsigned>(origin), last);
  return text;
}
