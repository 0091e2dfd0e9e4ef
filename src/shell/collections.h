// Entering files that hold other files: SCL archives as read-only image
// panels, archives as read-only directories of their members.
#pragma once
#include <string>

#include "panels/panel.h"

// Enter on the file hostName of the directory panel p (its directory the
// current one): true when the file is a collection this handles, shown
// now, or refused with a message; false for any other file.
bool EnterCollection(Panel& p, const std::string& hostName);

// Enter on an entry of a panel inside an archive: a member directory, "..",
// a nested archive, an image, SCL or tape member (opened read-only).
void EnterArchiveEntry(Panel& p, const PanelEntry& e);
// Up one member directory, out of a nested archive, or out of the archive
// with the cursor on it.
void ArchiveGoUp(Panel& p);
