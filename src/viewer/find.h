// The Find dialog shared by the viewer and the disk editor, and the box
// that says a search found nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starts from FindText and UseMask (Space on the option toggles UseMask at
// once). True when confirmed with a text that parses: text and sequence
// are given back, and the caller stores them in FindText and
// SearchSequence. False on Esc.
bool FindDialog(std::string& text, std::vector<uint8_t>& sequence);

// "Search sequence not found." in a red box, closed by Enter, Esc or
// Space; with a help topic F1 opens it. Draws over the current screen and
// ends with the whole-screen window; the caller saves and restores.
void ShowSequenceNotFound(const std::string& topic);
