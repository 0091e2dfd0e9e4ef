// Copying between panels without the screen: a host file into another
// directory in blocks of 2048 bytes, and files of one image appended to
// another image.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "formats/messages.h"
#include "formats/trd.h"

constexpr size_t CopyBlockSize = 2048;

// Called after every block read with the bytes copied so far and the size
// of the source; also after the last read, which returns no bytes.
using CopyProgress = std::function<void(uint32_t done, uint32_t size)>;

// Copies the source (real host path) to the target. The copy is written
// beside the target and replaces it only when complete, so a target that
// existed is never lost. With readOnly the new target is marked read-only.
// Refusals: CopyItself (both name one file), CantOpenFile (the source
// cannot be read, the target is read-only or a directory, or no file can
// be created beside it), NoRoomToCopy (a short write: the disk is full);
// IoError for a failed read. Whatever fails, no work file is left.
bool CopyHostFile(const std::string& sourceHost, const std::string& targetHost, bool readOnly,
                  const CopyProgress& progress, CoreMessage* message);

// Appends catalogue entry index of the open source image to the open
// destination through the batch: refuses before writing a sector when the
// file does not fit (NoRoomToCopy), when the catalogue has no free entry
// (DirectoryFull), or when the entry is deleted or its sectors lie outside
// the source image (BadAllocation). Names are not compared: a name that
// exists in the destination is added again.
bool CopyImageEntry(HostFile& source, const Catalogue& sourceCatalogue, int index, HostFile& dest,
                    WriteBatch& batch, CoreMessage* message);
// CopyImageEntry for each of the entries in the order given, in runs of up
// to CopyRunFiles files: a run's sectors go out in one write, flushed, then
// its entries with the disk-information sector in one write, flushed
// (AppendFilesFrom). A cut keeps the runs before it, and each run costs two
// flushes rather than two a file. An entry CopyImageEntry would refuse for
// itself (outside the catalogue, deleted, off the image) is refused before
// anything is written; one that does not fit stops the batch there, the
// ones before it written. batch.entryCount tells how many went in.
constexpr size_t CopyRunFiles = 16;
bool CopyImageEntries(HostFile& source, const Catalogue& sourceCatalogue, std::span<const int> indices,
                      HostFile& dest, WriteBatch& batch, CoreMessage* message);
