/*
 * Shows a 16-colour graphics frame in a desktop window and turns that window's events into the
 * program's keys. OpenGraphicsWindow loads the library and builds window, renderer and texture;
 * ShowInGraphicsWindow then stores a frame, which Draw converts through the palette into the
 * texture and presents. PollGraphicsWindow drains the event queue until one event yields a key,
 * redrawing on the way when the window was uncovered or resized. All of this shares one set of
 * file-level handles, so there is one window at a time, and showing or polling without it does
 * nothing.
 */
#include "platform/sdlwindow.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/sharedlibrary.h"

namespace {

// SDL is loaded when the window is first wanted, not linked: the package
// only recommends it, and without it the window is simply not offered.
// Each function the window uses, with its type taken from SDL's header.
#define PELMORA_SDL_FUNCTIONS(X)                                                                       \
  X(SDL_WasInit) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_CreateWindow)         \
  X(SDL_DestroyWindow) X(SDL_RaiseWindow) X(SDL_CreateRenderer) X(SDL_DestroyRenderer)                 \
  X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_LockTexture) X(SDL_UnlockTexture)                   \
  X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_RenderReadPixels) X(SDL_PollEvent)   \
  X(SDL_StartTextInput) X(SDL_StopTextInput)

// One pointer per listed function, null until loading succeeds. The same list makes the fields and
// the lookups, so a function added there gets both; decltype takes its type without linking to it.
struct SdlFunctions {
#define PELMORA_SDL_POINTER(name) decltype(&::name) name = nullptr;
  PELMORA_SDL_FUNCTIONS(PELMORA_SDL_POINTER)
#undef PELMORA_SDL_POINTER
};

SdlFunctions Sdl;
enum class SdlState { NotTried, Loaded, Missing } SdlLoad = SdlState::NotTried;

// Loads the library once; false (for good) when it or a function is missing.
bool LoadSdl() {
  if (SdlLoad != SdlState::NotTried) return SdlLoad == SdlState::Loaded;
  // Set before the attempt, so the early return below leaves the failure on record and later calls
  // do not try again.
  SdlLoad = SdlState::Missing;
  SharedLibraryTable table({"libSDL2-2.0.so.0"});
  SdlFunctions loaded;
#define PELMORA_SDL_LOAD(name) table.Take(loaded.name, #name);
  PELMORA_SDL_FUNCTIONS(PELMORA_SDL_LOAD)
#undef PELMORA_SDL_LOAD
  if (!table.Complete()) return false;
  // Copied only once every name was found, so Sdl never holds a partly filled set.
  Sdl = loaded;
  SdlLoad = SdlState::Loaded;
  return true;
}

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
// A copy of the last frame, so that an expose event can redraw it without asking the caller.
GraphicsFrame Shown;
bool HaveShown = false;

void Draw() {
  if (!Renderer || !Texture || !HaveShown) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (Sdl.SDL_LockTexture(Texture, nullptr, &pixels, &pitch) == 0) {
    uint32_t rgb[16];
    // The texture is ARGB, so the top byte is set to opaque: 0x0000AA becomes 0xFF0000AA.
    for (int i = 0; i < 16; ++i) rgb[i] = 0xFF000000u | PaletteRgb(Shown, i);
    for (int y = 0; y < GraphicsFrame::Height; ++y) {
      // Rows are stepped by pitch, in bytes, because a locked texture may pad its rows beyond
      // Width * 4.
      auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(pitch));
      const uint8_t* src = Shown.pixels.data() + static_cast<size_t>(y) * GraphicsFrame::Width;
      // The mask keeps the index inside the 16 entries of rgb: a pixel of 0x1F takes colour 15.
      for (int x = 0; x < GraphicsFrame::Width; ++x) line[x] = rgb[src[x] & 0x0F];
    }
    Sdl.SDL_UnlockTexture(Texture);
  }
  Sdl.SDL_RenderClear(Renderer);
  Sdl.SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
  Sdl.SDL_RenderPresent(Renderer);
}

// A key of the window as the PC keyboard would give it.
bool KeyOf(const SDL_KeyboardEvent& e, KeyEvent& key) {
  const SDL_Keycode k = e.keysym.sym;
  // The key is cleared even when false is returned, so go by the result, not by what the key
  // holds.
  key = KeyEvent{};
  if (k >= SDLK_F1 && k <= SDLK_F10) {
    // F1 to F10 have consecutive scan codes, so F3 gives Key::F1 + 2; F11 and F12 are looked up in
    // the table instead.
    key.scan = static_cast<uint8_t>(Key::F1 + (k - SDLK_F1));
    return true;
  }
  struct Named {
    SDL_Keycode sym;
    uint8_t ch, scan;
  };
  static constexpr Named Keys[] = {
      {SDLK_ESCAPE, 27, 0}, {SDLK_RETURN, 13, 0}, {SDLK_KP_ENTER, 13, 0}, {SDLK_BACKSPACE, 8, 0},
      {SDLK_TAB, 9, 0}, {SDLK_F11, 0, Key::F11}, {SDLK_F12, 0, Key::F12}, {SDLK_UP, 0, Key::Up},
      {SDLK_DOWN, 0, Key::Down}, {SDLK_LEFT, 0, Key::Left}, {SDLK_RIGHT, 0, Key::Right},
      {SDLK_HOME, 0, Key::Home}, {SDLK_END, 0, Key::End}, {SDLK_PAGEUP, 0, Key::PgUp},
      {SDLK_PAGEDOWN, 0, Key::PgDn}, {SDLK_INSERT, 0, Key::Ins}, {SDLK_DELETE, 0, Key::Del},
  };
  for (const Named& n : Keys) {
    if (n.sym != k) continue;
    key.ch = n.ch;
    key.scan = n.scan;
    return true;
  }
  // Control characters typed with Ctrl give no text event.
  if ((e.keysym.mod & KMOD_CTRL) && k >= SDLK_a && k <= SDLK_z) {
    // Ctrl+A gives 1, Ctrl+C gives 3 and Ctrl+Z gives 26.
    key.ch = static_cast<uint8_t>(k - SDLK_a + 1);
    return true;
  }
  return false;  // a character key: its text event follows
}

}  // namespace

