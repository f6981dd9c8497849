/*
 * Tests the time-record conversions and the file system wrappers of support/file_system.h.
 * TimeZone pins TZ for the life of one test, so the conversions that work in local time give fixed
 * results. Fields builds a record with every field it does not name left at zero. TempFolder gives
 * each file test a fresh folder under /tmp. It checks results with stat and lstat on the native
 * slash form of a name, while the code under test gets the backslash form from Name. FullPath is
 * checked against the current working directory.
 */
#include "support/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "support/text.h"

namespace {

// Runs a test under a fixed time zone given as a POSIX rule, so that no zone
// database is needed, and restores the caller's zone afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* rule) {
    // setenv may overwrite the storage getenv points to, so the old value is copied into old_
    // before TZ changes.
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", rule, 1);
    // tzset makes the C library reread TZ; without it the local-time conversions could keep the
    // previous zone.
    tzset();
  }
  ~TimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_;
  std::string old_;
};

TimeFields Fields(int year, int month, int day, int hour, int minute, int second,
                  uint32_t fraction = 0) {
  // Zeroing first leaves weekday, yearDay and any other unnamed fields at 0.
  TimeFields t = {};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.fraction = fraction;
  return t;
}

// FILETIME of 2004-07-17 11:17:58 UTC.
constexpr FileTime JULY_17_2004 = 127345366780000000ULL;

TEST(TimeFields, DosTimeBothWays) {
  TimeFields t = {};
  t.weekday = 99;
  t.fraction = 5;
  // DOS packs the date in the high half as (year-1980)<<9 | month<<5 | day and the time in the low
  // half as hour<<11 | minute<<5 | second/2: 0x30F1 gives 24, 7, 17 and 0x5A3D gives 11, 17, 29,
  // so 58 seconds.
  DosToFields(&t, 0x30F15A3D);
  EXPECT_EQ(t.year, 2004);
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.day, 17);
  EXPECT_EQ(t.hour, 11);
  EXPECT_EQ(t.minute, 17);
  EXPECT_EQ(t.second, 58);
  // A DOS time carries no fraction, so the 5 is cleared.
  EXPECT_EQ(t.fraction, 0u);
  EXPECT_EQ(t.weekday, 99);  // left alone
  EXPECT_EQ(FieldsToDos(&t), 0x30F15A3Du);

  // An odd second cannot be stored.
  t.second = 59;
  // 59 / 2 rounds down to 29, the same stored value as 58.
  EXPECT_EQ(FieldsToDos(&t), 0x30F15A3Du);
}

TEST(TimeFields, LeapYears) {
  // Century years are leap years only when divisible by 400, so 2000 is one and 1900 is not.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_FALSE(IsLeapYear(2003));
}

TEST(TimeFields, FileTimeInUtc) {
  TimeZone zone("UTC0");
  TimeFields t = Fields(2004, 7, 17, 11, 17, 58, 1234567);
  // The fraction counts 100 ns ticks and adds straight onto the FILETIME.
  EXPECT_EQ(FieldsToFileTime(&t), JULY_17_2004 + 1234567);

  TimeFields back;
  FileTimeToFields(&back, JULY_17_2004 + 1234567);
  EXPECT_TRUE(SameTime(&back, &t));
  // weekday counts from Sunday as 0.
  EXPECT_EQ(back.weekday, 6);    // a Saturday
  EXPECT_EQ(back.yearDay, 198);  // 31+29+31+30+31+30 days, then 16 more

  FileTimeToFields(&back, 127225728000000000ULL);  // 2004-03-01 00:00
  EXPECT_EQ(back.month, 3);
  // yearDay counts from 0: March 1 of a leap year comes after 31 + 29 days, so 60.
  EXPECT_EQ(back.yearDay, 60);
  FileTimeToFields(&back, 127225728000000000ULL - 10000000ULL);  // one second before
  // Stepping back one second crosses into February 29, so the leap day is produced.
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.yearDay, 59);
}

TEST(TimeFields, FieldsAreLocalTime) {
  TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Summer time: two hours ahead of UTC.
  TimeFields summer = Fields(2004, 7, 17, 11, 17, 58);
  // This is JULY_17_2004 less 7200 seconds of ticks, the two hours by which CEST leads UTC.
  EXPECT_EQ(FieldsToFileTime(&summer), 127345294780000000ULL);
  TimeFields back;
  FileTimeToFields(&back, 127345294780000000ULL);
  EXPECT_TRUE(SameTime(&back, &summer));
  // Winter: one hour.
  TimeFields winter = Fields(2004, 1, 17, 11, 0, 0);
  // This is 2004-01-17 10:00 UTC, 182 days plus 1 h 17 m 58 s before JULY_17_2004.
  EXPECT_EQ(FieldsToFileTime(&winter), 127188072000000000ULL);
}

