// The graphics protocols' bytes against their documented forms: the
// terminal's answers to the queries, the layout of the picture, the kitty
// graphics commands and the sixel images (decoded back here by hand).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/termgraphics.h"

namespace {

// The span borrows the string's bytes, so the string has to outlive it; the size is passed along,
// so no terminating zero is needed.
std::span<const uint8_t> TermgraphicsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TerminalReplies, AnswersAreTakenAndKeysAreNot) {
  struct Case {
    std::string bytes;
    ReplyStatus status;
    size_t consumed;
    bool kitty, sixel, attributes;
    int cellWidth, cellHeight;
  };
  const Case cases[] = {
      {"\x1b_Gi=7300;OK\x1b\\x", ReplyStatus::Reply, 14, true, false, false, 0, 0},
      {"\x1b_Gi=7300;ENOENT:bad\x1b\\", ReplyStatus::Reply, 22, false, false, false, 0, 0},
      {"\x1b_Gi=12;OK\x1b\\", ReplyStatus::Reply, 12, false, false, false, 0, 0},  // not our query
      {"\x1b_Gi=7300;O", ReplyStatus::NeedMore, 0, false, false, false, 0, 0},
      {"\x1b[?62;4;22c", ReplyStatus::Reply, 11, false, true, true, 0, 0},
      {"\x1b[?64;1;2;6;9;15;18;21;22c", ReplyStatus::Reply, 26, false, false, true, 0, 0},
      {"\x1b[?4c", ReplyStatus::Reply, 5, false, false, true, 0, 0},  // the class, not a feature
      {"\x1b[6;17;9t", ReplyStatus::Reply, 9, false, false, false, 9, 17},
      {"\x1b[4;480;640t", ReplyStatus::Reply, 12, false, false, false, 0, 0},
      {"\x1bP>|xterm(379)\x1b\\", ReplyStatus::Reply, 16, false, false, false, 0, 0},
      {"\x1b]11;rgb:0000/0000/0000\x07", ReplyStatus::Reply, 24, false, false, false, 0, 0},
      {"\x1b[?6", ReplyStatus::NeedMore, 0, false, false, false, 0, 0},
      {"\x1b[A", ReplyStatus::None, 0, false, false, false, 0, 0},      // Up
      {"\x1b[1;5c", ReplyStatus::None, 0, false, false, false, 0, 0},   // not private: a key form
      {"\x1b[15~", ReplyStatus::None, 0, false, false, false, 0, 0},    // F5
      {"a", ReplyStatus::None, 0, false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    TerminalAnswers answers;
    // 99 is no expected count, so the check below also proves that the parser writes 0 for
    // NeedMore and None instead of leaving the variable alone.
    size_t consumed = 99;
    // The leading ESC is left out of the trace; for the one-byte case the trace is empty.
    SCOPED_TRACE(c.bytes.substr(1));
    EXPECT_EQ(ParseTerminalReply(TermgraphicsBytes(c.bytes), consumed, answers), c.status);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(answers.kitty, c.kitty);
    EXPECT_EQ(answers.sixel, c.sixel);
    EXPECT_EQ(answers.attributes, c.attributes);
    EXPECT_EQ(answers.cellWidth, c.cellWidth);
    EXPECT_EQ(answers.cellHeight, c.cellHeight);
  }
}

TEST(TerminalReplies, QueriesEndWithDeviceAttributes) {
  for (bool askKitty : {true, false}) {
    const std::string q = GraphicsQueries(askKitty);
    // The query is three bytes long, so its last occurrence has to start three bytes before the
    // end of the string.
    EXPECT_EQ(q.rfind("\x1b[c"), q.size() - 3);
    EXPECT_EQ(q.find("\x1b_Gi=7300,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\") != std::string::npos, askKitty);
    // Without the kitty query no APC string of any kind may be sent, which is stricter than the
    // line above.
    EXPECT_EQ(q.find("\x1b_") != std::string::npos, askKitty);
    EXPECT_NE(q.find("\x1b[16t"), std::string::npos);
  }
}

TEST(TerminalReplies, TmuxAndScreenAreNotAskedTheKittyQuery) {
  struct Case {
    const char* term;
    const char* tmux;
    bool title;
  };
  // An empty tmux value counts as unset, as the xterm-kitty row shows, while a filled one decides
  // even when the terminal type looks like a plain xterm.
  for (const Case& c : {Case{"xterm-256color", nullptr, false}, Case{"xterm-kitty", "", false},
                        Case{nullptr, nullptr, false}, Case{"screen-256color", nullptr, true},
                        Case{"screen", nullptr, true}, Case{"tmux-256color", nullptr, true},
                        Case{"xterm-256color", "/tmp/tmux-0/default,1,0", true}})
    EXPECT_EQ(TakesApcAsTitle(c.term, c.tmux), c.title) << (c.term ? c.term : "(none)");
}

TEST(GraphicsChoice, OverrideThenKittyThenSixelThenWindowThenBlocks) {
  TerminalAnswers none, kitty, sixel, both;
  kitty.kitty = true;
  sixel.sixel = true;
  both.kitty = both.sixel = true;
  // With no override the kitty answer beats sixel, sixel beats the window, and the last argument
  // decides between window and blocks.
  EXPECT_EQ(ChooseGraphicsProtocol(nullptr, both, true), GraphicsProtocol::Kitty);
  EXPECT_EQ(ChooseGraphicsProtocol(nullptr, sixel, true), GraphicsProtocol::Sixel);
  EXPECT_EQ(ChooseGraphicsProtocol(nullptr, none, true), GraphicsProtocol::Window);
  EXPECT_EQ(ChooseGraphicsProtocol(nullptr, none, false), GraphicsProtocol::Blocks);
  EXPECT_EQ(ChooseGraphicsProtocol("sixel", kitty, false), GraphicsProtocol::Sixel);
  EXPECT_EQ(ChooseGraphicsProtocol("blocks", both, true), GraphicsProtocol::Blocks);
  // A known name wins even where the answers or the last argument speak against it; an unknown
  // one, as in the last check, falls back to the answers.
  EXPECT_EQ(ChooseGraphicsProtocol("window", none, false), GraphicsProtocol::Window);
  EXPECT_EQ(ChooseGraphicsProtocol("kitty", none, false), GraphicsProtocol::Kitty);
  EXPECT_EQ(ChooseGraphicsProtocol("nonsense", sixel, false), GraphicsProtocol::Sixel);
}

TEST(PictureLayout, CentredAtItsOwnSizeOrScaledToFit) {
  // 120 x 40 cells of 8 x 16: 960 x 640 pixels, 624 without the last row.
  PictureLayout a = LayoutPicture(120, 40, 8, 16);
  EXPECT_EQ(a.width, 640);
  EXPECT_EQ(a.height, 480);
  EXPECT_EQ(a.column, 21);  // (960 - 640) / 2 = 160 pixels = 20 cells
  EXPECT_EQ(a.row, 6);      // (640 - 480) / 2 = 80 pixels = 5 rows
  EXPECT_EQ(a.columns, 80);
  EXPECT_EQ(a.rows, 30);
  // 80 x 25 of 8 x 16: 640 x 384 without the last row: scaled to 512 x 384.
  PictureLayout b = LayoutPicture(80, 25, 8, 16);
  EXPECT_EQ(b.width, 512);
  EXPECT_EQ(b.height, 384);
  // (640 - 512) / 2 = 64 pixels are 8 cells, and columns count from 1. The height fills the 24
  // usable rows, so the row is 1.
  EXPECT_EQ(b.column, 9);
  EXPECT_EQ(b.row, 1);
  EXPECT_LE(b.row + b.rows - 1, 24) << "the last row stays free";
  // Cells that do not divide the offset: the corner is on a cell's corner.
  PictureLayout c = LayoutPicture(100, 40, 7, 13);
  EXPECT_EQ(c.width, 640);
  // The offset of 30 pixels is 4 whole cells of 7 and a rest that is dropped, which gives column
  // 5.
  EXPECT_EQ(c.column, 1 + ((700 - 640) / 2) / 7);
  // Rows are rounded up so that a partly covered one counts: 480 / 13 is 36.9, so 37.
  EXPECT_EQ(c.rows, (480 + 12) / 13);
}

// A frame whose pixel colour follows its position, the palette the ZX one.
GraphicsFrame TestFrame() {
  GraphicsFrame f;
  // Palette components run from 0 to 63, not 255. Entry 15 is {60, 3, 59}, the last from 315 % 64.
  for (int i = 0; i < 16; ++i)
    f.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(63 - i * 4),
                                         static_cast<uint8_t>((i * 21) % 64)};
  // The picture is made of 16 x 16 squares of one index each. Pixel (64, 40) lies in square (4, 2)
  // and gets 4 + 2 * 3 = 10.
  for (int y = 0; y < GraphicsFrame::Height; ++y)
    for (int x = 0; x < GraphicsFrame::Width; ++x)
      f.pixels[static_cast<size_t>(y) * GraphicsFrame::Width + static_cast<size_t>(x)] =
          static_cast<uint8_t>(((x / 16) + (y / 16) * 3) & 15);
  return f;
}

// The APC commands of a byte string: their keys, and the payload joined
// over the chunks of one transmission.
struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};
// Each ESC _ G opens a chunk that runs to the next ESC \. The text before the first semicolon is
// the control part and the rest is the payload. Bytes between commands, such as cursor moves, are
// passed over.
std::vector<KittyCommand> KittyCommands(const std::string& out) {
  std::vector<KittyCommand> commands;
  bool continuing = false;
  for (size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
    const size_t end = out.find("\x1b\\", at);
    const std::string body = out.substr(at + 3, end - at - 3);
    const size_t semi = body.find(';');
    const std::string control = body.substr(0, semi);
    KittyCommand c;
    // The last pair has no comma after it, so the end of the string stands in for one. For
    // "a=T,f=100" k goes 0, 4, 10, and 10 is past the size of 9.
    for (size_t k = 0; k <= control.size();) {
      size_t comma = control.find(',', k);
      if (comma == std::string::npos) comma = control.size();
      const std::string kv = control.substr(k, comma - k);
      const size_t eq = kv.find('=');
      if (eq != std::string::npos) c.keys[kv.substr(0, eq)] = kv.substr(eq + 1);
      k = comma + 1;
    }
    const std::string payload = semi == std::string::npos ? "" : body.substr(semi + 1);
    EXPECT_LE(payload.size(), 4096u) << "chunks are at most 4096 bytes";
    // A follow-up chunk adds its payload to the command already stored. Its m replaces the old
    // one, so a joined command ending with m=0 shows that the transmission was finished.
    if (continuing) {
      commands.back().payload += payload;
      commands.back().keys["m"] = c.keys["m"];
    } else {
      c.payload = payload;
      commands.push_back(c);
    }
    // A command without m reads as an empty string here and so counts as complete.
    continuing = c.keys["m"] == "1";
  }
  return commands;
}

TEST(KittyGraphics, FirstPictureIsTransmittedAsPngAndABlinkOnlySwapsPlacements) {
  KittyView view;
  // The view is carried through the whole test: it remembers which pictures were sent and which
  // one is shown, so the order of the calls below matters.
  view.layout = LayoutPicture(120, 40, 8, 16);
  GraphicsFrame normal = TestFrame(), flashed = normal;
  for (int y = 40; y < 56; ++y)
    for (int x = 64; x < 80; ++x) flashed.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] ^= 1;

  const std::string first = KittyShow(view, normal);
  // The cursor move names the row before the column, and the graphics command has to follow it
  // directly, since the picture appears at the cursor.
  EXPECT_NE(first.find("\x1b[6;21H\x1b_G"), std::string::npos) << "placed at the layout's cell";
  std::vector<KittyCommand> c = KittyCommands(first);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].keys["a"], "T");
  EXPECT_EQ(c[0].keys["f"], "100");
  EXPECT_EQ(c[0].keys["q"], "2") << "no answers come back into the key input";
  EXPECT_EQ(c[0].keys["C"], "1") << "the cursor does not move";
  EXPECT_EQ(c[0].keys["m"], "0");
  EXPECT_EQ(c[0].keys.count("c"), 0u) << "shown at its own size";
  // Eight base64 characters stand for the first six bytes of the file: 89 50 4E 47 0D 0A.
  EXPECT_EQ(c[0].payload.substr(0, 8), "iVBORw0K") << "base64 of the PNG signature";
  const std::string id1 = c[0].keys["i"];

  // Sending the second picture ahead under an id of its own is what lets the following show be a
  // short command without image data.
  const std::string preload = KittyPreload(view, flashed);
  c = KittyCommands(preload);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].keys["a"], "t") << "transmitted, not shown";
  const std::string id2 = c[0].keys["i"];
  EXPECT_NE(id1, id2);

  const std::string blink = KittyShow(view, flashed);
  EXPECT_LT(blink.size(), 100u) << blink;
  c = KittyCommands(blink);
  ASSERT_EQ(c.size(), 2u);
  // The new placement comes before the old one is removed, so the screen is not left without a
  // picture in between.
  EXPECT_EQ(c[0].keys["a"], "p");
  EXPECT_EQ(c[0].keys["i"], id2);
  EXPECT_EQ(c[1].keys["a"], "d");
  EXPECT_EQ(c[1].keys["d"], "i") << "the placement goes, the image stays";
  EXPECT_EQ(c[1].keys["i"], id1);
  EXPECT_EQ(KittyShow(view, flashed), "") << "the same picture again sends nothing";
  // Swapping back reuses the first id, since its image data was kept.
  c = KittyCommands(KittyShow(view, normal));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].keys["i"], id1);

  c = KittyCommands(KittyClear(view));
  ASSERT_EQ(c.size(), 2u);
  for (const KittyCommand& d : c) EXPECT_EQ(d.keys.at("d"), "I") << "image data freed";
  c = KittyCommands(KittyDeleteAll);
  ASSERT_EQ(c.size(), 2u);
  // Both lists are sorted because the order of the deletions does not matter, just the set of ids.
  std::vector<std::string> ids{c[0].keys["i"], c[1].keys["i"]};
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> used{id1, id2};
  std::sort(used.begin(), used.end());
  EXPECT_EQ(ids, used) << "the exit path deletes exactly the ids in use";
}

