/*
 * Checks ExpandEnvironment, which replaces %NAME% with the value of that environment variable and
 * leaves unset names and lone percent signs as written. It reports false when the result did not
 * fit the output buffer. Each test sets its own QUV_EXPAND_ variables first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/system.h"

namespace {

TEST(ExpandEnvironment, NamesInPercentSigns) {
  setenv("QUV_EXPAND_A", "alpha", 1);
  setenv("QUV_EXPAND_EMPTY", "", 1);
  unsetenv("QUV_EXPAND_UNSET");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%QUV_EXPAND_A%\\x", "alpha\\x"},
      {"%QUV_EXPAND_A%%QUV_EXPAND_A%", "alphaalpha"},
      {"[%QUV_EXPAND_EMPTY%]", "[]"},
      {"%QUV_EXPAND_UNSET%\\x", "%QUV_EXPAND_UNSET%\\x"},
      {"%QUV_EXPAND_UNSET%QUV_EXPAND_A%", "%QUV_EXPAND_UNSET%QUV_EXPAND_A%"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"a%QUV_EXPAND_A", "a%QUV_EXPAND_A"},
      {"", ""},
  };
  // The unset cases show that a failed name consumes its closing '%', so it never opens the next
  // name.
  for (const Case& c : cases) {
    char out[64];
    EXPECT_TRUE(ExpandEnvironment(c.in, out, sizeof(out))) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(ExpandEnvironment, CutsToTheBuffer) {
  setenv("QUV_EXPAND_A", "alpha", 1);
  char out[8 + 4];
  for (char& c : out) c = 'G';
  // Eight bytes hold seven characters plus the terminator: "12alpha" fills them, "xyz" is lost,
  // and out[8] proves nothing was written past the limit.
  EXPECT_FALSE(ExpandEnvironment("12%QUV_EXPAND_A%xyz", out, 8));
  EXPECT_STREQ(out, "12alpha");
  EXPECT_EQ(out[8], 'G');
  EXPECT_FALSE(ExpandEnvironment("123456%QUV_EXPAND_A%", out, 8));
  // Here the value itself is cut: only the "a" of alpha fits.
  EXPECT_STREQ(out, "123456a");
  // An unset 5000-character name is copied through unchanged when the buffer is big enough.
  std::string longName = "%" + std::string(5000, 'N') + "%";
  char big[6000];
  EXPECT_TRUE(ExpandEnvironment(longName.c_str(), big, sizeof(big)));
  EXPECT_EQ(std::string(big), longName);
}

}  // namespace
