// SHA-1 of a file's data, for telling equal files apart in the index.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using Sha1Digest = std::array<uint8_t, 20>;

// The digest of the bytes in one go.
Sha1Digest Sha1Of(std::span<const uint8_t> bytes);
// The same through the processor's SHA instructions or not, for tests;
// without the instructions both are the portable code.
Sha1Digest Sha1OfWith(std::span<const uint8_t> bytes, bool instructions);
bool Sha1HasInstructions();
// The digest as 40 lower-case hexadecimal digits, as sha1sum prints it.
std::string Sha1Hex(const Sha1Digest& digest);
