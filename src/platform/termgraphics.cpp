/*
 * Turns a 16-colour GraphicsFrame into the bytes that show it on a terminal, as kitty images,
 * sixels or coloured character cells. GraphicsQueries asks the terminal what it can do,
 * ParseTerminalReply gathers the answers, ChooseGraphicsProtocol picks a way from them, and
 * LayoutPicture fits the picture to the cells. KittyShow, SixelShow and BlocksShow compare the new
 * frame with what their view records as being on screen, so the same view must be passed from call
 * to call and the output must reach the terminal in order.
 */
#include "platform/termgraphics.h"

#include <chafa.h>
#include <sixel.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"
#include "platform/pngfile.h"

namespace {

constexpr uint8_t EscByte = 0x1B;
constexpr size_t LongestReply = 4096;  // an unfinished string longer than this is not a reply
// Sent with the query and looked for in the reply, so that an answer about another image is not
// taken for this one.
constexpr uint32_t KittyQueryId = 7300;

void AppendPictureNumber(std::string& out, long value) {
  // A 64-bit long needs at most 20 characters with its sign, so to_chars has room enough; it
  // writes no terminator, and result.ptr marks the end.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The sequence takes the row before the column, the reverse of the parameters here, and counts
// both from 1.
void AppendPictureMove(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendPictureNumber(out, row);
  out += ';';
  AppendPictureNumber(out, column);
  out += 'H';
}

// The numbers of a parameter string "1;2;3" (sub-fields after ':' ignored).
std::vector<long> Numbers(std::string_view text) {
  // The list starts with one zero, so it is not empty even for empty text, and an empty field
  // reads as 0: "6;;8" gives 6, 0, 8.
  std::vector<long> values(1, 0);
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub && values.back() < 100000) {
      // The limit in the condition lets a value grow to 999999 at most; further digits are
      // dropped, so a long run of them cannot overflow.
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

// The end of a string introduced by ESC x (APC, DCS, OSC): the index after
// its terminator, 0 while it has not ended.
size_t StringEnd(std::span<const uint8_t> b, bool belEnds, size_t& contentEnd) {
  for (size_t i = 2; i < b.size(); ++i) {
    if (belEnds && b[i] == 7) {
      contentEnd = i;
      return i + 1;
    }
    // An ESC that is the last byte so far may be the first half of the terminator. It does not
    // match yet, the result stays 0, and the caller can ask for more bytes.
    if (b[i] == EscByte && i + 1 < b.size() && b[i + 1] == '\\') {
      contentEnd = i;
      return i + 2;
    }
  }
  return 0;
}

const char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
    out += Base64Digits[v >> 18];
    out += Base64Digits[(v >> 12) & 63];
    out += Base64Digits[(v >> 6) & 63];
    out += Base64Digits[v & 63];
  }
  // One byte left over gives two digits and "==", two give three digits and "=". The single byte
  // 0x4D becomes "TQ==".
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    out += Base64Digits[v >> 18];
    out += Base64Digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? Base64Digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<uint32_t> PaletteOf(const GraphicsFrame& frame) {
  std::vector<uint32_t> rgb(16);
  for (int i = 0; i < 16; ++i) rgb[static_cast<size_t>(i)] = PaletteRgb(frame, i);
  return rgb;
}

// The black screen behind the picture.
constexpr char BlackScreen[] = "\x1b[0m\x1b[?25l\x1b[48;2;0;0;0m\x1b[2J";

}  // namespace

// A null or unknown value returns false and leaves protocol as it was, so the caller must not read
// it then unless it was set before.
bool ParseGraphicsOverride(const char* value, GraphicsProtocol& protocol) {
  if (!value) return false;
  const std::string_view v(value);
  if (v == "kitty") protocol = GraphicsProtocol::Kitty;
  else if (v == "sixel") protocol = GraphicsProtocol::Sixel;
  else if (v == "window") protocol = GraphicsProtocol::Window;
  else if (v == "blocks") protocol = GraphicsProtocol::Blocks;
  else return false;
  return true;
}

const char* GraphicsProtocolName(GraphicsProtocol protocol) {
  switch (protocol) {
    case GraphicsProtocol::Kitty: return "kitty";
    case GraphicsProtocol::Sixel: return "sixel";
    case GraphicsProtocol::Window: return "window";
    case GraphicsProtocol::Blocks: break;
  }
  return "blocks";
}

// Either sign is enough: a non-empty tmux value, or a term that begins with "screen" or "tmux",
// such as "screen-256color". Null counts as unset for both.
bool TakesApcAsTitle(const char* term, const char* tmux) {
  if (tmux && *tmux) return true;
  const std::string_view t = term ? term : "";
  return t.starts_with("screen") || t.starts_with("tmux");
}

std::string GraphicsQueries(bool askKitty) {
  std::string out;
  if (askKitty) {
    // Offers one 24-bit pixel (AAAA is three zero bytes) with a=q, which makes the terminal check
    // the data and answer without keeping an image.
    out += "\x1b_Gi=";
    AppendPictureNumber(out, KittyQueryId);
    out += ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  }
  // Asks for the size of a character cell in pixels, which ParseTerminalReply reads as height,
  // then width.
  out += "\x1b[16t";
  // The device attributes come last because nearly every terminal reports them: replies come in
  // the order of the queries, so once this one is in, no answer to the earlier ones is still to be
  // expected.
  out += "\x1b[c";
  return out;
}

// Reads one reply at the front of b. consumed is other than 0 just when the result is Reply, and
// answers is added to, not reset, so the caller can pass the same one for a series of replies.
ReplyStatus ParseTerminalReply(std::span<const uint8_t> b, size_t& consumed, TerminalAnswers& answers) {
  consumed = 0;
  if (b.empty() || b[0] != EscByte) return ReplyStatus::None;
  if (b.size() < 2) return ReplyStatus::NeedMore;
  const uint8_t kind = b[1];
  if (kind == '_' || kind == 'P' || kind == ']') {
    size_t contentEnd = 0;
    const size_t end = StringEnd(b, kind == ']', contentEnd);
    if (end == 0) return b.size() > LongestReply ? ReplyStatus::None : ReplyStatus::NeedMore;
    const std::string_view content(reinterpret_cast<const char*>(b.data()) + 2, contentEnd - 2);
    if (kind == '_' && !content.empty() && content[0] == 'G') {
      // "Gi=7300;OK" (or an error text after the ';').
      const size_t semicolon = content.find(';');
      // The keys lie between the 'G' and the ';': in "Gi=7300;OK" the semicolon is at 7, which
      // leaves the six characters "i=7300".
      const std::string_view keys = content.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
      const std::string wanted = "i=" + std::to_string(KittyQueryId);
      bool ours = false;
      for (size_t at = 0; at <= keys.size();) {
        size_t comma = keys.find(',', at);
        if (comma == std::string_view::npos) comma = keys.size();
        // Whole keys are compared, so "i=73001" does not match.
        if (keys.substr(at, comma - at) == wanted) ours = true;
        at = comma + 1;
      }
      // An error text leaves kitty unset, yet the reply is consumed below like any other finished
      // string.
      if (ours && semicolon != std::string_view::npos && content.substr(semicolon + 1) == "OK") answers.kitty = true;
    }
    consumed = end;
    return ReplyStatus::Reply;
  }
  if (kind != '[') return ReplyStatus::None;
  // CSI: parameters, intermediates, final.
  size_t i = 2;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  const size_t paramEnd = i;
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  // A control sequence normally ends within a few bytes; past 64 without a final byte the input is
  // given up instead of being waited for.
  if (i >= b.size()) return b.size() > 64 ? ReplyStatus::None : ReplyStatus::NeedMore;
  const uint8_t final = b[i];
  const std::string_view params(reinterpret_cast<const char*>(b.data()) + 2, paramEnd - 2);
  if (final == 'c' && !params.empty() && params[0] == '?') {
    const std::vector<long> values = Numbers(params.substr(1));
    answers.attributes = true;
    // The first value is the terminal's class and not a feature, so the search starts at the
    // second: "?62;4;22" has sixel through its 4.
    for (size_t k = 1; k < values.size(); ++k)
      if (values[k] == 4) answers.sixel = true;
    consumed = i + 1;
    return ReplyStatus::Reply;
  }
  if (final == 't' && !params.empty() && params[0] != '?') {
    const std::vector<long> values = Numbers(params);
    // The height comes before the width: "6;18;9" is a cell 9 wide and 18 high. Sizes outside 1 to
    // 999 are not stored, though the reply is still consumed below.
    if (values.size() == 3 && values[0] == 6 && values[1] > 0 && values[2] > 0 && values[1] < 1000 &&
        values[2] < 1000) {
      answers.cellHeight = static_cast<int>(values[1]);
      answers.cellWidth = static_cast<int>(values[2]);
    }
    // Reports 4 and 8, the window's size in pixels and in characters, are taken out of the input
    // without being used.
    if (values.size() == 3 && (values[0] == 6 || values[0] == 4 || values[0] == 8)) {
      consumed = i + 1;
      return ReplyStatus::Reply;
    }
  }
  // Other control sequences, such as the arrow key ESC [ A, are no replies and stay unconsumed.
  return ReplyStatus::None;
}

GraphicsProtocol ChooseGraphicsProtocol(const char* overrideValue, const TerminalAnswers& answers,
                                        bool haveDisplay) {
  GraphicsProtocol chosen;
  // The override wins even when the terminal did not report the protocol; chosen has no value
  // until this call returns true.
  if (ParseGraphicsOverride(overrideValue, chosen)) return chosen;
  if (answers.kitty) return GraphicsProtocol::Kitty;
  if (answers.sixel) return GraphicsProtocol::Sixel;
  if (haveDisplay) return GraphicsProtocol::Window;
  return GraphicsProtocol::Blocks;
}

PictureLayout LayoutPicture(int columns, int rows, int cellWidth, int cellHeight) {
  PictureLayout layout;
  if (cellWidth <= 0 || cellHeight <= 0) {
    // The terminal does not say: small cells are assumed, so that the
    // picture never runs past the screen's bottom (and scrolls it).
    cellWidth = 6;
    cellHeight = 12;
  }
  columns = std::max(columns, 1);
  // Two rows at least, because one is kept free below and the height left for the picture must not
  // be zero.
  rows = std::max(rows, 2);
  const long availW = static_cast<long>(columns) * cellWidth;
  const long availH = static_cast<long>(rows - 1) * cellHeight;  // the last row stays free
  long w = GraphicsFrame::Width, h = GraphicsFrame::Height;
  // With 80 x 25 cells of 6 x 12 the space is 480 x 288. 480 * 3 is more than 288 * 4, so the
  // height decides: the picture is 384 x 288, in 64 x 24 cells from column 9, row 1.
  if (w > availW || h > availH) {
    // Scaled down to fit, keeping 4:3.
    if (availW * 3 <= availH * 4) {
      w = availW;
      h = availW * 3 / 4;
    } else {
      h = availH;
      w = availH * 4 / 3;
    }
    w = std::max(w, 4L);
    h = std::max(h, 3L);
  }
  layout.width = static_cast<int>(w);
  layout.height = static_cast<int>(h);
  // top is centred over all rows, then held to availH - h below so that the picture keeps off the
  // last row. The maximum with 0 is for tiny screens, where the least size of 4 x 3 can exceed the
  // space.
  const long left = (availW - w) / 2, top = (static_cast<long>(rows) * cellHeight - h) / 2;
  layout.column = static_cast<int>(std::max(0L, left) / cellWidth) + 1;
  layout.row = static_cast<int>(std::max(0L, std::min(top, availH - h)) / cellHeight) + 1;
  // Rounded up, so that cells covered only in part are counted too.
  layout.columns = static_cast<int>((w + cellWidth - 1) / cellWidth);
  layout.rows = static_cast<int>((h + cellHeight - 1) / cellHeight);
  return layout;
}

// Takes one source pixel for each target pixel instead of mixing neighbours, because the values
// are palette indices and a mean of two indices would be an unrelated colour.
std::vector<uint8_t> ScaledPixels(const GraphicsFrame& frame, int width, int height) {
  if (width == GraphicsFrame::Width && height == GraphicsFrame::Height) return frame.pixels;
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((static_cast<long>(y) * GraphicsFrame::Height + GraphicsFrame::Height / 2 / height) / height);
    const uint8_t* line = frame.pixels.data() + static_cast<size_t>(std::min(sy, GraphicsFrame::Height - 1)) * GraphicsFrame::Width;
    for (int x = 0; x < width; ++x) {
      // At a width of 384 the last x, 383, reads column 638; x below width keeps sx inside the
      // line.
      const int sx = static_cast<int>(static_cast<long>(x) * GraphicsFrame::Width / width);
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = line[sx] & 0x0F;
    }
  }
  return out;
}

