// SCL archives: the format test, measuring, writing every file into a
// blank image, and the round trip back to an archive.
#include "fileops/extract_core.h"
#include "fileops/write_source_core.h"
#include "formats/scl.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source = FuzzFile("s.scl");
  PutFile(source, {data, size});
  SourceNeeds needs;
  CoreMessage m;
  if (!MeasureSource(source, needs, &m)) return 0;
  FUZZ_REQUIRE(needs.entries <= SclMaxFiles);

  const std::string image = FuzzFile("s.trd");
  int error = 0;
  FUZZ_REQUIRE(FormatBlank(image, "fuzz", &error));
  HostFile dest;
  FUZZ_REQUIRE(dest.Open(image, HostFile::Mode::ReadWrite));
  WriteBatch batch;
  FUZZ_REQUIRE(StartWriteBatch(dest, batch));
  const SourceOutcome outcome = AddSource(source, dest, batch, &m);
  if (needs.sectors > DiskSectors - FirstDataSector) {
    FUZZ_REQUIRE(outcome == SourceOutcome::Stopped && m.kind == MessageKind::NoRoomToCopy);
    return 0;
  }
  FUZZ_REQUIRE(outcome == SourceOutcome::Written);
  dest.Close();

  static FuzzBytes afterBuffer;
  const FuzzBytes& after = GetFile(image, afterBuffer);
  FUZZ_REQUIRE(SoundImage(after));
  const Catalogue catalogue = CatalogueOfBytes(after);
  FUZZ_REQUIRE(CatalogueEnd(catalogue) == std::min(needs.entries, CatalogueEntries));
  // Each file's record and data are in the image as they were in the archive.
  size_t offset = SclHeaderSize + SclRecordSize * needs.entries;
  for (int i = 0; i < needs.entries; ++i) {
    const CatalogueEntry e = EntryAt(catalogue, i);
    const auto record = std::span<const uint8_t>(data + SclHeaderSize + SclRecordSize * i, SclRecordSize);
    FUZZ_REQUIRE(std::equal(record.begin(), record.end(), after.begin() + CatalogueEntrySize * i));
    const auto run = RunOf(after, e);
    FUZZ_REQUIRE(std::equal(run.begin(), run.end(), data + offset));
    offset += run.size();
  }

  // Extracting every file again gives the archive byte for byte.
  std::vector<int> all(needs.entries);
  for (int i = 0; i < needs.entries; ++i) all[i] = i;
  HostFile src;
  FUZZ_REQUIRE(src.Open(image, HostFile::Mode::ReadOnly));
  const std::string back = FuzzFile("back.scl");
  FUZZ_REQUIRE(ExtractToScl(src, all, back, &m));
  static FuzzBytes againBuffer;
  const FuzzBytes& again = GetFile(back, againBuffer);
  FUZZ_REQUIRE(again.size() == size && std::equal(again.begin(), again.end(), data));
  return 0;
}
