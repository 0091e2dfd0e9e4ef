// Find file without a screen: what a search asks for, and the hits of one
// container; the program's Find file walks a tree with it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index/collection_core.h"

struct FindRequest {
  std::vector<std::string> masks;   // SplitMasks of the mask field
  bool byType = false;
  uint8_t type = 0;
  std::vector<uint8_t> containing;  // empty: any data
  bool useMask = false;             // containing: letters without case, bit 7 not counted
  bool deleted = false;             // deleted entries too
};

struct FindHit {
  std::string container;  // host path (of the archive, for a member's file)
  std::string member;     // the path inside the archive; empty for none
  ContainerKind kind = ContainerKind::None;  // the kind of the file's own container
  bool byHostName = false;  // the container itself, matched by its host name
  CollectedFile file;       // the TR-DOS file (without its data)
};

// The hits of one container, in catalogue order: first the container itself
// when only masks are asked and its host name matches one, then each file
// that matches the masks, the type and the data asked for (a tape file by
// its whole stored name). An archive gives the hits of each container in
// it, in the archive's order. Each container that cannot be read, or a
// tape cut short (searched up to the cut; the
// path, or the archive's path and the member's, joined by '/') goes to
// unreadable, and the search goes on with the next; false when the file
// given could not be read at all or to its end. keepGoing, when given, is
// asked after each container of an archive: false stops there.
bool SearchContainer(const std::string& path, const FindRequest& request, std::vector<FindHit>& hits,
                     std::vector<std::string>& unreadable, const std::function<bool()>& keepGoing = nullptr);