// --- kitty ---

const char KittyDeleteAll[] = "\x1b_Ga=d,d=I,i=7301,q=2\x1b\\\x1b_Ga=d,d=I,i=7302,q=2\x1b\\";

namespace {

// The keys that say where and how large a placement is.
void AppendKittySize(std::string& out, const PictureLayout& layout) {
  // At full size the keys are left out and the terminal shows the image pixel for pixel; otherwise
  // it scales the image to this many cells, so the PNG is the same at every layout.
  if (layout.width != GraphicsFrame::Width || layout.height != GraphicsFrame::Height) {
    out += ",c=";
    AppendPictureNumber(out, layout.columns);
    out += ",r=";
    AppendPictureNumber(out, layout.rows);
  }
}

// Transmits the frame as a PNG under the id; with `place` it is also shown
// at the cursor (which stays where it is).
std::string KittyTransmit(uint32_t id, const GraphicsFrame& frame, bool place, const PictureLayout& layout) {
  std::vector<uint8_t> png;
  // An empty result means that the PNG could not be made; the callers then leave the image out of
  // the view.
  if (!EncodeIndexedPng(GraphicsFrame::Width, GraphicsFrame::Height, frame.pixels, PaletteOf(frame), png)) return {};
  const std::string data = Base64(png);
  std::string out;
  // The protocol takes at most 4096 base64 characters in a piece, and each piece but the last must
  // be a multiple of 4 long.
  constexpr size_t Chunk = 4096;
  for (size_t at = 0; at < data.size() || at == 0; at += Chunk) {
    // 10000 characters go as 4096, 4096 and 1808, marked m=1, m=1 and m=0. The other keys stand in
    // the first piece alone.
    const bool last = at + Chunk >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += place ? "a=T" : "a=t";
      out += ",f=100,i=";
      AppendPictureNumber(out, id);
      if (place) {
        // The fixed placement number lets KittyShow take down this placement by name, and placing
        // the image again moves it instead of adding a second.
        out += ",p=1,C=1";
        AppendKittySize(out, layout);
      }
      // q=2 silences the terminal's replies, which would otherwise arrive among the keys typed.
      out += ",q=2,";
    }
    out += last ? "m=0" : "m=1";
    out += ';';
    out.append(data, at, std::min(Chunk, data.size() - at));
    out += "\x1b\\";
    if (data.empty()) break;
  }
  return out;
}

