/*
 * Tests the path helpers of support/path.h with tables of inputs and expected results. Each case
 * is checked in a loop that reports the failing input. NameStart, NamesStreamOrDevice and
 * StripToRelative are checked in both their char and char16_t forms against one table, with Wide
 * widening the ASCII inputs. The DoubleByteCodePage fixture switches the global charSet to a
 * double-byte rule for one test and restores it afterwards. It shows that the byte-walking helpers
 * step over a trail byte instead of reading it as a separator or bar.
 */
#include "support/path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"

namespace {

// Switches the walking rule to a double-byte code page whose lead bytes are
// 0x81 to 0x9F (as in Shift-JIS), where a trail byte can be 0x5C, the
// backslash, or 0x7C, the bar.
class DoubleByteCodePage : public testing::Test {
 protected:
  void SetUp() override {
    // charSet is global, so it is saved whole and restored in TearDown; without that, later tests
    // would walk their paths as double-byte text.
    saved_ = charSet;
    for (int b = 0x81; b <= 0x9F; b++) charSet.leadByte[b] = true;
    charSet.multiByte = true;
  }
  void TearDown() override { charSet = saved_; }

 private:
  CharSet saved_;
};

// Widens byte by byte, which is right only for ASCII; every input passed through it is ASCII.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

size_t Offset(const char* base, const char* p) { return static_cast<size_t>(p - base); }

TEST(Path, NameStart) {
  struct Case {
    const char* path;
    size_t offset;
  } cases[] = {
      {"C:\\dir\\a.txt", 7}, {"C:a.txt", 2}, {"a.txt", 0},   {"dir\\", 4},
      {"dir/sub\\x", 8},     {"", 0},        {"\\\\srv", 2}, {"/abs/name", 5},
  };
  // Slash, backslash and the colon of "C:" all end the folder part; a path ending in a separator
  // gives its terminator, offset 4 for "dir\\".
  for (const Case& c : cases) {
    EXPECT_EQ(Offset(c.path, NameStart(c.path)), c.offset) << c.path;
    std::u16string wide = Wide(c.path);
    EXPECT_EQ(static_cast<size_t>(NameStartWide(wide.c_str()) - wide.c_str()), c.offset) << c.path;
  }
}

TEST(Path, ExtensionAndLastChar) {
  // The dot of "dir.ext" lies in the folder part, so there is no extension; in "a.b.c" the last
  // dot counts.
  EXPECT_EQ(ExtensionStart("dir.ext\\name"), nullptr);
  const char* p = "a.b.c";
  EXPECT_EQ(Offset(p, ExtensionStart(p)), 3u);
  // Case is ignored and the extension is given without its dot.
  EXPECT_TRUE(HasExtension("link.LNK", "lnk"));
  EXPECT_FALSE(HasExtension("link.lnk2", "lnk"));
  EXPECT_FALSE(HasExtension("dir.lnk\\name", "lnk"));
  const char* empty = "";
  // Empty text gives back its own start; otherwise the result is the start of the last character.
  EXPECT_EQ(LastCharStart(empty), empty);
  const char* text = "abc";
  EXPECT_EQ(Offset(text, LastCharStart(text)), 2u);
}

TEST(Path, ContainsWildcards) {
  EXPECT_TRUE(ContainsWildcards("a*", nullptr));
  EXPECT_TRUE(ContainsWildcards("a?", u""));
  EXPECT_FALSE(ContainsWildcards("abc", nullptr));
  // A null name holds no wildcards.
  EXPECT_FALSE(ContainsWildcards(nullptr, nullptr));
  // A non-empty wide name decides alone.
  EXPECT_FALSE(ContainsWildcards("a*", u"a"));
  EXPECT_TRUE(ContainsWildcards("a", u"a?"));
}

TEST(Path, FolderPartAndCut) {
  struct Case {
    const char* path;
    const char* folder;
    const char* cut;
  } cases[] = {
      {"C:\\dir\\a.txt", "C:\\dir\\", "C:\\dir"},
      {"C:\\a.txt", "C:\\", "C:\\"},
      {"C:a.txt", "C:", "C:"},
      {"\\a.txt", "\\", "\\"},
      {"a.txt", "", ""},
      {"a\\b", "a\\", "a"},
      {"dir/sub/x", "dir/sub/", "dir/sub"},
  };
  // CutNamePart drops the final separator too, unless it belongs to the root, as in "C:\\" and
  // "\\".
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    CopyFolderPart(c.path, out);
    EXPECT_STREQ(out, c.folder) << c.path;
    CopyText(out, c.path);
    CutNamePart(out);
    EXPECT_STREQ(out, c.cut) << c.path;
  }
}

