/*
 * Turns a message record into its text and its help topic, and fills such records for code that
 * fails. The two switches are separate lists over the same kinds, so a new kind needs a line in
 * both. The Report functions do nothing to a null record and return false either way, which lets a
 * failing caller report and return in one statement.
 */
#include "formats/messages.h"

#include <utility>

std::string MessageText(const CoreMessage& m) {
  // There is no default case, so a compiler that checks enum switches can point out a kind left
  // out. The return after the switch covers values outside the enum.
  switch (m.kind) {
    case MessageKind::None: return {};
    case MessageKind::BadAllocation: return "Bad allocation of file \"" + m.first + "\".";
    case MessageKind::SameSectors:
      return "Files \"" + m.first + "\" and \"" + m.second + "\" has same sectors.";
    case MessageKind::TrdFatError: return "FAT of the TRD error.";
    case MessageKind::WrongTrd: return "Wrong format of the TRD file.";
    case MessageKind::WrongScl: return "Wrong format of the SCL file.";
    case MessageKind::WrongHoBeta: return "Wrong format of the HoBeta file.";
    case MessageKind::CantOpenFile: return "Can't open the file \"" + m.first + "\".";
    case MessageKind::RemoveReadOnly: return "Please remove \"read only\" protection.";
    case MessageKind::NoRoomToCopy: return "There isn't enough room to copy.";
    case MessageKind::DirectoryFull: return "Directory full.";
    case MessageKind::CopyItself: return "You can't copy a file to itself.";
    case MessageKind::DiskSqueezed: return "Disk already squeezed.";
    case MessageKind::CantCreateTemp: return "Can't create temporary file.";
    case MessageKind::NoRoomForTemp: return "There isn't enough room to create temporary file.";
    case MessageKind::NoRoomToMakeTrd: return "There isn't enough room to make TRD.";
    case MessageKind::FreeSpaceInUse: return "Free space of the disk overlaps file \"" + m.first + "\".";
    case MessageKind::ReservedName:
      // Here second fills the place of the byte, not of another file's label.
      return "The name in \"" + m.first + "\" begins with byte " + m.second + ".";
    case MessageKind::WrongTape: return "Wrong format of the tape file.";
    case MessageKind::TapeFileRefused: return "Tape file " + m.first + " not written: " + m.second + ".";
    // Only the code is shown; the file name that ReportIoError keeps in first is not part of the
    // text.
    case MessageKind::IoError: return "Runtime error " + std::to_string(m.error);
  }
  return {};
}

std::string MessageTopic(MessageKind kind) {
  switch (kind) {
    case MessageKind::None: return {};
    // This topic also serves TrdFatError and FreeSpaceInUse, so a topic does not identify its
    // kind.
    case MessageKind::BadAllocation: return "FATError";
    case MessageKind::SameSectors: return "SameSectors";
    case MessageKind::TrdFatError: return "FATError";
    case MessageKind::WrongTrd: return "WrongTRD";
    case MessageKind::WrongScl: return "WrongSCL";
    case MessageKind::WrongHoBeta: return "WrongHOB";
    case MessageKind::CantOpenFile: return "FileNotFound";
    case MessageKind::RemoveReadOnly: return "RemoveRO";
    case MessageKind::NoRoomToCopy: return "NoRoomToCopy";
    case MessageKind::DirectoryFull: return "DirFull";
    case MessageKind::CopyItself: return "CopyItself";
    case MessageKind::DiskSqueezed: return "DiskSqueezed";
    case MessageKind::CantCreateTemp: return "TMPError";
    case MessageKind::NoRoomForTemp: return "NoRoomToTMP";
    case MessageKind::NoRoomToMakeTrd: return "NoRoomToMkTRD";
    case MessageKind::FreeSpaceInUse: return "FATError";
    case MessageKind::ReservedName: return "ReservedName";
    case MessageKind::WrongTape: return "WrongTape";
    case MessageKind::TapeFileRefused: return "TapeFile";
    case MessageKind::IoError: return {};
  }
  return {};
}

bool Report(CoreMessage* message, MessageKind kind, std::string first, std::string second) {
  if (message) {
    // Every field is set, so a record used again keeps no name, code or reason from an earlier
    // failure.
    message->kind = kind;
    message->first = std::move(first);
    message->second = std::move(second);
    message->error = 0;
    message->reason.clear();
  }
  return false;
}

bool ReportWithReason(CoreMessage* message, MessageKind kind, std::string reason) {
  Report(message, kind);
  // The reason must be set after Report, which clears it.
  if (message) message->reason = std::move(reason);
  return false;
}

bool ReportIoError(CoreMessage* message, int error, std::string fileName) {
  if (message) {
    message->kind = MessageKind::IoError;
    message->first = std::move(fileName);
    message->second.clear();
    // An error of 0 therefore reads "Runtime error 30" in MessageText.
    message->error = error != 0 ? error : 30;  // a failure without a code counts as a read fault
    message->reason.clear();
  }
  return false;
}
