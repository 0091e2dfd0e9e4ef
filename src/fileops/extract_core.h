// Taking files out of an image: into one SCL archive, or one file into a
// HoBeta file. The target is created anew (an existing file is replaced;
// the caller asks first).
#pragma once
#include <span>
#include <string>

#include "formats/messages.h"
#include "formats/trd.h"

// Writes the entries (catalogue indices, in the order given: the panel's
// list order) of the open image into a new SCL archive. Deleted entries
// are taken as they are, their byte 1 kept in the record. Refused before
// the target is touched: an entry whose sectors run past the end of the
// image (BadAllocation), a target that is the image itself (CopyItself),
// a target that cannot be created (CantOpenFile); more than 128 entries or
// an index outside the catalogue gives false with no message. A failed
// transfer erases the partial target (IoError).
bool ExtractToScl(HostFile& image, std::span<const int> indices, const std::string& targetPath,
                  CoreMessage* message);

// Writes one entry of the open image into a new HoBeta file: its header
// built from the catalogue entry, then its sectors. Refusals as above.
bool ExtractToHoBeta(HostFile& image, int index, const std::string& targetPath,
                     CoreMessage* message);