TEST(KittyGraphics, ScaledPlacementNamesItsCells) {
  KittyView view;
  view.layout = LayoutPicture(80, 25, 8, 16);
  std::vector<KittyCommand> c = KittyCommands(KittyShow(view, TestFrame()));
  ASSERT_EQ(c.size(), 1u);
  // The scaled picture is 512 x 384 pixels, which is 512 / 8 = 64 columns and 384 / 16 = 24 rows.
  EXPECT_EQ(c[0].keys["c"], "64");
  EXPECT_EQ(c[0].keys["r"], "24");
}

// --- sixel, decoded by hand from the documented form ---

struct SixelImage {
  int column = 0, row = 0;  // where the cursor was put before it
  // The second parameter of the sixel introducer; -1 until one has been read.
  int p2 = -1;
  std::map<int, uint32_t> colours;  // register -> 0xRRGGBB from percentages
  std::map<std::pair<int, int>, int> pixels;  // (x, y) -> register
  int width = 0, height = 0;
};

// Walks the output once, remembering the last cursor position, and turns each ESC P string into an
// image placed there. It expects well-formed output, as it reads fixed separators without checking
// them.
std::vector<SixelImage> DecodeSixels(const std::string& out) {
  std::vector<SixelImage> images;
  int column = 0, row = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "\x1b[") == 0) {
      size_t j = i + 2;
      std::string params;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) params += out[j++];
      if (j < out.size() && out[j] == 'H') {
        row = std::stoi(params.substr(0, params.find(';')));
        column = std::stoi(params.substr(params.find(';') + 1));
      }
      // i stays on the final byte of the sequence, and the loop's own increment steps past it.
      i = j;
      continue;
    }
    if (out.compare(i, 2, "\x1bP") != 0) continue;
    SixelImage img;
    img.column = column;
    img.row = row;
    size_t j = i + 2;
    std::string head;
    while (out[j] != 'q') head += out[j++];
    // For a head such as "0;1;0" this takes the single digit after the first semicolon, 1.
    img.p2 = std::stoi(head.substr(head.find(';') + 1, 1));
    ++j;
    int x = 0, band = 0, colour = 0;
    auto number = [&](size_t& k) {
      int v = 0;
      while (k < out.size() && out[k] >= '0' && out[k] <= '9') v = v * 10 + (out[k++] - '0');
      return v;
    };
    while (out.compare(j, 2, "\x1b\\") != 0) {
      const char c = out[j];
      if (c == '"') {
        ++j;
        // The first two numbers are the pixel aspect ratio and are skipped; the width and height
        // follow.
        number(j); ++j; number(j); ++j;
        img.width = number(j); ++j;
        img.height = number(j);
      } else if (c == '#') {
        ++j;
        const int reg = number(j);
        if (out[j] == ';') {
          ++j;
          // The number passed over is the colour space; the three after it are read as red, green
          // and blue percentages.
          number(j); ++j;
          const int r = number(j); ++j;
          const int g = number(j); ++j;
          const int b = number(j);
          // Rounds to the nearest value: 67 percent gives (17085 + 50) / 100 = 171.
          auto to8 = [](int pct) { return static_cast<uint32_t>((pct * 255 + 50) / 100); };
          img.colours[reg] = to8(r) << 16 | to8(g) << 8 | to8(b);
        }
        // Defining a register also selects it, so the sixels that follow are drawn in it either
        // way.
        colour = reg;
      } else if (c == '$') {
        // Going back to the left edge of the same band lets another colour be laid over it; the
        // minus sign below moves down a band of six rows instead.
        x = 0;
        ++j;
      } else if (c == '-') {
        x = 0;
        ++band;
        ++j;
      } else {
        // A count applies to the one sixel character after it: "!12~" draws twelve columns with
        // all six pixels set.
        int repeat = 1;
        if (c == '!') {
          ++j;
          repeat = number(j);
        }
        // The low six bits stand for the pixels from top to bottom: '@' is 64 - 63 = 1, the top
        // pixel alone. Clear bits leave the map as it is, so a position that no colour drew stays
        // missing.
        const int bits = out[j] - 63;
        for (int n = 0; n < repeat; ++n, ++x)
          for (int k = 0; k < 6; ++k)
            if (bits & (1 << k)) img.pixels[{x, band * 6 + k}] = colour;
        ++j;
      }
    }
    images.push_back(img);
    i = j;
  }
  return images;
}

