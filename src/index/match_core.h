// What Find file and the index's search match: name masks over TR-DOS
// names with their type and over host names, and a byte sequence in a
// file's data.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trd.h"

// The masks of a field: separated by commas or spaces; none gives "*".
std::vector<std::string> SplitMasks(std::string_view text);
// "*" any run of characters, "?" any one; letters a-z and A-Z alike.
bool WildcardMatch(std::string_view pattern, std::string_view text);
// A mask with a dot is matched against "name.T" (the name without its
// trailing spaces, a dot, the type letter, which must be the same
// character); one without a dot against the name alone. A deleted entry
// matches only when asked, its lost first character then matching any.
bool MatchesMask(std::string_view mask, const CatalogueEntry& entry, bool includeDeleted);
bool MatchesAnyMask(const std::vector<std::string>& masks, const CatalogueEntry& entry, bool includeDeleted);
// The same rule over a name of any length without its trailing spaces (a
// tape file's 10 characters), its type letter and whether it is deleted.
bool MatchesNameMask(std::string_view mask, std::string_view name, uint8_t type, bool deleted, bool includeDeleted);
bool MatchesAnyNameMask(const std::vector<std::string>& masks, std::string_view name, uint8_t type, bool deleted,
                        bool includeDeleted);
// A host file name against the masks, as the name stands.
bool HostNameMatches(const std::vector<std::string>& masks, std::string_view fileName);
// Whether the data holds the sequence; with useMask the case of a-z and
// bit 7 of the data do not count, as in the viewer's Find.
bool DataContains(std::span<const uint8_t> data, std::span<const uint8_t> sequence, bool useMask);
