// Clean of any image: refused, it leaves the image as it was; done, every
// entry and every occupied sector is as it was, the rest of the catalogue
// and every free sector is zero, and track 0 past the catalogue is untouched.
#include "fileops/squeeze_core.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzBytes& before = ImageFromInput({data, size});
  const std::string path = FuzzFile("k.trd");
  PutFile(path, before);
  CoreMessage m;
  const bool ok = CleanImage(path, &m);
  static FuzzBytes afterBuffer;
  const FuzzBytes& after = GetFile(path, afterBuffer);
  if (!ok) {
    FUZZ_REQUIRE(after == before);
    return 0;
  }
  const Catalogue catalogue = CatalogueOfBytes(before);
  const size_t end = CatalogueEntrySize * CatalogueEnd(catalogue);
  FUZZ_REQUIRE(std::equal(before.begin(), before.begin() + end, after.begin()));
  FUZZ_REQUIRE(AllZero(after.begin() + end, after.begin() + CatalogueSize));
  FUZZ_REQUIRE(std::equal(before.begin() + CatalogueSize, before.begin() + SystemAreaSize, after.begin() + CatalogueSize));
  SectorOwners owned;
  MarkOwnedSectors(catalogue, true, owned);
  for (int s = FirstDataSector; s < DiskSectors; ++s) {
    const auto b = before.begin() + SectorSize * s, a = after.begin() + SectorSize * s;
    if (owned[s - FirstDataSector])
      FUZZ_REQUIRE(std::equal(b, b + SectorSize, a));
    else
      FUZZ_REQUIRE(AllZero(a, a + SectorSize));
  }
  return 0;
}
