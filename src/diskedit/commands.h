// The disk editor's commands beyond moving and typing: the F9 menu, going
// to a track and sector or to a file, bit 7, restoring a byte, finding
// across the image, reloading the track, and the chunk transfers.
#pragma once

// Menu item indices (DiskMenuItem).
enum DiskMenuIndex : int {
  MenuSaveTrack = 0,
  MenuGotoTrackSector = 1,
  MenuGotoFile = 2,
  MenuBit7 = 3,
  MenuRestoreByte = 4,
  MenuFind = 5,
  MenuSearchNext = 6,
  MenuReloadTrack = 7,
  MenuExtractChunk = 8,
  MenuInputChunk = 9,
};

void DiskMenu();
void GotoTrackSector();
void GotoFile();
void ToggleBit7();
void RestoreByte();
void FindInImage();
void SearchNextInImage();
void ReloadTrack();
void ExtractDumpChunk();
void InputFromHoBeta();
