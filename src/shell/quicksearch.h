// Quick search: Alt+letter in a panel opens a search field at the panel's
// bottom; each typed character moves the cursor to the first entry whose
// shown name starts with the text typed so far.
#pragma once
#include <cstdint>

// The letter (a-z) an Alt+letter key code stands for; 0 for any other key.
char QuickSearchLetter(uint8_t scan);
// Runs the field in the active panel, starting with the letter typed. Enter
// or any key the field does not take closes it and acts as on the panel;
// Esc closes it and leaves the cursor where the search put it.
void QuickSearch(char first);
