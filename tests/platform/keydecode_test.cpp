/*
 * Pins down what DecodeInput and DecodePasting make of the bytes a terminal sends, with elapsed
 * time and clock passed in as plain numbers, so no test sleeps. One table of complete sequences
 * serves two tests: whole, to check the resulting key, and cut at each length, to check that the
 * decoder waits. A second table covers timeouts and broken input. The remaining tests drain whole
 * buffers by advancing past the consumed bytes, or carry a PasteState from one call to the next.
 */
#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The span borrows the string's bytes, so the string must outlive it. A temporary is fine as an
// argument within one call, but a named span made from one would dangle. The length comes from the
// string, so a NUL byte counts like any other.
std::span<const uint8_t> KeydecodeBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

constexpr uint8_t Sh = ModLeftShift, Ct = ModCtrl, Al = ModAlt;

struct KeyCase {
  const char* name;
  // A std::string and not a C string, because the ctrl+space row is a single NUL byte. Its size is
  // also the expected number of consumed bytes.
  std::string bytes;
  // Character, scan code, modifiers, in that order. Keys without a character have 0 first: F1 is
  // {0, 0x3B, 0}, while the letter a is {'a', 0, 0}.
  KeyEvent key;
};

// Complete sequences as terminals send them, each decoded in one piece.
const std::vector<KeyCase>& KeyCases() {
  // The modifier number in a sequence is 1 plus a sum of shift 1, alt 2 and ctrl 4: in
  // "\x1b[15;6~", 6 - 1 = 5 is shift and ctrl. With two held, the scan code follows alt before
  // ctrl before shift, but both stay in the modifiers. Literals such as "\x1b" "a" are split
  // because a hex escape swallows every hex digit after it, so "\x1ba" would be one oversized
  // character.
  static const std::vector<KeyCase> cases = {
      // Plain characters carry no modifiers.
      {"letter", "a", {'a', 0, 0}},
      {"capital", "Q", {'Q', 0, 0}},
      {"space", " ", {' ', 0, 0}},
      {"enter", "\r", {13, 0, 0}},
      {"tab", "\t", {9, 0, 0}},
      {"backspace sends DEL", "\x7f", {8, 0, 0}},
      {"ctrl+backspace sends BS", "\b", {127, 0, 0}},
      {"ctrl+c is a character", "\x03", {3, 0, 0}},
      {"ctrl+z is a character", "\x1a", {26, 0, 0}},
      {"ctrl+r", "\x12", {18, 0, 0}},
      {"ctrl+backslash", "\x1c", {28, 0, 0}},
      {"ctrl+space", std::string(1, '\0'), {0, 0x03, 0}},
      {"utf-8 box corner", "\xe2\x94\x8c", {0xDA, 0, 0}},
      {"utf-8 e acute", "\xc3\xa9", {0x82, 0, 0}},
      {"utf-8 greek beta as sharp s", "\xce\xb2", {0xE1, 0, 0}},

      // Function keys: xterm, VT220, rxvt, Linux console.
      {"F1 ss3", "\x1bOP", {0, 0x3B, 0}},
      {"F4 ss3", "\x1bOS", {0, 0x3E, 0}},
      {"F1 vt220", "\x1b[11~", {0, 0x3B, 0}},
      {"F5", "\x1b[15~", {0, 0x3F, 0}},
      {"F6", "\x1b[17~", {0, 0x40, 0}},
      {"F10", "\x1b[21~", {0, 0x44, 0}},
      {"F11", "\x1b[23~", {0, 0x85, 0}},
      {"F12", "\x1b[24~", {0, 0x86, 0}},
      {"F1 linux console", "\x1b[[A", {0, 0x3B, 0}},
      {"F5 linux console", "\x1b[[E", {0, 0x3F, 0}},
      {"shift+F1", "\x1b[1;2P", {0, 0x54, Sh}},
      {"ctrl+F1", "\x1b[1;5P", {0, 0x5E, Ct}},
      {"alt+F1", "\x1b[1;3P", {0, 0x68, Al}},
      {"meta+F1 counts as alt", "\x1b[1;9P", {0, 0x68, Al}},
      {"shift+F1 ss3 with modifier", "\x1bO2P", {0, 0x54, Sh}},
      {"alt+F5", "\x1b[15;3~", {0, 0x6C, Al}},
      {"shift+F10", "\x1b[21;2~", {0, 0x5D, Sh}},
      {"ctrl+F10", "\x1b[21;5~", {0, 0x67, Ct}},
      {"alt+F10", "\x1b[21;3~", {0, 0x71, Al}},
      {"ctrl+shift+F5 takes the ctrl code", "\x1b[15;6~", {0, 0x62, Sh | Ct}},
      {"alt+ctrl+F5 takes the alt code", "\x1b[15;7~", {0, 0x6C, Al | Ct}},
      {"shift+F3 rxvt/linux as F13", "\x1b[25~", {0, 0x56, Sh}},
      {"shift+F10 rxvt/linux as F20", "\x1b[34~", {0, 0x5D, Sh}},
      {"ctrl+F2 rxvt", "\x1b[12^", {0, 0x5F, Ct}},
      {"shift+F7 rxvt dollar", "\x1b[18$", {0, 0x5A, Sh}},
      {"alt+F5 rxvt esc prefix", "\x1b\x1b[15~", {0, 0x6C, Al}},

      // Cursor and editing keys, normal and application cursor mode.
      {"up", "\x1b[A", {0, 0x48, 0}},
      {"down app mode", "\x1bOB", {0, 0x50, 0}},
      {"right", "\x1b[C", {0, 0x4D, 0}},
      {"left app mode", "\x1bOD", {0, 0x4B, 0}},
      {"home xterm", "\x1b[H", {0, 0x47, 0}},
      {"home app mode", "\x1bOH", {0, 0x47, 0}},
      {"home vt220", "\x1b[1~", {0, 0x47, 0}},
      {"home rxvt", "\x1b[7~", {0, 0x47, 0}},
      {"end xterm", "\x1b[F", {0, 0x4F, 0}},
      {"end vt220", "\x1b[4~", {0, 0x4F, 0}},
      {"end rxvt", "\x1b[8~", {0, 0x4F, 0}},
      {"ins", "\x1b[2~", {0, 0x52, 0}},
      {"del", "\x1b[3~", {0, 0x53, 0}},
      {"pgup", "\x1b[5~", {0, 0x49, 0}},
      {"pgdn", "\x1b[6~", {0, 0x51, 0}},
      {"ctrl+pgup", "\x1b[5;5~", {0, 0x84, Ct}},
      {"ctrl+pgdn", "\x1b[6;5~", {0, 0x76, Ct}},
      {"ctrl+home", "\x1b[1;5H", {0, 0x77, Ct}},
      {"ctrl+end", "\x1b[1;5F", {0, 0x75, Ct}},
      {"ctrl+home rxvt", "\x1b[7^", {0, 0x77, Ct}},
      {"ctrl+left", "\x1b[1;5D", {0, 0x73, Ct}},
      {"ctrl+right", "\x1b[1;5C", {0, 0x74, Ct}},
      {"ctrl+up", "\x1b[1;5A", {0, 0x8D, Ct}},
      {"ctrl+del", "\x1b[3;5~", {0, 0x93, Ct}},
      {"ctrl+ins", "\x1b[2;5~", {0, 0x92, Ct}},
      {"shift+up keeps the plain code", "\x1b[1;2A", {0, 0x48, Sh}},
      {"shift+up rxvt", "\x1b[a", {0, 0x48, Sh}},
      {"ctrl+right rxvt", "\x1bOc", {0, 0x74, Ct}},
      {"alt+up", "\x1b[1;3A", {0, 0x98, Al}},
      {"alt+up esc prefix", "\x1b\x1b[A", {0, 0x98, Al}},
      {"alt+pgdn", "\x1b[6;3~", {0, 0xA1, Al}},
      {"keypad enter", "\x1bOM", {13, 0, 0}},
      {"keypad plus", "\x1bOk", {'+', 0, 0}},
      {"keypad 7", "\x1bOw", {'7', 0, 0}},

      // Shift+Tab.
      {"shift+tab", "\x1b[Z", {0, 0x0F, Sh}},
      {"shift+tab csi-u", "\x1b[9;2u", {0, 0x0F, Sh}},

      // Alt as an Esc prefix.
      {"alt+a", "\x1b" "a", {0, 0x1E, Al}},
      {"alt+shift+a", "\x1b" "A", {0, 0x1E, Al}},
      {"alt+x", "\x1bx", {0, 0x2D, Al}},
      {"alt+1", "\x1b" "1", {0, 0x78, Al}},
      {"alt+9", "\x1b" "9", {0, 0x80, Al}},
      {"alt+0", "\x1b" "0", {0, 0x81, Al}},
      {"alt+minus", "\x1b-", {0, 0x82, Al}},
      {"alt+backspace", "\x1b\x7f", {0, 0x0E, Al}},
      {"alt+enter", "\x1b\r", {0, 0x1C, Al}},
      {"alt+space", "\x1b ", {' ', 0, Al}},

      // CSI u (kitty, fixterms) and xterm modifyOtherKeys.
      {"ctrl+backspace csi-u", "\x1b[127;5u", {127, 0, Ct}},
      {"backspace csi-u", "\x1b[127u", {8, 0, 0}},
      {"esc csi-u", "\x1b[27u", {27, 0, 0}},
      {"ctrl+c csi-u", "\x1b[99;5u", {3, 0, Ct}},
      {"alt+x csi-u", "\x1b[120;3u", {0, 0x2D, Al}},
      {"alt+x with event type", "\x1b[120;3:1u", {0, 0x2D, Al}},
      {"ctrl+backspace modifyOtherKeys", "\x1b[27;5;127~", {127, 0, Ct}},
      {"ctrl+backspace modifyOtherKeys bs", "\x1b[27;5;8~", {127, 0, Ct}},
      {"alt+5 modifyOtherKeys", "\x1b[27;3;53~", {0, 0x7C, Al}},

      // Ctrl with punctuation gives the PC's control characters.
      {"ctrl+[ csi-u", "\x1b[91;5u", {27, 0, Ct}},
      {"ctrl+\\ csi-u", "\x1b[92;5u", {28, 0, Ct}},
      {"ctrl+] csi-u", "\x1b[93;5u", {29, 0, Ct}},
      {"ctrl+] modifyOtherKeys", "\x1b[27;5;93~", {29, 0, Ct}},
      {"ctrl+^ csi-u", "\x1b[94;5u", {30, 0, Ct}},
      {"ctrl+6 csi-u", "\x1b[54;5u", {30, 0, Ct}},
      {"ctrl+_ csi-u", "\x1b[95;5u", {31, 0, Ct}},
      {"ctrl+minus csi-u", "\x1b[45;5u", {31, 0, Ct}},
      {"ctrl+@ csi-u", "\x1b[64;5u", {0, 0x03, Ct}},
      {"ctrl+2 csi-u", "\x1b[50;5u", {0, 0x03, Ct}},
      {"ctrl+] raw", "\x1d", {29, 0, 0}},
      {"ctrl+^ raw", "\x1e", {30, 0, 0}},
      {"ctrl+_ raw", "\x1f", {31, 0, 0}},
      // Tab, Enter and Esc with Ctrl or Alt: their PC codes.
      {"ctrl+tab csi-u", "\x1b[9;5u", {0, 0x94, Ct}},
      {"ctrl+tab modifyOtherKeys", "\x1b[27;5;9~", {0, 0x94, Ct}},
      {"ctrl+enter csi-u", "\x1b[13;5u", {10, 0, Ct}},
      {"ctrl+enter modifyOtherKeys", "\x1b[27;5;13~", {10, 0, Ct}},
      {"alt+tab csi-u", "\x1b[9;3u", {0, 0xA5, Al}},
      {"alt+tab esc prefix", "\x1b\t", {0, 0xA5, Al}},
      {"alt+esc csi-u", "\x1b[27;3u", {0, 0x01, Al}},
      {"alt+esc modifyOtherKeys", "\x1b[27;3;27~", {0, 0x01, Al}},
  };
  return cases;
}

