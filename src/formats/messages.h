// The messages that the format and file-operation cores report. The cores
// show nothing: they hand back which message applies and the names it
// carries, and the caller shows it (a MessageBox in the program, a line on
// standard error in the batch tool).
#pragma once
#include <string>

enum class MessageKind : int {
  None,
  BadAllocation,   // "Bad allocation of file "{first}"."            FATError
  SameSectors,     // "Files "{first}" and "{second}" has same sectors."  SameSectors
  TrdFatError,     // "FAT of the TRD error."                          FATError
  WrongTrd,        // "Wrong format of the TRD file."                  WrongTRD
  WrongScl,        // "Wrong format of the SCL file."                  WrongSCL
  WrongHoBeta,     // "Wrong format of the HoBeta file."               WrongHOB
  CantOpenFile,    // "Can't open the file "{first}"."                 FileNotFound
  RemoveReadOnly,  // "Please remove "read only" protection."          RemoveRO
  NoRoomToCopy,    // "There isn't enough room to copy."               NoRoomToCopy
  DirectoryFull,   // "Directory full."                                DirFull
  CopyItself,      // "You can't copy a file to itself."               CopyItself
  DiskSqueezed,    // "Disk already squeezed."                         DiskSqueezed
  CantCreateTemp,  // "Can't create temporary file."                   TMPError
  NoRoomForTemp,   // "There isn't enough room to create temporary file."  NoRoomToTMP
  NoRoomToMakeTrd, // "There isn't enough room to make TRD."           NoRoomToMkTRD
  FreeSpaceInUse,  // "Free space of the disk overlaps file "{first}"."   FATError
  ReservedName,    // "The name in "{first}" begins with byte {second}."  ReservedName
  WrongTape,       // "Wrong format of the tape file."                 WrongTape
  TapeFileRefused, // "Tape file {first} not written: {second}."       TapeFile
  IoError,         // an unexpected read or write failure: "Runtime error {error}"
};

struct CoreMessage {
  MessageKind kind = MessageKind::None;
  std::string first;   // a file name or entry label
  std::string second;  // the second label of SameSectors
  int error = 0;       // host error code of IoError
  std::string reason;  // why a format test failed, for the batch tool (not shown in boxes)
};

// The message's text exactly as the user sees it (names as raw bytes).
std::string MessageText(const CoreMessage& message);
// The help topic of the message's box; empty for IoError.
std::string MessageTopic(MessageKind kind);

// Fills *message when it is not null; always returns false so that callers
// can write "return Report(message, ...);".
bool Report(CoreMessage* message, MessageKind kind, std::string first = {},
            std::string second = {});
bool ReportIoError(CoreMessage* message, int error, std::string fileName = {});
// Report with the reason a format test gave.
bool ReportWithReason(CoreMessage* message, MessageKind kind, std::string reason);