TEST(Path, EnsureTrailingBackslash) {
  char text[8] = "";
  EnsureTrailingBackslash(text, sizeof(text));
  EXPECT_STREQ(text, "\\");
  EnsureTrailingBackslash(text, sizeof(text));
  EXPECT_STREQ(text, "\\");
  CopyText(text, "a/");
  EnsureTrailingBackslash(text, sizeof(text));
  // A slash does not count as a trailing backslash, so one is added after it.
  EXPECT_STREQ(text, "a/\\");
  // No room for the backslash and the terminator: left alone.
  CopyText(text, "abcdef");
  // "abcdef\\" needs 8 bytes with its terminator, so size 7 refuses and size 8 accepts.
  EnsureTrailingBackslash(text, 7);
  EXPECT_STREQ(text, "abcdef");
  EnsureTrailingBackslash(text, 8);
  EXPECT_STREQ(text, "abcdef\\");
}

TEST(Path, VolumeNumberEnd) {
  struct Case {
    const char* name;
    size_t offset;
  } cases[] = {
      {"arc.part07.quv", 9},  // the 7 of 07
      {"arc.r12", 6},
      {"a.vol2of3.quv", 5},  // the 2 of vol2
      {"v.1\\ab2c3", 8},     // the dot must be in the name part
      {"ab1c2.x", 4},        // a group before the first dot does not count
      {"abc", 0},
      {"", 0},
  };
  // Each expected offset is a digit's position, except 0 for the names without digits.
  for (const Case& c : cases)
    EXPECT_EQ(Offset(c.name, VolumeNumberEnd(c.name)), c.offset) << c.name;
}

TEST(Path, IsValidName) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"a.txt", true}, {"C:x", true},   {"ab:", false},   {"C:\\a:b", false}, {"", false},
      {"a?b", false},  {"a*", false},   {"a<b", false},   {"a>b", false},     {"a|b", false},
      {"a\"b", false}, {"a\tb", false}, {"a\x1f", false}, {"\x7f", true},     {"a:", true},
  };
  // A colon is valid only at index 1 after a single character, as in "C:x" and "a:"; bytes below
  // 0x20 are rejected while 0x7F passes.
  for (const Case& c : cases) EXPECT_EQ(IsValidName(c.name), c.valid) << c.name;
}

TEST(Path, NamesStreamOrDevice) {
  struct Case {
    const char* name;
    bool special;
  } cases[] = {
      {"CON", true},         {"dir\\nul.txt", true}, {"Com1.log", true},     {"LPT9 .x", true},
      {"aux", true},         {"PRN.tar.gz", true},   {"conout$", true},      {"C:\\x\\con", true},
      {"a\\b:c", true},       {"a:b\\c", false},      {"C:x.txt", false},     {"C:\\x", false},
      {"CONSOLE", false},    {"COM0", false},        {"com10", false},       {"xcon", false},
      {"nul\\x.txt", false}, {"LPT", false},         {"", false},            {"a.txt", false},
  };
  for (const Case& c : cases) {
    // A device name counts in any case, with an extension or trailing space, but only as the last
    // part; COM and LPT need one digit from 1 to 9. A colon past index 1 names a stream.
    EXPECT_EQ(NamesStreamOrDevice(c.name), c.special) << c.name;
    EXPECT_EQ(NamesStreamOrDevice(Wide(c.name).c_str()), c.special) << c.name;
  }
}

