// MeasureSource and WriteSource into a damaged image: whatever the
// catalogue and disk-information sector say, an add never changes a byte
// of an existing entry or of its sectors, and one into a sound image
// leaves it sound.
#include "fileops/write_source_core.h"
#include "formats/image_fixture.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sourcesMade = [] {
    WriteBytes(FuzzFile("two.scl"),
               SclBytes({{"one", 'C', 0, 700, 3}, {"two", 'B', 10, 10, 1}}, {Pattern(768, 1), Pattern(256, 2)}));
    WriteBytes(FuzzFile("one.$c"), HoBetaBytes({"hob", 'C', 0, 512, 2}, Pattern(512, 3)));
    return true;
  }();
  (void)sourcesMade;
  const FuzzBytes& before = ImageFromInput({data, size});
  const std::string image = FuzzFile("a.trd");
  PutFile(image, before);

  HostFile dest;
  FUZZ_REQUIRE(dest.Open(image, HostFile::Mode::ReadWrite));
  WriteBatch batch;
  FUZZ_REQUIRE(StartWriteBatch(dest, batch));
  const int oldEnd = batch.entryCount;
  bool written = false;
  for (const char* name : {"two.scl", "one.$c"}) {
    CoreMessage m;
    const SourceOutcome outcome = AddSource(FuzzFile(name), dest, batch, &m);
    written = written || outcome == SourceOutcome::Written;
    if (outcome == SourceOutcome::Stopped) break;
  }
  dest.Close();
  static FuzzBytes afterBuffer;
  const FuzzBytes& after = GetFile(image, afterBuffer);
  FUZZ_REQUIRE(after.size() == TrdImageSize);

  const Catalogue old = CatalogueOfBytes(before);
  FUZZ_REQUIRE(std::equal(before.begin(), before.begin() + CatalogueEntrySize * oldEnd, after.begin()));
  for (int i = 0; i < oldEnd; ++i) {
    const CatalogueEntry e = EntryAt(old, i);
    const int from = std::max(FirstLogicalSector(e), FirstDataSector);
    const int to = std::min(FirstLogicalSector(e) + e.sectorCount, DiskSectors);
    for (int s = from; s < to; ++s)
      FUZZ_REQUIRE(std::equal(before.begin() + SectorSize * s, before.begin() + SectorSize * (s + 1),
                              after.begin() + SectorSize * s));
  }
  if (written && SoundImage(before)) FUZZ_REQUIRE(SoundImage(after));
  if (!written) {
    // Nothing listed changed: the catalogue is as it was.
    FUZZ_REQUIRE(std::equal(before.begin(), before.begin() + CatalogueSize, after.begin()));
  }
  return 0;
}
