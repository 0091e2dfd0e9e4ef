// The search of a tree on reader threads: over a generated collection with
// a ZIP of two of its images (made by zip), the hits come out in the order
// of the walk, each container's in catalogue order, exactly as the oracle
// lists them, with one reader and with several; the damaged image is
// reported; an image removed after the walk found it is reported and the
// search goes on past it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "index/collection_fixture.h"
#include "index/findfile_core.h"
#include "index/findfile_oracle.h"
#include "index/match_core.h"
#include "viewer/findseq_core.h"

namespace {

// container path, member ("" for none), name, type
using TreeHit = std::tuple<std::string, std::string, std::string, char>;

class FindTreeTest : public ::testing::Test {
 protected:
  GeneratedCollection c{12};
  std::string root, zip;
  // The ZIP's members: copies of these images, in this order.
  std::vector<std::string> zipped;

  void SetUp() override {
    root = c.dir.File("");
    root.pop_back();
    zip = c.dir.File("d2/pack.zip");
    zipped = {c.trd[1], c.trd[0]};
    std::string out;
    ASSERT_EQ(RunShell("zip -q -j '" + zip + "' '" + zipped[0] + "' '" + zipped[1] + "'", out), 0);
  }
  void TearDown() override { SetFindStepHook(nullptr); }

  std::vector<TreeHit> Expected(const FindCase& f, const std::string& without = "") const {
    const FindOracle oracle(c);
    std::vector<std::string> containers;
    ContainersInWalkOrder(root, containers);
    std::vector<TreeHit> hits;
    for (const std::string& container : containers) {
      if (container == without) continue;
      if (container != zip) {
        for (const OracleFile& o : oracle.Hits(container, f)) hits.push_back({container, "", o.first, o.second});
        continue;
      }
      for (const std::string& image : zipped) {
        const std::string member = std::filesystem::path(image).filename().string();
        for (const OracleFile& o : oracle.Hits(image, f)) hits.push_back({zip, member, o.first, o.second});
      }
    }
    return hits;
  }

  static FindRequest RequestOf(const FindCase& f) {
    FindRequest request;
    request.masks = SplitMasks(f.mask);
    request.byType = *f.type != 0;
    request.type = static_cast<uint8_t>(*f.type);
    int errorPosition = 0;
    EXPECT_TRUE(ParseSequence(f.containing, request.containing, errorPosition)) << f.name;
    request.deleted = f.deleted;
    return request;
  }

  bool Search(const FindCase& f, int readers, std::vector<TreeHit>& found, std::vector<std::string>& unreadable) {
    std::vector<FindHit> hits;
    unreadable.clear();
    const bool whole = SearchTree(root, RequestOf(f), readers, [](const std::string&) { return true; }, hits,
                                  unreadable);
    found.clear();
    for (const FindHit& h : hits) {
      std::string name(h.file.entry.name.begin(), h.file.entry.name.end());
      while (!name.empty() && name.back() == ' ') name.pop_back();
      found.push_back({h.container, h.member, name, static_cast<char>(h.file.entry.type)});
    }
    return whole;
  }
};

const FindCase TreeCases[] = {
    {"every file", "*", "", "", "", false},
    {"a name", "elite", "", "", "", false},
    {"several masks with types", "e*.C,boot,*.#", "", "", "", false},
    {"a type", "*", "B", "", "", false},
    {"deleted ones when asked", "?lite,*", "", "", "", true},
    {"data across a sector boundary", "*", "", "'CROSSING'", CrossingText, false},
    {"data in hex across the boundary", "*", "C", "53 49 4E 47", "SING", false},
    // Bytes 255 to 257 of the file that several images hold.
    {"data that several files hold", "*", "", "+246 +254 +5", std::string{char(246), char(254), char(5)}, false},
};

TEST_F(FindTreeTest, HitsComeInTheWalksOrderWithOneReaderAndWithSeveral) {
  for (const FindCase& f : TreeCases) {
    const std::vector<TreeHit> expected = Expected(f);
    ASSERT_FALSE(expected.empty()) << f.name;
    for (int readers : {1, 4}) {
      std::vector<TreeHit> found;
      std::vector<std::string> unreadable;
      EXPECT_TRUE(Search(f, readers, found, unreadable)) << f.name;
      EXPECT_EQ(found, expected) << f.name << ", readers " << readers;
      EXPECT_EQ(unreadable, std::vector<std::string>{c.damaged}) << f.name << ", readers " << readers;
    }
  }
}

std::string RemovedMidSearch;

TEST_F(FindTreeTest, AnImageRemovedAfterTheWalkFoundItIsReportedAndTheSearchGoesOn) {
  // d1/img4.trd: after the walk found it, before any reader reads it.
  const std::string gone = c.trd[4];
  ASSERT_EQ(gone, c.dir.File("d1/img4.trd"));
  const FindCase f{"every file", "*", "", "", "", false};
  const std::vector<TreeHit> all = Expected(f), expected = Expected(f, gone);
  ASSERT_LT(expected.size(), all.size());
  for (int readers : {1, 4}) {
    const std::string copy = c.dir.File("img4.copy");
    std::filesystem::copy_file(gone, copy, std::filesystem::copy_options::overwrite_existing);
    RemovedMidSearch = gone;
    SetFindStepHook([](FindStep step, const std::string& path) {
      if (step == FindStep::Queued && path == RemovedMidSearch) std::filesystem::remove(path);
    });
    std::vector<TreeHit> found;
    std::vector<std::string> unreadable;
    EXPECT_TRUE(Search(f, readers, found, unreadable));
    SetFindStepHook(nullptr);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(found, expected) << "readers " << readers;
    EXPECT_EQ(unreadable, (std::vector<std::string>{gone, c.damaged})) << "readers " << readers;
    std::filesystem::rename(copy, gone);
  }
}

}  // namespace
