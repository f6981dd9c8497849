// Names of the volumes that follow one another, in both numberings.
#include "archive/volume.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Next(const std::string& name, bool oldNumbering) {
  char buffer[NAME_SIZE] = {};
  snprintf(buffer, sizeof(buffer), "%s", name.c_str());
  EXPECT_TRUE(MakeNextVolumeName(buffer, oldNumbering)) << name;
  return buffer;
}

TEST(MakeNextVolumeName, NewNumbering) {
  struct Case {
    const char* name;
    const char* next;
  } cases[] = {
      {"arc.part1.quv", "arc.part2.quv"},
      {"arc.part9.quv", "arc.part10.quv"},
      {"arc.part09.quv", "arc.part10.quv"},
      {"arc.part99.quv", "arc.part100.quv"},
      {"9.quv", "10.quv"},
      // The installer is the first volume: its extension counts as "quv".
      {"setup.part1.exe", "setup.part2.quv"},
      {"setup.part1.SFX", "setup.part2.quv"},
      // A name without a number starts the set.
      {"setup.exe", "setup.part2.quv"},
      {"arc", "arc.part2.quv"},
      {"arc.", "arc.part2.quv"},
      // Digits of a folder number nothing.
      {"C:\\disk2\\setup.exe", "C:\\disk2\\setup.part2.quv"},
      {"dir7/arc.part3.quv", "dir7/arc.part4.quv"},
      // The first group after the first dot wins when only letters separate two.
      {"a.vol2of3.quv", "a.vol3of3.quv"},
  };
  for (const Case& c : cases) EXPECT_EQ(Next(c.name, false), c.next) << c.name;
}

TEST(MakeNextVolumeName, OldNumbering) {
  struct Case {
    const char* name;
    const char* next;
  } cases[] = {
      {"arc.quv", "arc.q00"},   {"arc.q00", "arc.q01"}, {"arc.q09", "arc.q10"},
      {"arc.q99", "arc.r00"},   {"arc.999", "arc.A00"}, {"setup.exe", "setup.q00"},
      {"setup", "setup.q00"},   {"a.b", "a.b00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Next(c.name, true), c.next) << c.name;
  // Each step follows from the last.
  std::string name = "setup.exe";
  for (int i = 0; i < 3; i++) name = Next(name, true);
  EXPECT_EQ(name, "setup.q02");
}

TEST(MakeNextVolumeName, NeverPastTheBuffer) {
  // A carry that needs one more byte, and a number to insert, in a full buffer.
  char full[NAME_SIZE];
  memset(full, 'a', sizeof(full));
  memcpy(full + NAME_SIZE - 1 - 6, "99.quv", 6);
  full[NAME_SIZE - 1] = 0;
  EXPECT_FALSE(MakeNextVolumeName(full, false));
  EXPECT_EQ(full[NAME_SIZE - 1], 0);
  memcpy(full + NAME_SIZE - 1 - 6, "aa.quv", 6);
  EXPECT_FALSE(MakeNextVolumeName(full, false));
  EXPECT_EQ(full[NAME_SIZE - 1], 0);
  // The letter of an old-style extension cannot run past the last byte value.
  char last[] = "arc.\xff" "99";
  char buffer[NAME_SIZE] = {};
  memcpy(buffer, last, sizeof(last));
  EXPECT_FALSE(MakeNextVolumeName(buffer, true));
}

}  // namespace