// The palette counts as well as the pixels, since the PNG sent carries its colours. The pointer
// leads into view.images and must not be used after FreeId or Remember has changed that list.
KittyView::Image* FindImage(KittyView& view, const GraphicsFrame& frame) {
  for (KittyView::Image& image : view.images)
    if (image.palette == frame.palette && image.pixels == frame.pixels) return &image;
  return nullptr;
}

// A free id: one not transmitted, else the one not on screen (its image is
// deleted first).
uint32_t FreeId(KittyView& view, std::string& out) {
  for (uint32_t id : KittyImageIds) {
    bool used = false;
    for (const KittyView::Image& image : view.images) used = used || image.id == id;
    if (!used) return id;
  }
  for (auto it = view.images.begin(); it != view.images.end(); ++it) {
    if (it->id == view.shown) continue;
    const uint32_t id = it->id;
    out += "\x1b_Ga=d,d=I,i=";
    AppendPictureNumber(out, id);
    out += ",q=2\x1b\\";
    view.images.erase(it);
    return id;
  }
  return KittyImageIds[0];
}

// Called once the transmission has been built, so that the list names images the terminal is being
// sent. The pixels are copied because later frames are compared with them.
void Remember(KittyView& view, uint32_t id, const GraphicsFrame& frame) {
  KittyView::Image image;
  image.id = id;
  image.pixels = frame.pixels;
  image.palette = frame.palette;
  view.images.push_back(std::move(image));
}

}  // namespace