// Elapsed time is 0 throughout, so a complete sequence has to be recognised from its bytes alone,
// without help from the timeout.
TEST(KeyDecode, CompleteSequencesGiveThePcKey) {
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.name);
    // No row is 99 bytes long, so a decoder that leaves consumed unwritten fails the size check
    // below.
    size_t consumed = 99;
    InputEvent ev;
    // A wrong status ends the test here, since the event is only worth comparing when one was
    // reported.
    ASSERT_EQ(DecodeInput(KeydecodeBytes(c.bytes), 0, consumed, ev), DecodeStatus::Event);
    EXPECT_EQ(consumed, c.bytes.size());
    EXPECT_EQ(ev.kind, InputEvent::Kind::Key);
    EXPECT_EQ(ev.key.ch, c.key.ch);
    EXPECT_EQ(ev.key.scan, c.key.scan);
    EXPECT_EQ(ev.key.mods, c.key.mods);
  }
}

// KeydecodeBytes may arrive one read at a time: every beginning of a sequence waits
// for the rest instead of being taken for keys of its own.
TEST(KeyDecode, EveryPrefixOfASequenceWaitsForMore) {
  for (const KeyCase& c : KeyCases()) {
    // Cuts run from one byte to one short of the whole: "\x1b[15~" is tried at 1 to 4 bytes, and
    // single-byte rows are not tried at all. A row added to KeyCases must therefore have no
    // beginning that is already a complete key, or this test fails.
    for (size_t len = 1; len < c.bytes.size(); ++len) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(len));
      size_t consumed = 99;
      InputEvent ev;
      // One millisecond before the timeout is the last moment at which the decoder must still
      // wait. The substr temporary lives until the call returns, which is as long as the span
      // needs it.
      EXPECT_EQ(DecodeInput(KeydecodeBytes(c.bytes.substr(0, len)), EscapeTimeoutMs - 1, consumed, ev),
                DecodeStatus::NeedMore);
      // Waiting must consume nothing, so that the caller can offer the same bytes again with more
      // behind them.
      EXPECT_EQ(consumed, 0u);
    }
  }
}

