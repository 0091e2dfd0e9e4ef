// HoBeta files: the format test, writing the file into a blank image, and
// the round trip back to a HoBeta file.
#include "fileops/extract_core.h"
#include "fileops/write_source_core.h"
#include "formats/hobeta.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source = FuzzFile("h.$c");
  PutFile(source, {data, size});
  SourceNeeds needs;
  CoreMessage m;
  if (!MeasureSource(source, needs, &m)) return 0;
  FUZZ_REQUIRE(needs.entries == 1 && needs.sectors == data[14] && needs.sectors > 0);
  FUZZ_REQUIRE(size >= HoBetaHeaderSize + SectorSize * needs.sectors);

  const std::string image = FuzzFile("h.trd");
  int error = 0;
  FUZZ_REQUIRE(FormatBlank(image, "fuzz", &error));
  HostFile dest;
  FUZZ_REQUIRE(dest.Open(image, HostFile::Mode::ReadWrite));
  WriteBatch batch;
  FUZZ_REQUIRE(StartWriteBatch(dest, batch));
  FUZZ_REQUIRE(AddSource(source, dest, batch, &m) == SourceOutcome::Written);
  dest.Close();

  static FuzzBytes afterBuffer;
  const FuzzBytes& after = GetFile(image, afterBuffer);
  FUZZ_REQUIRE(SoundImage(after));
  const CatalogueEntry e = EntryAt(CatalogueOfBytes(after), 0);
  FUZZ_REQUIRE(std::equal(data, data + 13, after.begin()));
  FUZZ_REQUIRE(e.sectorCount == data[14]);
  const auto run = RunOf(after, e);
  FUZZ_REQUIRE(std::equal(run.begin(), run.end(), data + HoBetaHeaderSize));

  // Extracted again: the same header but for the unused byte 13 (written
  // as 0, with the checksum to match), the same sectors, nothing after.
  HostFile src;
  FUZZ_REQUIRE(src.Open(image, HostFile::Mode::ReadOnly));
  const std::string back = FuzzFile("back.$c");
  FUZZ_REQUIRE(ExtractToHoBeta(src, 0, back, &m));
  static FuzzBytes againBuffer;
  const FuzzBytes& again = GetFile(back, againBuffer);
  FUZZ_REQUIRE(again.size() == HoBetaHeaderSize + run.size());
  FUZZ_REQUIRE(std::equal(again.begin(), again.begin() + 13, data) && again[13] == 0 && again[14] == data[14]);
  FUZZ_REQUIRE(std::equal(again.begin() + HoBetaHeaderSize, again.end(), data + HoBetaHeaderSize));
  if (data[13] == 0) FUZZ_REQUIRE(again[15] == data[15] && again[16] == data[16]);
  return 0;
}