std::string KittyShow(KittyView& view, const GraphicsFrame& frame) {
  std::string out;
  if (!view.cleared) {
    out += BlackScreen;
    view.cleared = true;
  }
  KittyView::Image* image = FindImage(view, frame);
  // Already on screen: out is empty, or holds just the clearing of the screen.
  if (image && image->id == view.shown) return out;
  const uint32_t previous = view.shown;
  AppendPictureMove(out, view.layout.column, view.layout.row);
  // The terminal still has this image, so a short command places it and no pixels are sent; this
  // is what makes a blinking picture cheap.
  if (image) {
    out += "\x1b_Ga=p,i=";
    AppendPictureNumber(out, image->id);
    out += ",p=1,C=1";
    AppendKittySize(out, view.layout);
    out += ",q=2\x1b\\";
    view.shown = image->id;
  } else {
    const uint32_t id = FreeId(view, out);
    const std::string sent = KittyTransmit(id, frame, true, view.layout);
    // out is returned even so: FreeId may have dropped an image from the view, and the terminal
    // must get that deletion too.
    if (sent.empty()) return out;
    out += sent;
    Remember(view, id, frame);
    view.shown = id;
  }
  // The old placement goes after the new one is up, so that no black shows between the two. On the
  // first picture previous is 0 and there is nothing to take down.
  if (previous != 0 && previous != view.shown) {
    // The other phase's placement goes; its image stays for the next blink.
    out += "\x1b_Ga=d,d=i,i=";
    AppendPictureNumber(out, previous);
    out += ",p=1,q=2\x1b\\";
  }
  return out;
}

