// Find file without a screen: what a search asks for, the hits of one
// container, and the search of a tree read by several threads; the
// program's Find file runs it behind its progress window.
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

// Walks the tree below root (as WalkContainers does) on this thread and
// has `readers` threads (at least one) search the containers it finds, no
// more than a few dozen ahead of the hits taken in. The hits are taken in
// on this thread in the order of the walk, each container's as
// SearchContainer gives them, so that they come out as one thread alone
// would find them; an archive's members as they are searched. keepGoing
// is called on this thread after each container taken in and every 20 ms
// while the readers work, with the path of the container being searched
// (the first one not taken in); false stops the search: the readers
// finish the container (an archive: the member) they are in, and the hits
// are those taken in so far. False when stopped.
bool SearchTree(const std::string& root, const FindRequest& request, int readers,
                const std::function<bool(const std::string& searching)>& keepGoing, std::vector<FindHit>& hits,
                std::vector<std::string>& unreadable);

// For tests: hook(step, path) runs on the searching thread as the walk
// hands a container to the readers (before any reads it) and after its
// hits are taken in, so that a test can remove a file or type a key just
// then; nullptr for none.
enum class FindStep { Queued, Taken };
void SetFindStepHook(void (*hook)(FindStep step, const std::string& path));
