// F7 in a directory panel: a new blank image, named in a small dialog.
#pragma once

void MakeImage();
