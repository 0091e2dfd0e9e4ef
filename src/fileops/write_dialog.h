// F5 from a directory panel to an image panel: HoBeta files, SCL archives
// and TRD images written into the image.
#pragma once

void WriteFiles();