// Sends a frame ahead of its turn without showing it, so that a later KittyShow finds it in the
// view and has only to place it. view.shown stays as it is.
std::string KittyPreload(KittyView& view, const GraphicsFrame& frame) {
  if (FindImage(view, frame)) return {};
  std::string out;
  const uint32_t id = FreeId(view, out);
  const std::string sent = KittyTransmit(id, frame, false, view.layout);
  if (sent.empty()) return {};
  out += sent;
  Remember(view, id, frame);
  return out;
}

std::string KittyClear(KittyView& view) {
  std::string out;
  for (const KittyView::Image& image : view.images) {
    out += "\x1b_Ga=d,d=I,i=";
    AppendPictureNumber(out, image.id);
    out += ",q=2\x1b\\";
  }
  // The view is back at its start, so the next KittyShow blacks the screen and transmits again.
  view.images.clear();
  view.shown = 0;
  view.cleared = false;
  return out;
}

// --- sixel ---

namespace {

// libsixel hands over its output piece by piece; priv is the string given to sixel_output_new.
int CollectSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}

// The sixel image of a rectangle of the shown pixels. P2 = 1: positions
// that no sixel sets keep what they show, so the last band's rows below
// the rectangle are left alone.
std::string EncodeSixel(const std::vector<uint8_t>& pixels, int stride, int x, int y, int w, int h,
                        const GraphicsFrame& frame) {
  // sixel_encode takes no stride, so the rectangle is first copied into rows that follow each
  // other without a gap.
  std::vector<uint8_t> rect(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int row = 0; row < h; ++row)
    std::memcpy(rect.data() + static_cast<size_t>(row) * static_cast<size_t>(w),
                pixels.data() + static_cast<size_t>(y + row) * static_cast<size_t>(stride) + static_cast<size_t>(x),
                static_cast<size_t>(w));
  std::string body;
  sixel_output_t* output = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, CollectSixel, &body, nullptr))) return {};
  // The introducer is written by hand at the end, because its second parameter has to be 1.
  sixel_output_set_skip_dcs_envelope(output, 1);
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_unref(output);
    return {};
  }
  unsigned char palette[48];
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = PaletteRgb(frame, i);
    palette[3 * i] = static_cast<unsigned char>(rgb >> 16);
    palette[3 * i + 1] = static_cast<unsigned char>(rgb >> 8);
    palette[3 * i + 2] = static_cast<unsigned char>(rgb);
  }
  sixel_dither_set_palette(dither, palette);
  // One palette index per byte: the pixels go in as they are, with no colours to be picked from
  // them.
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  const SIXELSTATUS status = sixel_encode(rect.data(), w, h, 8, dither, output);
  // Both objects are released before the status is looked at, so a failed encoding leaks neither.
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return {};
  // Without its envelope libsixel's body still begins with the 'q' that
  // ends the introducer.
  if (body.empty() || body[0] != 'q') body.insert(body.begin(), 'q');
  return "\x1bP0;1;0" + body + "\x1b\\";
}

}  // namespace

