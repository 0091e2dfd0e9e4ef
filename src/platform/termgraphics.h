// The graphics screen on a terminal: which way to show it (the kitty
// graphics protocol, sixel, a desktop window, or block characters in the
// text grid), what the terminal answered about itself, where the picture
// goes, and the bytes of each way. Pure functions of their inputs and a
// view of what the terminal shows, so the bytes can be tested without one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics.h"

enum class GraphicsProtocol : uint8_t { Blocks, Kitty, Sixel, Window };

// The environment variable that overrides the choice: "kitty", "sixel",
// "window" or "blocks".
constexpr char GraphicsOverrideVariable[] = "PELMORA_GRAPHICS";
bool ParseGraphicsOverride(const char* value, GraphicsProtocol& protocol);
const char* GraphicsProtocolName(GraphicsProtocol protocol);

// What the terminal said in answer to GraphicsQueries.
struct TerminalAnswers {
  bool kitty = false;     // the kitty graphics query was answered OK
  bool sixel = false;     // the device attributes list sixel graphics (4)
  bool attributes = false;  // the device attributes answer came (it comes last)
  int cellWidth = 0, cellHeight = 0;  // pixels of one cell, 0 unknown
};

// The queries sent when the terminal is taken: a kitty graphics query, the
// cell size in pixels, then the primary device attributes, which every
// terminal answers, so its answer closes the others.
std::string GraphicsQueries(bool askKitty);

// tmux and GNU screen take an application string (ESC _ ... ESC \\), the
// form of the kitty graphics query, as the window's title, and pass no
// graphics on: there the query is not asked.
bool TakesApcAsTitle(const char* term, const char* tmux);

enum class ReplyStatus : uint8_t { None, NeedMore, Reply };
// Whether the pending input begins with a terminal's answer (an APC, DCS or
// OSC string, a device attributes or window report); an answer is taken
// into `answers` and its `consumed` bytes are not keys.
ReplyStatus ParseTerminalReply(std::span<const uint8_t> pending, size_t& consumed, TerminalAnswers& answers);

// The override first; then kitty, sixel, a window when a display exists,
// else blocks.
GraphicsProtocol ChooseGraphicsProtocol(const char* overrideValue, const TerminalAnswers& answers,
                                        bool haveDisplay);

// Where a picture of 640 x 480 goes on a terminal of columns x rows cells
// of cellWidth x cellHeight pixels: centred at its own size when it fits
// (one row kept free below it, so drawing never scrolls), else scaled down
// to fit; its top-left corner on a cell's corner (1-based cell). A size of
// 0 (unknown) is taken as small cells of 6 x 12, so the picture never runs
// past the bottom.
struct PictureLayout {
  int column = 1, row = 1;
  int width = GraphicsFrame::Width, height = GraphicsFrame::Height;  // shown size in pixels
  int columns = 0, rows = 0;     // cells covered
};
PictureLayout LayoutPicture(int columns, int rows, int cellWidth, int cellHeight);

// --- kitty graphics protocol ---
// What the terminal holds: up to two pictures transmitted (the two FLASH
// phases), one of them placed.
struct KittyView {
  struct Image {
    uint32_t id = 0;
    std::vector<uint8_t> pixels;  // the frame it was made from
    std::array<std::array<uint8_t, 3>, 16> palette{};
  };
  std::vector<Image> images;  // at most two, of the ids KittyImageIds
  uint32_t shown = 0;     // id of the placed image, 0 none
  bool cleared = false;   // the screen around the picture is black
  PictureLayout layout;
};
// Bytes that show the frame: placed from an image already transmitted
// (a blink), else transmitted and placed.
std::string KittyShow(KittyView& view, const GraphicsFrame& frame);
// Bytes that transmit the frame without showing it, so showing it later
// costs only a placement.
std::string KittyPreload(KittyView& view, const GraphicsFrame& frame);
// Bytes that delete every image the view transmitted.
std::string KittyClear(KittyView& view);
// The only image ids used, so an exit path can delete them blindly.
constexpr uint32_t KittyImageIds[2] = {7301, 7302};
// Deletes both images with their data; a constant for the exit paths.
extern const char KittyDeleteAll[];

// --- sixel ---
struct SixelView {
  std::vector<uint8_t> pixels;  // what the terminal shows, empty when unknown
  std::array<std::array<uint8_t, 3>, 16> palette{};
  bool cleared = false;
  PictureLayout layout;
  int cellWidth = 0, cellHeight = 0;
};
// Bytes that bring the terminal to the frame: the whole picture the first
// time, then only the rectangle of cells whose pixels changed when that is
// smaller.
std::string SixelShow(SixelView& view, const GraphicsFrame& frame);

// --- blocks in the text grid (libchafa) ---
struct BlockView {
  int columns = 80, rows = 25;
  int cellWidth = 0, cellHeight = 0;  // pixels of a cell, 0 unknown (taken as 1 x 2)
  bool trueColour = true;   // 24-bit colours, else the 16 ANSI colours
  bool asciiOnly = false;   // no Unicode: cells of background colour only
  bool repaint = true;
  std::vector<uint8_t> pixels;  // the frame last drawn
  std::array<std::array<uint8_t, 3>, 16> palette{};
  std::vector<uint32_t> glyphs, fg, bg;  // what each cell of the picture shows
  int left = 0, top = 0, width = 0, height = 0;  // the picture's cells (0-based corner)
};
// Bytes that bring the terminal to the frame, drawn by libchafa with block
// and quadrant characters, as large as the terminal allows and centred:
// everything after a repaint, then only the cells that changed. False when
// libchafa cannot draw it (the caller draws half blocks itself).
bool BlocksShow(BlockView& view, const GraphicsFrame& frame, std::string& out);

// The frame's colour numbers scaled to width x height (nearest neighbour);
// the frame's own size gives its pixels exactly.
std::vector<uint8_t> ScaledPixels(const GraphicsFrame& frame, int width, int height);
