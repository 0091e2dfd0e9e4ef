// The help window: shows one section of the help file.
#pragma once
#include <string>

// Whether F1 opens help at all.
extern bool HelpEnabled;
// Shows the section of the help file named by the topic, and puts back
// exactly what was on the screen.
void ShowHelp(const std::string& topic);
