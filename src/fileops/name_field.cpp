/*
 * Uses the position ValidateDosName gives to place the shared EditField's cursor where the dialog
 * resumes.
 */
#include "fileops/name_field.h"

#include "formats/dosname.h"
#include "platform/console.h"
#include "ui/inputline.h"

bool RefuseDosName(const std::string& name, bool& clearOnFirstKey) {
  int cursor = 0;
  if (ValidateDosName(name, &cursor)) return false;
  EditField.cursor = cursor;
  Bell();
  clearOnFirstKey = false;
  return true;
}