std::string SixelShow(SixelView& view, const GraphicsFrame& frame) {
  std::string out;
  const PictureLayout& layout = view.layout;
  const int w = layout.width, h = layout.height;
  // Without the cell size a part cannot be put at its place: every change
  // redraws the whole picture.
  const bool cellsKnown = view.cellWidth > 0 && view.cellHeight > 0;
  // The assumed size does not reach the output: without a known cell the whole picture is sent,
  // and x0 and y0 stay 0.
  const int cw = cellsKnown ? view.cellWidth : 6, ch = cellsKnown ? view.cellHeight : 12;
  std::vector<uint8_t> pixels = ScaledPixels(frame, w, h);
  if (view.cleared && view.pixels == pixels && view.palette == frame.palette) return out;
  // A palette change shows in every pixel: the whole picture again.
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  // The size check also guards the comparison below, which reads both buffers with the same width
  // and height.
  const bool whole = !view.cleared || !cellsKnown || view.pixels.size() != pixels.size() ||
                     view.palette != frame.palette;
  if (!view.cleared) {
    out += BlackScreen;
    view.cleared = true;
  }
  if (!whole) {
    // The box starts inside out, so that the first differing pixel sets all its edges. x1 and y1
    // lie one past the last change.
    x0 = w;
    y0 = h;
    x1 = y1 = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* a = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      const uint8_t* b = view.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      if (std::memcmp(a, b, static_cast<size_t>(w)) == 0) continue;
      y0 = std::min(y0, y);
      y1 = y + 1;
      for (int x = 0; x < w; ++x) {
        if (a[x] == b[x]) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
      }
    }
    if (x1 <= x0) return out;  // nothing changed
    // Out to the cells around it: a sixel image begins at a cell's corner.
    x0 = x0 / cw * cw;
    // With cells of 10 x 20, changes at x 23 to 37 and y 45 to 50 give a rectangle from 20 to 40
    // across and 40 to 60 down; the minimum below cuts it at the picture's edge.
    y0 = y0 / ch * ch;
    x1 = std::min(w, (x1 + cw - 1) / cw * cw);
    y1 = std::min(h, (y1 + ch - 1) / ch * ch);
  }
  const std::string image = EncodeSixel(pixels, w, x0, y0, x1 - x0, y1 - y0, frame);
  // The view keeps its old pixels and palette here, so the next call finds the same difference and
  // tries again.
  if (image.empty()) return out;
  // x0 and y0 are multiples of the cell size, so these divisions are exact; layout.column and
  // layout.row already count from 1.
  AppendPictureMove(out, layout.column + x0 / cw, layout.row + y0 / ch);
  out += image;
  view.pixels = std::move(pixels);
  view.palette = frame.palette;
  return out;
}

