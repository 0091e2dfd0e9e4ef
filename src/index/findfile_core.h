// Find file without a screen: what a search asks for, and the hits of one
// container; the program's Find file walks a tree with it.
#pragma once
#include <cstdint>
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
  std::string container;  // host path
  ContainerKind kind = ContainerKind::None;
  bool byHostName = false;  // the container itself, matched by its host name
  CollectedFile file;       // the TR-DOS file (without its data)
};

// The hits of one container, in catalogue order: first the container itself
// when only masks are asked and its host name matches one, then each file
// that matches the masks, the type and the data asked for. False with the
// reason when the container cannot be read (its hits so far are none).
bool SearchContainer(const std::string& path, const FindRequest& request, std::vector<FindHit>& hits,
                     std::string& error);
