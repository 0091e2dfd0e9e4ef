// An SCL archive laid out as a TR-DOS image in memory, so that it can be
// shown and read like a read-only image: its files one after another from
// track 1, in the archive's order, their catalogue indices those of the
// archive.
#pragma once
#include <string>

#include "formats/messages.h"
#include "platform/stagedfile.h"

// The archive is checked as a Write of it into an image would check it
// (WrongScl with the reason, also for a file of 0 sectors; NoRoomToCopy or
// DirectoryFull for one no image holds). On success `image` holds the
// sealed image, labelled with the archive's name.
bool LaySclOutAsImage(const std::string& sclPath, StagedFile& image, CoreMessage* message);
