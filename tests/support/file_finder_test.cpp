/*
 * Tests FileFinder against real files in a fresh folder under /tmp, which SetUp creates and
 * TearDown removes. Search runs one enumeration from SetSearchPath through NextEntry until that
 * returns false. It then checks that one more call still returns false. It gathers the names into
 * a set, so the order of the folder listing does not matter. The other tests cover FindOne, which
 * describes a single named entry with its size and its times in FILETIME units, and refuses names
 * containing wildcards.
 */
#include "support/file_finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>
#include <string>

namespace {

class FileFinderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quv_find_XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern in place, so base_ gets the real folder name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + base_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  void MakeFile(const std::string& name, const char* data = "data") const {
    FILE* f = fopen((base_ + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(data, f);
    fclose(f);
  }
  void MakeDir(const std::string& name) const {
    ASSERT_EQ(mkdir((base_ + "/" + name).c_str(), 0755), 0);
  }
  // All names a search yields, with "/" marking folders.
  std::set<std::string> Search(const std::string& path) const {
    FileFinder finder;
    finder.SetSearchPath(path.c_str());
    std::set<std::string> names;
    FindData data;
    while (finder.NextEntry(&data))
      names.insert(std::string(data.name) + (data.isFolder ? "/" : ""));
    EXPECT_FALSE(finder.NextEntry(&data));  // stays at its end
    return names;
  }

  std::string base_;
};

TEST_F(FileFinderTest, MaskSelectsNamesNeverDots) {
  MakeFile("a.txt");
  MakeFile("b.TXT");
  MakeFile("c.dat");
  MakeFile("readme");
  MakeDir("sub.txt");
  // Names are the search path's folder part, as written, and the found name.
  std::string folder = base_ + "\\";
  // The mask ignores case (b.TXT) and matches folders too (sub.txt).
  EXPECT_EQ(Search(folder + "*.txt"),
            (std::set<std::string>{folder + "a.txt", folder + "b.TXT", folder + "sub.txt/"}));
  EXPECT_EQ(Search(folder + "*"),
            (std::set<std::string>{folder + "a.txt", folder + "b.TXT", folder + "c.dat",
                                   folder + "readme", folder + "sub.txt/"}));
  // "*." selects only the name that has no dot at all.
  EXPECT_EQ(Search(folder + "*."), (std::set<std::string>{folder + "readme"}));
  EXPECT_EQ(Search(folder + "?.dat"), (std::set<std::string>{folder + "c.dat"}));
  EXPECT_EQ(Search(folder + "*.none"), (std::set<std::string>{}));
}

TEST_F(FileFinderTest, EmptyFolderAndEmptyPath) {
  // Both an empty folder and a missing one simply yield nothing.
  EXPECT_TRUE(Search(base_ + "/*").empty());
  EXPECT_TRUE(Search(base_ + "/missing/*").empty());
  FileFinder finder;
  FindData data;
  // A finder that was never given a path, or was given an empty one, yields nothing.
  EXPECT_FALSE(finder.NextEntry(&data));
  finder.SetSearchPath("");
  EXPECT_FALSE(finder.NextEntry(&data));
}

TEST_F(FileFinderTest, FindOneDescribesOneEntry) {
  MakeFile("one.txt", "12345");
  // In Unix seconds: access at 1000000000, modification at 1090063078 plus 500 ns.
  struct timespec times[2] = {{1000000000, 0}, {1090063078, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, (base_ + "/one.txt").c_str(), times, 0), 0);
  std::string name = base_ + "\\one.txt";
  FindData data;
  ASSERT_TRUE(FileFinder::FindOne(name.c_str(), nullptr, &data));
  EXPECT_EQ(std::string(data.name), name);
  EXPECT_STREQ(data.shortName, "");
  EXPECT_FALSE(data.isFolder);
  EXPECT_EQ(data.size, 5u);
  // FILETIME counts 100 ns ticks from 1601: (1090063078 + 11644473600) * 10^7 =
  // 127345366780000000, and the 500 ns add 5 ticks.
  EXPECT_EQ(data.writeTime, 127345366780000005ULL);
  EXPECT_EQ(data.accessTime, (1000000000ULL + 11644473600ULL) * 10000000ULL);

  MakeDir("d");
  ASSERT_TRUE(FileFinder::FindOne((base_ + "/d").c_str(), nullptr, &data));
  EXPECT_TRUE(data.isFolder);

  EXPECT_FALSE(FileFinder::FindOne((base_ + "/none").c_str(), nullptr, &data));
  // A trailing slash after a folder name is not found.
  EXPECT_FALSE(FileFinder::FindOne((base_ + "/d/").c_str(), nullptr, &data));
}

TEST_F(FileFinderTest, FindOneRefusesWildcards) {
  // Such names exist on POSIX; they are still never looked up.
  MakeFile("q?");
  MakeFile("s*");
  FindData data;
  EXPECT_FALSE(FileFinder::FindOne((base_ + "/q?").c_str(), nullptr, &data));
  EXPECT_FALSE(FileFinder::FindOne((base_ + "/s*").c_str(), nullptr, &data));
  // The wide name is checked too, so "plain" is refused because of u"wide*".
  EXPECT_FALSE(FileFinder::FindOne("plain", u"wide*", &data));
}

TEST_F(FileFinderTest, FindOnePrefersTheWideName) {
  // The file's name is "ü.txt" in UTF-8 bytes.
  MakeFile("\xc3\xbc.txt");
  std::u16string wide = std::u16string(base_.begin(), base_.end()) + u"\\\u00fc.txt";
  FindData data;
  ASSERT_TRUE(FileFinder::FindOne("ignored", wide.c_str(), &data));
  // The found name is the wide one converted to UTF-8, so the ANSI argument "ignored" played no
  // part.
  EXPECT_EQ(std::string(data.name), base_ + "\\\xc3\xbc.txt");
}

}  // namespace
