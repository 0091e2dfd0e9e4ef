// The View menu's commands on the loaded file: change origin, go to
// address, find, search next and address swap. They draw their dialogs
// over the current screen; the menu saves and restores it.
#pragma once
#include <cstdint>
#include <string>

// Reads an address into the edit field the caller has placed (InputLine
// with the topic) until Enter gives a well-formed address or the user
// gives up; the value goes to `value`. `accept` may refuse a well-formed
// value (the fault is then put at the end of the text). False on Esc or an
// empty text.
bool ReadAddress(const std::string& topic, uint32_t& value, bool (*accept)(uint32_t value));

void ChangeOrigin();
void GotoAddress();
// True when the sequence was found (the page then starts at it).
bool ViewFind();
bool ViewSearchNext();
// True when the two stored positions differed and were exchanged.
bool AddressSwap();
