// F5 / Alt+F5 from an image panel to a directory panel: the files of the
// image into one SCL archive, or one file into a HoBeta file, named in a
// small dialog.
#pragma once

enum class ExtractForm { Scl, HoBeta };

void ExtractFiles(ExtractForm form);
