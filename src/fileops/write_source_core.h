// Writing host files into an image: HoBeta files, SCL archives, whole
// TRD images and tapes (TAP, TZX), each source written completely or not
// at all (a tape: each of its files), every file through AppendFile.
// Names are not compared with the destination's.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "formats/messages.h"
#include "formats/trd.h"

enum class SourceKind { None, HoBeta, Scl, Trd, Tape };

// From the extension of the file name: lower-cased, at most its first 4
// characters; "$" after the dot is HoBeta, ".scl" SCL, ".trd" TRD, ".tap"
// and ".tzx" a tape.
SourceKind SourceKindOf(std::string_view fileName);

struct SourceNeeds {
  int sectors = 0;
  int entries = 0;
  int refused = 0;  // a tape's files that cannot become TR-DOS files (not counted above)
};

// Opens the source read-only and tells what it needs, or why it cannot be
// written: WrongHoBeta (also for 0 sectors), WrongScl (also for a record
// of 0 sectors), WrongTrd, TrdFatError, WrongTape (also for a tape whose
// reading stops at a damaged or unknown block), CantOpenFile.
bool MeasureSource(const std::string& path, SourceNeeds& needs, CoreMessage* message);

// Appends every file of the source to the open destination through the
// batch. The source is measured again and refused whole, before anything
// is written, when it does not fit (NoRoomToCopy, DirectoryFull). A TRD
// source takes the live entries of its catalogue as it stood when the
// call began, so an image written into itself appends only the files it
// held before and never reads back what was just appended.
// A tape's files that cannot be TR-DOS files are left out, one
// TapeFileRefused message each in *refused; the others are written.
bool WriteSource(const std::string& path, HostFile& dest, WriteBatch& batch, CoreMessage* message,
                 std::vector<CoreMessage>* refused = nullptr);

// One source of a batch as the write command handles it.
enum class SourceOutcome {
  Written,  // appended (a kind-none file needs nothing and counts as done)
  Skipped,  // its format test failed, or some of a tape's files were refused: the batch goes on
  Stopped,  // it cannot be opened, does not fit, or a transfer failed: the batch stops
};
// A tape with refused files: its other files are written, the outcome is
// Skipped with the first refusal as the message and all of them in *refused.
SourceOutcome AddSource(const std::string& path, HostFile& dest, WriteBatch& batch,
                        CoreMessage* message, std::vector<CoreMessage>* refused = nullptr);
