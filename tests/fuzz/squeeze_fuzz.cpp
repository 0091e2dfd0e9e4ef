// Squeeze of any image: refused, it leaves the image as it was; done, the
// image is sound and packed, holds the live files' data in catalogue
// order, and no work file is left.
#include <filesystem>

#include "fileops/squeeze_core.h"
#include "platform/filereplace.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzBytes& before = ImageFromInput({data, size});
  const std::string path = FuzzFile("q.trd");
  PutFile(path, before);
  CoreMessage m;
  const bool ok = SqueezeImage(path, &m);
  static FuzzBytes afterBuffer;
  const FuzzBytes& after = GetFile(path, afterBuffer);
  FUZZ_REQUIRE(after.size() == TrdImageSize);
  FUZZ_REQUIRE(!std::filesystem::exists(ReplaceWorkPath(path)));
  if (!ok) {
    FUZZ_REQUIRE(after == before);
    return 0;
  }
  const Catalogue old = CatalogueOfBytes(before), packed = CatalogueOfBytes(after);
  FUZZ_REQUIRE(IsPacked(packed) && SoundImage(after));
  int live = 0;
  for (int i = 0; i < CatalogueEnd(old); ++i) {
    const CatalogueEntry e = EntryAt(old, i);
    if (IsDeleted(e)) continue;
    const CatalogueEntry n = EntryAt(packed, live++);
    FUZZ_REQUIRE(std::equal(e.name.begin(), e.name.end(), n.name.begin()) && n.sectorCount == e.sectorCount);
    const auto was = RunOf(before, e), is = RunOf(after, n);
    FUZZ_REQUIRE(std::equal(was.begin(), was.end(), is.begin(), is.end()));
  }
  FUZZ_REQUIRE(CatalogueEnd(packed) == live);
  return 0;
}
