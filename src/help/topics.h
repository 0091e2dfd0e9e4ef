// Every help topic the program's screens and dialogs name, also those of
// dialogs still to be written. The help file has a section for each; a test
// checks this list, and the topics found in the code, against the built
// help file.
#pragma once
#include <array>
#include <string_view>

constexpr std::array<std::string_view, 72> HelpTopics = {
    // The main screen, favourites, selection.
    "MAIN", "ChDir", "SaveCurDir", "Select", "Deselect",
    // Shared messages and questions.
    "FileNotFound", "DirNotFound", "RemoveRO", "OverWrite", "ConfirmSave",
    // Drives.
    "ChooseDrive", "DriveError", "DriveNotReady",
    // Image formats.
    "WrongTRD", "WrongSCL", "WrongHOB", "FATError", "SameSectors", "ReservedName",
    // Copy, write, extract.
    "Copy", "CopyTRD", "Write", "CopyItself", "NoRoomToCopy", "DirFull", "CopySCL", "CopyHobeta",
    "MoreThanOne",
    // Tapes.
    "Tapes", "CopyTAP", "WrongTape", "TapeFile",
    // Make, delete, undelete.
    "MkTRD", "NoRoomToMkTRD", "Delete", "CantDelete", "UnErase",
    // Squeeze and clean.
    "Defrag", "Clean", "DiskSqueezed", "TMPError", "NoRoomToTMP",
    // Information and header.
    "Info", "Header", "CheckName",
    // The viewer.
    "ViewSelect", "CantViewAsFile", "BadAlloc", "ViewMenu", "SaveChanges", "ViewHEXdump", "EditDump",
    "ViewZ80", "EditZ80", "ViewBASIC", "ViewExtended", "BASICDestroyed", "ViewZXWord",
    // Find and go to.
    "Find", "SeqNotFound", "GotoAddress", "ChangeOrg",
    // The disk editor.
    "EditTRD", "MenuTRD", "GotoTrSec", "GotoFile", "ReloadTrack", "NeedSaveChanges", "WriteError",
    "ExtractChunk", "InputFromHobeta", "NotCODE",
};
