// The name fields of the extract and make dialogs.
#pragma once
#include <string>

// ValidateDosName as the dialogs apply it: when the name is refused, the
// field's cursor goes to the fault, the bell sounds, the clear-on-first-key
// flag is cleared, and true is returned (the dialog stays open).
bool RefuseDosName(const std::string& name, bool& clearOnFirstKey);
