// The BASIC listing and the extended listing: the program is listed into a
// work file of 80-byte records, which is shown 23 records at a time and
// erased when the view ends, whatever ends it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/hostfile.h"
#include "viewer/basic_core.h"

// Where the work file goes: the program's work directory (beside the
// program, or the temporary directory when that is not writable) while this
// is empty; tests name a scratch directory of their own.
extern std::string ListingWorkDirectory;

// The view of Session's file; always ends the viewer (ViewEnd).
int BasicListingView(ListingKind kind);
// The same with the work file in the given host directory.
int BasicListingViewIn(ListingKind kind, const std::string& workDirectory);

// Draws rows 2 to 24 from the records of the open work file, from record
// `top` on. False when the file cannot be read (the error in *error).
bool DrawListingPage(HostFile& listing, uint32_t recordCount, uint32_t top, int* error);
