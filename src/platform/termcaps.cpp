#include "platform/termcaps.h"

#include <unistd.h>

#include <cstring>

// term.h defines a macro for every capability: it is kept to this file.
#include <curses.h>
#include <term.h>

bool TerminalAddressesCursor(const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) return error != 1;  // 1: a hardcopy terminal
  char cup[] = "cup";
  const char* move = tigetstr(cup);
  const bool addresses = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return addresses;
}