// Sixel colours are percentages: within 2 of 255 per component.
bool Near(uint32_t a, uint32_t b) {
  // Components are compared one by one as signed numbers, so that a difference in either direction
  // is seen.
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

TEST(Sixel, WholePictureFirstThenOnlyTheChangedCells) {
  // The view keeps the frame it last sent, and each later SixelShow is compared with that one.
  SixelView view;
  view.cellWidth = 8;
  view.cellHeight = 16;
  view.layout = LayoutPicture(120, 40, 8, 16);
  const GraphicsFrame frame = TestFrame();
  const std::string first = SixelShow(view, frame);
  std::vector<SixelImage> images = DecodeSixels(first);
  ASSERT_EQ(images.size(), 1u);
  const SixelImage& whole = images[0];
  EXPECT_EQ(whole.column, 21);
  EXPECT_EQ(whole.row, 6);
  EXPECT_EQ(whole.p2, 1) << "unset positions keep what they show";
  EXPECT_EQ(whole.width, 640);
  EXPECT_EQ(whole.height, 480);
  int faults = 0;
  for (int y = 0; y < 480 && faults < 5; ++y)
    for (int x = 0; x < 640 && faults < 5; ++x) {
      // A pixel must have been drawn, in the register numbered like its palette index, and that
      // register must hold nearly the palette's colour.
      auto it = whole.pixels.find({x, y});
      const int expected = frame.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
      if (it == whole.pixels.end() || it->second != expected ||
          !Near(whole.colours.at(expected), PaletteRgb(frame, expected))) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        ++faults;
      }
    }
  // 480 rows are exactly 80 bands of six, so no band has to hang over the lower edge.
  for (const auto& [pos, reg] : whole.pixels) ASSERT_LT(pos.second, 480) << "nothing drawn below the picture";

  EXPECT_EQ(SixelShow(view, frame), "") << "an unchanged frame sends nothing";

  // Two cells change (ZX cells (0,0) and (2,1)): one rectangle of terminal
  // cells around both, far smaller than the picture.
  GraphicsFrame blink = frame;
  auto flip = [&](int x0, int y0) {
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + 16; ++x) blink.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] ^= 2;
  };
  flip(64, 40);
  flip(96, 56);
  const std::string update = SixelShow(view, blink);
  images = DecodeSixels(update);
  ASSERT_EQ(images.size(), 1u);
  const SixelImage& part = images[0];
  // Changed pixels span x 64..111 and y 40..71: cells 8..13 and rows 2..4.
  EXPECT_EQ(part.column, 21 + 8);
  EXPECT_EQ(part.row, 6 + 2);
  // Six columns of 8 and three rows of 16 both come to 48 pixels.
  EXPECT_EQ(part.width, 48);
  EXPECT_EQ(part.height, 48);
  for (const auto& [pos, reg] : part.pixels) {
    ASSERT_LT(pos.second, 48);
    // The rectangle starts at frame pixel (64, 32): 8 cells of 8 across and 2 rows of 16 down,
    // above the first changed line at 40.
    EXPECT_EQ(reg, blink.pixels[static_cast<size_t>(32 + pos.second) * 640 + static_cast<size_t>(64 + pos.first)]);
  }
  // The whole rectangle is drawn, including unchanged pixels between the two squares.
  EXPECT_EQ(part.pixels.size(), 48u * 48u);
  EXPECT_LT(update.size(), first.size() / 10);
}

