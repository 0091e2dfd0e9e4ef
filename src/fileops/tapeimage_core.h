// A tape laid out as a TR-DOS image in memory, so that a panel can show its
// files and every reader (the viewer, copy, extract) can read them like a
// read-only image's: each tape file as the TR-DOS file a Write would make
// of it, in tape order, from track 1.
#pragma once
#include <string>
#include <vector>

#include "formats/messages.h"
#include "formats/tape.h"
#include "platform/stagedfile.h"

struct TapeLayout {
  TapeListing listing;
  std::vector<int> shown;  // the listing index of each image entry, in order
  int notShown = 0;        // files that are no TR-DOS file (no data, too long) or do not fit
};

// The files a tape holds up to any damage (a cut or unknown block ends the
// listing, the files before it stay). False with WrongTape (and the reason)
// for a file that is no tape at all or cannot be read; on success `image`
// holds the sealed image, labelled with the tape's name.
bool LayTapeOutAsImage(const std::string& tapePath, StagedFile& image, TapeLayout& layout, CoreMessage* message);
