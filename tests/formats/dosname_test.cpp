/*
 * Checks the rules for DOS file names: which characters they may hold, where the cursor goes in a
 * refused name, and how a default name is made from a catalogue entry.
 */
#include "formats/dosname.h"

#include <gtest/gtest.h>

TEST(AllowedNameChars, HoldsTheSeventySevenCharacters) {
  EXPECT_EQ(AllowedNameChars.size(), 77u);
  for (char c : std::string(" \"*+,./:;<=>?[\\]`|\x7F\x01"))
    EXPECT_FALSE(IsAllowedNameChar(static_cast<uint8_t>(c))) << static_cast<int>(c);
  EXPECT_FALSE(IsAllowedNameChar(0));
  EXPECT_FALSE(IsAllowedNameChar(0xE9));
}

TEST(ValidateDosName, PlacesTheCursorAtTheFault) {
  struct Case {
    const char* name;
    bool valid;
    int cursor;
  } cases[] = {
      {"prog", true, -1}, {"a.b", false, 2},  {"Con", false, 3},   {"nul", false, 3},
      {"LPT1", false, 4}, {"com4", true, -1}, {"my prog", false, 3}, {"con1", true, -1},
      {"", true, -1},     {"~x{y}", true, -1},
  };
  for (const Case& c : cases) {
    // -1 must survive a valid name; otherwise the cursor goes just past the bad character, 2 for
    // "a.b", or to the end of a reserved name, 3 for "nul".
    int cursor = -1;
    EXPECT_EQ(ValidateDosName(c.name, &cursor), c.valid) << c.name;
    EXPECT_EQ(cursor, c.cursor) << c.name;
  }
}

TEST(DefaultDosName, KeepsOnlyAllowedCharacters) {
  CatalogueEntry e;
  const std::string prog = "prog    ";
  std::copy(prog.begin(), prog.end(), e.name.begin());
  EXPECT_EQ(DefaultDosName(e), "prog");
  // The literal is split because "\x01ame" would be read as byte 0x1A and "me".
  const std::string deleted = "\x01" "ame.x y";
  std::copy(deleted.begin(), deleted.end(), e.name.begin());
  EXPECT_EQ(DefaultDosName(e), "amexy");
  EXPECT_EQ(LowerCaseLetters("AbZ@[\xC9"), "abz@[\xC9");
}
