// The find-sequence parser and search on any text and data: a refusal
// points at or just past the text; a sequence found really matches there,
// and nothing matches before it.
#include "fuzz/fuzz_support.h"
#include "viewer/findseq_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t textLength = std::min<size_t>(data[0] % (FindTextMaxLength + 1), size - 2);
  const bool mask = data[1] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), textLength);
  std::vector<uint8_t> sequence;
  int errorPosition = 0;
  if (!ParseSequence(text, sequence, errorPosition)) {
    FUZZ_REQUIRE(errorPosition >= 1 && errorPosition <= static_cast<int>(text.size()) + 2);
    return 0;
  }
  FUZZ_REQUIRE(sequence.size() <= SearchSequenceMaxLength);
  const std::span<const uint8_t> haystack(data + 2 + textLength, size - 2 - textLength);
  const long found = FindSequence(haystack, 0, sequence, mask);
  if (found < 0) return 0;
  FUZZ_REQUIRE(!sequence.empty() && static_cast<size_t>(found) + sequence.size() <= haystack.size());
  FUZZ_REQUIRE(SequenceMatchesAt(haystack.subspan(found), sequence, mask));
  for (long at = 0; at < found; ++at) FUZZ_REQUIRE(!SequenceMatchesAt(haystack.subspan(at), sequence, mask));
  return 0;
}
