// F5 / Alt+F5 / Alt+F6 from an image panel to a directory panel: the files
// of the image into one SCL archive, one file into a HoBeta file, or the
// files onto one TAP file (new, or appended to an existing one), named in
// a small dialog.
#pragma once

enum class ExtractForm { Scl, HoBeta, Tap };

void ExtractFiles(ExtractForm form);
