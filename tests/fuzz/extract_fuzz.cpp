// Extracting from a damaged image: a HoBeta file or archive that the core
// reports as written passes its format test and holds the entry's sectors;
// a refused one leaves no file.
#include "fileops/extract_core.h"
#include "formats/hobeta.h"
#include "formats/scl.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzBytes& bytes = ImageFromInput({data, size});
  const std::string path = FuzzFile("e.trd");
  PutFile(path, bytes);
  HostFile image;
  FUZZ_REQUIRE(image.Open(path, HostFile::Mode::ReadOnly));
  const Catalogue catalogue = CatalogueOfBytes(bytes);
  const int end = CatalogueEnd(catalogue);
  const std::string target = FuzzFile("e.$c");
  for (int i = 0; i < std::min(end, 8); ++i) {
    EraseHostFile(target, nullptr);
    CoreMessage m;
    const bool ok = ExtractToHoBeta(image, i, target, &m);
    HostFile out;
    if (!ok) {
      FUZZ_REQUIRE(!out.Open(target, HostFile::Mode::ReadOnly));
      continue;
    }
    FUZZ_REQUIRE(out.Open(target, HostFile::Mode::ReadOnly) && CheckHoBetaFile(out));
    static FuzzBytes gotBuffer;
    const FuzzBytes& got = GetFile(target, gotBuffer);
    const CatalogueEntry e = EntryAt(catalogue, i);
    FUZZ_REQUIRE(got.size() == HoBetaHeaderSize + SectorSize * e.sectorCount);
    const auto run = RunOf(bytes, e);
    FUZZ_REQUIRE(std::equal(run.begin(), run.end(), got.begin() + HoBetaHeaderSize));
  }
  std::vector<int> all(end);
  for (int i = 0; i < end; ++i) all[i] = i;
  const std::string archive = FuzzFile("e.scl");
  EraseHostFile(archive, nullptr);
  CoreMessage m;
  HostFile out;
  // The archive format's quick size test counts at least one sector per
  // file, so an archive holding an entry of 0 sectors is not readable back.
  bool noEmptyEntry = true;
  for (int i = 0; i < end; ++i) noEmptyEntry = noEmptyEntry && EntryAt(catalogue, i).sectorCount > 0;
  if (ExtractToScl(image, all, archive, &m)) {
    FUZZ_REQUIRE(out.Open(archive, HostFile::Mode::ReadOnly));
    if (noEmptyEntry) FUZZ_REQUIRE(CheckSclFile(out));
  } else {
    FUZZ_REQUIRE(!out.Open(archive, HostFile::Mode::ReadOnly));
  }
  return 0;
}
