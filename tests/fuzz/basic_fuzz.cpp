// The BASIC lister on any bytes: it reads nothing past them (the buffer
// ends there), gives whole 80-byte records, and each line's first record
// lies inside the listing, in ascending order.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "viewer/basic_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool stop = data[0] & 1;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size - 1]);
  std::copy(data + 1, data + size, bytes.get());
  BasicListing listing;
  ListBasicProgram({bytes.get(), size - 1}, stop, listing);
  FUZZ_REQUIRE(listing.records.size() % ListingRecordSize == 0);
  uint32_t previous = 0;
  for (size_t i = 0; i < listing.lineStarts.size(); ++i) {
    FUZZ_REQUIRE(listing.lineStarts[i] < listing.RecordCount());
    if (i > 0) FUZZ_REQUIRE(listing.lineStarts[i] > previous);
    previous = listing.lineStarts[i];
  }
  return 0;
}
