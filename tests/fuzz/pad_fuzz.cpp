// Padding a shortened image, on any file: a refusal leaves the file as it
// was; a padded file keeps every byte it held, is exactly an image's size
// with zeros after them, and passes the image test.
#include "fileops/pad_core.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > TrdImageSize) return 0;
  const std::string path = FuzzFile("p.trd");
  PutFile(path, {data, size});
  std::string reason;
  const PadResult result = PadImage(path, &reason);
  static FuzzBytes afterBuffer;
  const FuzzBytes& after = GetFile(path, afterBuffer);
  if (result != PadResult::Padded) {
    FUZZ_REQUIRE(after.size() == size && std::equal(after.begin(), after.end(), data));
    return 0;
  }
  FUZZ_REQUIRE(size < TrdImageSize && after.size() == TrdImageSize);
  FUZZ_REQUIRE(std::equal(data, data + size, after.begin()));
  FUZZ_REQUIRE(AllZero(after.begin() + static_cast<long>(size), after.end()));
  FUZZ_REQUIRE(IsValidTrd(path));
  return 0;
}
