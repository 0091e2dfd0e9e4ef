/*
 * Asks the terminal database about a type through setupterm and tigetstr, and frees the entry that
 * was loaded before giving the answer.
 */
#include "platform/termcaps.h"

#include <unistd.h>

#include <cstring>

// term.h defines a macro for every capability: it is kept to this file.
#include <curses.h>
#include <term.h>

bool TerminalAddressesCursor(const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  int error = 0;
  // An error of 0 (type not found) or -1 (no database) answers true.
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return error != 1;  // 1: a hardcopy terminal
  char cup[] = "cup";
  const char* move = tigetstr(cup);
  // tigetstr gives null for an absent capability and -1 for a name that is no string capability.
  const bool addresses = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return addresses;
}

bool TerminalScrollsRows(const char* term) {
  if (term == nullptr || *term == '\0') return false;
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return false;
  const struct {
    char name[4];
    const char* form;
  } wanted[] = {{"csr", "\x1b[%i%p1%d;%p2%dr"}, {"dl", "\x1b[%p1%dM"}, {"dl1", "\x1b[M"},
                {"il", "\x1b[%p1%dL"}, {"il1", "\x1b[L"}};
  bool all = true;
  for (const auto& w : wanted) {
    char name[4];
    std::memcpy(name, w.name, sizeof name);
    const char* have = tigetstr(name);
    // The match is exact: a form with padding such as "$<5>" added counts as missing.
    all = all && have != nullptr && have != reinterpret_cast<char*>(-1) && std::strcmp(have, w.form) == 0;
  }
  del_curterm(cur_term);
  return all;
}
