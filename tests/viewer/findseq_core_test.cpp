#include "viewer/findseq_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using FindseqCoreBytes = std::vector<uint8_t>;

struct ParseCase {
  const char* text;
  bool ok;
  FindseqCoreBytes bytes;
  int errorPosition;
};

TEST(ParseSequenceTest, Table) {
  const ParseCase cases[] = {
      {"C3 00 80", true, {0xC3, 0x00, 0x80}, 0},
      {"C30080", false, {}, 3},  // the third digit takes the number past 255
      {"+201", true, {0xC9}, 0},
      {"'AB'+13", true, {0x41, 0x42, 0x0D}, 0},
      {"\"AB\"+13", true, {0x41, 0x42, 0x0D}, 0},
      {"+256", false, {}, 4},
      {"100", false, {}, 3},
      {"+255 FF", true, {0xFF, 0xFF}, 0},
      {"ff", true, {0xFF}, 0},
      {"0ff", true, {0xFF}, 0},  // leading zeros keep the value small
      {"", true, {}, 0},
      {"   ", true, {}, 0},
      {"'it''s'", true, {'i', 't', 's'}, 0},      // two quoted pieces
      {"\"it's\"", true, {'i', 't', '\'', 's'}, 0},  // the other quote is plain text
      {"'open", true, {'o', 'p', 'e', 'n'}, 0},   // an open quote takes the rest
      {"''", true, {}, 0},
      {"1 G", false, {}, 3},
      {"x", false, {}, 1},
      {"12,34", false, {}, 3},
      {"+A", false, {}, 3},   // after the character that follows the plus
      {"+ 1", false, {}, 3},
      {"AB +", false, {}, 5},  // one past the end when the plus is last
      {"+", false, {}, 2},
      {"+12AB", true, {12, 0xAB}, 0},  // a hex run may follow a decimal one
      {"AB'C'", true, {0xAB, 'C'}, 0},
      {"+0", true, {0}, 0},
  };
  for (const ParseCase& c : cases) {
    FindseqCoreBytes bytes{9, 9};
    int error = -1;
    bool ok = ParseSequence(c.text, bytes, error);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    } else {
      EXPECT_EQ(error, c.errorPosition) << c.text;
    }
  }
}

TEST(ParseSequenceTest, LongestFieldFitsTheSequence) {
  // 58 characters of hex pairs give 29 bytes, well inside 255.
  std::string text;
  for (int i = 0; i < 19; ++i) text += "7F ";
  text += "A";
  ASSERT_EQ(text.size(), 58u);
  FindseqCoreBytes bytes;
  int error = 0;
  ASSERT_TRUE(ParseSequence(text, bytes, error));
  EXPECT_EQ(bytes.size(), 20u);
  EXPECT_EQ(bytes.back(), 0x0A);
}

TEST(SequenceMatchTest, MaskIgnoresCaseAndBit7) {
  const FindseqCoreBytes seq = {'a'};
  struct Case {
    uint8_t data;
    bool plain, masked;
  } cases[] = {
      {0x41, false, true}, {0x61, true, true}, {0xC1, false, true},
      {0xE1, false, true}, {0x42, false, false}, {0x21, false, false},
  };
  for (const Case& c : cases) {
    const FindseqCoreBytes data = {c.data};
    EXPECT_EQ(SequenceMatchesAt(data, seq, false), c.plain) << int(c.data);
    EXPECT_EQ(SequenceMatchesAt(data, seq, true), c.masked) << int(c.data);
  }
}

TEST(SequenceMatchTest, MaskedWordMatchesAnyMixOfCaseAndBit7) {
  const FindseqCoreBytes seq = {'p', 'r', 'i', 'n', 't'};
  const FindseqCoreBytes data = {'P', 'r', 0xC9, 'N', 0xF4};  // I and t with bit 7 set
  EXPECT_TRUE(SequenceMatchesAt(data, seq, true));
  EXPECT_FALSE(SequenceMatchesAt(data, seq, false));
  // Digits and punctuation compare by value without bit 7 only.
  const FindseqCoreBytes digits = {'1', '['};
  EXPECT_TRUE(SequenceMatchesAt(FindseqCoreBytes{0xB1, 0xDB}, digits, true));
  EXPECT_FALSE(SequenceMatchesAt(FindseqCoreBytes{'1', '{'}, digits, true));
}

TEST(FindSequenceTest, EdgesOfTheData) {
  const FindseqCoreBytes data = {0xAA, 0xAA, 0xAA, 0x01, 0x02};
  const FindseqCoreBytes aa = {0xAA};
  // Overlapping matches one after another.
  EXPECT_EQ(FindSequence(data, 0, aa, false), 0);
  EXPECT_EQ(FindSequence(data, 1, aa, false), 1);
  EXPECT_EQ(FindSequence(data, 2, aa, false), 2);
  EXPECT_EQ(FindSequence(data, 3, aa, false), -1);
  // A sequence ending on the last byte is found.
  EXPECT_EQ(FindSequence(data, 0, FindseqCoreBytes{0x01, 0x02}, false), 3);
  // Longer than the data, or empty: not found.
  EXPECT_EQ(FindSequence(data, 0, FindseqCoreBytes(6, 0xAA), false), -1);
  EXPECT_EQ(FindSequence(data, 0, FindseqCoreBytes{}, false), -1);
  EXPECT_EQ(FindSequence(data, 9, aa, false), -1);
}

}  // namespace
