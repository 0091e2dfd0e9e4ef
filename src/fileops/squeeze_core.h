// Squeeze and clean: the two maintenance commands of an image. Both check
// the catalogue first and refuse to touch an image that fails the checks.
#pragma once
#include <string>

#include "formats/messages.h"

// The checks squeeze makes before it changes anything: the image opens
// (CantOpenFile, or RemoveReadOnly for a read-only image) and is an image
// (WrongTrd), CheckAllocation, CheckOverlaps without deleted entries, and
// not already packed (DiskSqueezed). A cut-off write of the image is the
// caller's to finish first (FinishPendingRecovery).
bool CheckSqueeze(const std::string& imagePath, CoreMessage* message);

// Packs the live files from logical sector 16 in catalogue order, drops
// the deleted entries and rewrites the disk-information sector; the
// sectors after the packed files keep their old contents.
//
// The new image is built whole in memory and replaces the image through
// ReplaceHostFileContents: the image is always either the old one or the
// new one, and a cut in-place copy (hard links, a directory that takes no
// new file) is finished by the next writing command from its journal.
// The checks of CheckSqueeze are made again. A full disk (NoRoomForTemp)
// or no way to replace the image (CantCreateTemp) leaves it untouched;
// any other failure is an IoError naming its file, and when an in-place
// copy failed after its journal, the journal is kept (second).
bool SqueezeImage(const std::string& imagePath, CoreMessage* message);

// The message for a failed whole-image replacement.
struct ReplaceOutcome;
bool ReportReplaceFailure(CoreMessage* message, const std::string& imagePath, const ReplaceOutcome& outcome);

// Zeroes the catalogue after its end mark and every data sector that no
// entry (deleted ones included) occupies, after CheckAllocation and
// CheckOverlaps with deleted entries. The disk-information sector and the
// rest of track 0 are not touched.
bool CleanImage(const std::string& imagePath, CoreMessage* message);
