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

namespace {

bool FileMatches(const FindRequest& request, const CollectedFile& f) {
  const bool named = f.onTape ? MatchesAnyNameMask(request.masks, f.tapeName, f.entry.type, false, request.deleted)
                              : MatchesAnyMask(request.masks, f.entry, request.deleted);
  if (!named) return false;
  if (request.byType && f.entry.type != request.type) return false;
  return request.containing.empty() || DataContains(f.data, request.containing, request.useMask);
}

void AddHits(const std::string& path, ContainerListing& listing, const FindRequest& request,
             std::vector<FindHit>& hits) {
  for (CollectedFile& f : listing.files) {
    if (!FileMatches(request, f)) continue;
    f.data = {};
    hits.push_back({path, listing.member, listing.kind, false, std::move(f)});
  }
}

}  // namespace

bool SearchContainer(const std::string& path, const FindRequest& request, std::vector<FindHit>& hits,
                     std::vector<std::string>& unreadable, const std::function<bool()>& keepGoing) {
  const ContainerKind kind = ContainerKindOf(path);
  const size_t slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!request.byType && request.containing.empty() && !NamesEveryContainer(request.masks) &&
      HostNameMatches(request.masks, fileName))
    hits.push_back({path, {}, kind, true, {}});
  // The data is read only when it is searched.
  const bool withData = !request.containing.empty();
  if (kind == ContainerKind::Archive) {
    std::string error;
    const bool whole = ReadArchiveContainers(path, withData, [&](ContainerListing& listing) {
      // A tape cut short is searched up to the cut, and reported.
      if (!listing.error.empty() || listing.cut) unreadable.push_back(path + "/" + listing.member);
      if (listing.error.empty()) AddHits(path, listing, request, hits);
      return !keepGoing || keepGoing();
    }, error);
    if (!whole) unreadable.push_back(path);
    return whole;
  }
  ContainerListing listing;
  if (!ReadContainer(path, withData, listing)) {
    unreadable.push_back(path);
    return false;
  }
  AddHits(path, listing, request, hits);
  if (listing.cut) unreadable.push_back(path);
  return true;
}
