// The TRD catalogue and disk-information sector: listing, the allocation
// and overlap checks, the free-space reading and the comparison with the
// catalogue, on any track 0.
#include "formats/catalogue.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzBytes& image = ImageFromInput({data, size});
  const std::string path = FuzzFile("c.trd");
  PutFile(path, image);
  HostFile file;
  CoreMessage m;
  FUZZ_REQUIRE(OpenTrdImage(path, false, file, &m));

  const Catalogue catalogue = CatalogueOfBytes(image);
  const int end = CatalogueEnd(catalogue);
  std::vector<ListedFile> files;
  FUZZ_REQUIRE(ReadImageListing(file, files));
  FUZZ_REQUIRE(static_cast<int>(files.size()) == end);
  for (int i = 0; i < end; ++i) {
    FUZZ_REQUIRE(files[i].index == i);
    FUZZ_REQUIRE(files[i].deleted == IsDeleted(EntryAt(catalogue, i)));
  }
  FUZZ_REQUIRE(ListCatalogue(catalogue).size() == files.size());

  // Deleted entries only add to what the overlap check tests.
  const bool overlapsWithDeleted = !CheckOverlaps(catalogue, true, &m);
  const bool overlapsLive = !CheckOverlaps(catalogue, false, &m);
  FUZZ_REQUIRE(!overlapsLive || overlapsWithDeleted);
  if (IsPacked(catalogue)) FUZZ_REQUIRE(!overlapsWithDeleted);
  if (!CheckAllocation(catalogue, &m)) FUZZ_REQUIRE(m.kind == MessageKind::BadAllocation);

  WriteBatch batch;
  FUZZ_REQUIRE(StartWriteBatch(file, batch));
  FUZZ_REQUIRE(batch.freeSectors >= 0 && batch.freeSectors <= DiskSectors - FirstDataSector);
  FUZZ_REQUIRE(batch.entryCount == end);
  FUZZ_REQUIRE(BatchEntriesLeft(batch) >= 0 && BatchEntriesLeft(batch) <= CatalogueEntries - end);

  // A disk-information sector that agrees with the catalogue never puts an
  // entry in the free space.
  InfoDisagreements found;
  const int differing = CompareDiskInfo(catalogue, InfoOfBytes(image), found);
  FUZZ_REQUIRE(differing >= 0 && differing <= 5);
  if (differing == 0) FUZZ_REQUIRE(EntryInFreeSpace(catalogue, InfoOfBytes(image)) < 0);
  return 0;
}
