// What the terminal database says of a terminal type.
#pragma once

// Whether a terminal of this TERM can address its cursor, which a
// full-screen program needs: not when TERM is unset, empty or "dumb", nor
// when the terminal database knows the type as a hardcopy terminal or one
// without cursor addressing ("cup"). A type the database does not know is
// given the benefit of the doubt.
bool TerminalAddressesCursor(const char* term);
