// The help window: shows one section of the help file.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// Whether F1 opens help at all. Set at start; cleared for good when the help
// file is missing or malformed.
extern bool HelpEnabled;
// Shows the section of the help file named by the topic, and puts back
// exactly what was on the screen: the cells, the text window, the cursor and
// the colours.
void ShowHelp(const std::string& topic);
// The same with the help file at the given host path (the program's own is
// HelpFilePath()).
void ShowHelpFrom(const std::string& path, const std::string& topic);
// "Pelmora.hlp" in the directory holding the program file.
std::string HelpFilePath();

// The pieces of the window, apart for testing.

// One line of a section drawn in a text width of W columns, from pos: the
// markup to write (cut at W columns; repeat items shortened; colour items
// kept after the cut) and its visible width. pos moves past the line's CR.
std::string HelpLineMarkup(std::span<const uint8_t> text, size_t& pos, int width, int& visible);
// Spaces before a header line of the given visible width.
int HelpLeadingSpaces(int alignment, int width, int visible);
// The first body line shown after an extended key, with V visible lines of
// L; the same top when the key changes nothing.
int HelpScrolledTop(uint8_t key, int top, int visibleLines, int lines);