TEST(TimeFields, InvalidOrUnsetRecordsGiveZero) {
  TimeZone zone("UTC0");
  TimeFields unset = {};
  // An all-zero record has month 0 and day 0, so it converts to 0.
  EXPECT_EQ(FieldsToFileTime64(&unset), 0u);
  // Header times are outside input: a DOS time can hold month 0, day 31 of a
  // 30-day month, hour 31 or second 62.
  const TimeFields invalid[] = {
      Fields(2004, 0, 1, 0, 0, 0),  Fields(2004, 13, 1, 0, 0, 0), Fields(2004, 4, 31, 0, 0, 0),
      Fields(2003, 2, 29, 0, 0, 0), Fields(2004, 1, 0, 0, 0, 0),  Fields(2004, 1, 1, 24, 0, 0),
      Fields(2004, 1, 1, 0, 60, 0), Fields(2004, 1, 1, 0, 0, 62), Fields(1600, 1, 1, 0, 0, 0),
  };
  // Each record breaks one limit: month 0 or 13, April 31, February 29 of 2003, day 0, hour 24,
  // minute 60, second 62, or year 1600, before the FILETIME start in 1601.
  for (const TimeFields& t : invalid)
    EXPECT_EQ(FieldsToFileTime(&t), 0u) << t.month << "/" << t.day;
  TimeFields leapDay = Fields(2004, 2, 29, 0, 0, 0);
  // The same February 29 in a leap year converts, so the day limit follows the year.
  EXPECT_NE(FieldsToFileTime(&leapDay), 0u);
}

TEST(TimeFields, Ordering) {
  TimeZone zone("UTC0");
  TimeFields a = Fields(2004, 7, 17, 11, 17, 58);
  TimeFields b = a;
  EXPECT_TRUE(SameTime(&a, &b));
  EXPECT_FALSE(IsNewer(&a, &b));
  EXPECT_TRUE(IsNewerOrSame(&a, &b));
  // A one-tick difference in the fraction is enough to make b newer.
  b.fraction = 1;
  EXPECT_FALSE(SameTime(&a, &b));
  EXPECT_TRUE(IsNewer(&b, &a));
  EXPECT_FALSE(IsNewerOrSame(&a, &b));
  TimeFields unset = {};
  // An unset record counts as older than a real time.
  EXPECT_TRUE(IsNewer(&a, &unset));
  // weekday and yearDay are not compared.
  b = a;
  b.weekday = 3;
  EXPECT_TRUE(SameTime(&a, &b));
}

