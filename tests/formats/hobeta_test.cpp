/*
 * Checks the HoBeta code, the checksum, the validity check, the header made from a catalogue entry
 * and the file name rules, against files that the fixture builds byte by byte. Validity cases go
 * through one helper that writes the bytes to a scratch file and asks both the open-file check and
 * the by-path check, so a case passes only if the two agree. The header and name tests work in
 * memory.
 */
#include "formats/hobeta.h"

#include <gtest/gtest.h>

#include "formats/image_fixture.h"

// A refusal must come with a reason and an acceptance with none. f is declared after dir, so it is
// destroyed before the directory is removed.
static bool Valid(const Bytes& file) {
  ScratchDir dir;
  WriteBytes(dir.File("f.$c"), file);
  HostFile f;
  EXPECT_TRUE(f.Open(dir.File("f.$c"), HostFile::Mode::ReadOnly));
  std::string reason;
  const bool ok = CheckHoBetaFile(f, &reason);
  EXPECT_EQ(ok, IsValidHoBeta(dir.File("f.$c")));
  EXPECT_EQ(ok, reason.empty());
  return ok;
}

TEST(HoBetaChecksum, MatchesTheByteFormula) {
  HoBetaHeader zero{};
  EXPECT_EQ(HoBetaChecksum(zero), 0x0069);
  // Offset 15 holds (S + 105) mod 256, offset 16 (S + (S + 105) div 256) mod 256.
  for (unsigned s : {1u, 150u, 151u, 255u, 256u, 1000u, 3825u}) {
    // The sum is spread greedily over bytes 0..14: 256 becomes 255 and 1, and 3825 = 15 * 255 is
    // the largest that fits. At 150 the low byte is 255 with no carry; at 151 it wraps to 0 and
    // byte 16 becomes 152.
    HoBetaHeader h{};
    unsigned left = s;
    for (int i = 0; i < 15 && left; ++i) {
      h[i] = static_cast<uint8_t>(std::min(left, 255u));
      left -= h[i];
    }
    SealHoBetaHeader(h);
    EXPECT_EQ(h[15], (s + 105) % 256) << s;
    EXPECT_EQ(h[16], (s + (s + 105) / 256) % 256) << s;
  }
}

TEST(IsValidHoBeta, SizeAndChecksum) {
  const FileSpec two{"prog", 'B', 10, 20, 2};
  // 17 header bytes and two sectors of 256 make 529.
  const Bytes file = HoBetaBytes(two, Pattern(512, 1));
  EXPECT_EQ(file.size(), 529u);
  EXPECT_TRUE(Valid(file));
  EXPECT_FALSE(Valid(Bytes(file.begin(), file.end() - 1)));  // 528 bytes
  Bytes longer = file;
  longer.insert(longer.end(), 100, 0xAA);
  EXPECT_TRUE(Valid(longer));  // bytes after the data are ignored

  EXPECT_FALSE(Valid(Bytes(16, 0)));
  EXPECT_TRUE(Valid(HoBetaBytes({"empty", 'C', 0, 0, 0}, {})));  // 17 bytes, 0 sectors

  // A header claiming more sectors than the file holds is refused.
  Bytes claims = HoBetaBytes({"big", 'C', 0, 0, 255}, Pattern(256, 3));
  EXPECT_FALSE(Valid(claims));
}

TEST(IsValidHoBeta, EveryHeaderByteIsCoveredButByte13IsFree) {
  const Bytes file = HoBetaBytes({"prog", 'B', 10, 20, 1}, Pattern(256, 1));
  for (int i = 0; i < 15; ++i) {
    if (i == 14) continue;  // changing the count also changes the size needed
    Bytes changed = file;
    // Flipping one bit moves the sum by 1 and so the checksum by 257, while the stored checksum
    // stays as it was. Byte 13 is in this loop too: it may hold another value only if the checksum
    // is made to match, as below.
    changed[i] ^= 0x01;
    EXPECT_FALSE(Valid(changed)) << "byte " << i;
  }
  EXPECT_TRUE(Valid(HoBetaBytes({"prog", 'B', 10, 20, 1}, Pattern(256, 1), 0x5A)));
}

TEST(MakeHoBetaHeader, RepeatsTheCatalogueEntry) {
  CatalogueEntry e;
  const std::string name = "prog    ";
  std::copy(name.begin(), name.end(), e.name.begin());
  e.type = 'B';
  e.start = 0x1234;
  e.length = 0x5678;
  e.sectorCount = 3;
  // The position has no counterpart in the expected bytes, so it must not leak into the header.
  e.firstSector = 9;
  e.firstTrack = 44;
  const HoBetaHeader h = MakeHoBetaHeader(e);
  const Bytes expected = HoBetaBytes({"prog", 'B', 0x1234, 0x5678, 3}, {});
  EXPECT_TRUE(std::equal(h.begin(), h.end(), expected.begin()));
  const EntryHeader back = EntryHeaderOf(h);
  EXPECT_EQ(back, HeaderOf(e));
}

TEST(HoBetaNames, ExtensionFromTheTypeLetter) {
  EXPECT_EQ(HoBetaFileName("prog", 'B'), "prog.$b");
  EXPECT_EQ(HoBetaFileName("PROG", '*'), "prog.$c");
  // Letters change case, '*' and the unprintable 1 fall back to C, and '#' is kept.
  EXPECT_EQ(HoBetaFileName("x", '#'), "x.$#");
  EXPECT_EQ(HoBetaExtensionShown('B'), ".$B");
  EXPECT_EQ(HoBetaExtensionShown('*'), ".$C");
  EXPECT_EQ(HoBetaExtensionShown(1), ".$C");
  EXPECT_TRUE(HasHoBetaExtension("prog.$B"));
  EXPECT_TRUE(HasHoBetaExtension("dir.x/a.b.$c"));
  // Only the last path component counts.
  EXPECT_FALSE(HasHoBetaExtension("dir.$b/prog"));
  EXPECT_FALSE(HasHoBetaExtension("prog.scl"));
  EXPECT_FALSE(HasHoBetaExtension("prog."));
}
