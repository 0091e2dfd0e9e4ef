// DOS base names typed in the system: the allowed characters, the device
// names DOS reserves, and the names made from catalogue entries.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "formats/trd.h"

// The 77 characters a DOS base name may contain.
inline constexpr std::string_view AllowedNameChars =
    "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_abcdefghijklmnopqrstuvwxyz{}~";

// Device names, compared after lower-casing.
inline constexpr std::array<std::string_view, 10> ReservedDosNames = {
    "aux", "com1", "com2", "com3", "lpt1", "lpt2", "lpt3", "con", "prn", "nul"};

bool IsAllowedNameChar(uint8_t c);
// Letters A to Z lower-cased, every other byte kept.
std::string LowerCaseLetters(std::string_view text);

// True when every character is allowed and the lower-cased name is not
// reserved. When false, *cursorPosition (if given) is where the dialog's
// field cursor goes: just after the first character not allowed (its
// 1-based position), or the name's length for a reserved name. The caller
// sounds the bell and keeps its dialog open.
bool ValidateDosName(std::string_view name, int* cursorPosition);

// The entry's 8 name bytes with every byte that is not allowed removed
// (trailing spaces and a deleted entry's byte 1 go).
std::string DefaultDosName(const CatalogueEntry& entry);
