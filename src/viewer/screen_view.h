// The screen picture view: the first 6912 bytes of a file shown as a ZX
// Spectrum screen on the 640 x 480 graphics screen, FLASH cells blinking,
// until a key is pressed.
#pragma once
#include <cstdint>
#include <string>

#include "panels/panel.h"
#include "viewer/screen_core.h"

// Reads the picture of the entry from the image (relative to the current
// directory) and shows it; always ends the viewer (255).
int ScreenImageView(const PanelEntry& entry, uint32_t dataOffset, const std::string& imagePath);

// Shows the picture until a key is pressed; the key is consumed. The caller
// restores the text screen's contents afterwards.
void ShowScreenPicture(const ScreenBuffer& screen);
