/*
 * Passes help requests through one replaceable function pointer, null until a handler is set.
 */
#include "ui/helphook.h"

namespace {
HelpHandler CurrentHelpHandler = nullptr;
}  // namespace

void SetHelpHandler(HelpHandler handler) { CurrentHelpHandler = handler; }

void RequestHelp(const std::string& topic) {
  if (CurrentHelpHandler != nullptr) CurrentHelpHandler(topic);
}
