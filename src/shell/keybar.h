// The key bar on row 25: what F1-F10 do now, and the command code behind
// each slot.
#pragma once
#include <array>
#include <cstdint>

// Slots 1-10 (index 0 unused); 0 = nothing.
extern std::array<uint8_t, 11> KeyBar;

void DrawKeyBar(bool full);
