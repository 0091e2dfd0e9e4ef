// Tape files and TR-DOS files turned into each other: a tape file as the
// catalogue header and sectors of a TR-DOS file, tape files written into an
// image each whole or not at all, and image files written as one TAP file
// (new, replacing one, or appended to one) that appears only when complete.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/messages.h"
#include "formats/tape.h"
#include "formats/trd.h"

// A tape file as a TR-DOS file.
struct TapeAsTrd {
  EntryHeader header{};       // name, type, start, length, sector count
  std::vector<uint8_t> bytes;  // the sectors, padded with zeros to whole sectors
};

// The 8-character TR-DOS name of a tape file: the tape name cut after 8
// characters; a headerless file is named after the tape (its host name
// without the extension) and its block number, "game12", padded with spaces.
std::string TapeTrdName(const TapeFile& file, std::string_view tapePath);

// Program -> B (start the whole length, length the program without its
// variables, the autostart line in the 4-byte trailer 0x80 0xAA line after
// the bytes when there is one); Bytes and any unknown header type -> C with
// its start; arrays -> D with parameter 1 as the start (it holds the
// variable's letter); headerless -> C at 0. False, with why, for a file
// that cannot be a TR-DOS file: a header without data, nothing to store,
// more than 255 sectors, a name that begins with byte 0 or 1.
bool TapeFileAsTrd(std::span<const uint8_t> tape, const TapeFile& file, std::string_view tapePath,
                   TapeAsTrd& out, std::string* why);

// "file #N "name"" (or "file #N, block B" for a headerless one): how the
// messages name a tape file.
std::string TapeFileLabel(const TapeListing& listing, int index);

// The tape's files that would be written (indices empty: all of them), as
// a source of the write command measures them; refusals get one message
// each (TapeFileRefused) and are not counted.
struct TapePlan {
  std::vector<TapeAsTrd> files;
  std::vector<int> from;  // the listing index of each planned file
  std::vector<CoreMessage> refused;
  int sectors = 0;
};
void PlanTapeWrite(std::span<const uint8_t> tape, const TapeListing& listing, std::span<const int> indices,
                   std::string_view tapePath, TapePlan& plan);

// Appends the plan's files through the batch, each through AppendFileBytes:
// refused whole before anything is written when they do not all fit
// (NoRoomToCopy, DirectoryFull, FreeSpaceInUse).
bool WriteTapePlan(const TapePlan& plan, HostFile& dest, WriteBatch& batch, CoreMessage* message);

// One image file as a tape file: B -> Program (autostart line from the
// trailer, 32768 when there is none; parameter 2 the program length), C ->
// Bytes with its start, D -> Number array (a Character array when the
// start's high byte is a character array's variable byte), every other
// type -> Bytes. The header name is the 8-byte name and two spaces.
bool ImageFileAsTape(HostFile& image, const CatalogueEntry& entry, std::vector<uint8_t>& tap,
                     CoreMessage* message);

// Writes the entries (catalogue indices, in the order given) as one TAP
// file. With append, the target's bytes come first (a target that is not
// a whole TAP is refused, WrongTape). The target is replaced whole
// (ReplaceHostFileContents), so it is as it was or complete, whatever fails
// or whenever the process dies; a failed flush of the directory after the
// rename is reported although the new tape is in place.
// Refused first: an entry off the disk (BadAllocation), a read-only target
// (RemoveReadOnly), a target that is no regular file (CantOpenFile).
bool ExtractToTap(HostFile& image, std::span<const int> indices, const std::string& targetPath, bool append,
                  CoreMessage* message);