TEST(Sixel, UnknownCellSizeRedrawsTheWholePicture) {
  SixelView view;  // no cell size
  view.layout = LayoutPicture(120, 41, 0, 0);
  EXPECT_EQ(view.layout.width, 640) << "120 x 40 cells of at least 6 x 12 hold 640 x 480";
  EXPECT_EQ(LayoutPicture(120, 40, 0, 0).height, 468) << "39 rows of 12 do not: scaled down";
  const GraphicsFrame frame = TestFrame();
  ASSERT_EQ(DecodeSixels(SixelShow(view, frame)).size(), 1u);
  EXPECT_EQ(SixelShow(view, frame), "");
  GraphicsFrame blink = frame;
  // One changed pixel is enough to send the full 640 x 480 again, because without a cell size no
  // smaller rectangle can be placed on a cell.
  blink.pixels[40 * 640 + 64] ^= 1;
  const std::vector<SixelImage> images = DecodeSixels(SixelShow(view, blink));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 640);
  EXPECT_EQ(images[0].height, 480);
}

TEST(Sixel, ScaledPictureSamplesTheFrame) {
  SixelView view;
  view.cellWidth = 8;
  view.cellHeight = 16;
  view.layout = LayoutPicture(80, 25, 8, 16);  // 512 x 384
  const GraphicsFrame frame = TestFrame();
  // The scale is 640 / 512 = 5 / 4. Integer division takes the last output pixel (511, 383) to
  // frame pixel (638, 478), still inside the frame.
  std::vector<SixelImage> images = DecodeSixels(SixelShow(view, frame));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 512);
  EXPECT_EQ(images[0].height, 384);
  // Output pixel (x, y) shows frame pixel (x * 5 / 4, y * 5 / 4).
  for (int y : {0, 100, 383})
    for (int x : {0, 77, 511})
      EXPECT_EQ(images[0].pixels.at({x, y}), frame.pixels[static_cast<size_t>(y * 5 / 4) * 640 + static_cast<size_t>(x * 5 / 4)]);
}

}  // namespace

