// Squeeze (Defrag) and Clean of the image in the active panel.
#pragma once

// Packs the image's live files from track 1 in catalogue order behind a
// "Please wait..." box, then re-opens the image panels showing it.
void SqueezeImageCommand();
// Zeroes the catalogue after its end mark and every unoccupied sector; the
// panels stay as they are.
void CleanImageCommand();
