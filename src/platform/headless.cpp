/*
 * Plays a queue of scripted input to the program and keeps the screens it shows for a test to
 * inspect. The builder methods append to script_, and WaitEvent takes entries from its front in
 * order, so one that is not yet due holds back those behind it. Time is simulated: sleptMs
 * advances in Sleep, or when a wait jumps to a timed key, and nothing really pauses. StartHeadless
 * has to come first, as it creates and installs the backend the script is added to.
 */
#include "platform/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/console.h"
#include "platform/keyboard.h"

HeadlessBackend& HeadlessBackend::Char(uint8_t ch, bool ahead) {
  Item it;
  it.event.kind = InputEvent::Kind::Key;
  it.event.key = KeyEvent{ch, 0, 0};
  it.ahead = ahead;
  script_.push_back(it);
  return *this;
}

HeadlessBackend& HeadlessBackend::Text(const std::string& text) {
  for (char c : text) Char(static_cast<uint8_t>(c));
  return *this;
}

HeadlessBackend& HeadlessBackend::Ext(uint8_t scan, uint8_t mods, bool ahead) {
  Item it;
  it.event.kind = InputEvent::Kind::Key;
  it.event.key = KeyEvent{0, scan, mods};
  it.ahead = ahead;
  script_.push_back(it);
  return *this;
}

// Char queues the entry first, so back() is the one that gets the time.
HeadlessBackend& HeadlessBackend::CharAt(uint8_t ch, int afterMs) {
  Char(ch);
  script_.back().atMs = afterMs;
  return *this;
}

HeadlessBackend& HeadlessBackend::ExtAt(uint8_t scan, int afterMs) {
  Ext(scan);
  script_.back().atMs = afterMs;
  return *this;
}

HeadlessBackend& HeadlessBackend::Mods(uint8_t mods) {
  Item it;
  it.event.kind = InputEvent::Kind::Modifiers;
  it.event.mods = mods;
  script_.push_back(it);
  return *this;
}

// Only the start marker has to be waited for; the characters and the end marker are marked ahead,
// so polls with a zero timeout can then drain the whole paste.
HeadlessBackend& HeadlessBackend::Paste(const std::string& text) {
  Item it;
  it.event.kind = InputEvent::Kind::PasteStart;
  script_.push_back(it);
  for (char c : text) Char(static_cast<uint8_t>(c), true);
  it.event.kind = InputEvent::Kind::PasteEnd;
  it.ahead = true;
  script_.push_back(it);
  return *this;
}

HeadlessBackend& HeadlessBackend::Mouse(uint8_t button, int column, int row) {
  Item it;
  it.event.kind = InputEvent::Kind::Key;
  it.event.key = KeyEvent{0, Key::Mouse, 0};
  it.event.key.button = button;
  it.event.key.column = static_cast<uint8_t>(column);
  it.event.key.row = static_cast<uint8_t>(row);
  script_.push_back(it);
  return *this;
}

namespace {
UnscriptedReadHook UnscriptedRead = nullptr;
}  // namespace

void SetUnscriptedReadHook(UnscriptedReadHook hook) { UnscriptedRead = hook; }

void HeadlessBackend::ReportUnscriptedRead() {
  // The first read past the script names the question; the reads after it
  // are only what answering it with Esc led to.
  if (readsPastScript_++ > 0) return;
  const std::string screen = WindowText(Console);
  if (UnscriptedRead) {
    UnscriptedRead(screen);
    return;
  }
  std::fprintf(stderr, "headless console: a key was read past the script, asked by:\n%s", screen.c_str());
  std::abort();
}

// Keeps each distinct screen the program showed, in order.
void HeadlessBackend::Record(const ConsoleState& state) {
  // Only the last frame is compared, so a screen that returns after a different one is kept again.
  // A change in a field not compared here adds no frame.
  if (!frames.empty()) {
    const ConsoleState& last = frames.back();
    if (last.cells == state.cells && last.curX == state.curX && last.curY == state.curY &&
        last.winLeft == state.winLeft && last.winTop == state.winTop &&
        last.cursorVisible == state.cursorVisible)
      return;
  }
  frames.push_back(state);
}

