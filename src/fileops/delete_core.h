// Deleting and undeleting files inside an image. Deleting never frees
// space: an entry keeps its sectors until a squeeze, which is what makes
// undeleting possible.
#pragma once
#include <span>

#include "formats/messages.h"
#include "formats/trd.h"

// MarkDeleted for each of the entries (catalogue indices) of the open
// image, in the order given. Only live entries before the end mark are
// marked; any other index makes the call return false before anything is
// written. The marks and the new DeletedCount go out in one write, so a
// failed or cut-off delete leaves either all of them or none. A failed
// transfer gives IoError.
bool DeleteImageEntries(HostFile& image, std::span<const int> indices, CoreMessage* message);

// RestoreDeleted for a deleted entry before the end mark of the open image;
// false without writing anything for a live entry, an index outside the
// catalogue, or the characters 0 and 1, and BadAllocation (naming the entry
// with "?" for its first character) for an entry whose sectors do not lie
// on the disk. One write, as for deleting.
bool UndeleteImageEntry(HostFile& image, int index, uint8_t character, CoreMessage* message);
