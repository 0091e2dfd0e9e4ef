/*
 * Turns image positions into track, sector and offset, moves such positions about the disk, and
 * reads or writes one whole track. The row and byte moves stay within a sector where they can and
 * otherwise go through the two sector steps, which carry across tracks and stop at the disk's
 * edges. Track reading and writing both open the image through one function, so the size test
 * comes before either transfer.
 */
#include "diskedit/track_core.h"

// Position 5000 is track 1 with 904 left over, which is sector 3, offset 136.
DiskPosition PositionAt(uint32_t imagePosition) {
  return {static_cast<int>(imagePosition / TrackSize), static_cast<int>(imagePosition % TrackSize / SectorSize),
          static_cast<int>(imagePosition % SectorSize)};
}

bool IsFirstByte(const DiskPosition& p) { return p.track == 0 && p.sector == 0 && p.offset == 0; }
bool IsLastByte(const DiskPosition& p) {
  return p.track == DiskTracks - 1 && p.sector == TrackSectors - 1 && p.offset == 255;
}

namespace {

// The sector before / after, across tracks; false at the disk's edge.
bool StepSectorBack(DiskPosition& p) {
  if (p.sector > 0) {
    --p.sector;
    return true;
  }
  if (p.track == 0) return false;
  --p.track;
  p.sector = TrackSectors - 1;
  return true;
}

bool StepSectorOn(DiskPosition& p) {
  if (p.sector < TrackSectors - 1) {
    ++p.sector;
    return true;
  }
  if (p.track == DiskTracks - 1) return false;
  ++p.track;
  p.sector = 0;
  return true;
}

}  // namespace

bool RowUp(DiskPosition& p) {
  if (p.offset >= RowBytes) {
    p.offset -= RowBytes;
    return true;
  }
  DiskPosition q = p;
  if (!StepSectorBack(q)) return false;
  // Only offsets 0 to 15 get here, so adding 240 lands in the last row of the sector before, in
  // the same column: 5 becomes 245.
  q.offset += 240;
  p = q;
  return true;
}

bool RowDown(DiskPosition& p) {
  if (p.offset < 240) {
    p.offset += RowBytes;
    return true;
  }
  DiskPosition q = p;
  if (!StepSectorOn(q)) return false;
  q.offset -= 240;
  p = q;
  return true;
}

bool PreviousByte(DiskPosition& p) {
  if (p.offset > 0) {
    --p.offset;
    return true;
  }
  DiskPosition q = p;
  if (!StepSectorBack(q)) return false;
  q.offset = 255;
  p = q;
  return true;
}

bool NextByte(DiskPosition& p) {
  if (p.offset < 255) {
    ++p.offset;
    return true;
  }
  DiskPosition q = p;
  if (!StepSectorOn(q)) return false;
  q.offset = 0;
  p = q;
  return true;
}

void PreviousSector(DiskPosition& p) {
  // The low four bits are the column, so offset 0x5A becomes 0x0A here and 0xFA in NextSector.
  if (!StepSectorBack(p)) p.offset &= 0x0F;
}

void NextSector(DiskPosition& p) {
  if (!StepSectorOn(p)) p.offset = (p.offset & 0x0F) + 0xF0;
}

// With the top at 0, the page ends before 23 x 16 = 368. A cursor at 1000 is in row 992, and the
// new top is 992 - 352 = 640, which puts that row last.
int ScrollTopLine(int topLine, int cursorTrackPosition) {
  const int row = cursorTrackPosition & ~0x0F;
  if (cursorTrackPosition < topLine) return row;
  if (cursorTrackPosition >= topLine + EditorRows * RowBytes) return row - (EditorRows - 1) * RowBytes;
  return topLine;
}

ImageStatus OpenEditorImage(const std::string& path, bool forWriting, HostFile& image, int& error) {
  error = ErrNone;
  // A file without write permission is refused for writing even where the
  // open would succeed (the superuser), so a read-only image stays as it is.
  if (forWriting && IsRegularHostFile(path) && !HostFileWritable(path)) {
    error = ErrAccessDenied;
    return ImageStatus::CantOpen;
  }
  if (!image.Open(path, forWriting ? HostFile::Mode::ReadWrite : HostFile::Mode::ReadOnly)) {
    error = image.Error();
    return ImageStatus::CantOpen;
  }
  // On a wrong size the error stays ErrNone, so callers must go by the status.
  if (image.Size() != TrdImageSize) {
    image.Close();
    return ImageStatus::WrongSize;
  }
  return ImageStatus::Ok;
}

ImageStatus ReadImageTrack(const std::string& path, int track, TrackData& data, int& error) {
  HostFile image;
  ImageStatus status = OpenEditorImage(path, false, image, error);
  if (status != ImageStatus::Ok) return status;
  // Read into a local buffer first, so that a read failing part way leaves the caller's track
  // untouched.
  TrackData read;
  if (!image.ReadAt(TrackSize * static_cast<uint32_t>(track), read.data(), read.size())) {
    error = image.Error();
    return ImageStatus::ReadFailed;
  }
  data = read;
  return ImageStatus::Ok;
}

// A failed flush counts as WriteFailed too, even when the write itself went through.
ImageStatus WriteImageTrack(const std::string& path, int track, const TrackData& data, int& error) {
  HostFile image;
  ImageStatus status = OpenEditorImage(path, true, image, error);
  if (status != ImageStatus::Ok) return status;
  // Saved means on the disk: the track is flushed before the save is done.
  if (!image.WriteAt(TrackSize * static_cast<uint32_t>(track), data.data(), data.size()) || !image.Sync()) {
    error = image.Error();
    return ImageStatus::WriteFailed;
  }
  image.Close();
  return ImageStatus::Ok;
}
