// Squeeze and clean: the two maintenance commands of an image. Both check
// the catalogue first and refuse to touch an image that fails the checks.
#pragma once
#include <string>

#include "formats/messages.h"

// The checks squeeze makes before it needs a work file: the image opens
// (CantOpenFile) and is an image (WrongTrd), CheckAllocation, CheckOverlaps
// without deleted entries, and not already packed (DiskSqueezed).
bool CheckSqueeze(const std::string& imagePath, CoreMessage* message);

// Packs the live files from logical sector 16 in catalogue order, drops
// the deleted entries and rewrites the disk-information sector. The new
// head of the image (track 0 and the live files' sectors) is first built
// in the work file, and copied over the image only once it is complete,
// so a full disk (NoRoomForTemp) or a work file that cannot be created
// (CantCreateTemp) leaves the image untouched. The checks of CheckSqueeze
// are made again. The work file is erased on every return, except when a
// transfer fails during the copy back: then it is kept, as the only whole
// copy of the new head, and the IoError names it. A work path that names
// the image itself is refused (CantCreateTemp) and left alone.
bool SqueezeImage(const std::string& imagePath, const std::string& workPath, CoreMessage* message);

// Zeroes the catalogue after its end mark and every data sector that no
// entry (deleted ones included) occupies, after CheckAllocation and
// CheckOverlaps with deleted entries. The disk-information sector and the
// rest of track 0 are not touched.
bool CleanImage(const std::string& imagePath, CoreMessage* message);
