// Find file (Alt+F7): the dialog, the search of the tree below a directory
// into its images, SCL archives, HoBeta files, tapes and archives with a
// progress window that Esc stops, and the hits found.
#pragma once
#include <string>
#include <vector>

#include "index/findfile_core.h"

struct FindFileOutcome {
  std::string maskText;                  // the mask field as confirmed
  std::vector<FindHit> hits;             // in the order found: by path
  std::vector<std::string> unreadable;   // containers that could not be read (members: archive/member)
  bool stopped = false;                  // Esc ended the search early
};

// The dialog keeps its fields from one Find to the next.
struct FindFileFields {
  std::string mask = "*";
  std::string type;
  std::string containing;
  bool deleted = false;
};
extern FindFileFields FindFileLast;

// How many threads read the containers; 0: one for each core, at most 8.
extern int FindFileReaders;

// Runs the dialog; false when it was cancelled. On confirming, searches
// below hostRoot (a host path) and gives what was found.
bool RunFindFile(const std::string& hostRoot, FindFileOutcome& outcome);