void HeadlessBackend::Present(const ConsoleState& state) {
  ++presents;
  Record(state);
}

bool HeadlessBackend::WaitEvent(InputEvent& event, int timeoutMs) {
  if (timeoutMs == 0) {
    // Only what was typed ahead is already there.
    if (script_.empty()) return false;
    const Item& front = script_.front();
    // A time, when set, decides alone and `ahead` is ignored: a key at 500 is withheld while
    // sleptMs is 300 and delivered from 500 on.
    if (front.atMs >= 0 ? sleptMs < front.atMs : !front.ahead) return false;
    event = script_.front().event;
    script_.pop_front();
    return true;
  }
  // A program may draw and wait without presenting, so the screen it waits on is recorded here
  // too.
  Record(Console);
  if (script_.empty() && timeoutMs < 0) ReportUnscriptedRead();
  if (script_.empty()) {
    // A test whose script ran out: give Esc to blocking reads so loops end,
    // and stop the run if the program keeps waiting.
    if (++emptyWaits_ > 2000) {
      std::fprintf(stderr, "headless console: the key script ran out\n");
      std::abort();
    }
    // A wait with a limit simply times out, but it has still been counted in emptyWaits_, which is
    // never reset, so endless timed polling stops the run as well.
    if (timeoutMs > 0) return false;
    event = InputEvent{};
    event.key = KeyEvent{27, 0, 0};
    return true;
  }
  // Waiting for a timed key takes until its time.
  if (script_.front().atMs > sleptMs) sleptMs = script_.front().atMs;
  // An untimed entry has atMs -1, which never exceeds sleptMs, so taking it leaves the clock
  // alone.
  event = script_.front().event;
  script_.pop_front();
  return true;
}

void HeadlessBackend::Sleep(int milliseconds) {
  sleptMs += milliseconds;
  // A timed loop that no scripted key ends would run for ever.
  if (script_.empty() && sleptMs > 3600 * 1000) {
    std::fprintf(stderr, "headless console: slept an hour with no key left in the script\n");
    std::abort();
  }
}

HeadlessBackend& StartHeadless() {
  static std::unique_ptr<HeadlessBackend> backend;
  // The assignment destroys the previous backend, so a reference returned by an earlier call must
  // not be used after this.
  backend = std::make_unique<HeadlessBackend>();
  ResetConsole();
  ResetKeyboard();
  SetConsoleBackend(backend.get());
  return *backend;
}

// Positions count from 1, so column 1 of row 1 is cell 0. Text running past the right edge is cut
// short, but the row and the starting column are not checked and must lie on the screen.
std::string ScreenText(const ConsoleState& state, int column, int row, int length) {
  std::string s;
  for (int i = 0; i < length && column + i <= ScreenColumns; ++i)
    s.push_back(static_cast<char>(state.cells[(row - 1) * ScreenColumns + column - 1 + i].ch));
  return s;
}

std::string ScreenText(int column, int row, int length) { return ScreenText(Console, column, row, length); }

uint8_t ScreenColour(const ConsoleState& state, int column, int row) {
  return state.cells[(row - 1) * ScreenColumns + column - 1].colour;
}

uint8_t ScreenColour(int column, int row) { return ScreenColour(Console, column, row); }

std::string WindowText(const ConsoleState& state) {
  // The extra cell on each side takes in the window's frame; the clamps keep a window that touches
  // the screen edge from reaching outside the cells.
  const int left = std::max(1, state.winLeft - 1), right = std::min(ScreenColumns, state.winRight + 1);
  const int top = std::max(1, state.winTop - 1), bottom = std::min(ScreenRows, state.winBottom + 1);
  std::string text;
  for (int row = top; row <= bottom; ++row) {
    std::string line = ScreenText(state, left, row, right - left + 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank rows inside the window stay as empty lines. Those at the end are dropped afterwards
    // until one newline remains, so "a\n\n\n" becomes "a\n".
    text += line + "\n";
  }
  while (text.size() >= 2 && text[text.size() - 2] == '\n') text.pop_back();
  return text;
}
