/*
 * Tests NameList, which stores narrow texts, each with an optional wide twin, and hands them back
 * in the order they were added. Next reads either by pointer or into caller buffers, and Rewind
 * restarts the walk.
 */
#include "extract/name_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Add returns each narrow text's offset with its terminator counted: "first" takes 6, giving 6;
// "second" takes 7, giving 13; "third" takes 6, giving 19. Twins never shift these offsets.
TEST(NameList, ItemsAndTwinsInOrder) {
  NameList list;
  EXPECT_EQ(list.Add("first"), 0);
  EXPECT_EQ(list.Add("second", u"zweite"), 6);
  EXPECT_EQ(list.Add("third", u""), 13);  // an empty wide text is no twin
  EXPECT_EQ(list.Add("fourth", u"vierte"), 19);
  EXPECT_EQ(list.Count(), 4);

  const char* expectedAnsi[] = {"first", "second", "third", "fourth"};
  const char16_t* expectedWide[] = {nullptr, u"zweite", nullptr, u"vierte"};
  // The second round proves that reading leaves the list intact and that Rewind returns to the
  // first item.
  for (int round = 0; round < 2; round++) {
    list.Rewind();
    for (int i = 0; i < 4; i++) {
      const char* text;
      const wchar* wide;
      ASSERT_TRUE(list.Next(&text, &wide));
      EXPECT_STREQ(text, expectedAnsi[i]);
      if (expectedWide[i] == nullptr)
        EXPECT_EQ(wide, nullptr);
      else
        EXPECT_EQ(std::u16string(wide), expectedWide[i]);
    }
    const char* text;
    // Past the last item Next returns false, and it accepts a null wide pointer.
    EXPECT_FALSE(list.Next(&text, nullptr));
  }
}

// A fresh list starts at its first item without Rewind. Five-slot buffers hold four characters and
// a terminator.
TEST(NameList, NextIntoBuffers) {
  NameList list;
  list.Add("abc");
  list.Add("defghij", u"uvwxyz");
  char text[5];
  wchar wide[5] = u"old";
  ASSERT_TRUE(list.Next(text, wide, sizeof(text)));
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(std::u16string(wide), u"");  // no twin: empty
  ASSERT_TRUE(list.Next(text, wide, sizeof(text)));
  EXPECT_STREQ(text, "defg");  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(wide), u"uvwx");
  EXPECT_FALSE(list.Next(text, nullptr, sizeof(text)));
}

// Twins on every third of 2000 items check that the pairing survives as storage grows.
TEST(NameList, ManyItemsKeepTheirTwins) {
  NameList list;
  for (int i = 0; i < 2000; i++) {
    std::string name = "name" + std::to_string(i);
    std::u16string wide = u"w" + std::u16string(name.begin(), name.end());
    list.Add(name.c_str(), i % 3 == 0 ? wide.c_str() : nullptr);
  }
  list.Rewind();
  for (int i = 0; i < 2000; i++) {
    const char* text;
    const wchar* wide;
    ASSERT_TRUE(list.Next(&text, &wide));
    std::string name = "name" + std::to_string(i);
    EXPECT_EQ(text, name);
    if (i % 3 != 0) {
      EXPECT_EQ(wide, nullptr) << i;
      continue;
    }
    ASSERT_NE(wide, nullptr) << i;
    EXPECT_EQ(std::u16string(wide), u"w" + std::u16string(name.begin(), name.end()));
  }
}

}  // namespace
