// Squeeze and clean: the two maintenance commands of an image. Both check
// the catalogue first and refuse to touch an image that fails the checks.
#pragma once
#include <string>

#include "formats/messages.h"

// The checks squeeze makes before it needs a work file: the image opens
// (CantOpenFile, or RemoveReadOnly for a read-only image) and is an image
// (WrongTrd), CheckAllocation, CheckOverlaps without deleted entries, and
// not already packed (DiskSqueezed). A cut-off squeeze is dealt with
// first (RecoverSqueezeWork).
bool CheckSqueeze(const std::string& imagePath, CoreMessage* message);

// The work files of a squeeze, beside the image (its real path, links
// resolved) under its own name: "<image>.squeezing" while the new image is
// built, "<image>.squeezed" once it is complete and is being copied over
// the image in place.
std::string SqueezeWorkName(const std::string& imagePath);
std::string SqueezeCopyName(const std::string& imagePath);

// Deals with the work files a cut-off squeeze of this image left: a
// ".squeezing" file never touched the image and is erased; a ".squeezed"
// file is a complete new image whose copy over the image may have been cut,
// so the copy is made again, flushed, and the file erased. False, with the
// message, only when that copy cannot be made (the file is then kept).
bool RecoverSqueezeWork(const std::string& imagePath, CoreMessage* message);

// Packs the live files from logical sector 16 in catalogue order, drops
// the deleted entries and rewrites the disk-information sector; the
// sectors after the packed files keep their old contents.
//
// The whole new image is built in SqueezeWorkName beside the image, flushed
// to the disk, given the image's permissions and renamed over the image,
// so the image is always either the old one or the new one. Only when the
// rename cannot be made does the complete work file (renamed to
// SqueezeCopyName) get copied over the image in place; it is erased once
// the image is flushed. When no work file can be made beside the image
// (a directory that takes no new files), fallbackWorkPath is used in its
// place and copied back in place; it is erased on every return whether
// used or not.
//
// A full disk (NoRoomForTemp) or no work file at all (CantCreateTemp)
// leaves the image untouched and no work file. The checks of CheckSqueeze
// are made again. When a transfer fails during the copy back, the work
// file is kept, as the only whole copy of the new image, and the IoError
// names it (second). A fallback path that names the image itself is
// refused (CantCreateTemp) and left alone.
bool SqueezeImage(const std::string& imagePath, const std::string& fallbackWorkPath, CoreMessage* message);

// Makes a fallback work file and returns its path (empty when none can be
// made).
using SqueezeFallbackMaker = std::string (*)();

// The same squeeze, but the fallback work file is only made, by
// makeFallback, when the image's directory takes no new file; it is erased
// on return like a given one. A squeeze that builds beside the image never
// makes it, so killing such a squeeze leaves nothing in the fallback's
// directory.
bool SqueezeImage(const std::string& imagePath, SqueezeFallbackMaker makeFallback, CoreMessage* message);

// Zeroes the catalogue after its end mark and every data sector that no
// entry (deleted ones included) occupies, after CheckAllocation and
// CheckOverlaps with deleted entries. The disk-information sector and the
// rest of track 0 are not touched. A cut-off squeeze is dealt with first.
bool CleanImage(const std::string& imagePath, CoreMessage* message);
