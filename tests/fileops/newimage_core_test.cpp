// A new image made from sources in memory and written once: the same bytes
// as a blank image followed by an add of each source, and, whichever host
// operation fails, the image absent (or the old one, when one is replaced)
// or whole.
#include "fileops/newimage_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fileops/write_source_core.h"
#include "formats/image_checks.h"
#include "formats/image_fixture.h"

namespace {

struct Sources {
  ScratchDir dir;
  std::vector<std::string> paths;
  Sources() {
    std::vector<FileSpec> headers;
    std::vector<Bytes> datas;
    for (int i = 0; i < 12; ++i) {
      headers.push_back({"s" + std::to_string(i), i % 3 ? 'C' : 'B', 10, 256 * 3 - 7, 3});
      datas.push_back(Pattern(256 * 3, static_cast<uint8_t>(i)));
    }
    WriteBytes(dir.File("set.scl"), SclBytes(headers, datas));
    const FileSpec loose{"loose", 'C', 32768, 256 * 5, 5};
    WriteBytes(dir.File("loose.$c"), HoBetaBytes(loose, Pattern(256 * 5, 99)));
    ImageBuilder disk;
    disk.AddFile({"ondisk", 'D', 0, 512, 2}, 5);
    disk.Save(dir.File("disk.trd"));
    paths = {dir.File("set.scl"), dir.File("loose.$c"), dir.File("disk.trd")};
  }
  // The sources whose bit is set in `which`, in order.
  AddSourcesTo Adder(unsigned which = ~0u) const {
    return [this, which](HostFile& image, WriteBatch& batch) {
      for (size_t i = 0; i < paths.size(); ++i)
        if ((which >> i & 1) && AddSource(paths[i], image, batch, nullptr) == SourceOutcome::Stopped) return;
    };
  }
};

// What an image lists: track 0 and the sectors of its files, the free
// sectors blanked (a source stopped halfway leaves its data there, listed
// nowhere, as an add does on a disk).
Bytes Listed(const Bytes& image) {
  Bytes out(image.size(), 0);
  std::copy(image.begin(), image.begin() + 4096, out.begin());
  for (int e = 0; e < 128 && image[16 * e] != 0; ++e) {
    const size_t at = 256 * (16 * image[16 * e + 15] + image[16 * e + 14]), n = 256 * image[16 * e + 13];
    if (at + n <= image.size()) std::copy(image.begin() + at, image.begin() + at + n, out.begin() + at);
  }
  return out;
}

// The image new and then add make, by the batch the program's own add uses
// on a file on the disk.
Bytes NewThenAdd(const Sources& s, const std::string& path, unsigned which = ~0u) {
  WriteBytes(path, BlankImageBytes("made"));
  HostFile image;
  EXPECT_TRUE(image.Open(path, HostFile::Mode::ReadWrite));
  WriteBatch batch;
  EXPECT_TRUE(StartWriteBatch(image, batch));
  s.Adder(which)(image, batch);
  image.Close();
  return ReadBytes(path);
}

TEST(NewImageFromSources, GivesTheBytesOfNewThenAdd) {
  Sources s;
  ScratchDir out;
  const Bytes expected = NewThenAdd(s, out.File("ref.trd"));
  ASSERT_EQ(expected[2048 + 0xE4], 14);
  CoreMessage m;
  ReplaceOutcome o;
  ASSERT_EQ(MakeImageFromSources(out.File("d.trd"), "made", s.Adder(), &m, &o), NewImageResult::Made);
  EXPECT_EQ(ReadBytes(out.File("d.trd")), expected);
  EXPECT_EQ(ImageProblems(out.File("d.trd")), "");
}

// The image reaches the disk in the work file beside it: one write of
// track 0, then each source's sectors copied into place in turn (a read of
// the source and a write of the work file), up to the first free sector
// (all after it are zero); the work file is then given the image's length
// and flushed, renamed over the image's path, and the directory flushed.
// The sources are opened once and only read, and nothing else is written
// anywhere.
TEST(NewImageFromSources, WritesTheWholeImageOnceToTheWorkFileThenRenamesIt) {
  Sources s;
  ScratchDir out;
  const Bytes expected = NewThenAdd(s, out.File("ref.trd"));
  const uint8_t* info = expected.data() + DiskInfoOffset;
  const uint32_t used = SectorSize * (TrackSectors * info[InfoFirstFreeTrack] + info[InfoFirstFreeSector]);
  ASSERT_GT(used, DiskInfoOffset + SectorSize);
  ASSERT_TRUE(std::all_of(expected.begin() + used, expected.end(), [](uint8_t b) { return b == 0; }));
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an old image" : "a new image");
    const std::string path = out.File("d.trd");
    std::filesystem::remove(path);
    if (replacing) WriteBytes(path, BlankImageBytes("old"));
    const std::string work = ReplaceWorkPath(path);
    CoreMessage m;
    ReplaceOutcome o;
    StartHostOpTrace();
    const NewImageResult r = MakeImageFromSources(path, "made", s.Adder(), &m, &o);
    const std::vector<HostOpRecord> ops = StopHostOpTrace();
    ASSERT_EQ(r, NewImageResult::Made);
    EXPECT_EQ(ReadBytes(path), expected);
    std::vector<std::string> changes;
    // Each source is opened once, for its check and its sectors alike.
    for (const std::string& source : s.paths) {
      EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                              [&](const HostOpRecord& op) { return op.kind == HostOpOpen && op.path == source; }),
                1)
          << source;
    }
    for (const HostOpRecord& op : ops) {
      const bool source = std::find(s.paths.begin(), s.paths.end(), op.path) != s.paths.end();
      if (op.kind == HostOpRead) {
        EXPECT_TRUE(source) << "a read of " << op.path;
      } else if (op.kind == HostOpWrite && op.count == 0) {
        changes.push_back("length " + op.path + " " + std::to_string(op.offset));
      } else if (op.kind == HostOpWrite) {
        changes.push_back("write " + op.path + " " + std::to_string(op.offset) + " " + std::to_string(op.count));
      } else if (op.kind == HostOpFlush || op.kind == HostOpDirFlush || op.kind == HostOpRename ||
                 op.kind == HostOpErase) {
        changes.push_back((op.kind == HostOpRename ? "rename " + op.path + " " + op.to
                           : op.kind == HostOpErase ? "erase " + op.path
                                                    : "flush " + op.path));
      }
    }
    // The runs of the archive (12 files of 3 sectors), the HoBeta file (5)
    // and the image's file (2), one after the other from track 1.
    const uint32_t track = SectorSize * TrackSectors, archive = SectorSize * 12 * 3, loose = SectorSize * 5;
    ASSERT_EQ(track + archive + loose + SectorSize * 2, used);
    auto write = [&work](uint32_t at, uint32_t count) {
      return "write " + work + " " + std::to_string(at) + " " + std::to_string(count);
    };
    const std::vector<std::string> wanted = {write(0, track), write(track, archive),
                                             write(track + archive, loose), write(track + archive + loose, 512),
                                             "length " + work + " " + std::to_string(TrdImageSize), "flush " + work, "rename " + work + " " + ReplaceTargetPath(path),
                                             "flush " + std::filesystem::path(ReplaceTargetPath(path)).parent_path().string()};
    EXPECT_EQ(changes, wanted);
  }
}