namespace {

// --- blocks: the bytes played onto a grid of cells ---

struct GridCell {
  // Zero marks a cell that was never written: looking one up in the map creates it with empty
  // colours, and Shows then returns an empty string.
  char32_t glyph = 0;
  std::string fg, bg;  // the SGR parameters in force when written
};

std::map<std::pair<int, int>, GridCell> PlayBlocks(const std::string& out,
                                                   std::map<std::pair<int, int>, GridCell> grid = {}) {
  // Terminal positions count from 1. The colours start empty at each call, so output that sets
  // none leaves them empty in its cells.
  int column = 1, row = 1;
  std::string fg, bg;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      std::string params;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) params += out[j++];
      // Sequences other than cursor moves and colours are skipped, so an erase does not empty the
      // grid.
      if (out[j] == 'H') {
        row = std::stoi(params.substr(0, params.find(';')));
        column = std::stoi(params.substr(params.find(';') + 1));
      } else if (out[j] == 'm' && !params.empty()) {
        // "38;2;r;g;b;48;2;r;g;b" or "3x;4x" (9x, 10x for bright).
        std::vector<std::string> parts;
        for (size_t k = 0; k <= params.size();) {
          size_t semi = params.find(';', k);
          if (semi == std::string::npos) semi = params.size();
          parts.push_back(params.substr(k, semi - k));
          k = semi + 1;
        }
        // The colours sit at positions 2 to 4 and 7 to 9 of the ten parts. A lone parameter
        // matches neither form and leaves both colours as they were.
        if (parts[0] == "38" && parts.size() >= 10) {
          fg = parts[2] + "," + parts[3] + "," + parts[4];
          bg = parts[7] + "," + parts[8] + "," + parts[9];
        } else if (parts.size() == 2) {
          fg = parts[0];
          bg = parts[1];
        }
      }
      i = j + 1;
      continue;
    }
    // The cast keeps bytes from 0x80 up positive, so the comparisons that find multi-byte
    // characters work.
    char32_t c = static_cast<uint8_t>(out[i]);
    size_t len = 1;
    if (c >= 0xE0) {
      // The full block is E2 96 88: 2 << 12, 0x16 << 6 and 8 make 0x2588.
      c = ((c & 0x0F) << 12) | ((static_cast<uint8_t>(out[i + 1]) & 0x3F) << 6) | (static_cast<uint8_t>(out[i + 2]) & 0x3F);
      len = 3;
    } else if (c >= 0xC0) {
      c = ((c & 0x1F) << 6) | (static_cast<uint8_t>(out[i + 1]) & 0x3F);
      len = 2;
    }
    // A character takes one column whatever its length in bytes, and a later write to the same
    // cell replaces the earlier one.
    grid[{column, row}] = GridCell{c, fg, bg};
    ++column;
    i += len;
  }
  return grid;
}

