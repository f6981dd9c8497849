/*
 * Tests how extraction decides which archive entries to take. WildcardMatch compares one mask with
 * one text, ignoring case. MaskMatchesName adds folder rules on top of that, plus a reserved
 * prefix that wildcard masks skip. SelectEntry walks a NameList of masks and returns the 1-based
 * position of the first mask that matches, or 0 if none does. It also reports through an optional
 * flag whether the match was exact, and refuses names too long for NAME_SIZE.
 */
#include "extract/file_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These cases show that "?" must consume exactly one character, that "*." matches only names
// without an extension, and that letter case never matters.
TEST(WildcardMatch, Rules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},
      {"*", "anything.at.all", true},
      {"*.*", "readme", true},
      {"*.*", "a.b.c", true},
      {"*.", "readme", true},
      {"*.", "readme.", true},
      {"*.", "readme.txt", false},
      {"abc.*", "abc", true},  // a "." also matches the end of the name
      {"abc.", "abc", true},
      {"abc.d", "abc", false},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.b.txt", true},  // two dots: the general "*" rule
      {"*.txt", "a.b.txt.bak", false},
      {"*.txt", "txt", false},
      {"*.t?t", "a.tXt", true},
      {"*.tx", "a.txt", false},
      {"?", "", false},
      {"?", "x", true},
      {"??", "x", false},
      {"a?c", "ABC", true},
      {"*x", "abx", true},
      {"*x", "abxy", false},
      {"a*b*c", "aXbYbZc", true},
      {"a**", "a", true},
      {"a*", "", false},
      {"", "", true},
      {"", "a", false},
      {"abc", "abcd", false},
  };
  // Each failure prints its mask and name, so a broken row in the table can be found at once.
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

// These cases accept both backslash and slash as separators in names, and ignore case in folder
// names as well as file names.
TEST(MaskMatchesName, FoldersAndWildcards) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      // A mask naming a folder selects everything below it.
      {"docs", "docs", true},
      {"docs", "DOCS\\a.txt", true},
      {"docs", "docs/deep/a.txt", true},
      {"doc", "docs\\a.txt", false},
      {"docs\\", "docs\\a.txt", true},
      // Without wildcards the folders must be equal.
      {"sub\\a.txt", "sub\\a.txt", true},
      {"sub\\a.txt", "x\\sub\\a.txt", false},
      {"a.txt", "sub\\a.txt", false},
      // Wildcards in the name part: the name's folder must begin with the mask's.
      {"sub\\*.txt", "sub\\a.txt", true},
      {"sub\\*.txt", "SUB\\deep\\a.txt", true},
      {"sub\\*.txt", "other\\a.txt", false},
      {"sub\\*.txt", "su", false},
      {"*.txt", "any\\where\\a.txt", true},
      // Wildcards in the folder part: one match over the whole text.
      {"*\\a.txt", "sub\\a.txt", true},
      {"s?b\\*", "sub\\x", true},
      {"*\\a.txt", "sub\\b.txt", false},
      // The reserved prefix hides a last component from wildcard masks only.
      {"*", "__quv_tmp", false},
      {"__quv_tmp", "__quv_tmp", true},
      {"*", "__quv_dir\\file.txt", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskMatchesName(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

// A last component starting with the reserved prefix is hidden in any case, but a reserved folder
// name does not hide the files inside it.
TEST(SelectEntry, StarSelectsAllButReservedNames) {
  NameList masks;
  masks.Add("*");
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"readme.txt", 1}, {"sub\\data.bin", 1}, {"docs", 1},
      {"__QUV_tmp1", 0}, {"sub\\__quv_x", 0},  {"__quv_dir\\file.txt", 1},
  };
  for (const Case& c : cases) {
    // The flag starts true so the test proves that a wildcard match clears it.
    bool exact = true;
    EXPECT_EQ(SelectEntry(masks, c.name, nullptr, &exact), c.result) << c.name;
    EXPECT_FALSE(exact) << c.name;
  }
}

// Masks are tried in order. "sub\\a.txt" matches mask 2, "sub", through its folder before mask 3
// is reached, so the flag stays false. Only "SUB", equal to mask 2, sets it.
TEST(SelectEntry, FirstMatchingMaskAndExactFlag) {
  NameList masks;
  masks.Add("*.doc");
  masks.Add("sub");
  masks.Add("sub\\A.txt");
  bool exact = false;
  EXPECT_EQ(SelectEntry(masks, "x.doc", nullptr, &exact), 1);
  EXPECT_FALSE(exact);
  EXPECT_EQ(SelectEntry(masks, "sub\\a.txt", nullptr, &exact), 2);
  EXPECT_FALSE(exact);
  EXPECT_EQ(SelectEntry(masks, "SUB", nullptr, &exact), 2);
  EXPECT_TRUE(exact);
  EXPECT_EQ(SelectEntry(masks, "other.txt", nullptr, &exact), 0);
  EXPECT_FALSE(exact);
  // A null flag pointer is accepted.
  EXPECT_EQ(SelectEntry(masks, "sub\\b.doc", nullptr, nullptr), 1);
}

// A name needs room for its terminator: NAME_SIZE - 1 characters pass, NAME_SIZE fail. A wide twin
// is held to the same limit even when the narrow name is short.
TEST(SelectEntry, OverlongNamesAreNeverSelected) {
  NameList masks;
  masks.Add("*");
  std::string longest(NAME_SIZE - 1, 'n');
  std::string tooLong(NAME_SIZE, 'n');
  EXPECT_EQ(SelectEntry(masks, longest.c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(SelectEntry(masks, tooLong.c_str(), nullptr, nullptr), 0);
  std::u16string wideTooLong(NAME_SIZE, u'w');
  EXPECT_EQ(SelectEntry(masks, "short", wideTooLong.c_str(), nullptr), 0);
  std::u16string wideLongest(NAME_SIZE - 1, u'w');
  EXPECT_EQ(SelectEntry(masks, "short", wideLongest.c_str(), nullptr), 1);
}

}  // namespace