TEST(Path, ReplaceBadChars) {
  struct Case {
    const char* name;
    bool strict;
    const char* result;
  } cases[] = {
      {"C:a<b>|\"?*:x", false, "C:a<b>|\"___x"},
      {"C:a<b>|\"?*:x", true, "C:a_b______x"},
      {"a\tb", true, "a_b"},
      {"a\tb", false, "a\tb"},
      {":ab:", false, ":ab_"},
      {"ab:c", false, "ab_c"},
  };
  // Without strict, only "?", "*" and colons beyond index 1 become "_"; strict also replaces < > |
  // " and control bytes such as tab.
  for (const Case& c : cases) {
    char name[32];
    CopyText(name, c.name);
    ReplaceBadChars(name, c.strict);
    EXPECT_STREQ(name, c.result) << c.name << (c.strict ? " strict" : "");
  }
}

TEST(Path, SlashesToBackslashes) {
  char text[16] = "a/b/c";
  // With no output buffer the text is changed in place and returned.
  EXPECT_EQ(SlashesToBackslashes(text, nullptr, 0), text);
  EXPECT_STREQ(text, "a\\b\\c");

  char source[16] = "x/y";
  char out[16];
  EXPECT_EQ(SlashesToBackslashes(source, out, sizeof(out)), out);
  EXPECT_STREQ(out, "x\\y");
  EXPECT_STREQ(source, "x/y");

  std::string longest(NAME_SIZE, 'n');
  char big[NAME_SIZE];
  big[0] = 'z';
  EXPECT_EQ(SlashesToBackslashes(&longest[0], big, sizeof(big)), big);
  // A source as long as the buffer has no room for its terminator, so the output is emptied rather
  // than cut.
  EXPECT_STREQ(big, "");
}

TEST(Path, DriveAndRoot) {
  // Only an ASCII letter followed by a colon counts as a drive.
  EXPECT_TRUE(StartsWithDriveLetter("c:x"));
  EXPECT_TRUE(StartsWithDriveLetter("Z:"));
  EXPECT_FALSE(StartsWithDriveLetter("1:"));
  EXPECT_FALSE(StartsWithDriveLetter("c"));
  EXPECT_FALSE(StartsWithDriveLetter(""));

  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"c:\\dir\\x", "c:\\"},
      {"D:x", "D:\\"},
      {"\\\\srv\\share\\dir\\x", "\\\\srv\\share\\"},
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"\\\\srv", ""},
      {"//srv/share/x", ""},  // only backslashes form a UNC prefix
      {"\\dir", ""},
      {"dir", ""},
  };
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    // "D:x" still gets "D:\\"; a UNC root needs both server and share, and ends in a backslash
    // only when the path had one there.
    RootOfPath(c.path, out);
    EXPECT_STREQ(out, c.root) << c.path;
  }
}

TEST(Path, SplitVersionSuffix) {
  char name[32] = "file.txt;12";
  // The number after ";" comes back either way; true also cuts the suffix off.
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, false), 12u);
  EXPECT_STREQ(name, "file.txt;12");
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, true), 12u);
  EXPECT_STREQ(name, "file.txt");

  CopyText(name, "a;xyz");
  // A suffix that is not a number gives 0 but is still cut when asked.
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, true), 0u);
  EXPECT_STREQ(name, "a");

  // The wide name supplies the number only when the ANSI one gave none.
  char ansi[16] = "a;b";
  char16_t wide[16] = u"a;7";
  EXPECT_EQ(SplitVersionSuffix(ansi, wide, true), 7u);
  EXPECT_STREQ(ansi, "a");
  EXPECT_EQ(std::u16string(wide), u"a");
  char ansi2[16] = "a;1;2";
  char16_t wide2[16] = u"a;9";
  // Only the text after the last ";" counts, and the ANSI 2 is used, so the wide 9 is ignored.
  EXPECT_EQ(SplitVersionSuffix(ansi2, wide2, false), 2u);
}

struct StripCase {
  const char* path;
  const char* result;
};