// What a cell inside a uniform area shows: its background for a space, its
// foreground for a full block; empty for a cell of two colours.
std::string Shows(const GridCell& c) {
  if (c.glyph == U' ') return c.bg;
  if (c.glyph == U'\u2588') return c.fg;
  return c.fg == c.bg ? c.fg : "";
}

GraphicsFrame HalvesFrame() {
  GraphicsFrame frame;
  // 42 of 63 becomes 42 * 255 / 63 = 170, the "0,0,170" the tests look for.
  frame.palette[1] = {0, 0, 42};  // blue
  frame.palette[4] = {63, 0, 0};  // bright red
  frame.palette[5] = {0, 63, 0};  // green
  for (int y = 0; y < GraphicsFrame::Height; ++y)
    for (int x = 0; x < GraphicsFrame::Width; ++x)
      frame.pixels[static_cast<size_t>(y) * GraphicsFrame::Width + static_cast<size_t>(x)] = y < 240 ? 1 : 4;
  return frame;
}

TEST(Blocks, PictureIsCentredLargeAndRedrawnOnlyWhereItChanged) {
  BlockView view;  // 80 x 25, cells taken as twice as high as wide
  GraphicsFrame frame = HalvesFrame();
  std::string out;
  ASSERT_TRUE(BlocksShow(view, frame, out));
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  auto grid = PlayBlocks(out);
  // 25 rows high; 4:3 of 50 half-rows is 67 columns, from column 7.
  EXPECT_EQ(view.width, 67);
  EXPECT_EQ(view.height, 25);
  EXPECT_EQ(grid.count({6, 5}), 0u) << "left of the picture: only the erase";
  // The 67 columns from 7 end at 73, so 74 is the first one to the right of the picture.
  EXPECT_EQ(grid.count({74, 5}), 0u);
  ASSERT_EQ(grid.count({7, 5}), 1u);
  ASSERT_EQ(grid.count({73, 20}), 1u);
  EXPECT_EQ(Shows(grid[{40, 5}]), "0,0,170");
  EXPECT_EQ(Shows(grid[{10, 20}]), "255,0,0");

  ASSERT_TRUE(BlocksShow(view, frame, out));
  // An empty result also shows that the call replaces what out held before instead of adding to
  // it.
  EXPECT_EQ(out, "") << "an unchanged frame sends nothing";

  // A green square of 64 x 48 pixels: only the cells around it are sent.
  for (int y = 100; y < 148; ++y)
    for (int x = 300; x < 364; ++x) frame.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = 5;
  ASSERT_TRUE(BlocksShow(view, frame, out));
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  // Played onto an empty grid, the update holds just the cells it wrote, so its size is their
  // number.
  const auto update = PlayBlocks(out);
  EXPECT_GT(update.size(), 0u);
  EXPECT_LT(update.size(), 40u) << "a few cells, not the picture's 1675";
  // Now the same bytes go onto the first picture. Cell (41, 7) covers about x 325 to 334 and y 115
  // to 134, well inside the green square.
  grid = PlayBlocks(out, grid);
  EXPECT_EQ(Shows(grid[{41, 7}]), "0,255,0");
}

