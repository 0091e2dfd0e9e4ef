// Staged files: a label of any length names a file whose kind its
// extension still tells.
#include "platform/stagedfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(StagedFileTest, ALabelOfAnyLengthKeepsItsExtension) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  for (size_t length : {1u, 200u, 248u, 249u, 250u, 304u, 4000u}) {
    const std::string label = std::string(length, 'a') + ".trd";
    StagedFile f;
    ASSERT_TRUE(f.CreateFrom(label, bytes)) << length;
    const std::string name = StagedFileName(f.Path());
    EXPECT_TRUE(name.ends_with(".trd")) << length << ": " << name;
    std::ifstream in(f.Path(), std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes) << length;
  }
}

}  // namespace
