#include <gtest/gtest.h>

#include "platform/termcaps.h"

namespace {

// What the terminal database says (infocmp -1 TYPE): xterm, tmux, GNU
// screen and the Linux console have a scroll region and line insert and
// delete in the ANSI forms; a VT100 has the region but neither insert nor
// delete, a VT52 none of them; a type the database lacks is not trusted.
TEST(TermCaps, RowsAreScrolledOnlyWhereTheDatabaseGivesRegionAndLineEdits) {
  const struct {
    const char* term;
    bool scrolls;
  } cases[] = {{"xterm-256color", true}, {"tmux-256color", true}, {"screen", true},   {"linux", true},
               {"vt100", false},         {"vt52", false},         {"no-such-terminal", false},
               {"", false},              {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    EXPECT_EQ(TerminalScrollsRows(c.term), c.scrolls);
  }
}

}  // namespace
