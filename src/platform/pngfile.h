// PNG pictures of indexed pixels through libpng (loaded on first use),
// and writing a file so that it is whole whatever fails: the old file
// stays until the new one is complete on disk.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Whether libpng can be loaded (it is, on the first call); without it no
// picture is encoded, and PngMissingMessage says why.
bool PngLibraryLoaded();
extern const char* const PngMissingMessage;

// Encodes width x height pixels, one palette index per byte, with the
// palette as 0xRRGGBB entries (at most 256). False when libpng fails or
// cannot be loaded.
bool EncodeIndexedPng(int width, int height, std::span<const uint8_t> pixels,
                      std::span<const uint32_t> palette, std::vector<uint8_t>& png);

// Replaces (or creates) the file with the bytes: they are written to an
// unnamed file in the same directory, synced, and only then put in place
// under the name, so a failure or a killed process leaves the old file or
// the new one, never part of one. failAtWrite > 0 makes that block write
// fail (fault injection for the tests). The host error goes to *error.
bool ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes, int* error,
                      int failAtWrite = 0);
