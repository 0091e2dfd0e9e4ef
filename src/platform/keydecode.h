// The terminal's input bytes turned into the program's keys: xterm, VT,
// rxvt and Linux console sequences, SS3 and application cursor forms, the
// CSI-u and modifyOtherKeys forms, Esc as a prefix for Alt, and UTF-8 text
// mapped to code page 437. A pure function of the bytes and the time, so
// the backend only collects bytes and asks again when more arrive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/backend.h"

// How long the bytes of one sequence may take to arrive: an Esc that is not
// followed by more within this time is the Esc key itself.
constexpr int EscapeTimeoutMs = 50;

enum class DecodeStatus : uint8_t {
  Event,     // the first `consumed` bytes gave the event
  Skip,      // the first `consumed` bytes mean nothing to the program
  NeedMore,  // the bytes begin a sequence: ask again with more bytes, or
             // once EscapeTimeoutMs have passed since the first of them
};

// Decodes the first event of the pending bytes. elapsedMs is the time since
// the first pending byte arrived. Keys carry in `mods` the modifiers their
// sequence names (an Esc prefix counts as Alt); plain characters carry none.
// Event and Skip always consume at least one byte; NeedMore consumes none.
DecodeStatus DecodeInput(std::span<const uint8_t> pending, int elapsedMs, size_t& consumed,
                         InputEvent& event);

// A paste is the keys between its start and end marks. One whose end has
// not come PasteLimitMs after its start, or once PasteLimitBytes have come
// inside it (far more than any input line takes), is over there: what keeps
// arriving is typed, so a lost end mark cannot swallow every key.
constexpr int PasteLimitMs = 3000;
constexpr size_t PasteLimitBytes = 65536;

struct PasteState {
  bool open = false;
  int64_t startMs = 0;  // when its first start mark came
  size_t bytes = 0;     // bytes decoded inside it
};

// Decodes as DecodeInput does and follows the paste: keys inside it come
// marked pasted. An open paste past its bounds at nowMs gives a PasteEnd
// event that consumes nothing, before any more bytes are taken. A start
// mark inside an open paste does not start its bounds again.
DecodeStatus DecodePasting(PasteState& paste, std::span<const uint8_t> pending, int elapsedMs,
                           int64_t nowMs, size_t& consumed, InputEvent& event);

// The terminal's answers about keyboard and modes, asked at start-up with
// the other queries.
struct ModeAnswers {
  bool keyboardProtocol = false;  // "CSI ? flags u": the progressive keyboard protocol
  bool sgrMouse = false;          // "CSI ? 1006 ; 1..3 $ y": SGR mouse reports
  bool leftRightMargins = false;  // "CSI ? 69 ; 1..3 $ y": left and right margins
};
// Taken: the pending bytes begin with one whole such answer; it is taken
// into `answers` and its `consumed` bytes are not keys. NeedMore: they begin
// one that has not all arrived.
enum class ModeReply : uint8_t { None, NeedMore, Taken };
ModeReply ParseModeReply(std::span<const uint8_t> pending, size_t& consumed, ModeAnswers& answers);

// What the Linux console's shift state (TIOCLINUX, subcode 6) means as
// modifier bits: bit 0 Shift, bit 2 Ctrl, bit 3 Alt (bit 1, AltGr, is none).
uint8_t LinuxShiftToMods(uint8_t shiftState);