// Each row pairs an input with the relative name expected; the same rows drive both the char and
// the char16_t tests.
const StripCase STRIP_CASES[] = {
    {"C:\\dir\\a.txt", "dir\\a.txt"},
    {"..\\..\\x", "x"},
    {"../x", "x"},
    {"a/../../b", "b"},
    {"\\\\srv\\share\\dir\\f", "dir\\f"},
    {".\\.hidden", ".hidden"},
    {"..", ""},
    {"dir\\..", "dir\\.."},
    {"C:\\..\\x\\y", "x\\y"},  // going up right after the root
    {"\\\\srv\\f", "srv\\f"},  // a server without a share keeps its name
    {"C:..\\x", "x"},
    {"\\C:\\x", "x"},              // a drive behind a separator
    {"C:\\\\srv\\share\\x", "x"},  // a UNC prefix behind a drive
    {"/abs/path", "abs/path"},
    {"a\\..\\..", ""},
    {"a\\..\\..\\", ""},
    {"...\\x", "x"},
    {"a\\b..\\c", "a\\b..\\c"},
    {"..a", "..a"},
    {"", ""},
    // Windows drops trailing dots and spaces: these climb like "..".
    {".. ", ""},
    {". .", ""},
    {"a\\.. \\b", "b"},
    {"a\\...\\b", "b"},
    {".. \\x", "x"},
    {" x", " x"},
    {"a\\. b", "a\\. b"},
};

TEST(Path, StripToRelative) {
  for (const StripCase& c : STRIP_CASES) {
    // With a null output the result points into the input itself.
    EXPECT_STREQ(StripToRelative(c.path, nullptr), c.result) << c.path;
    // The output may be the input buffer.
    char buffer[NAME_SIZE];
    CopyText(buffer, c.path);
    StripToRelative(buffer, buffer);
    EXPECT_STREQ(buffer, c.result) << c.path;
  }
}

TEST(Path, StripToRelativeWide) {
  for (const StripCase& c : STRIP_CASES) {
    std::u16string path = Wide(c.path);
    EXPECT_EQ(std::u16string(StripToRelativeWide(path.c_str(), nullptr)), Wide(c.result)) << c.path;
    char16_t buffer[NAME_SIZE];
    CopyWide(buffer, path.c_str());
    StripToRelativeWide(buffer, buffer);
    EXPECT_EQ(std::u16string(buffer), Wide(c.result)) << c.path;
  }
}

TEST(Path, StripToRelativeCutsLongOutput) {
  std::string path = "..\\" + std::string(2000, 'a');
  char out[NAME_SIZE];
  // The returned pointer lies in the input, past the "..\\", while out holds the rest cut to
  // NAME_SIZE - 1 characters.
  EXPECT_EQ(Offset(path.c_str(), StripToRelative(path.c_str(), out)), 3u);
  EXPECT_EQ(TextLength(out), static_cast<size_t>(NAME_SIZE - 1));

  std::u16string wide = Wide(path);
  char16_t wideOut[NAME_SIZE];
  StripToRelativeWide(wide.c_str(), wideOut);
  EXPECT_EQ(WideLength(wideOut), static_cast<size_t>(NAME_SIZE - 1));
}

TEST_F(DoubleByteCodePage, TrailBytesAreNoSeparators) {
  // "dir\" followed by one character whose trail byte is 0x5C.
  const char* path = "dir\\\x83\x5C";
  // 0x83 is a lead byte, so 0x5C is its trail: the name starts at the lead byte, offset 4, and so
  // does the last character.
  EXPECT_EQ(Offset(path, NameStart(path)), 4u);
  EXPECT_EQ(Offset(path, LastCharStart(path)), 4u);

  char folder[NAME_SIZE];
  CopyFolderPart(path, folder);
  EXPECT_STREQ(folder, "dir\\");

  char text[16] = "a\x83\x5C";
  EnsureTrailingBackslash(text, sizeof(text));
  // The trail byte 0x5C is not taken for a final backslash, so a real one is appended.
  EXPECT_STREQ(text, "a\x83\x5C\\");

  char cut[16] = "x\\\x83\x5C";
  CutNamePart(cut);
  // The whole two-byte character is the name part, so only "x" remains.
  EXPECT_STREQ(cut, "x");

  // 0x7C as a trail byte is no bar.
  EXPECT_TRUE(IsValidName("\x83\x7C.txt"));

  char strip[16] = "..\\\x83\x5C\\x";
  // Only the leading "..\\" goes; the 0x5C trail byte does not split the name.
  EXPECT_STREQ(StripToRelative(strip, nullptr), "\x83\x5C\\x");
}

}  // namespace
