#include "viewer/address_core.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* text;
  bool ok;
  uint32_t value;  // when ok
  int error;       // when not
};

TEST(AddressCoreTest, HexUpToFourDigitsOrPlusAndDecimal) {
  const AddressCase cases[] = {
      {"4000", true, 0x4000, 0}, {"+16384", true, 16384, 0}, {"ffff", true, 0xFFFF, 0},
      {"+65535", true, 65535, 0}, {"+", true, 0, 0},         {"0", true, 0, 0},
      {"40000", false, 0, 5},    // five hex digits: the last one
      {"+65536", false, 0, 6},   // the digit that passes 65535
      {"+99999", false, 0, 6},   {"+100000", false, 0, 7},
      {"12G4", false, 0, 3},     {"+12a", false, 0, 4},     {"++1", false, 0, 2},
      {"x40000", false, 0, 1},   // a bad character is reported before the length
  };
  for (const AddressCase& c : cases) {
    uint32_t value = 0;
    int error = 0;
    EXPECT_EQ(ParseAddress(c.text, value, error), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(value, c.value) << c.text;
    else
      EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(AddressCoreTest, RangeOfAFileAndItsWrapPast65535) {
  EXPECT_FALSE(AddressInFile(0x7FFF, 0x8000, 0x100));
  EXPECT_TRUE(AddressInFile(0x8000, 0x8000, 0x100));
  EXPECT_TRUE(AddressInFile(0x80FF, 0x8000, 0x100));
  EXPECT_FALSE(AddressInFile(0x8100, 0x8000, 0x100));
  // Origin FF00, 512 bytes: FF00..FFFF and 0000..00FF.
  EXPECT_TRUE(AddressInFile(0xFF00, 0xFF00, 0x200));
  EXPECT_TRUE(AddressInFile(0xFFFF, 0xFF00, 0x200));
  EXPECT_TRUE(AddressInFile(0x0000, 0xFF00, 0x200));
  EXPECT_TRUE(AddressInFile(0x00FF, 0xFF00, 0x200));
  EXPECT_FALSE(AddressInFile(0x0100, 0xFF00, 0x200));
  EXPECT_FALSE(AddressInFile(0xFEFF, 0xFF00, 0x200));
  // A file that ends exactly at 65535.
  EXPECT_TRUE(AddressInFile(0xFFFF, 0xFF00, 0x100));
  EXPECT_FALSE(AddressInFile(0x0000, 0xFF00, 0x100));
  // An empty file has no addresses at all.
  EXPECT_FALSE(AddressInFile(0x8000, 0x8000, 0));
  EXPECT_FALSE(AddressInFile(0x1234, 0x8000, 0));
}

TEST(AddressCoreTest, Prompt) {
  EXPECT_EQ(GotoAddressPrompt(0x8000, 0x100), "Enter address in range [+32768..+33023] or [8000..80FF]: ");
  EXPECT_EQ(GotoAddressPrompt(0xFF00, 0x200), "Enter address in range [+65280..+00255] or [FF00..00FF]: ");
  EXPECT_EQ(GotoAddressPrompt(0, 1), "Enter address in range [+00000..+00000] or [0000..0000]: ");
}

}  // namespace