bool DesktopDisplayNamed() {
  // A variable that is set but empty counts as not set. Nothing is connected to here.
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

bool DesktopWindowAvailable() { return LoadSdl(); }

bool OpenGraphicsWindow(std::string& reason) {
  if (Window) return true;
  if (!LoadSdl()) {
    reason = "libSDL2-2.0.so.0 is not installed";
    return false;
  }
  if (Sdl.SDL_WasInit(SDL_INIT_VIDEO) == 0 && Sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = Sdl.SDL_GetError();
    return false;
  }
  Window = Sdl.SDL_CreateWindow("Pelmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, GraphicsFrame::Width,
                            GraphicsFrame::Height, SDL_WINDOW_SHOWN);
  if (Window) Renderer = Sdl.SDL_CreateRenderer(Window, -1, 0);
  // If no default renderer can be had, the software one is tried before giving up.
  if (!Renderer && Window) Renderer = Sdl.SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
  if (Renderer)
    Texture = Sdl.SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                GraphicsFrame::Width, GraphicsFrame::Height);
  // Each step runs only if the one before it succeeded, so a null texture stands for a failure at
  // any of them.
  if (!Texture) {
    // The error text is copied before the clean-up, whose own SDL calls could replace it.
    reason = Sdl.SDL_GetError();
    CloseGraphicsWindow();
    return false;
  }
  Sdl.SDL_RaiseWindow(Window);
  Sdl.SDL_StartTextInput();
  // Until the first frame arrives Draw does nothing, so a reopened window does not show the
  // previous one's picture.
  HaveShown = false;
  return true;
}

bool GraphicsWindowOpen() { return Window != nullptr; }

void ShowInGraphicsWindow(const GraphicsFrame& frame) {
  if (!Window) return;
  Shown = frame;
  HaveShown = true;
  Draw();
}

bool PollGraphicsWindow(KeyEvent& key) {
  if (!Window) return false;
  SDL_Event e;
  // Returning at the first key leaves later events queued for the next call; false means the queue
  // ran empty.
  while (Sdl.SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // Closing the window reads as Esc, the same character 27 that the Escape key gives.
        key = KeyEvent{27, 0, 0};
        return true;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          key = KeyEvent{27, 0, 0};
          return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Draw();
        break;
      case SDL_KEYDOWN:
        if (KeyOf(e.key, key)) return true;
        break;
      case SDL_TEXTINPUT: {
        char32_t c = 0;
        const auto* text = reinterpret_cast<const uint8_t*>(e.text.text);
        const int length = DecodeUtf8(std::span<const uint8_t>(text, std::strlen(e.text.text)), c);
        uint8_t ch = 0;
        // A character with no code page 437 equivalent gives no key, and polling goes on with the
        // next event.
        if (length > 0 && UnicodeToCp437(c, ch)) {
          key = KeyEvent{ch, 0, 0};
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return false;
}

void CloseGraphicsWindow() {
  // The texture belongs to the renderer and the renderer to the window, so they are destroyed in
  // that order.
  if (Texture) Sdl.SDL_DestroyTexture(Texture);
  if (Renderer) Sdl.SDL_DestroyRenderer(Renderer);
  if (Window) {
    Sdl.SDL_StopTextInput();
    Sdl.SDL_DestroyWindow(Window);
  }
  Texture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
  HaveShown = false;
  if (Sdl.SDL_WasInit(SDL_INIT_VIDEO)) Sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ReadGraphicsWindow(std::vector<uint32_t>& rgb) {
  if (!Renderer || !Texture || !HaveShown) return false;
  // Presenting leaves the back buffer undefined, so the frame is rendered again from the texture
  // before it is read.
  Sdl.SDL_RenderClear(Renderer);
  Sdl.SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
  rgb.assign(static_cast<size_t>(GraphicsFrame::Width) * GraphicsFrame::Height, 0);
  if (Sdl.SDL_RenderReadPixels(Renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, rgb.data(), GraphicsFrame::Width * 4) != 0)
    return false;
  // Drops the alpha byte, leaving 0xRRGGBB: 0xFF0000AA becomes 0x0000AA.
  for (uint32_t& p : rgb) p &= 0xFFFFFF;
  return true;
}
