// The graphics screen in a desktop window (SDL2, loaded when first wanted) for terminals that show no
// pictures: 640 x 480 pixels, keys read from the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"

// Whether a desktop display is named in the environment.
bool DesktopDisplayNamed();
// Whether SDL (libSDL2-2.0.so.0, loaded at run time) is installed.
bool DesktopWindowAvailable();
// Opens the window (raised, with the focus where the desktop allows);
// false with the reason when SDL cannot.
bool OpenGraphicsWindow(std::string& reason);
bool GraphicsWindowOpen();
// Shows the frame in the window.
void ShowInGraphicsWindow(const GraphicsFrame& frame);
// Handles the window's events; a key pressed in it is returned (closing
// the window counts as Esc). False when no key came.
bool PollGraphicsWindow(KeyEvent& key);
void CloseGraphicsWindow();
// What the window shows, 0xRRGGBB per pixel row by row (640 x 480); false
// when no window is open.
bool ReadGraphicsWindow(std::vector<uint32_t>& rgb);
