// Addresses typed into the viewer's Go to address and Change origin fields,
// and the range of Z80 addresses a file covers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Up to four hexadecimal digits, or "+" and decimal digits up to 65535.
// False with the 1-based position of the fault: the leftmost character
// that is not a digit of the form, the digit that takes a decimal number
// past 65535, or the last character of a hex text longer than four.
// A "+" alone is 0.
bool ParseAddress(std::string_view text, uint32_t& value, int& errorPosition);

// Whether the address lies in the file loaded at the origin; its addresses
// wrap from 65535 to 0. An empty file holds none.
bool AddressInFile(uint32_t address, uint16_t origin, uint16_t fileLength);

// "Enter address in range [+OOOOO..+LLLLL] or [OOOO..LLLL]: " for the
// file's first and last address.
std::string GotoAddressPrompt(uint16_t origin, uint16_t fileLength);