struct TimedCase {
  const char* name;
  std::string bytes;
  // How long the pending bytes have waited, in milliseconds. Rows with 0 must be settled by the
  // bytes themselves.
  int elapsedMs;
  DecodeStatus status;
  // Smaller than the input where later bytes belong to the next call: "\x1b[Ax" consumes 3 of its
  // 4 bytes and leaves the x.
  size_t consumed;
  KeyEvent key;  // for DecodeStatus::Event
};

TEST(KeyDecode, TimeoutsAndBrokenSequences) {
  // The 49 and 50 are written out, so a change to EscapeTimeoutMs means changing these rows too.
  // After the timeout, Esc plus one character becomes an Alt key, but a longer fragment such as
  // "\x1b[1;5" is dropped whole, so that its digits are not taken for typing. A new Esc inside a
  // sequence ends it: "\x1b[1\x1b[B" skips 3 bytes and keeps the second sequence. The endless one,
  // 2 + 70 = 72 bytes, is dropped at elapsed 0, so a bound on length is at work there and not the
  // timeout.
  const TimedCase cases[] = {
      {"lone esc waits", "\x1b", 49, DecodeStatus::NeedMore, 0, {}},
      {"lone esc after the timeout", "\x1b", 50, DecodeStatus::Event, 1, {27, 0, 0}},
      {"esc then bracket, nothing more", "\x1b[", 50, DecodeStatus::Event, 2, {0, 0x1A, Al}},
      {"esc then O, nothing more", "\x1bO", 50, DecodeStatus::Event, 2, {0, 0x18, Al}},
      {"unfinished sequence is dropped", "\x1b[1;5", 80, DecodeStatus::Skip, 5, {}},
      {"double esc: the first is a key", "\x1b\x1b", 50, DecodeStatus::Event, 1, {27, 0, 0}},
      {"double esc waits for a sequence", "\x1b\x1b", 10, DecodeStatus::NeedMore, 0, {}},
      {"esc before a plain key is alt", "\x1b" "ab", 0, DecodeStatus::Event, 2, {0, 0x1E, Al}},
      {"keys after a sequence stay", "\x1b[Ax", 0, DecodeStatus::Event, 3, {0, 0x48, 0}},
      {"two sequences in one read", "\x1b[A\x1b[B", 0, DecodeStatus::Event, 3, {0, 0x48, 0}},
      {"char before esc", "q\x1b", 0, DecodeStatus::Event, 1, {'q', 0, 0}},
      {"sequence cut by a new esc", "\x1b[1\x1b[B", 0, DecodeStatus::Skip, 3, {}},
      {"unfinished utf-8 dropped", "\xe2\x94", 50, DecodeStatus::Skip, 2, {}},
      {"stray continuation byte", "\x94x", 0, DecodeStatus::Skip, 1, {}},
      {"character outside code page 437", "\xe2\x82\xac", 0, DecodeStatus::Skip, 3, {}},
      {"graphic form of a control code", "\xe2\x98\xba", 0, DecodeStatus::Skip, 3, {}},
      {"unknown final", "\x1b[5n", 0, DecodeStatus::Skip, 4, {}},
      {"keypad 5", "\x1b[E", 0, DecodeStatus::Skip, 3, {}},
      {"terminal report", "\x1b[?1;2c", 0, DecodeStatus::Skip, 7, {}},
      {"unknown tilde key", "\x1b[99~", 0, DecodeStatus::Skip, 5, {}},
      {"endless sequence", "\x1b[" + std::string(70, '1'), 0, DecodeStatus::Skip, 72, {}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t consumed = 99;
    InputEvent ev;
    ASSERT_EQ(DecodeInput(KeydecodeBytes(c.bytes), c.elapsedMs, consumed, ev), c.status);
    EXPECT_EQ(consumed, c.consumed);
    // Rows that wait or skip have an empty key as filler, which is not compared.
    if (c.status == DecodeStatus::Event) {
      EXPECT_EQ(ev.key, c.key);
    }
  }
}

// Draining a buffer that mixes everything, as the backend does.
TEST(KeyDecode, ABufferDecodesKeyByKey) {
  // Seven keys without separators: Alt+F5, x, Alt+1, Backspace, e acute, Shift+Tab and a lone Esc.
  // Each must end exactly where the next begins, or the rest of the list shifts.
  std::string input = "\x1b[15;3~x\x1b" "1\x7f\xc3\xa9\x1b[Z\x1b";
  std::vector<KeyEvent> keys;
  std::span<const uint8_t> rest = KeydecodeBytes(input);
  while (!rest.empty()) {
    size_t consumed = 0;
    InputEvent ev;
    // Passing the full timeout lets the trailing Esc resolve to a key. With less, the last call
    // would ask for more bytes that never come.
    DecodeStatus s = DecodeInput(rest, EscapeTimeoutMs, consumed, ev);
    ASSERT_NE(s, DecodeStatus::NeedMore);
    // Without progress the loop would never end, so the test stops here instead of hanging.
    ASSERT_GT(consumed, 0u);
    if (s == DecodeStatus::Event) keys.push_back(ev.key);
    rest = rest.subspan(consumed);
  }
  const std::vector<KeyEvent> expected = {
      {0, 0x6C, Al}, {'x', 0, 0}, {0, 0x78, Al}, {8, 0, 0}, {0x82, 0, 0}, {0, 0x0F, Sh}, {27, 0, 0},
  };
  EXPECT_EQ(keys, expected);
}

// What a run of input gives while a paste is followed: "start", "end", and
// each key as p:c (pasted) or k:c (typed), space-separated.
std::string FollowPaste(PasteState& paste, const std::string& bytes, int64_t nowMs) {
  // The span below points into the caller's string, while the PasteState belongs to the caller and
  // carries an open paste over to the next call.
  std::string out;
  std::span<const uint8_t> rest = KeydecodeBytes(bytes);
  while (!rest.empty()) {
    size_t consumed = 99;
    InputEvent ev;
    // Two separate times: the 0 is the wait that matters to the escape timeout, and nowMs is the
    // clock that the paste's duration is measured against.
    const DecodeStatus s = DecodePasting(paste, rest, 0, nowMs, consumed, ev);
    // Bytes still pending are dropped here. The added words match no expected text, so a sequence
    // left unfinished shows up as a failure.
    if (s == DecodeStatus::NeedMore) return out + "needs more";
    // Consumed may be 0 here, unlike in the loop above: when a bound ends the paste, the end is
    // reported first and the byte that met it is decoded on the next round. That is how the single
    // byte "c" gives "end k:c".
    rest = rest.subspan(consumed);
    if (s != DecodeStatus::Event) continue;
    if (!out.empty()) out += ' ';
    if (ev.kind == InputEvent::Kind::PasteStart) out += "start";
    else if (ev.kind == InputEvent::Kind::PasteEnd) out += "end";
    else if (ev.kind == InputEvent::Kind::Key) out += std::string(ev.key.pasted ? "p:" : "k:") + static_cast<char>(ev.key.ch);
  }
  return out;
}

// count copies of text, each after `separator` but the first.
std::string Repeat(const std::string& text, size_t count, const std::string& separator = " ") {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? separator : "") + text;
  return out;
}

