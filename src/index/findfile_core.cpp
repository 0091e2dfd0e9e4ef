#include "index/findfile_core.h"

#include "index/match_core.h"

namespace {

// A mask of wildcards only ("*", "*.*", "?.?") would name every container.
bool NamesEveryContainer(const std::vector<std::string>& masks) {
  for (const std::string& m : masks)
    if (m.find_first_not_of("*?.") == std::string::npos) return true;
  return false;
}

}  // namespace

bool SearchContainer(const std::string& path, const FindRequest& request, std::vector<FindHit>& hits,
                     std::string& error) {
  const ContainerKind kind = ContainerKindOf(path);
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!request.byType && request.containing.empty() && !NamesEveryContainer(request.masks) &&
      HostNameMatches(request.masks, fileName))
    hits.push_back({path, kind, true, {}});
  ContainerListing listing;
  // The data is read only when it is searched.
  if (!ReadContainer(path, !request.containing.empty(), listing)) {
    error = listing.error;
    return false;
  }
  for (CollectedFile& f : listing.files) {
    if (!MatchesAnyMask(request.masks, f.entry, request.deleted)) continue;
    if (request.byType && f.entry.type != request.type) continue;
    if (!request.containing.empty() && !DataContains(f.data, request.containing, request.useMask)) continue;
    f.data = {};
    hits.push_back({path, kind, false, std::move(f)});
  }
  return true;
}
