// Searching the whole image for a byte sequence, straight from the file.
#pragma once
#include <cstdint>
#include <span>
#include <string>

enum class ImageSearchResult {
  Found,     // position is the match
  NotFound,  // position is the last position examined (or unchanged when none fits)
  Stopped,   // the stop test said so; position is where the search stood
  CantOpen,  // the image could not be opened (error set)
  ReadFailed,
};

// Window through which the search reads the image: ten reads for the whole
// image, and a stop test between two windows (well under a millisecond).
constexpr uint32_t SearchWindowSize = 65536;

// Examines every position P from `position` on with P + n <= the image's
// size of 655,360 bytes, reading the image once, window by window. The stop
// test (may be null) is asked after each window, so a keyboard poll costs
// little next to the comparison. The image is opened read-only, so a
// protected image can be searched.
ImageSearchResult SearchImage(const std::string& path, uint32_t& position, std::span<const uint8_t> sequence,
                              bool useMask, bool (*stopRequested)(), int& error);
