// The ZXWord text view: the file's bytes as lines on rows 2 to 24,
// scrolled by lines and sideways by columns.
#pragma once
#include <cstdint>
#include <span>

#include "viewer/zxword_core.h"

// The view of Session's file; always ends the viewer (ViewEnd).
int ZxWordView();

// Draws the lines from the position's top line on, rows 2 to 24.
void DrawTextPage(std::span<const uint8_t> text, const TextPosition& position);
