// The help sources: plain UTF-8 text files in help/, compiled into the help
// file by pelmora-helpc. The syntax (also described at the top of
// help/00-main.txt):
//
//   # a comment line (a '#' in the first column)
//   @section NAME size=WIDTHxHEIGHT colour=COLOUR
//   @header [left|right|centre]      optional: the fixed lines that follow
//   @body                            ends the header; the scrolling text
//
// WIDTH is 10..74 and HEIGHT 5..22 (7..22 with a header), both counting the
// frame; HEIGHT may be "auto": as tall as the text needs, at most 22. The
// text is W = WIDTH - 4 columns wide. COLOUR is a colour name (below) or 0..15.
// Text markup:
//   {yellow}  {yellow on blue}  {on red}   set colours (the names: black,
//             blue, green, cyan, red, magenta, brown, lightgrey (grey),
//             darkgrey, lightblue, lightgreen, lightcyan, lightred,
//             lightmagenta, yellow, white)
//   {/}       back to the window's colours; every line ends with them
//   {38*─}    a character repeated (0..255 times)
//   {#196}    a character by its code page 437 code
//   {{        a "{"
// Characters are written as themselves (code page 437 glyphs in UTF-8).
// Trailing spaces and blank lines at the end of a section are dropped.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "help/helpfile.h"

// A section as parsed, with where it was written.
struct HelpSourceSection {
  HelpSectionText section;
  std::string topic;  // the name as written
  std::string file;
  int line = 0;
};

// Parses one source file and appends its sections. Each fault is added to
// errors as "file:line: message"; the result is false when there was one.
bool ParseHelpSource(std::string_view fileName, std::string_view source,
                     std::vector<HelpSourceSection>& sections, std::vector<std::string>& errors);
// Checks the sections of all files together: no name twice, at most 128.
bool CheckHelpSections(std::span<const HelpSourceSection> sections, std::vector<std::string>& errors);
