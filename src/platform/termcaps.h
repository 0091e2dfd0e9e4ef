// What the terminal database says of a terminal type.
#pragma once

// Whether a terminal of this TERM can address its cursor, which a
// full-screen program needs: not when TERM is unset, empty or "dumb", nor
// when the terminal database knows the type as a hardcopy terminal or one
// without cursor addressing ("cup"). A type the database does not know is
// given the benefit of the doubt.
bool TerminalAddressesCursor(const char* term);

// Whether the terminal database gives this TERM a scroll region and line
// insert and delete in the ANSI forms ("CSI t;b r", "CSI n L", "CSI n M"),
// so rows that moved on screen can be moved rather than redrawn. A type the
// database does not know is not given the benefit of the doubt here.
bool TerminalScrollsRows(const char* term);
