// A directory panel inside an archive: the archive's members as a
// read-only directory tree, read from the archive's directory once when
// it is entered.
#pragma once
#include <string>

#include "panels/panel.h"
#include "platform/stagedfile.h"

inline bool InArchive(const Panel& panel) { return !panel.archiveHostName.empty(); }
// Lists the archive hostName (in the panel's directory, the current one)
// and shows its top; false after a message when it cannot be listed.
bool EnterArchivePanel(Panel& panel, const std::string& hostName);
// Enters the archive that is the member memberPath of the archive shown
// (one level deep only); false after a message.
bool EnterNestedArchive(Panel& panel, const std::string& memberPath);
// Back from a nested archive to the one holding it, the cursor on it.
bool LeaveNestedArchive(Panel& panel);
// Rebuilds the entries of the member directory shown from the listing,
// the cursor on cursorName (a member path) or on entry 1.
bool ReadArchivePanel(Panel& panel, const std::string& cursorName);
// Shows the member directory that holds the member at placedPath (as
// PlacedMemberPath gives it; through the nested archive it names first,
// "inner.zip/games/elite.trd"), the cursor on the member; false after a
// message when it cannot be shown, or without one when the archive no
// longer holds it.
bool ShowArchiveMember(Panel& panel, const std::string& placedPath);
// Forgets the archive: the panel is a plain directory panel again (its
// entries are left for the caller to rebuild).
void LeaveArchive(Panel& panel);
// The path members are read from: the archive, or the nested archive
// staged in memory.
std::string ArchiveReadPath(const Panel& panel);
// C:\zx\games.zip\arcade: the panel's directory, the archive, the nested
// archive and the member directory.
std::string ArchivePanelTitle(const Panel& panel);
// The path a command reads an entry's file from: its host name, or inside
// an archive the member unpacked into `holder` (a sealed memory file);
// empty after a message when the member cannot be read.
std::string EntrySourcePath(const Panel& panel, const PanelEntry& entry, StagedFile& holder);
// The name an entry's file is written out under: its host name, or a
// member's last path component, cleaned (MemberFileName).
std::string EntryTargetName(const Panel& panel, const PanelEntry& entry);
// What a member is by its name: an image, SCL archive, HoBeta file, tape
// or an archive; the only files an archive panel lists.
enum class MemberKind { Other, Image, Scl, HoBeta, Tape, Archive };
MemberKind MemberKindOf(const std::string& memberPath);