TEST(Blocks, SixteenColoursAndAsciiOnly) {
  BlockView view;
  view.trueColour = false;
  std::string out;
  ASSERT_TRUE(BlocksShow(view, HalvesFrame(), out));
  auto grid = PlayBlocks(out);
  const std::string top = Shows(grid[{40, 5}]);
  EXPECT_TRUE(top == "44" || top == "34") << top;  // blue, as background or foreground
  const std::string bottom = Shows(grid[{40, 20}]);
  EXPECT_TRUE(bottom == "41" || bottom == "31") << bottom;  // FF0000 is nearest to VGA red AA0000
  // No true-colour sequence may appear once trueColour is off.
  EXPECT_EQ(out.find("38;2"), std::string::npos);

  BlockView plain;
  plain.asciiOnly = true;
  ASSERT_TRUE(BlocksShow(plain, HalvesFrame(), out));
  for (unsigned char c : out) ASSERT_LT(c, 0x80) << "no Unicode at all";
  grid = PlayBlocks(out);
  // The background is read directly here: ASCII has no full block, so a uniform cell has to show
  // its colour that way.
  EXPECT_EQ((grid[{40, 5}].bg), "0,0,170");
  EXPECT_EQ((grid[{40, 20}].bg), "255,0,0");

  // Bright colours as backgrounds, in cells of background colour only:
  // yellow FFFF55 and light cyan 55FFFF take the bright codes 103 and 106.
  GraphicsFrame brightFrame = HalvesFrame();
  // The component 21 becomes 21 * 255 / 63 = 85, which is the 55 in FFFF55.
  brightFrame.palette[1] = {63, 63, 21};
  brightFrame.palette[4] = {21, 63, 63};
  BlockView bright;
  bright.trueColour = false;
  bright.asciiOnly = true;
  ASSERT_TRUE(BlocksShow(bright, brightFrame, out));
  grid = PlayBlocks(out);
  EXPECT_EQ((grid[{40, 5}].bg), "103");
  EXPECT_EQ((grid[{40, 20}].bg), "106");
}

}  // namespace
