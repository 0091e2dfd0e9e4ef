/*
 * Finds an entry by walking the panel in order, taking each entry's shown name and comparing its
 * start with the prefix. Only ASCII letters are folded; other bytes must match exactly.
 */
#include "panels/shownname.h"

#include "platform/dospath.h"

std::string ShownName(const Panel& panel, const PanelEntry& entry) {
  if (panel.imageMode || panel.findResults) return entry.name;
  return UnpadName(entry.name);
}

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool StartsWithNoCase(std::string_view name, std::string_view prefix) {
  if (prefix.size() > name.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (FoldCase(name[i]) != FoldCase(prefix[i])) return false;
  return true;
}

int FindEntryByPrefix(const Panel& panel, std::string_view prefix) {
  // An empty prefix matches the first entry not skipped, as there is nothing to compare.
  for (int i = 1; i <= EntryCount(panel); ++i) {
    const PanelEntry& e = panel.entries[static_cast<size_t>(i - 1)];
    // The way up has no name of its own to find.
    if (e.name.empty() || e.hostName == "..") continue;
    if (StartsWithNoCase(ShownName(panel, e), prefix)) return i;
  }
  return 0;
}