// A fresh folder under /tmp, removed with everything in it afterwards.
class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quv_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + base_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  // The core's own form: backslashes, turned into slashes at the system call.
  std::string Name(const std::string& relative) const { return base_ + "\\" + relative; }
  // The relative part may hold backslashes too; all of them become slashes here so that stat sees
  // the real path.
  std::string Native(const std::string& relative) const {
    std::string name = base_ + "/" + relative;
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }
  bool IsFolder(const std::string& relative) const {
    struct stat info;
    return stat(Native(relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  bool IsThere(const std::string& relative) const {
    struct stat info;
    // lstat does not follow a link, so IsThere reports any entry of that name, even a dangling
    // link.
    return lstat(Native(relative).c_str(), &info) == 0;
  }
  void MakeFile(const std::string& relative) const {
    FILE* f = fopen(Native(relative).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    fclose(f);
  }
  mode_t Mode(const std::string& relative) const {
    struct stat info;
    stat(Native(relative).c_str(), &info);
    // Only permission, set-id and sticky bits are kept, so the tests can mask with 0222 for the
    // write bits.
    return info.st_mode & 07777;
  }

  std::string base_;
};

using FileSystem = TempFolder;

TEST_F(FileSystem, MakeFolderResults) {
  EXPECT_EQ(MakeFolder(Name("a").c_str(), nullptr, 0), 0);
  EXPECT_TRUE(IsFolder("a"));
  EXPECT_EQ(MakeFolder(Name("a").c_str(), nullptr, 0), 1);     // exists
  EXPECT_EQ(MakeFolder(Name("x\\y").c_str(), nullptr, 0), 2);  // x is missing
  // The UTF-16 name wins.
  EXPECT_EQ(MakeFolder(Name("ansi").c_str(), u"", 0), 0);
  std::u16string wide = std::u16string(base_.begin(), base_.end()) + u"\\w\u00fc";
  EXPECT_EQ(MakeFolder(Name("other").c_str(), wide.c_str(), ATTR_READONLY), 0);
  EXPECT_TRUE(IsFolder("w\xc3\xbc"));
  EXPECT_FALSE(IsThere("other"));
  // Read-only at creation removes every write bit of the new folder.
  EXPECT_EQ(Mode("w\xc3\xbc") & 0222, 0u);
}

TEST_F(FileSystem, MakePathSkipsOrMakesTheLastPart) {
  // true treats the last part as a file name: "a" and "a\\b" are made and "c.txt" is not; false
  // makes it a folder as well.
  MakePath(Name("a\\b\\c.txt").c_str(), nullptr, true);
  EXPECT_TRUE(IsFolder("a"));
  EXPECT_TRUE(IsFolder("a/b"));
  EXPECT_FALSE(IsThere("a/b/c.txt"));
  MakePath(Name("a\\b\\c.txt").c_str(), nullptr, false);
  EXPECT_TRUE(IsFolder("a/b/c.txt"));

  // A final backslash: every folder, nothing more.
  MakePath(Name("p\\q\\").c_str(), nullptr, false);
  EXPECT_TRUE(IsFolder("p/q"));
  EXPECT_FALSE(IsThere("p/q/q"));

  // Only the backslash separates here.
  MakePath(Name("s/t\\u").c_str(), nullptr, true);
  // With no backslash between them, "s/t" is one part, so no folder "s" is made on its own.
  EXPECT_FALSE(IsThere("s"));
}

TEST_F(FileSystem, MakePathFollowsTheWidePath) {
  // The ANSI twin is shorter (a name cut by conversion, say): the wide one
  // decides where the folders are.
  std::u16string wide = std::u16string(base_.begin(), base_.end()) + u"\\\u00e4\\\u00f6\\f";
  // The ANSI "x" is ignored: the wide path's parts "ä" and "ö" become folders, named in UTF-8, and
  // "f" is skipped as the last part.
  MakePath(Name("x").c_str(), wide.c_str(), true);
  EXPECT_TRUE(IsFolder("\xc3\xa4"));
  EXPECT_TRUE(IsFolder("\xc3\xa4/\xc3\xb6"));
  EXPECT_FALSE(IsThere("\xc3\xa4/\xc3\xb6/f"));
  EXPECT_FALSE(IsThere("x"));
}

TEST_F(FileSystem, AttributesMapToWriteBits) {
  MakeFile("f");
  std::string f = Name("f");
  EXPECT_TRUE(Exists(f.c_str(), nullptr));
  uint32_t attributes = GetAttributes(f.c_str(), nullptr);
  EXPECT_FALSE(IsFolderAttribute(attributes));
  EXPECT_EQ(attributes & ATTR_READONLY, 0u);

  // Only the read-only part is checked, both as cleared write bits and as the attribute read back.
  ASSERT_TRUE(SetAttributesByName(f.c_str(), nullptr, ATTR_READONLY | ATTR_HIDDEN));
  EXPECT_EQ(Mode("f") & 0222, 0u);
  EXPECT_NE(GetAttributes(f.c_str(), nullptr) & ATTR_READONLY, 0u);

  // Clearing the attributes gives the owner write permission again.
  ASSERT_TRUE(ClearAttributes(f.c_str(), nullptr));
  EXPECT_NE(Mode("f") & S_IWUSR, 0u);
  EXPECT_EQ(GetAttributes(f.c_str(), nullptr) & ATTR_READONLY, 0u);

  MakeFolder(Name("d").c_str(), nullptr, 0);
  EXPECT_TRUE(IsFolderAttribute(GetAttributes(Name("d").c_str(), nullptr)));
  // A missing name gives INVALID_ATTRIBUTES. The last check ensures IsFolderAttribute does not
  // take that value for a folder.
  EXPECT_EQ(GetAttributes(Name("none").c_str(), nullptr), INVALID_ATTRIBUTES);
  EXPECT_FALSE(Exists(Name("none").c_str(), nullptr));
  EXPECT_FALSE(SetAttributesByName(Name("none").c_str(), nullptr, 0));
  EXPECT_FALSE(IsFolderAttribute(INVALID_ATTRIBUTES));
}

TEST_F(FileSystem, ClearingReadOnlyFollowsTheUmask) {
  MakeFile("f");
  // umask returns the old mask, which is restored before the check so that later tests keep their
  // own.
  mode_t old = umask(027);
  SetAttributesByName(Name("f").c_str(), nullptr, ATTR_READONLY);
  SetAttributesByName(Name("f").c_str(), nullptr, 0);
  umask(old);
  // With umask 027, restoring writability adds only the owner's write bit: 020 masks group write
  // and 007 masks the others'.
  EXPECT_EQ(Mode("f") & 0222, static_cast<mode_t>(S_IWUSR));
}

TEST_F(FileSystem, SetTimesOnReadOnlyFolder) {
  TimeZone zone("UTC0");
  MakeFolder(Name("d").c_str(), nullptr, ATTR_READONLY);
  TimeFields modified = Fields(2004, 7, 17, 11, 17, 58);
  TimeFields accessed = Fields(2005, 1, 2, 3, 4, 5);
  SetTimesByName(Name("d").c_str(), &modified, nullptr, &accessed);
  struct stat info;
  ASSERT_EQ(stat(Native("d").c_str(), &info), 0);
  // 1090063078 and 1104635045 are the two UTC times in Unix seconds. They are set although the
  // folder has no write bits, and the folder stays read-only.
  EXPECT_EQ(info.st_mtime, 1090063078);
  EXPECT_EQ(info.st_atime, 1104635045);
  EXPECT_EQ(Mode("d") & 0222, 0u);

  // An unset record, or one that names no real time, leaves its time alone.
  TimeFields unset = {};
  // February 30 names no real day, so this record counts as invalid.
  TimeFields invalid = Fields(2004, 2, 30, 0, 0, 0);
  SetTimesByName(Name("d").c_str(), &unset, nullptr, &invalid);
  ASSERT_EQ(stat(Native("d").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1090063078);
  EXPECT_EQ(info.st_atime, 1104635045);
}

TEST_F(FileSystem, DeleteAndRename) {
  MakeFile("f");
  MakeFile("g");
  MakeFolder(Name("d").c_str(), nullptr, 0);
  EXPECT_FALSE(DeleteByName(Name("d").c_str(), nullptr));  // folders are not files
  EXPECT_TRUE(IsFolder("d"));

  EXPECT_FALSE(RenameFile(Name("f").c_str(), Name("g").c_str()));  // never replaces
  EXPECT_TRUE(RenameFile(Name("f").c_str(), Name("h").c_str()));
  EXPECT_FALSE(IsThere("f"));
  EXPECT_TRUE(IsThere("h"));

  EXPECT_TRUE(DeleteByName(Name("h").c_str(), nullptr));
  EXPECT_FALSE(IsThere("h"));
  // Deleting again fails because the file is already gone.
  EXPECT_FALSE(DeleteByName(Name("h").c_str(), nullptr));
}

TEST(FullPath, ResolvesByName) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  std::string here = cwd;
  // With the working directory at "/", here + "/b" would start with "//", so here is emptied.
  if (here == "/") here = "";

  // The absolute cases resolve "." and "..", stop ".." at the root, turn backslashes into slashes
  // and keep a trailing separator; relative names are joined to the working directory.
  struct Case {
    const char* name;
    std::string full;
  } cases[] = {
      {"/x/./y/../z", "/x/z"},   {"/x\\y\\", "/x/y/"},   {"/..", "/"},
      {"a\\..\\b", here + "/b"}, {"sub", here + "/sub"},
  };
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    FullPath(c.name, out);
    EXPECT_EQ(std::string(out), c.full) << c.name;
  }
  // Output and input may be one buffer.
  char same[NAME_SIZE] = "/p/../q";
  FullPath(same, same);
  EXPECT_STREQ(same, "/q");
  // A full name of 1023 characters fits; a longer one leaves the name as it was.
  std::string longName = "/" + std::string(NAME_SIZE - 2, 'n');
  CopyText(same, longName.c_str());
  FullPath(same, same);
  EXPECT_EQ(std::string(same), longName);
  // Joined to a working directory other than the root, this name passes NAME_SIZE - 1 characters,
  // so FullPath copies the input out unchanged.
  std::string tooLong = "a/" + std::string(NAME_SIZE - 4, 'n');
  char out[NAME_SIZE];
  FullPath(tooLong.c_str(), out);
  EXPECT_EQ(std::string(out), tooLong);
}

}  // namespace
