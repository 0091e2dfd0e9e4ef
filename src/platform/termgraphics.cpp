#include "platform/termgraphics.h"

#include <sixel.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/pngfile.h"

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr size_t LongestReply = 4096;  // an unfinished string longer than this is not a reply
constexpr uint32_t KittyQueryId = 7300;

void AppendNumber(std::string& out, long value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendMove(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

// The numbers of a parameter string "1;2;3" (sub-fields after ':' ignored).
std::vector<long> Numbers(std::string_view text) {
  std::vector<long> values(1, 0);
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub && values.back() < 100000) {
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
    if (b[i] == Esc && i + 1 < b.size() && b[i + 1] == '\\') {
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

std::string GraphicsQueries() {
  std::string out = "\x1b_Gi=";
  AppendNumber(out, KittyQueryId);
  out += ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  out += "\x1b[16t";
  out += "\x1b[c";
  return out;
}

ReplyStatus ParseTerminalReply(std::span<const uint8_t> b, size_t& consumed, TerminalAnswers& answers) {
  consumed = 0;
  if (b.empty() || b[0] != Esc) return ReplyStatus::None;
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
      const std::string_view keys = content.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
      const std::string wanted = "i=" + std::to_string(KittyQueryId);
      bool ours = false;
      for (size_t at = 0; at <= keys.size();) {
        size_t comma = keys.find(',', at);
        if (comma == std::string_view::npos) comma = keys.size();
        if (keys.substr(at, comma - at) == wanted) ours = true;
        at = comma + 1;
      }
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
  if (i >= b.size()) return b.size() > 64 ? ReplyStatus::None : ReplyStatus::NeedMore;
  const uint8_t final = b[i];
  const std::string_view params(reinterpret_cast<const char*>(b.data()) + 2, paramEnd - 2);
  if (final == 'c' && !params.empty() && params[0] == '?') {
    const std::vector<long> values = Numbers(params.substr(1));
    answers.attributes = true;
    for (size_t k = 1; k < values.size(); ++k)
      if (values[k] == 4) answers.sixel = true;
    consumed = i + 1;
    return ReplyStatus::Reply;
  }
  if (final == 't' && !params.empty() && params[0] != '?') {
    const std::vector<long> values = Numbers(params);
    if (values.size() == 3 && values[0] == 6 && values[1] > 0 && values[2] > 0 && values[1] < 1000 &&
        values[2] < 1000) {
      answers.cellHeight = static_cast<int>(values[1]);
      answers.cellWidth = static_cast<int>(values[2]);
    }
    if (values.size() == 3 && (values[0] == 6 || values[0] == 4 || values[0] == 8)) {
      consumed = i + 1;
      return ReplyStatus::Reply;
    }
  }
  return ReplyStatus::None;
}

GraphicsProtocol ChooseGraphicsProtocol(const char* overrideValue, const TerminalAnswers& answers,
                                        bool haveDisplay) {
  GraphicsProtocol chosen;
  if (ParseGraphicsOverride(overrideValue, chosen)) return chosen;
  if (answers.kitty) return GraphicsProtocol::Kitty;
  if (answers.sixel) return GraphicsProtocol::Sixel;
  if (haveDisplay) return GraphicsProtocol::Window;
  return GraphicsProtocol::Blocks;
}

PictureLayout LayoutPicture(int columns, int rows, int cellWidth, int cellHeight) {
  PictureLayout layout;
  if (cellWidth <= 0 || cellHeight <= 0) {
    cellWidth = 8;  // a guess when the terminal does not say
    cellHeight = 16;
  }
  columns = std::max(columns, 1);
  rows = std::max(rows, 2);
  const long availW = static_cast<long>(columns) * cellWidth;
  const long availH = static_cast<long>(rows - 1) * cellHeight;  // the last row stays free
  long w = GraphicsFrame::Width, h = GraphicsFrame::Height;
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
  const long left = (availW - w) / 2, top = (static_cast<long>(rows) * cellHeight - h) / 2;
  layout.column = static_cast<int>(std::max(0L, left) / cellWidth) + 1;
  layout.row = static_cast<int>(std::max(0L, std::min(top, availH - h)) / cellHeight) + 1;
  layout.columns = static_cast<int>((w + cellWidth - 1) / cellWidth);
  layout.rows = static_cast<int>((h + cellHeight - 1) / cellHeight);
  return layout;
}

std::vector<uint8_t> ScaledPixels(const GraphicsFrame& frame, int width, int height) {
  if (width == GraphicsFrame::Width && height == GraphicsFrame::Height) return frame.pixels;
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((static_cast<long>(y) * GraphicsFrame::Height + GraphicsFrame::Height / 2 / height) / height);
    const uint8_t* line = frame.pixels.data() + static_cast<size_t>(std::min(sy, GraphicsFrame::Height - 1)) * GraphicsFrame::Width;
    for (int x = 0; x < width; ++x) {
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
  if (layout.width != GraphicsFrame::Width || layout.height != GraphicsFrame::Height) {
    out += ",c=";
    AppendNumber(out, layout.columns);
    out += ",r=";
    AppendNumber(out, layout.rows);
  }
}

// Transmits the frame as a PNG under the id; with `place` it is also shown
// at the cursor (which stays where it is).
std::string KittyTransmit(uint32_t id, const GraphicsFrame& frame, bool place, const PictureLayout& layout) {
  std::vector<uint8_t> png;
  if (!EncodeIndexedPng(GraphicsFrame::Width, GraphicsFrame::Height, frame.pixels, PaletteOf(frame), png)) return {};
  const std::string data = Base64(png);
  std::string out;
  constexpr size_t Chunk = 4096;
  for (size_t at = 0; at < data.size() || at == 0; at += Chunk) {
    const bool last = at + Chunk >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += place ? "a=T" : "a=t";
      out += ",f=100,i=";
      AppendNumber(out, id);
      if (place) {
        out += ",p=1,C=1";
        AppendKittySize(out, layout);
      }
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
    AppendNumber(out, id);
    out += ",q=2\x1b\\";
    view.images.erase(it);
    return id;
  }
  return KittyImageIds[0];
}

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
  if (image && image->id == view.shown) return out;
  const uint32_t previous = view.shown;
  AppendMove(out, view.layout.column, view.layout.row);
  if (image) {
    out += "\x1b_Ga=p,i=";
    AppendNumber(out, image->id);
    out += ",p=1,C=1";
    AppendKittySize(out, view.layout);
    out += ",q=2\x1b\\";
    view.shown = image->id;
  } else {
    const uint32_t id = FreeId(view, out);
    const std::string sent = KittyTransmit(id, frame, true, view.layout);
    if (sent.empty()) return out;
    out += sent;
    Remember(view, id, frame);
    view.shown = id;
  }
  if (previous != 0 && previous != view.shown) {
    // The other phase's placement goes; its image stays for the next blink.
    out += "\x1b_Ga=d,d=i,i=";
    AppendNumber(out, previous);
    out += ",p=1,q=2\x1b\\";
  }
  return out;
}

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
    AppendNumber(out, image.id);
    out += ",q=2\x1b\\";
  }
  view.images.clear();
  view.shown = 0;
  view.cleared = false;
  return out;
}

// --- sixel ---

namespace {

int CollectSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}

// The sixel image of a rectangle of the shown pixels. P2 = 1: positions
// that no sixel sets keep what they show, so the last band's rows below
// the rectangle are left alone.
std::string EncodeSixel(const std::vector<uint8_t>& pixels, int stride, int x, int y, int w, int h,
                        const GraphicsFrame& frame) {
  std::vector<uint8_t> rect(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int row = 0; row < h; ++row)
    std::memcpy(rect.data() + static_cast<size_t>(row) * static_cast<size_t>(w),
                pixels.data() + static_cast<size_t>(y + row) * static_cast<size_t>(stride) + static_cast<size_t>(x),
                static_cast<size_t>(w));
  std::string body;
  sixel_output_t* output = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, CollectSixel, &body, nullptr))) return {};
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
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  const SIXELSTATUS status = sixel_encode(rect.data(), w, h, 8, dither, output);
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
  const int cw = view.cellWidth > 0 ? view.cellWidth : 8, ch = view.cellHeight > 0 ? view.cellHeight : 16;
  std::vector<uint8_t> pixels = ScaledPixels(frame, w, h);
  // A palette change shows in every pixel: the whole picture again.
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  const bool whole = !view.cleared || view.pixels.size() != pixels.size() || view.palette != frame.palette;
  if (!view.cleared) {
    out += BlackScreen;
    view.cleared = true;
  }
  if (!whole) {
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
    y0 = y0 / ch * ch;
    x1 = std::min(w, (x1 + cw - 1) / cw * cw);
    y1 = std::min(h, (y1 + ch - 1) / ch * ch);
  }
  const std::string image = EncodeSixel(pixels, w, x0, y0, x1 - x0, y1 - y0, frame);
  if (image.empty()) return out;
  AppendMove(out, layout.column + x0 / cw, layout.row + y0 / ch);
  out += image;
  view.pixels = std::move(pixels);
  view.palette = frame.palette;
  return out;
}
