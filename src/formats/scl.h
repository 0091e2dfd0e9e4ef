// SCL archives: "SINCLAIR", a file count, one 14-byte record per file, the
// files' sectors one after another, and a 32-bit byte sum.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/trd.h"

using SclEntry = EntryHeader;

constexpr uint32_t SclHeaderSize = 9;       // magic and count
constexpr uint32_t SclRecordSize = 14;
constexpr uint32_t SclChecksumSize = 4;
constexpr uint32_t SclMagicSum = 597;       // byte sum of "SINCLAIR"
constexpr int SclMaxFiles = 128;

// Adds the bytes to a running 32-bit sum.
uint32_t AddByteSum(uint32_t sum, std::span<const uint8_t> bytes);

// IsValidScl on a file already open: magic, at most 128 files, the exact
// size 13 + 14 N + 256 T, and the checksum. When it fails and reason is
// given, it says why. The file position is left anywhere.
bool CheckSclFile(HostFile& file, std::string* reason = nullptr);
bool IsValidScl(const std::string& path);

// The records of a valid archive.
bool ReadSclRecords(HostFile& file, int& count, std::array<SclEntry, SclMaxFiles>& records);