// --- blocks ---

namespace {

// The 16 ANSI colours as the text screen shows them (VGA values), in ANSI
// order, for terminals without 24-bit colour.
constexpr uint32_t AnsiVga[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                  0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// The least sum of squared channel differences wins, and the lower index on a tie. 0x808080 gives
// 7 (0xAAAAAA, 42 away in each channel) and not 8 (0x555555, 43 away).
uint32_t NearestAnsi(uint32_t rgb) {
  uint32_t best = 0;
  long bestDistance = -1;
  for (uint32_t i = 0; i < 16; ++i) {
    const long dr = static_cast<long>((rgb >> 16) & 0xFF) - static_cast<long>((AnsiVga[i] >> 16) & 0xFF);
    const long dg = static_cast<long>((rgb >> 8) & 0xFF) - static_cast<long>((AnsiVga[i] >> 8) & 0xFF);
    const long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(AnsiVga[i] & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Adds the parameters alone, without the opening or the final 'm', so that two colours can share a
// sequence. colour is 0xRRGGBB with trueColour and an index otherwise.
void AppendSgrColour(std::string& out, uint32_t colour, bool background, bool trueColour) {
  if (trueColour) {
    out += background ? "48;2;" : "38;2;";
    AppendPictureNumber(out, (colour >> 16) & 0xFF);
    out += ';';
    AppendPictureNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendPictureNumber(out, colour & 0xFF);
  } else {
    // An ANSI colour index 0..15.
    const long base = background ? (colour >= 8 ? 100 : 40) : (colour >= 8 ? 90 : 30);
    // Index 12 is 94 as foreground and 104 as background: the upper eight have bases of their own.
    AppendPictureNumber(out, base + static_cast<long>(colour & 7));
  }
}

}  // namespace

// out is replaced, not added to. False means that the canvas could not be made; out is then empty
// and the view unchanged.
bool BlocksShow(BlockView& view, const GraphicsFrame& frame, std::string& out) {
  out.clear();
  if (view.columns < 1 || view.rows < 1) return true;
  if (!view.repaint && view.pixels == frame.pixels && view.palette == frame.palette) return true;
  // As large as fits, keeping 4:3 in pixels.
  const double cellAspect = view.cellWidth > 0 && view.cellHeight > 0
                                ? static_cast<double>(view.cellWidth) / view.cellHeight
                                : 0.5;
  // For 80 x 25 cells half as wide as high, 80 columns would need 30 rows. That is too many, so 25
  // rows are taken and the width becomes 67.
  int w = view.columns, h = static_cast<int>(w * cellAspect * 3.0 / 4.0 + 0.5);
  if (h > view.rows) {
    h = view.rows;
    w = static_cast<int>(h * 4.0 / (3.0 * cellAspect) + 0.5);
  }
  // Rounding can give 0 on a very small screen: one column asks for 0.375 rows.
  w = std::clamp(w, 1, view.columns);
  h = std::clamp(h, 1, view.rows);

  // One picture of 80 x 25 cells is quick on one thread; a pool of threads
  // only adds waiting.
  chafa_set_n_threads(1);
  ChafaSymbolMap* map = chafa_symbol_map_new();
  // With asciiOnly the space is the sole symbol, so the picture consists of background colours.
  chafa_symbol_map_add_by_tags(
      map, view.asciiOnly ? CHAFA_SYMBOL_TAG_SPACE
                          : static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_HALF |
                                                         CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_SPACE |
                                                         CHAFA_SYMBOL_TAG_SOLID));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, w, h);
  // Colours are chosen in 24 bits; without them the nearest of the 16 text
  // colours stands in, as for the text screen.
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_work_factor(config, 1.0f);
  chafa_canvas_config_set_symbol_map(config, map);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  // The canvas has its own copy of the configuration, so both can go before the null check and are
  // freed on either path.
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(map);
  if (!canvas) return false;

  std::vector<uint8_t> rgba(static_cast<size_t>(GraphicsFrame::Width) * GraphicsFrame::Height * 4);
  uint32_t rgb[16];
  for (int i = 0; i < 16; ++i) rgb[i] = PaletteRgb(frame, i);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint32_t c = rgb[frame.pixels[i] & 0x0F];
    rgba[4 * i] = static_cast<uint8_t>(c >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(c >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(c);
    rgba[4 * i + 3] = 255;
  }
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), GraphicsFrame::Width,
                               GraphicsFrame::Height, GraphicsFrame::Width * 4);

  // A new size moves every cell, so what the view holds per cell is worthless and everything is
  // drawn again.
  const bool full = view.repaint || view.width != w || view.height != h;
  if (full) {
    out += view.trueColour ? BlackScreen : "\x1b[0m\x1b[?25l\x1b[40m\x1b[2J";
    view.width = w;
    view.height = h;
    view.left = (view.columns - w) / 2;
    view.top = (view.rows - h) / 2;
    view.glyphs.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    view.fg.assign(view.glyphs.size(), 0);
    view.bg.assign(view.glyphs.size(), 0);
  }
  // -1 equals no colour and no position, so the first cell drawn sends both; nothing is assumed
  // about what the terminal was left with.
  long sgrFg = -1, sgrBg = -1;
  int atColumn = -1, atRow = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      gint fgc = 0, bgc = 0;
      chafa_canvas_get_colors_at(canvas, x, y, &fgc, &bgc);
      uint32_t glyph = chafa_canvas_get_char_at(canvas, x, y);
      if (view.asciiOnly || glyph == 0) glyph = ' ';
      // chafa gives -1 for a transparent colour, which is drawn as black here.
      uint32_t f = static_cast<uint32_t>(std::max(fgc, 0)) & 0xFFFFFF, b = static_cast<uint32_t>(std::max(bgc, 0)) & 0xFFFFFF;
      if (!view.trueColour) {
        // Reduced before the comparison, so that a change of shade that ends in the same text
        // colour redraws nothing.
        f = NearestAnsi(f);
        b = NearestAnsi(b);
      }
      // A space shows no foreground, so a difference in that alone does not count.
      if (!full && view.glyphs[i] == glyph && view.bg[i] == b && (glyph == ' ' || view.fg[i] == f)) continue;
      const int column = view.left + x + 1, row = view.top + y + 1;
      // Writing a glyph moves the cursor one column on, so a run of changed cells needs a single
      // move; a gap or a new row needs another.
      if (atColumn != column || atRow != row) AppendPictureMove(out, column, row);
      // Neighbours with the same colours share one sequence, and a space does not ask for a new
      // foreground.
      if (sgrBg != static_cast<long>(b) || (glyph != ' ' && sgrFg != static_cast<long>(f))) {
        out += "\x1b[";
        AppendSgrColour(out, f, false, view.trueColour);
        out += ';';
        AppendSgrColour(out, b, true, view.trueColour);
        out += 'm';
        sgrFg = f;
        sgrBg = b;
      }
      AppendUtf8(out, static_cast<char32_t>(glyph));
      atColumn = column + 1;
      atRow = row;
      view.glyphs[i] = glyph;
      view.fg[i] = f;
      view.bg[i] = b;
    }
  }
  chafa_canvas_unref(canvas);
  // From here the view describes the screen as it will be once out is written; if out were
  // dropped, repaint would have to be set again.
  view.repaint = false;
  view.pixels = frame.pixels;
  view.palette = frame.palette;
  return true;
}