// Every host operation of the run failing in turn, for an image made new
// and for one replacing an old image: the path holds nothing (or the old
// image) or the whole new one, and nothing else is left in the directory.
TEST(NewImageFromSources, AnyFailedOperationLeavesNoImageOrTheOldOneOrTheWholeNewOne) {
  Sources s;
  ScratchDir out;
  const Bytes expected = NewThenAdd(s, out.File("ref.trd"));
  // A source that cannot be read is left out whole, as an add leaves it:
  // the image is then the one made of the others.
  std::vector<Bytes> someLeftOut;
  for (unsigned which = 0; which < 8; ++which) someLeftOut.push_back(Listed(NewThenAdd(s, out.File("ref.trd"), which)));
  std::filesystem::remove(out.File("ref.trd"));
  ImageBuilder oldImage;
  oldImage.AddFile({"old", 'C', 0, 256, 1}, 3);
  for (const bool replacing : {false, true}) {
    const std::string path = out.File("d.trd");
    uint32_t operations = 0;
    {
      ScopedHostFault count(HostOpAll, 0, ErrWriteFault);
      if (replacing) oldImage.Save(path);
      CoreMessage m;
      ReplaceOutcome o;
      ASSERT_EQ(MakeImageFromSources(path, "made", s.Adder(), &m, &o), NewImageResult::Made);
      operations = HostFaultCount();
    }
    ASSERT_GT(operations, 10u);
    int made = 0;
    for (uint32_t n = 1; n <= operations; ++n) {
      std::filesystem::remove(path);
      if (replacing) oldImage.Save(path);
      NewImageResult r;
      {
        ScopedHostFault fault(HostOpAll, n, ErrWriteFault);
        CoreMessage m;
        ReplaceOutcome o;
        r = MakeImageFromSources(path, "made", s.Adder(), &m, &o);
      }
      const bool there = FileThere(path);
      if (there) {
        const Bytes got = ReadBytes(path);
        const bool asBefore = replacing && got == oldImage.bytes;
        EXPECT_TRUE(asBefore || std::find(someLeftOut.begin(), someLeftOut.end(), Listed(got)) != someLeftOut.end())
            << "operation " << n << " failed: " << got.size() << " bytes, " << int(got[2048 + 0xE4]) << " files";
        if (!asBefore) {
          EXPECT_EQ(ImageProblems(path), "") << n;
        }
        made += got == expected;
      } else {
        EXPECT_FALSE(replacing) << "operation " << n << ": the old image is gone";
        EXPECT_NE(r, NewImageResult::Made) << n;
      }
      size_t files = 0;
      for (const auto& e : std::filesystem::directory_iterator(out.Path())) files += e.path() != path;
      EXPECT_EQ(files, 0u) << "operation " << n << " left a file beside the image";
    }
    EXPECT_GT(made, 0) << "a failure after the rename still leaves the new image";
  }
}

}  // namespace
