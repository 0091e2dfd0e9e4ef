// The Header dialog: the catalogue entry of the file under the cursor of
// the active image panel, and the autostart line of a BASIC program.
#pragma once

void HeaderDialog();
