// The progressive keyboard protocol's forms, focus and paste events, the
// terminal's answers about them and the Linux console's shift state, as the
// key decoder reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"
#include "platform/terminal.h"

namespace {

// Borrows the string's bytes without copying them. The tests below pass literals, which become
// temporary strings, so the span must not be kept beyond the call it is made for.
std::span<const uint8_t> KeyprotocolBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

constexpr uint8_t KeyprotocolSh = ModLeftShift, KeyprotocolCt = ModCtrl, KeyprotocolAl = ModAlt;

struct ProtocolKey {
  const char* name;
  std::string bytes;
  KeyEvent key;
};

// The general form is key:shifted;modifiers:event;text and then u, with later parts optional. The
// text wins over the key: key 113 with text 233 gives e acute, 0x82 in code page 437. Next comes
// the shifted key, as in 49:33 for an exclamation mark, and with neither a shifted letter is still
// made a capital.
TEST(KeyProtocol, KeyFormsGiveThePcKey) {
  // Modifier numbers are 1 plus a sum of bits, in which 32 is meta and 64 caps lock. So 67 - 1 =
  // 66 is caps lock and alt, and only alt may reach the key, while 33 - 1 = 32 is meta alone and
  // counts as alt. Event 1 is a press and 2 a repeat, and both give the key.
  const ProtocolKey cases[] = {
      // Text keys with every key an escape code (flag 8) and their text (16).
      {"letter", "\x1b[97u", {'a', 0, 0}},
      {"letter with its text", "\x1b[97;1;97u", {'a', 0, 0}},
      {"shift+letter by its text", "\x1b[97;2;65u", {'A', 0, KeyprotocolSh}},
      {"shift+letter by its shifted key", "\x1b[97:65;2u", {'A', 0, KeyprotocolSh}},
      {"shift+letter with nothing else", "\x1b[97;2u", {'A', 0, KeyprotocolSh}},
      {"shift+digit by its shifted key", "\x1b[49:33;2u", {'!', 0, KeyprotocolSh}},
      {"text from another layout", "\x1b[113;1;233u", {0x82, 0, 0}},
      {"press event given", "\x1b[120;1:1u", {'x', 0, 0}},
      {"repeat is the key again", "\x1b[120;1:2u", {'x', 0, 0}},
      {"enter", "\x1b[13u", {13, 0, 0}},
      {"tab", "\x1b[9u", {9, 0, 0}},
      {"backspace", "\x1b[127u", {8, 0, 0}},
      {"esc", "\x1b[27u", {27, 0, 0}},
      {"space", "\x1b[32u", {' ', 0, 0}},
      // The keys the program gives meaning with modifiers.
      {"alt+F1 letter form", "\x1b[1;3P", {0, 0x68, KeyprotocolAl}},
      {"alt+F1 tilde form", "\x1b[11;3~", {0, 0x68, KeyprotocolAl}},
      {"alt+F3 as kitty sends it", "\x1b[13;3~", {0, 0x6A, KeyprotocolAl}},
      {"alt+F8", "\x1b[19;3~", {0, 0x6F, KeyprotocolAl}},
      {"alt+F8 press event", "\x1b[19;3:1~", {0, 0x6F, KeyprotocolAl}},
      {"alt+1", "\x1b[49;3u", {0, 0x78, KeyprotocolAl}},
      {"alt+0", "\x1b[48;3u", {0, 0x81, KeyprotocolAl}},
      {"alt+0 with caps lock on", "\x1b[48;67u", {0, 0x81, KeyprotocolAl}},
      {"meta counts as alt", "\x1b[49;33u", {0, 0x78, KeyprotocolAl}},
      {"ctrl+pgup", "\x1b[5;5~", {0, 0x84, KeyprotocolCt}},
      {"ctrl+pgup repeat", "\x1b[5;5:2~", {0, 0x84, KeyprotocolCt}},
      {"ctrl+backslash", "\x1b[92;5u", {28, 0, KeyprotocolCt}},
      {"shift+tab", "\x1b[9;2u", {0, 0x0F, KeyprotocolSh}},
      {"ctrl+backspace", "\x1b[127;5u", {127, 0, KeyprotocolCt}},
      {"ctrl+letter", "\x1b[114;5u", {18, 0, KeyprotocolCt}},
      {"alt+letter", "\x1b[120;3u", {0, 0x2D, KeyprotocolAl}},
      {"ctrl+home", "\x1b[1;5H", {0, 0x77, KeyprotocolCt}},
      {"up press", "\x1b[1;1:1A", {0, 0x48, 0}},
      {"F5", "\x1b[15~", {0, 0x3F, 0}},
      // The keypad's private codes.
      {"keypad 7", "\x1b[57406u", {'7', 0, 0}},
      {"keypad enter", "\x1b[57414u", {13, 0, 0}},
      {"keypad plus", "\x1b[57413u", {'+', 0, 0}},
      {"keypad up", "\x1b[57419u", {0, 0x48, 0}},
      {"keypad delete", "\x1b[57426u", {0, 0x53, 0}},
  };
  for (const ProtocolKey& c : cases) {
    SCOPED_TRACE(c.name);
    size_t consumed = 0;
    InputEvent ev;
    // Elapsed time is 0, so none of these forms may depend on the escape timeout.
    ASSERT_EQ(DecodeInput(KeyprotocolBytes(c.bytes), 0, consumed, ev), DecodeStatus::Event);
    EXPECT_EQ(consumed, c.bytes.size());
    EXPECT_EQ(ev.kind, InputEvent::Kind::Key);
    EXPECT_EQ(ev.key, c.key);
  }
}

struct ProtocolEvent {
  const char* name;
  std::string bytes;
  DecodeStatus status;
  // Compared only when an event is expected. Rows that are skipped hold Key as filler.
  InputEvent::Kind kind;
  // The complete set of modifiers held afterwards, not the change. It is checked only for
  // Modifiers events.
  uint8_t mods;
};

// Terminals differ on whether the modifier field already counts the key being pressed or released,
// so the key itself has to decide its own bit: a press sets it, a release clears it, and the
// others come from the field. For left alt, 57443 with no field and with field 3 both give alt,
// and a release gives 0 with field 1 or 3. With ctrl released while alt is held, field 3 - 1 = 2
// leaves alt.
TEST(KeyProtocol, ModifierKeysReleasesFocusAndPaste) {
  using K = InputEvent::Kind;
  const DecodeStatus Ev = DecodeStatus::Event, Sk = DecodeStatus::Skip;
  // The field has one shift bit and no side, so the key number has to tell them apart: 57447 must
  // give the right shift alone, although its field 2 is the same as for the left one.
  const ProtocolEvent cases[] = {
      // A modifier key by itself: the state it leaves held.
      {"left alt pressed (field counts the key)", "\x1b[57443;3u", Ev, K::Modifiers, KeyprotocolAl},
      {"left alt released (field counts the key)", "\x1b[57443;1:3u", Ev, K::Modifiers, 0},
      {"left alt pressed (field is the state before)", "\x1b[57443u", Ev, K::Modifiers, KeyprotocolAl},
      {"left alt released (field is the state before)", "\x1b[57443;3:3u", Ev, K::Modifiers, 0},
      {"right alt pressed", "\x1b[57449;3u", Ev, K::Modifiers, KeyprotocolAl},
      {"left ctrl pressed", "\x1b[57442;5u", Ev, K::Modifiers, KeyprotocolCt},
      {"right ctrl released", "\x1b[57448;1:3u", Ev, K::Modifiers, 0},
      {"left shift pressed", "\x1b[57441;2u", Ev, K::Modifiers, ModLeftShift},
      {"right shift pressed", "\x1b[57447;2u", Ev, K::Modifiers, ModRightShift},
      {"left shift released", "\x1b[57441;1:3u", Ev, K::Modifiers, 0},
      {"alt pressed while ctrl is held", "\x1b[57443;7u", Ev, K::Modifiers, KeyprotocolAl | KeyprotocolCt},
      {"ctrl released while alt is held", "\x1b[57442;3:3u", Ev, K::Modifiers, KeyprotocolAl},
      {"alt held and repeating", "\x1b[57443;3:2u", Ev, K::Modifiers, KeyprotocolAl},
      {"left meta counts as alt", "\x1b[57446;33u", Ev, K::Modifiers, KeyprotocolAl},
      // Keys let go are no keys; keys the program has no use for neither.
      {"letter released", "\x1b[97;1:3u", Sk, K::Key, 0},
      {"F5 released", "\x1b[15;1:3~", Sk, K::Key, 0},
      {"alt+F1 released", "\x1b[1;3:3P", Sk, K::Key, 0},
      {"up released", "\x1b[1;1:3A", Sk, K::Key, 0},
      {"super by itself", "\x1b[57444;9u", Sk, K::Key, 0},
      {"caps lock", "\x1b[57358u", Sk, K::Key, 0},
      {"F13", "\x1b[57376u", Sk, K::Key, 0},
      // Focus: lost releases every modifier; gained changes nothing.
      {"focus out", "\x1b[O", Ev, K::Modifiers, 0},
      {"focus in", "\x1b[I", Sk, K::Key, 0},
      // Bracketed paste.
      {"paste starts", "\x1b[200~", Ev, K::PasteStart, 0},
      {"paste ends", "\x1b[201~", Ev, K::PasteEnd, 0},
      // The terminal's answers are not keys.
      {"keyboard flags answer", "\x1b[?0u", Sk, K::Key, 0},
  };
  for (const ProtocolEvent& c : cases) {
    SCOPED_TRACE(c.name);
    size_t consumed = 0;
    InputEvent ev;
    ASSERT_EQ(DecodeInput(KeyprotocolBytes(c.bytes), 0, consumed, ev), c.status);
    // Skipped sequences must be consumed whole as well. Bytes left over would be read as typed
    // characters on the next call.
    EXPECT_EQ(consumed, c.bytes.size());
    if (c.status != DecodeStatus::Event) continue;
    EXPECT_EQ(ev.kind, c.kind);
    if (c.kind == K::Modifiers) {
      EXPECT_EQ(ev.mods, c.mods);
    }
  }
}

// A raw Esc byte may be the start of a longer sequence and has to wait, but "\x1b[27u" is complete
// in itself. At elapsed 0 it must give Esc, consuming its 5 bytes and leaving the alt press behind
// it untouched.
TEST(KeyProtocol, AnEscapeCodeForEscNeedsNoTimeout) {
  size_t consumed = 0;
  InputEvent ev;
  ASSERT_EQ(DecodeInput(KeyprotocolBytes("\x1b[27u\x1b[57443;3u"), 0, consumed, ev), DecodeStatus::Event);
  EXPECT_EQ(consumed, 5u);
  // The parentheses around KeyEvent are needed: the preprocessor would otherwise split the braces
  // at their commas into extra macro arguments.
  EXPECT_EQ(ev.key, (KeyEvent{27, 0, 0}));
}

TEST(KeyProtocol, AnswersAboutKeyboardAndModes) {
  constexpr ModeReply T = ModeReply::Taken, N = ModeReply::None, M = ModeReply::NeedMore;
  // In a mode answer the number after the semicolon is the state: 1 set and 2 reset mean the
  // terminal knows the mode and can switch it, so both count as support. With 0, not recognised,
  // and 4, permanently reset, the flag stays false. Mode 2004 is taken although it sets no flag,
  // which keeps the answer out of the key input.
  const struct {
    const char* name;
    std::string bytes;
    ModeReply status;
    // Stays 0 for None and NeedMore, so the bytes remain for another reader or for a later try. In
    // "\x1b[?31ux" only 6 of 7 bytes are taken and the x is left.
    size_t consumed;
    bool keyboard, mouse;
    // Defaults to false, so rows about other modes can leave it out.
    bool margins = false;
  } cases[] = {
      {"keyboard protocol, no flags yet", "\x1b[?0u", T, 5, true, false},
      {"keyboard protocol with flags", "\x1b[?31ux", T, 6, true, false},
      {"sgr mouse reset", "\x1b[?1006;2$y", T, 11, false, true},
      {"sgr mouse set", "\x1b[?1006;1$y", T, 11, false, true},
      {"sgr mouse not recognised", "\x1b[?1006;0$y", T, 11, false, false},
      {"sgr mouse permanently reset", "\x1b[?1006;4$y", T, 11, false, false},
      {"another mode", "\x1b[?2004;1$y", T, 11, false, false},
      {"left and right margins reset", "\x1b[?69;2$y", T, 9, false, false, true},
      {"left and right margins set", "\x1b[?69;1$y", T, 9, false, false, true},
      {"left and right margins not recognised", "\x1b[?69;0$y", T, 9, false, false, false},
      {"left and right margins permanently reset", "\x1b[?69;4$y", T, 9, false, false, false},
      {"device attributes are not ours", "\x1b[?62;22c", N, 0, false, false},
      {"a key is not an answer", "\x1b[97u", N, 0, false, false},
      {"unfinished flags", "\x1b[?0", M, 0, false, false},
      {"cut before the y", "\x1b[?1006;2$", M, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each row, or a flag set by one answer would still be set when the next is checked.
    ModeAnswers answers;
    size_t consumed = 99;
    EXPECT_EQ(ParseModeReply(KeyprotocolBytes(c.bytes), consumed, answers), c.status);
    EXPECT_EQ(consumed, c.consumed);
    // The flags are checked whatever the status, because a foreign or unfinished answer must leave
    // them all false.
    EXPECT_EQ(answers.keyboardProtocol, c.keyboard);
    EXPECT_EQ(answers.sgrMouse, c.mouse);
    EXPECT_EQ(answers.leftRightMargins, c.margins);
  }
}

TEST(KeyProtocol, LinuxConsoleShiftState) {
  // Shift is bit 1, AltGr 2, ctrl 4 and alt 8. So 0x0D = 8 + 4 + 1 gives all three modifiers, and
  // 0x0A = 8 + 2 gives alt alone because AltGr is left out.
  const struct {
    uint8_t state, mods;
  } cases[] = {
      {0x00, 0},  {0x01, ModLeftShift}, {0x02, 0} /* AltGr */, {0x04, KeyprotocolCt},
      {0x08, KeyprotocolAl}, {0x0D, KeyprotocolSh | KeyprotocolCt | KeyprotocolAl}, {0x0A, KeyprotocolAl},            {0xF0, 0} /* the lock and side bits */,
  };
  for (const auto& c : cases) {
    // The cast makes the trace print a number, since a uint8_t would be streamed as a character.
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(LinuxShiftToMods(c.state), c.mods);
  }
}

}  // namespace

namespace {

// The fields are button, column and row, ended by M for a press and m for a release. Modifiers and
// movement are added to the button number, 4 for shift, 8 alt, 16 ctrl and 32 for a drag, so a
// skipped row such as 16 is a left click with ctrl held. The wheel has numbers of its own, 64 and
// 65.
TEST(KeyProtocol, SgrMouseReports) {
  const struct {
    const char* name;
    std::string bytes;
    bool press;  // gives a mouse press; otherwise skipped
    // A byte each, so column 300 does not fit. The report has to be skipped, as cutting it down
    // would give a click at 300 - 256 = 44.
    uint8_t button, column, row;
  } cases[] = {
      {"left press", "\x1b[<0;12;5M", true, MouseLeft, 12, 5},
      {"right press", "\x1b[<2;80;25M", true, MouseRight, 80, 25},
      {"middle press", "\x1b[<1;1;1M", true, MouseMiddle, 1, 1},
      {"wheel up", "\x1b[<64;30;10M", true, MouseWheelUp, 30, 10},
      {"wheel down", "\x1b[<65;30;10M", true, MouseWheelDown, 30, 10},
      {"release", "\x1b[<0;12;5m", false, 0, 0, 0},
      {"shift+click is the terminal's selection", "\x1b[<4;12;5M", false, 0, 0, 0},
      {"alt+click", "\x1b[<8;12;5M", false, 0, 0, 0},
      {"ctrl+click", "\x1b[<16;12;5M", false, 0, 0, 0},
      {"drag", "\x1b[<32;12;5M", false, 0, 0, 0},
      {"a column beyond 255", "\x1b[<0;300;5M", false, 0, 0, 0},
      {"too few fields", "\x1b[<0;12M", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t consumed = 0;
    InputEvent ev;
    const DecodeStatus status = DecodeInput(KeyprotocolBytes(c.bytes), 0, consumed, ev);
    // Checked before the branch, because a report that gives no press must still be swallowed
    // whole.
    EXPECT_EQ(consumed, c.bytes.size());
    if (!c.press) {
      EXPECT_EQ(status, DecodeStatus::Skip);
      continue;
    }
    ASSERT_EQ(status, DecodeStatus::Event);
    EXPECT_EQ(ev.key.ch, 0);
    // A press arrives as a key event with character 0 and this scan code, and the button and
    // position travel in the key's further fields.
    EXPECT_EQ(ev.key.scan, Key::Mouse);
    EXPECT_EQ(ev.key.button, c.button);
    EXPECT_EQ(ev.key.column, c.column);
    EXPECT_EQ(ev.key.row, c.row);
  }
}

}  // namespace

namespace {

TEST(KeyProtocol, TheMouseVariable) {
  // A null pointer stands for a variable that is not set. Unset and empty both allow the mouse,
  // and of the values tried only off, in either case, 0 and no forbid it.
  const struct {
    const char* value;
    bool allowed;
  } cases[] = {{nullptr, true}, {"", true}, {"on", true}, {"off", false}, {"OFF", false}, {"0", false}, {"no", false}};
  for (const auto& c : cases) EXPECT_EQ(MouseAllowed(c.value), c.allowed) << (c.value ? c.value : "(unset)");
}

}  // namespace
