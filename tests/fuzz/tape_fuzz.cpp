// The tape reader: a TZX when the input begins with its signature, a TAP
// otherwise. Every listed file's data lies inside the input, its checksum
// result is the XOR of its bytes, the files come in tape order, at most
// the last problem stops the reading, and the files written again as a
// TAP read back with the same headers and data.
#include <cstring>

#include "formats/tape.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const bool tzx = size >= 7 && std::memcmp(data, "ZXTape!", 7) == 0;
  TapeListing listing;
  std::string reason;
  if (!ReadTape(input, tzx ? TapeKind::Tzx : TapeKind::Tap, listing, &reason)) {
    FUZZ_REQUIRE(tzx && !reason.empty());
    return 0;
  }
  for (size_t i = 0; i < listing.problems.size(); ++i)
    FUZZ_REQUIRE(!listing.problems[i].fatal || i + 1 == listing.problems.size());
  int lastBlock = -1;
  std::vector<uint8_t> again;
  for (const TapeFile& f : listing.files) {
    FUZZ_REQUIRE(f.block > lastBlock && f.block < listing.blocks);
    lastBlock = f.block;
    if (f.hasHeader) FUZZ_REQUIRE(f.headerBlock <= f.block && (f.hasData ? f.headerBlock < f.block : true));
    if (!f.hasData) {
      FUZZ_REQUIRE(f.hasHeader && TapeFileData(input, f).empty());
      continue;
    }
    FUZZ_REQUIRE(f.dataOffset >= 1 && f.dataOffset + f.dataLength < size);
    const std::span<const uint8_t> bytes = TapeFileData(input, f);
    FUZZ_REQUIRE(bytes.size() == f.dataLength && bytes.data() == data + f.dataOffset);
    FUZZ_REQUIRE(data[f.dataOffset - 1] == f.flag);
    const bool sumOk = TapeChecksum(f.flag, bytes) == data[f.dataOffset + f.dataLength];
    FUZZ_REQUIRE(f.checksumOk == (sumOk && f.headerChecksumOk));
    if (!tzx) FUZZ_REQUIRE(f.dataOffset >= 3 && data[f.dataOffset - 3] + 256u * data[f.dataOffset - 2] == f.dataLength + 2);
    if (f.hasHeader && bytes.size() <= 65000) {
      AppendTapFile(again, MakeTapeHeader(f.type, TapeFileName(f), f.headerLength, f.param1, f.param2), bytes);
    }
  }
  TapeListing back;
  FUZZ_REQUIRE(ReadTape(again, TapeKind::Tap, back, &reason));
  size_t k = 0;
  for (const TapeFile& f : listing.files) {
    if (!f.hasHeader || !f.hasData || f.dataLength > 65000) continue;
    FUZZ_REQUIRE(k < back.files.size());
    const TapeFile& b = back.files[k++];
    FUZZ_REQUIRE(b.hasHeader && b.hasData && b.checksumOk && b.type == f.type && b.name == f.name);
    FUZZ_REQUIRE(b.headerLength == f.headerLength && b.param1 == f.param1 && b.param2 == f.param2);
    const auto x = TapeFileData(again, b), y = TapeFileData(input, f);
    FUZZ_REQUIRE(x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin()));
  }
  FUZZ_REQUIRE(k == back.files.size());
  return 0;
}
