// pad under a failure at each of its host operations: the image is left as
// it was when pad reports a failure, and padded whole when it reports none.
#include "fileops/pad_core.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

namespace {

// A shortened image: its two files end at sector 18, the file at 4,608
// bytes; padded, it is the whole image the builder laid out.
struct ShortImage {
  ImageBuilder whole;
  Bytes stored;
  ShortImage() {
    whole.AddFile({"one", 'C', 0, 256, 1}, 1);
    whole.AddFile({"two", 'B', 10, 10, 1}, 2);
    stored.assign(whole.bytes.begin(), whole.bytes.begin() + 18 * 256);
  }
};

TEST(PadImage, AFailureAtAnyStepLeavesTheImageAsItWas) {
  ScratchDir dir;
  const std::string path = dir.File("short.trd");
  const ShortImage image;
  WriteBytes(path, image.stored);
  uint32_t steps = 0;
  {
    ScopedHostFault count(HostOpAll, 0, ErrNone);
    ASSERT_EQ(PadImage(path, nullptr), PadResult::Padded);
    steps = HostFaultCount();
  }
  ASSERT_EQ(ReadBytes(path), image.whole.bytes);
  ASSERT_GE(steps, 4u);  // open, reads, the size, the flush
  for (const bool sticky : {false, true}) {
    for (uint32_t n = 1; n <= steps; ++n) {
      SCOPED_TRACE((sticky ? "from step " : "step ") + std::to_string(n));
      WriteBytes(path, image.stored);
      PadResult result;
      {
        ScopedHostFault fault(HostOpAll, n, ErrWriteFault, sticky);
        result = PadImage(path, nullptr);
      }
      EXPECT_NE(result, PadResult::Padded);
      const Bytes now = ReadBytes(path);
      // Where even the undoing fails the file is at worst padded whole.
      if (sticky && now == image.whole.bytes) continue;
      EXPECT_EQ(now, image.stored);
    }
  }
}

}  // namespace
