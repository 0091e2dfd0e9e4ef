// The order in which each command that changes an image reaches the disk.
// A machine that dies keeps what was flushed, in any order the system
// chose for the rest; so the data of a new file must be flushed before the
// catalogue entry and disk-information sector that make it live, and the
// write that makes it live is flushed before the command reports success.
// Each row runs a command on fixture files and compares the host
// operations on its target with the order the command must keep.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diskedit/track_core.h"
#include "fileops/copy_core.h"
#include "fileops/delete_core.h"
#include "fileops/header_core.h"
#include "fileops/info_core.h"
#include "fileops/newimage_core.h"
#include "fileops/pad_core.h"
#include "fileops/write_source_core.h"
#include "formats/image_fixture.h"
#include "formats/trd.h"

namespace {

// The files every row starts from: an image with a live file, a deleted
// one and a BASIC program; a HoBeta file, an SCL archive of two files and
// a TRD image of two files to add; and an image kept only up to its last
// used sector, for pad.
struct Scene {
  ScratchDir dir;
  std::string image = dir.File("disk.trd");
  Scene() {
    ImageBuilder disk;
    disk.AddFile({"one", 'C', 32768, 512, 2}, 1);
    disk.AddFile({"\x01gone", 'C', 0, 256, 1}, 2);
    disk.AddFile({"prog", 'B', 10, 10, 1}, 3);
    disk.Info(0xF4) = 1;
    disk.Save(image);
    WriteBytes(dir.File("x.$c"), HoBetaBytes({"hob", 'C', 0, 512, 2}, Pattern(512, 4)));
    WriteBytes(dir.File("two.scl"),
               SclBytes({{"s1", 'C', 0, 256, 1}, {"s2", 'C', 0, 768, 3}}, {Pattern(256, 5), Pattern(768, 6)}));
    ImageBuilder source;
    source.AddFile({"t1", 'C', 0, 256, 1}, 7);
    source.AddFile({"t2", 'C', 0, 512, 2}, 8);
    source.Save(dir.File("src.trd"));
    ImageBuilder whole;
    whole.AddFile({"p", 'C', 0, 256, 1}, 9);
    Bytes stored(whole.bytes.begin(), whole.bytes.begin() + 17 * 256);
    WriteBytes(dir.File("short.trd"), stored);
  }
};

bool AddTo(const Scene& s, const std::string& source) {
  HostFile image;
  WriteBatch batch;
  return OpenTrdImage(s.image, true, image, nullptr) && StartWriteBatch(image, batch) &&
         AddSource(s.dir.File(source), image, batch, nullptr) == SourceOutcome::Written;
}

bool WriteInto(const Scene& s, const std::string& source) {
  HostFile image;
  WriteBatch batch;
  return OpenTrdImage(s.image, true, image, nullptr) && StartWriteBatch(image, batch) &&
         WriteSource(s.dir.File(source), image, batch, nullptr);
}

bool CopyFirstFile(const Scene& s) {
  HostFile source, image;
  Catalogue catalogue;
  WriteBatch batch;
  return OpenTrdImage(s.dir.File("src.trd"), false, source, nullptr) && ReadCatalogue(source, catalogue) &&
         OpenTrdImage(s.image, true, image, nullptr) && StartWriteBatch(image, batch) &&
         CopyImageEntry(source, catalogue, 1, image, batch, nullptr);
}

bool CopyBothFiles(const Scene& s) {
  HostFile source, image;
  Catalogue catalogue;
  WriteBatch batch;
  const int both[] = {0, 1};
  return OpenTrdImage(s.dir.File("src.trd"), false, source, nullptr) && ReadCatalogue(source, catalogue) &&
         OpenTrdImage(s.image, true, image, nullptr) && StartWriteBatch(image, batch) &&
         CopyImageEntries(source, catalogue, both, image, batch, nullptr);
}

bool DeleteFirst(const Scene& s) {
  HostFile image;
  const int first[] = {0};
  return OpenTrdImage(s.image, true, image, nullptr) && DeleteImageEntries(image, first, nullptr);
}

bool Undelete(const Scene& s) {
  HostFile image;
  return OpenTrdImage(s.image, true, image, nullptr) && UndeleteImageEntry(image, 1, 'g', nullptr);
}

bool SetTitle(const Scene& s) {
  Sector sector;
  CatalogueScan scan;
  if (!ReadDiskInfoOf(s.image, sector, scan, nullptr)) return false;
  DiskInfoValues values = InfoValuesOf(sector);
  if (!TakeInfoField(InfoField::Title, "new", values)) return false;
  PutInfoValues(values, sector);
  return WriteDiskInfoOf(s.image, sector, nullptr);
}

bool MoveStart(const Scene& s) {
  HostFile image;
  HeaderEdit edit;
  if (!OpenTrdImage(s.image, true, image, nullptr) || !ReadHeaderEdit(image, 0, edit, nullptr)) return false;
  CatalogueEntry entry = DecodeEntry(std::span<const uint8_t, 16>(edit.stored));
  entry.start = 16384;
  return WriteHeaderEdit(image, edit, entry, edit.line, nullptr);
}

bool SaveTrack(const Scene& s, int track) {
  TrackData data{};
  int error = 0;
  return ReadImageTrack(s.image, track, data, error) == ImageStatus::Ok &&
         (data[7] ^= 0x55, WriteImageTrack(s.image, track, data, error) == ImageStatus::Ok);
}

bool NewFromSources(const Scene& s) {
  const AddSourcesTo add = [&s](HostFile& image, WriteBatch& batch) {
    AddSource(s.dir.File("two.scl"), image, batch, nullptr);
    AddSource(s.dir.File("x.$c"), image, batch, nullptr);
  };
  ReplaceOutcome o;
  return MakeImageFromSources(s.dir.File("new.trd"), "new", add, nullptr, &o) == NewImageResult::Made;
}

// The target's writes, flushes and renames, in order: "head" a write in
// track 0 (the catalogue and the disk-information sector), "data" one
// after it, "whole" one that covers both, "size" a change of size,
// "flush", "rename" onto the target and "dirflush" of its directory; a
// write to any other file (a work file) is "work", its flush "workflush".
std::string Steps(const std::vector<HostOpRecord>& ops, const std::string& target, const std::string& directory) {
  std::string steps;
  auto add = [&](const char* step) { steps += (steps.empty() ? "" : " ") + std::string(step); };
  for (const HostOpRecord& op : ops) {
    if (op.kind == HostOpRename && op.to == target) add("rename");
    if (op.kind == HostOpDirFlush && op.path == directory) add("dirflush");
    if (op.path != target) {
      if (op.kind == HostOpWrite) add(op.count == 0 ? "worksize" : "work");
      if (op.kind == HostOpFlush) add("workflush");
      continue;
    }
    if (op.kind == HostOpFlush) add("flush");
    if (op.kind != HostOpWrite) continue;
    if (op.count == 0)
      add("size");
    else if (op.offset >= SystemAreaSize)
      add("data");
    else
      add(op.offset + op.count > SystemAreaSize ? "whole" : "head");
  }
  return steps;
}

struct Row {
  const char* command;
  const char* target;  // the file whose operations are compared
  std::function<bool(const Scene&)> run;
  const char* order;
};

TEST(CrashOrder, EveryChangeReachesTheDiskInTheOrderThatKeepsTheImageWhole) {
  const Row rows[] = {
      {"add a HoBeta file", "disk.trd", [](const Scene& s) { return AddTo(s, "x.$c"); }, "data flush head flush"},
      // An archive's files follow each other: one run, one catalogue write.
      {"add an SCL archive", "disk.trd", [](const Scene& s) { return AddTo(s, "two.scl"); }, "data flush head flush"},
      // An image's live files go in as one batch too, wherever they lie.
      {"add a TRD image", "disk.trd", [](const Scene& s) { return AddTo(s, "src.trd"); }, "data flush head flush"},
      {"write an SCL archive", "disk.trd", [](const Scene& s) { return WriteInto(s, "two.scl"); },
       "data flush head flush"},
      {"copy", "disk.trd", CopyFirstFile, "data flush head flush"},
      {"copy of a batch", "disk.trd", CopyBothFiles, "data flush head flush"},
      {"rm", "disk.trd", DeleteFirst, "head flush"},
      {"undelete", "disk.trd", Undelete, "head flush"},
      {"title", "disk.trd", SetTitle, "head flush"},
      {"header of one entry", "disk.trd", MoveStart, "head flush"},
      {"disk editor, a data track", "disk.trd", [](const Scene& s) { return SaveTrack(s, 3); }, "data flush"},
      {"disk editor, track 0", "disk.trd", [](const Scene& s) { return SaveTrack(s, 0); }, "head flush"},
      // Laid out in memory: the work file's track 0, each source's run
      // copied in, its length, then renamed over the path.
      {"new from sources", "new.trd", NewFromSources, "work work work worksize workflush rename dirflush"},
      {"new from sources over an image", "disk.trd",
       [](const Scene& s) {
         const AddSourcesTo add = [&s](HostFile& image, WriteBatch& batch) {
           AddSource(s.dir.File("src.trd"), image, batch, nullptr);
         };
         ReplaceOutcome o;
         return MakeImageFromSources(s.image, "new", add, nullptr, &o) == NewImageResult::Made;
       },
       "work work worksize workflush rename dirflush"},
      {"pad", "short.trd", [](const Scene& s) { return PadImage(s.dir.File("short.trd"), nullptr) == PadResult::Padded; },
       "size flush"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    Scene scene;
    StartHostOpTrace();
    const bool ok = row.run(scene);
    const std::vector<HostOpRecord> ops = StopHostOpTrace();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Steps(ops, scene.dir.File(row.target), scene.dir.Path()), row.order);
  }
}

}  // namespace
