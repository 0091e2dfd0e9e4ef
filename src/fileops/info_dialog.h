// The Information dialog: the disk-information sector of the active image
// panel's image, each stored number beside the value its catalogue implies.
#pragma once

void InformationDialog();
