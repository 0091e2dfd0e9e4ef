// F1 in a dialog: the toolkit asks for help through this hook, which the
// program sets at start-up to its help window. Unset, F1 does nothing.
#pragma once
#include <string>

using HelpHandler = void (*)(const std::string& topic);
void SetHelpHandler(HelpHandler handler);
// Shows the help section named by the topic, when a handler is set.
void RequestHelp(const std::string& topic);
