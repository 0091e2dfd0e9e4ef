// Search sequences: the text of the Find dialog read into bytes, the byte
// comparison with and without the mask, and the search state that the
// viewer and the disk editor share for the whole run.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int FindTextMaxLength = 58;
constexpr size_t SearchSequenceMaxLength = 255;

// The Find dialog's text as last confirmed, the bytes searched for, and
// whether letters compare without regard to case and bit 7 of the data.
extern std::string FindText;
extern std::vector<uint8_t> SearchSequence;
extern bool UseMask;

// Reads the text from left to right: quoted text ("..." or '...', an open
// quote takes the rest) gives its character codes, a run of hex digits one
// byte, "+" and decimal digits one byte, spaces separate. True with the
// bytes; false with the 1-based error position: the offending character,
// the digit that takes a number past 255, and for a "+" not followed by a
// digit the position after the character that follows it (one past the
// end when the "+" is last).
bool ParseSequence(std::string_view text, std::vector<uint8_t>& bytes, int& errorPosition);

// Upper-cases a-z only.
constexpr uint8_t UpperLetter(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// Whether the data at the start of `data` matches the sequence (data must
// hold at least as many bytes). With the mask, the upper-cased sequence
// byte is compared with the data byte without bit 7, upper-cased.
bool SequenceMatchesAt(std::span<const uint8_t> data, std::span<const uint8_t> sequence, bool useMask);

// The first position from `from` at which the whole sequence matches inside
// data, or -1 (also for an empty sequence or one that does not fit).
long FindSequence(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> sequence,
                  bool useMask);
