// Keyboard: characters and PC extended key codes, and the held state of the
// modifier keys.
#pragma once
#include <cstdint>

// Modifier bits as ShiftState reads them.
constexpr uint8_t ModRightShift = 0x01;
constexpr uint8_t ModLeftShift = 0x02;
constexpr uint8_t ModShift = 0x03;
constexpr uint8_t ModCtrl = 0x04;
constexpr uint8_t ModAlt = 0x08;

// Extended key codes (PC scan codes).
namespace Key {
constexpr uint8_t ShiftTab = 0x0F;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F;
constexpr uint8_t F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
constexpr uint8_t ShiftF1 = 0x54;  // .. ShiftF10 = 0x5D
constexpr uint8_t CtrlF1 = 0x5E;   // .. CtrlF10 = 0x67
constexpr uint8_t AltF1 = 0x68;    // .. AltF10 = 0x71
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D;
constexpr uint8_t End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74, CtrlEnd = 0x75, CtrlPgDn = 0x76;
constexpr uint8_t CtrlHome = 0x77, CtrlPgUp = 0x84;
constexpr uint8_t Alt1 = 0x78;  // .. Alt9 = 0x80, Alt0 = 0x81
constexpr uint8_t Alt0 = 0x81;
constexpr uint8_t CtrlUp = 0x8D, CtrlDown = 0x91, CtrlIns = 0x92, CtrlDel = 0x93;
constexpr uint8_t F11 = 0x85, F12 = 0x86;
// Not a key: a mouse press, read with LastMouse. No PC key has this code,
// so a key loop that does not know it passes over it.
constexpr uint8_t Mouse = 0xFF;
}  // namespace Key

// Mouse buttons as KeyEvent::button gives them.
constexpr uint8_t MouseLeft = 0, MouseMiddle = 1, MouseRight = 2, MouseWheelUp = 64, MouseWheelDown = 65;

// One key as the keyboard delivers it: a character (ch != 0), or an extended
// key (ch == 0, scan holds the code); mods is the modifier state with it.
struct KeyEvent {
  uint8_t ch = 0;
  uint8_t scan = 0;
  uint8_t mods = 0;
  bool pasted = false;  // came from a paste, not from the keyboard
  // A mouse press (scan == Key::Mouse): the button and the cell, screen
  // positions from 1.
  uint8_t button = 0, column = 0, row = 0;
  bool operator==(const KeyEvent&) const = default;
};

// Waits for a key; gives its character, or 0 followed on the next call by
// the extended key code.
uint8_t ReadKeyCode();
// Whether a key is waiting (a pending extended code counts).
bool KeyWaiting();
// How many keys have been read so far: unchanged while one key is handled.
uint64_t KeysReadSoFar();
// Whether a key can be read at once, without showing the screen first: a
// loop that handles a burst of keys shows the screen only when it is
// through them (KeyWaiting or a read that waits shows it).
bool KeyAlreadyWaiting();
// True if any modifier selected by the mask is held.
bool ShiftState(uint8_t mask);
// Lets the program sleep until input arrives or the time is up; used by
// polling loops between their idle checks.
void IdleWait(int milliseconds);
// Whether the held modifiers can change without a key arriving, so that an
// idle loop has something to poll for.
bool ModifiersChangeAlone();
void Pause(int milliseconds);
// Puts the screen on the terminal now, without waiting for a key: the box
// drawn before a long operation that reads no keys.
void ShowScreenNow();
// Whether the current reader takes pasted text (an input line does; the
// panels and views do not, so a paste never runs their commands). Gives
// the setting before. Pasted text is characters only, never control keys.
bool AcceptPastedText(bool accept);
// The key ReadKeyCode gave last came from a paste.
bool LastKeyPasted();
// Whether the current reader takes mouse presses (as the extended code
// Key::Mouse); for any other they are dropped. Gives the setting before.
bool AcceptMouse(bool accept);
// The mouse press that the last Key::Mouse stood for.
KeyEvent LastMouse();
// Drops all waiting keys and modifier state (start-up, tests).
void ResetKeyboard();
