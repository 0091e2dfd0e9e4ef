// The disk editor's view of an image: logical tracks of 4096 bytes, the
// cursor's position on the disk and its moves, and the reading and writing
// of one track. Nothing here touches the screen.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "formats/trd.h"

constexpr uint32_t TrackSize = 4096;
using TrackData = std::array<uint8_t, TrackSize>;
// The last position within a track of the first of the 23 rows shown
// (14 x 256 + 0x90), so that the rows never leave the track.
constexpr int LastTopLine = 3728;
constexpr int EditorRows = 23;
constexpr int RowBytes = 16;

// A byte of the disk: logical track, sector within it, byte within that.
struct DiskPosition {
  int track = 0;   // 0..159
  int sector = 0;  // 0..15
  int offset = 0;  // 0..255
  bool operator==(const DiskPosition&) const = default;
};

inline int TrackPosition(const DiskPosition& p) { return 256 * p.sector + p.offset; }
inline uint32_t ImagePosition(const DiskPosition& p) {
  return TrackSize * static_cast<uint32_t>(p.track) + static_cast<uint32_t>(TrackPosition(p));
}
DiskPosition PositionAt(uint32_t imagePosition);
bool IsFirstByte(const DiskPosition& p);
bool IsLastByte(const DiskPosition& p);

// The moves; each leaves the position as it is at the edge of the disk
// and then returns false.
bool RowUp(DiskPosition& p);         // 16 bytes back, across sectors and tracks
bool RowDown(DiskPosition& p);       // 16 bytes on
bool PreviousByte(DiskPosition& p);
bool NextByte(DiskPosition& p);
// One sector back / on, same offset. At the first (last) sector of the
// disk the offset goes to the first (last) row, same column.
void PreviousSector(DiskPosition& p);
void NextSector(DiskPosition& p);

// The first of the rows shown after the cursor moved: unchanged while the
// cursor's row is on the page, else the cursor's row on top (it moved
// above) or at the bottom (it moved below).
int ScrollTopLine(int topLine, int cursorTrackPosition);

enum class ImageStatus {
  Ok,
  CantOpen,    // the open failed; the error says why (5: read-only)
  WrongSize,   // not exactly 655,360 bytes
  ReadFailed,  // a read of an image that passed the size test
  WriteFailed, // the track was not written whole
};

// Opens the image (read-only for reading, so a protected image can be
// viewed) and checks its size; the open's error code goes to error.
ImageStatus OpenEditorImage(const std::string& path, bool forWriting, HostFile& image, int& error);
// Reads a whole track; data is changed only on success.
ImageStatus ReadImageTrack(const std::string& path, int track, TrackData& data, int& error);
// Writes the track's 4096 bytes at its place in one write, and nothing
// else; the image is opened for this write and closed again.
ImageStatus WriteImageTrack(const std::string& path, int track, const TrackData& data, int& error);
