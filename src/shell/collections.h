// Entering files that hold other files: SCL archives as read-only image
// panels.
#pragma once
#include <string>

#include "panels/panel.h"

// Enter on the file hostName of the directory panel p (its directory the
// current one): true when the file is a collection this handles, shown
// now, or refused with a message; false for any other file.
bool EnterCollection(Panel& p, const std::string& hostName);
