// Images stored shortened: collections often keep only the tracks a disk
// uses. Such a file stays "Wrong format" for the panels; padding it with
// zeros to the full 655,360 bytes makes it an image again.
#pragma once
#include <string>

#include "platform/hostfile.h"

// Whether the open file looks like a shortened image: shorter than a full
// image, whole sectors, the disk-information sector sound and every used
// sector (up to the first free one, and every live file) inside the file.
// Otherwise the reason is given.
bool IsShortenedImage(HostFile& file, std::string* reason);

enum class PadResult { Padded, NotShortened, CantOpen, ReadOnly, IoError };
// Extends a shortened image to the full size with zeros (never shortens,
// touches no byte it holds) and flushes it; a failure leaves it as it was
// (or, should putting it back fail too, whole). reason says why it failed.
PadResult PadImage(const std::string& path, std::string* reason);
