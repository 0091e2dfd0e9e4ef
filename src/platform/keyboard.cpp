// The keyboard layer over the backend's input events. Where the backend
// reports modifiers held by themselves, ShiftState follows them. Most
// terminals cannot, so a key that arrived with a modifier is presented the
// way a PC keyboard would: the modifier shows as held before the key becomes
// waiting (long enough for one idle poll to see it), and is released once
// the key has been read. Pasted text and mouse presses reach only the
// readers that take them.
#include "platform/keyboard.h"

#include <deque>

#include "platform/backend.h"
#include "platform/console.h"

namespace {

struct KeyboardState {
  std::deque<KeyEvent> queue;
  uint8_t physicalMods = 0;  // modifiers the backend reports held by themselves
  uint8_t heldMods = 0;      // what ShiftState reports
  bool frontShown = false;   // the front key's modifiers were already shown
  int pendingScan = -1;      // extended code still to be read after a 0
  bool pasting = false;      // between the start and the end of a paste
  bool pasteAccepted = false;  // the reader now takes pasted text
  bool lastPasted = false;   // the key read last came from a paste
  bool mouseAccepted = false;  // the reader now takes mouse presses
  KeyEvent lastMouse{};
};

KeyboardState kb;
uint64_t KeysRead = 0;  // never reset: it tells one key's handling from the next

void PresentScreen() {
  if (ConsoleBackend* b = CurrentBackend()) b->Present(Console);
}

void Handle(const InputEvent& ev) {
  switch (ev.kind) {
    case InputEvent::Kind::Key:
      if (ev.key.pasted || kb.pasting) {
        // Pasted text is only ever characters to type: control characters
        // and keys without a character are dropped, so a paste cannot
        // run commands.
        if (ev.key.ch < 32 || ev.key.ch == 127) break;
        KeyEvent k{ev.key.ch, 0, 0, true};
        kb.queue.push_back(k);
        break;
      }
      kb.queue.push_back(ev.key);
      break;
    case InputEvent::Kind::Modifiers:
      kb.physicalMods = ev.mods;
      kb.heldMods = ev.mods;
      if (kb.frontShown && !kb.queue.empty()) kb.heldMods |= kb.queue.front().mods;
      break;
    case InputEvent::Kind::PasteStart: kb.pasting = true; break;
    case InputEvent::Kind::PasteEnd: kb.pasting = false; break;
  }
}

// Pasted characters reach only a reader that takes pasted text, mouse
// presses only one that takes them; for any other they are dropped as they
// come to the front.
void DropUnwantedInput() {
  for (;;) {
    if (kb.queue.empty()) return;
    const KeyEvent& k = kb.queue.front();
    const bool unwanted = (k.pasted && !kb.pasteAccepted) || (k.ch == 0 && k.scan == Key::Mouse && !kb.mouseAccepted);
    if (!unwanted) return;
    kb.queue.pop_front();
  }
}

// Takes what the backend has: the first event may be waited for, the rest
// only if already there.
void Pump(int timeoutMs) {
  ConsoleBackend* b = CurrentBackend();
  if (!b) return;
  InputEvent ev;
  if (!b->WaitEvent(ev, timeoutMs)) return;
  Handle(ev);
  while (b->WaitEvent(ev, 0)) Handle(ev);
}

// Takes what input is there; true when the front key may be read now. A
// key held with modifiers first shows them held, for one idle poll.
bool FrontKeyReady() {
  Pump(0);
  DropUnwantedInput();
  if (kb.queue.empty()) return false;
  const KeyEvent& k = kb.queue.front();
  if ((k.mods & ~kb.physicalMods) != 0 && !kb.frontShown) {
    kb.heldMods = kb.physicalMods | k.mods;
    kb.frontShown = true;
    return false;
  }
  return true;
}

}  // namespace

void ShowScreenNow() { PresentScreen(); }

bool KeyWaiting() {
  if (kb.pendingScan >= 0) return true;
  PresentScreen();
  return FrontKeyReady();
}

bool KeyAlreadyWaiting() {
  if (kb.pendingScan >= 0) return true;
  Pump(0);
  DropUnwantedInput();
  // A key with modifiers still to show goes the way KeyWaiting shows them.
  return !kb.queue.empty() && ((kb.queue.front().mods & ~kb.physicalMods) == 0 || kb.frontShown);
}

uint8_t ReadKeyCode() {
  if (kb.pendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(kb.pendingScan);
    kb.pendingScan = -1;
    kb.heldMods = kb.physicalMods;
    return scan;
  }
  DropUnwantedInput();
  if (kb.queue.empty()) {
    Pump(0);
    DropUnwantedInput();
  }
  while (kb.queue.empty()) {
    if (!CurrentBackend()) return 27;  // no keyboard at all: behave as Esc
    PresentScreen();
    Pump(-1);
    DropUnwantedInput();
  }
  KeyEvent k = kb.queue.front();
  kb.queue.pop_front();
  ++KeysRead;
  kb.frontShown = false;
  kb.lastPasted = k.pasted;
  if (k.ch == 0 && k.scan == Key::Mouse) kb.lastMouse = k;
  if (k.ch != 0) {
    kb.heldMods = kb.physicalMods;
    return k.ch;
  }
  kb.heldMods = kb.physicalMods | k.mods;
  kb.pendingScan = k.scan;
  return 0;
}

uint64_t KeysReadSoFar() { return KeysRead; }

bool ShiftState(uint8_t mask) { return (kb.heldMods & mask) != 0; }

void IdleWait(int milliseconds) {
  DropUnwantedInput();
  if (kb.pendingScan >= 0 || !kb.queue.empty()) return;
  PresentScreen();
  Pump(milliseconds);
}

bool ModifiersChangeAlone() {
  const ConsoleBackend* b = CurrentBackend();
  return b != nullptr && b->ReportsHeldModifiers();
}

void Pause(int milliseconds) {
  if (ConsoleBackend* b = CurrentBackend()) {
    PresentScreen();
    b->Sleep(milliseconds);
  }
}

bool AcceptPastedText(bool accept) {
  const bool before = kb.pasteAccepted;
  kb.pasteAccepted = accept;
  return before;
}

bool LastKeyPasted() { return kb.lastPasted; }

bool AcceptMouse(bool accept) {
  const bool before = kb.mouseAccepted;
  kb.mouseAccepted = accept;
  return before;
}

KeyEvent LastMouse() { return kb.lastMouse; }

void ResetKeyboard() { kb = KeyboardState{}; }
