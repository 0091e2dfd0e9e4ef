// The key decoder on any terminal input: every call either takes at least
// one byte and at most what is pending, or asks for more without taking
// any; once the Esc time has passed it never asks for more. The answers
// about keyboard and modes are taken whole or not at all.
#include "fuzz/fuzz_support.h"
#include "platform/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the time that has passed since the bytes came.
  const int elapsed = data[0] & 0x80 ? EscapeTimeoutMs + (data[0] & 0x7F) : (data[0] & 0x3F);
  std::span<const uint8_t> pending(data + 1, size - 1);
  // The terminal's answers about keyboard and modes: a whole one is taken
  // within the bytes, anything else takes none.
  {
    size_t consumed = 12345;
    ModeAnswers answers;
    const ModeReply reply = ParseModeReply(pending, consumed, answers);
    if (reply == ModeReply::Taken) FUZZ_REQUIRE(consumed >= 4 && consumed <= pending.size());
    else FUZZ_REQUIRE(consumed == 0);
  }
  while (!pending.empty()) {
    size_t consumed = 12345;
    InputEvent event;
    const DecodeStatus status = DecodeInput(pending, elapsed, consumed, event);
    if (status == DecodeStatus::NeedMore) {
      FUZZ_REQUIRE(consumed == 0 || consumed == 12345);
      FUZZ_REQUIRE(elapsed < EscapeTimeoutMs);
      break;
    }
    FUZZ_REQUIRE(consumed >= 1 && consumed <= pending.size());
    pending = pending.subspan(consumed);
  }
  return 0;
}