// A paste ends at its end mark; one whose end never comes is over once it
// has lasted PasteLimitMs or carried PasteLimitBytes, whatever keeps
// arriving, and the keys after it are typed.
TEST(KeyDecode, APasteEndsAtItsMarkOrAtItsBounds) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  struct Step {
    // Time on one running clock for the whole case, not the gap since the step before.
    int64_t atMs;
    std::string bytes;
    std::string gives;
  };
  // The size case sends PasteLimitBytes / 3 + 1 focus reports of 3 bytes each. The division rounds
  // down, so the extra copy is what carries the total past the limit: a limit of 10 would give 4
  // copies, 12 bytes. The last case also shows that an end mark with no paste open is still
  // reported as an end.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"ended by its mark", {{0, "a" + start + "bc" + end + "d", "k:a start p:b p:c end k:d"}}},
      {"still open just before the time bound",
       {{0, start + "a", "start p:a"}, {PasteLimitMs - 1, "b", "p:b"}, {PasteLimitMs, "c", "end k:c"}}},
      {"a start mark inside it does not restart the time",
       {{0, start, "start"}, {PasteLimitMs / 2, start + "a", "start p:a"}, {PasteLimitMs, "b", "end k:b"}}},
      {"bytes that are no keys count towards the size",
       {{0, start, "start"}, {1, Repeat("\x1b[I", PasteLimitBytes / 3 + 1, "") + "q", "end k:q"}}},
      {"typed after the end, keys act again", {{0, start + "x", "start p:x"}, {PasteLimitMs + 1, "q" + end + "r", "end k:q end k:r"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case but shared by its steps, since the open paste and its start time have to
    // survive from one step to the next.
    PasteState paste;
    for (const Step& step : c.steps) EXPECT_EQ(FollowPaste(paste, step.bytes, step.atMs), step.gives);
  }

  // At the size bound: everything before it pasted, the next byte typed.
  PasteState paste;
  // Exactly PasteLimitBytes characters come out as pasted, so the start mark itself does not count
  // towards the size. The q is the first byte over it.
  EXPECT_EQ(FollowPaste(paste, start + std::string(PasteLimitBytes, 'x') + "q", 0),
            "start " + Repeat("p:x", PasteLimitBytes) + " end k:q");
}

TEST(KeyDecode, NothingPendingNeedsMore) {
  // Starts at 5 so that the check below proves the decoder wrote the 0. The 1000 ms are far past
  // the escape timeout, yet without bytes there is nothing to time out.
  size_t consumed = 5;
  InputEvent ev;
  EXPECT_EQ(DecodeInput({}, 1000, consumed, ev), DecodeStatus::NeedMore);
  EXPECT_EQ(consumed, 0u);
}

}  // namespace
