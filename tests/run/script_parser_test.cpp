/*
 * Tests the script reader. ReadScriptLine walks a script one line at a time, filling a name, a
 * value and hasValue and expanding %VAR% references in values. SplitValueFields and
 * SplitValueField break a value into comma fields under quote rules, and ReadTextBlock gathers a
 * braced block into heap memory that the caller gives back through HeapRelease. The remaining
 * tests cover unescaping, command lookup, destination folders, saved-path names, and the Silent,
 * Overwrite and TempMode values. ScriptDoubleByte switches the global charSet to a double-byte
 * code page, so cuts and escapes must respect lead bytes.
 */
#include "run/script_parser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "support/memory.h"
#include "support/text.h"

namespace {

// A double-byte code page whose lead bytes are 0x81 to 0x9F and whose trail
// bytes can be 0x5C, the backslash, or 0x40, the at sign.
class ScriptDoubleByte : public testing::Test {
 protected:
  void SetUp() override {
    // charSet is global, so a copy is kept for TearDown to put back. Without it the lead-byte
    // table would carry into every later test.
    saved_ = charSet;
    for (int b = 0x81; b <= 0x9F; b++) charSet.leadByte[b] = true;
    charSet.multiByte = true;
  }
  void TearDown() override { charSet = saved_; }

 private:
  CharSet saved_;
};

// Copy of what a test checks, because one ScriptLine is reused for every line read.
struct ReadLine {
  std::string name;
  std::string value;
  bool hasValue;
};

std::vector<ReadLine> ReadAllLines(const std::string& script) {
  auto line = std::make_unique<ScriptLine>();
  std::vector<ReadLine> lines;
  // ReadScriptLine returns the position after the line it read, and null once the script is used
  // up, which ends the loop.
  for (const char* p = script.c_str(); (p = ReadScriptLine(p, line.get())) != nullptr;)
    lines.push_back({line->name, line->value, line->hasValue});
  return lines;
}

// The value is copied no further than the value buffer holds, and all SCRIPT_FIELD_COUNT fields
// are returned, filled or empty. The tables expect six.
std::vector<std::string> Fields(const std::string& value) {
  auto line = std::make_unique<ScriptLine>();
  CopyTextBounded(line->value, value.c_str(), sizeof(line->value));
  SplitValueFields(line.get());
  return std::vector<std::string>(line->fields, line->fields + SCRIPT_FIELD_COUNT);
}

// The block lives on the heap until HeapRelease, so it is copied into a string first.
std::string Block(const char* position) {
  char* block = ReadTextBlock(position);
  std::string text = block;
  HeapRelease(block);
  return text;
}

TEST(ScriptLine, LineEndsAndValues) {
  setenv("QUV_SCRIPT_TEST", "C:\\Target", 1);
  // Seven lines come back: a blank line still counts, and CRLF, LF and a lone CR each end a line.
  // %QUV_SCRIPT_TEST% is expanded in a value but left as written in a name.
  auto lines = ReadAllLines(
      "Title=Setup = Demo\r\n"
      "\r\n"
      "SavePath\n"
      "Path=%QUV_SCRIPT_TEST%\\App\r"
      "XNot skipped? no: the character after a lone CR is dropped\n"
      "Text=\n"
      "%QUV_SCRIPT_TEST%=name is not expanded");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].name, "Title");
  EXPECT_EQ(lines[0].value, "Setup = Demo");  // only the first "=" splits
  EXPECT_TRUE(lines[0].hasValue);
  EXPECT_EQ(lines[1].name, "");
  // hasValue separates a line without "=" ("SavePath") from "Text=", whose value is empty but
  // present.
  EXPECT_FALSE(lines[1].hasValue);
  EXPECT_EQ(lines[2].name, "SavePath");
  EXPECT_FALSE(lines[2].hasValue);
  EXPECT_EQ(lines[3].value, "C:\\Target\\App");
  EXPECT_EQ(lines[4].name, "Not skipped? no: the character after a lone CR is dropped");
  EXPECT_EQ(lines[5].name, "Text");
  EXPECT_TRUE(lines[5].hasValue);
  EXPECT_EQ(lines[5].value, "");
  EXPECT_EQ(lines[6].name, "%QUV_SCRIPT_TEST%");
  EXPECT_EQ(lines[6].value, "name is not expanded");
}

TEST(ScriptLine, CarriageReturnAtTheEndStopsThere) {
  // The CR takes the next character along, but never the terminator.
  std::string script = "Silent=1\r";
  auto lines = ReadAllLines(script);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, "1");
  // A null position is already the end, so the result is null.
  EXPECT_EQ(ReadScriptLine(nullptr, std::make_unique<ScriptLine>().get()), nullptr);
}

TEST(ScriptLine, BlockLinesKeepTheirEqualsSign) {
  setenv("QUV_SCRIPT_TEST", "x", 1);
  char text[64];
  // This overload fills a plain buffer with the whole line, "=" included and %...% unexpanded, and
  // returns the start of the next line past the CRLF.
  const char* next = ReadScriptLine("a=%QUV_SCRIPT_TEST%\r\nb", text, sizeof(text));
  EXPECT_STREQ(text, "a=%QUV_SCRIPT_TEST%");
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next, "b");
}

TEST(ScriptLine, LongLinesAreCutAndTheirRestIsNoLine) {
  // A line of 5000 bytes: the kept start fills the buffer exactly, and the
  // rest (which looks like a command) is not read as a line of its own.
  std::string longLine = "Text=" + std::string(5000 - 5 - 10, 'a') + "Silent=1!!";
  auto lines = ReadAllLines(longLine + "\r\nPath=x");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "Text");
  EXPECT_EQ(lines[0].value.size(), static_cast<size_t>(SCRIPT_LINE_SIZE - 1 - 4));
  EXPECT_EQ(lines[0].value, longLine.substr(5, SCRIPT_LINE_SIZE - 1 - 4));
  EXPECT_EQ(lines[1].name, "Path");

  // An "=" beyond the kept part is no value separator.
  lines = ReadAllLines(std::string(5000, 'b') + "=v");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].hasValue);
  // The name takes all SCRIPT_LINE_SIZE - 1 kept bytes, and the "=" at byte 5000 lies beyond them.
  EXPECT_EQ(lines[0].name.size(), static_cast<size_t>(SCRIPT_LINE_SIZE - 1));
}

TEST(ScriptLine, LongValuesAfterExpansionAreCut) {
  setenv("QUV_SCRIPT_BIG", std::string(3000, 'v').c_str(), 1);
  // Two expansions make 6000 bytes, which the value keeps only up to SCRIPT_VALUE_SIZE - 1.
  auto lines = ReadAllLines("Text=%QUV_SCRIPT_BIG%%QUV_SCRIPT_BIG%");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, std::string(SCRIPT_VALUE_SIZE - 1, 'v'));
}

TEST_F(ScriptDoubleByte, LongLineIsNotCutInsideACharacter) {
  // 4094 single bytes, then a double-byte character that would straddle the
  // end of the buffer.
  std::string line = std::string(4094, 'a') + "\x81\x40" + "tail";
  auto lines = ReadAllLines(line);
  ASSERT_EQ(lines.size(), 1u);
  // Both bytes of the character are dropped rather than keeping the lead byte 0x81 without its
  // trail byte.
  EXPECT_EQ(lines[0].name, std::string(4094, 'a'));
}

TEST(SplitValueField, QuotingAndCommas) {
  struct Case {
    const char* value;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {"", "", "", "", "", ""}},
      {"a,b,c", {"a", "b", "c", "", "", ""}},
      {"a, b,\t \tc", {"a", "b", "c", "", "", ""}},
      {"  a ,b", {"  a ", "b", "", "", "", ""}},  // leading and inner spaces stay
      {"a,", {"a", "", "", "", "", ""}},
      {",b", {"", "b", "", "", "", ""}},
      {"\"a,b\",c", {"a,b", "c", "", "", "", ""}},
      {"\"\",b", {"", "b", "", "", "", ""}},  // empty quoted field
      {"\"\"", {"", "", "", "", "", ""}},
      {"a,\"\"", {"a", "", "", "", "", ""}},
      {"\"\"x,y", {"\"x", "y", "", "", "", ""}},  // not alone: a literal quote
      {"a\"\"b,c", {"a\"b", "c", "", "", "", ""}},
      {"\"a\"\"b\",c", {"a\"b", "c", "", "", "", ""}},
      {"\"He said \"\"hi\"\"\",x", {"He said \"hi\"", "x", "", "", "", ""}},
      {"a\"b,c", {"a\"b", "c", "", "", "", ""}},  // a quote without partner is text
      {"\"open", {"\"open", "", "", "", "", ""}},
      {"a\"b,c\"d,e", {"ab,cd", "e", "", "", "", ""}},  // quotes open mid-field
      {"D,\"\"app.exe\"\" -x,,,My App", {"D", "\"app.exe\" -x", "", "", "My App", ""}},
      {"1,2,3,4,5,6,7,8", {"1", "2", "3", "4", "5", "6"}},  // six fields only
  };
  // Commas split fields, and spaces or tabs after a comma are skipped, but leading spaces of the
  // first field and spaces before a comma stay. Quotes open and close anywhere in a field, and a
  // comma between them is text. A doubled quote stands for one quote, and a quote without a
  // partner is kept. Fields past the sixth are dropped.
  for (const Case& c : cases) EXPECT_EQ(Fields(c.value), c.fields) << c.value;
}

TEST(SplitValueField, PositionsAndLongFields) {
  char field[8];
  const char* value = "abc,def";
  // The returned position is just past the comma that ended the field, so "abc,def" gives value +
  // 4.
  const char* next = SplitValueField(value, field, sizeof(field));
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(next, value + 4);
  next = SplitValueField(next, field, sizeof(field));
  EXPECT_STREQ(field, "def");
  EXPECT_EQ(next, value + 7);  // the end: the field after it is empty and none
  // At the end of the value the field comes back empty and the result is null, and a null position
  // gives null as well.
  EXPECT_EQ(SplitValueField(next, field, sizeof(field)), nullptr);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(SplitValueField(nullptr, field, sizeof(field)), nullptr);

  // A field longer than its buffer keeps its start and still ends at its comma.
  char small[5 + 2];
  small[5] = 'G';
  small[6] = 'G';
  // With size 5 the field keeps four characters and the terminator, the doubled quote counting as
  // one ("a\"bc"), and small[5] stays 'G'. Reading still runs on to the comma, so next points at
  // "z".
  next = SplitValueField("\"a\"\"bcdefgh\",z", small, 5);
  EXPECT_STREQ(small, "a\"bc");
  EXPECT_EQ(small[5], 'G');
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next, "z");
}

TEST(ReadTextBlock, BracesTrimmingAndEnd) {
  struct Case {
    const char* script;
    const char* block;
  } cases[] = {
      {"{\r\nline one  \r\n\r\n  indented\r\n}\r\nPath=x", "line one\r\n\r\n  indented\r\n"},
      {"{ text on the brace line is lost\r\nA\r\n}", "A\r\n"},
      {"{\r\n{\r\nA\r\n}", "A\r\n"},      // braces only while the block is empty
      {"\r\n{\r\nA\r\n}", "\r\n{\r\nA\r\n"},  // an empty line first makes it non-empty
      {"A\nB", "A\r\nB\r\n"},               // no "}": up to the end of the script
      {"}", ""},
      {"", ""},
      {"   \r\nx\r\n}", "\r\nx\r\n"},
  };
  // A block starts after "{" and ends at a "}" line or at the end of the script. Text after the
  // opening brace on its line is lost. Trailing spaces are cut, leading ones stay, and each line
  // ends in CRLF. "{" lines are skipped only while nothing has been collected, and a
  // whitespace-only line still counts as collected.
  for (const Case& c : cases) EXPECT_EQ(Block(c.script), c.block) << c.script;
  // A null position also yields an empty block.
  EXPECT_EQ(Block(nullptr), "");
}

TEST(ReadTextBlock, BlocksOver64KBEndWithAWholeLine) {
  // 100 lines of 999 bytes (1001 with the line break) overflow the block.
  std::string line(999, 'x');
  std::string script = "{\r\n";
  for (int i = 0; i < 100; i++) script += line + "\r\n";
  script += "}\r\n";
  std::string block = Block(script.c_str());
  // 100 lines of 1001 bytes make 100100 bytes, more than TEXT_BLOCK_SIZE - 1. The block therefore
  // stops after the last whole line that fits, ending in CRLF less than one line short of the
  // limit.
  ASSERT_LE(block.size(), static_cast<size_t>(TEXT_BLOCK_SIZE - 1));
  EXPECT_GT(block.size(), static_cast<size_t>(TEXT_BLOCK_SIZE - 1002));
  EXPECT_EQ(block.substr(block.size() - 2), "\r\n");
  std::string whole;
  for (int i = 0; i < 100; i++) whole += line + "\r\n";
  EXPECT_EQ(block.substr(0, block.size() - 2), whole.substr(0, block.size() - 2));

  // Lines that exactly reach the end: every byte of the block in use.
  std::string exact = "{\r\n";
  // Each "y" line takes 998 + 2 = 1000 bytes until less than 1000 remain. A "z" line of target - 2
  // bytes plus CRLF then reaches TEXT_BLOCK_SIZE - 1 exactly, and "more" no longer fits.
  size_t target = TEXT_BLOCK_SIZE - 1;
  while (target >= 1000) {
    exact += std::string(998, 'y') + "\r\n";
    target -= 1000;
  }
  exact += std::string(target - 2, 'z') + "\r\nmore\r\n";
  block = Block(exact.c_str());
  EXPECT_EQ(block.size(), static_cast<size_t>(TEXT_BLOCK_SIZE - 1));
  EXPECT_EQ(block.substr(block.size() - 3), "z\r\n");
}

TEST(Unescape, Sequences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Line\\nTwo", "Line\nTwo"}, {"C:\\\\dir", "C:\\dir"}, {"\\\\n", "\\n"},
      {"\\t\\x", "\\t\\x"},        {"end\\", "end\\"},       {"", ""},
  };
  // Only two sequences change: a backslash before n becomes a newline, and a doubled backslash
  // becomes one backslash, so "\\n" yields a backslash and n. \t, \x and a lone trailing backslash
  // stay as written.
  for (const Case& c : cases) {
    char text[32];
    CopyText(text, c.in);
    Unescape(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

TEST_F(ScriptDoubleByte, UnescapeLeavesTrailBytesAlone) {
  char text[] = "\x81\\n\\n";
  // 0x81 is a lead byte here, so the backslash after it is its trail byte and that first \n stays.
  // Only the second \n becomes a newline.
  Unescape(text);
  EXPECT_STREQ(text, "\x81\\n\n");
}

TEST(ScriptCommands, NamesAreMatchedWhole) {
  // Each entry of SCRIPT_COMMANDS maps back to its own index. Letter case is ignored, but the
  // whole name must match, so added spaces, a leading ";" or an empty name give -1.
  for (int i = 0; i < SCRIPT_COMMAND_COUNT; i++) EXPECT_EQ(FindScriptCommand(SCRIPT_COMMANDS[i]), i);
  EXPECT_EQ(FindScriptCommand("SAVEPATH"), CMD_SAVE_PATH);
  EXPECT_EQ(FindScriptCommand("tempmode"), CMD_TEMP_MODE);
  EXPECT_EQ(FindScriptCommand("Save Path"), -1);
  EXPECT_EQ(FindScriptCommand(" Path"), -1);
  EXPECT_EQ(FindScriptCommand("Path "), -1);
  EXPECT_EQ(FindScriptCommand(";Path"), -1);
  EXPECT_EQ(FindScriptCommand(""), -1);
}

TEST(ResolveDestination, Forms) {
  struct Case {
    const char* value;
    const char* programFiles;
    const char* destination;
  } cases[] = {
      {"", "C:\\Program Files", "C:\\Program Files\\"},
      {"Demo", "C:\\Program Files", "C:\\Program Files\\Demo"},
      {"Demo", "C:\\PF\\", "C:\\PF\\Demo"},
      {"\"My Demo\"", "C:\\Program Files", "C:\\Program Files\\My Demo"},
      {".\\sub\\dir", "C:\\PF", "sub\\dir"},
      {"\".\\sub\"", "C:\\PF", "sub"},
      {"\\abs", "C:\\PF", "\\abs"},
      {"D:\\Games", "C:\\PF", "D:\\Games"},
      {"\"D:\\Games\"", "C:\\PF", "D:\\Games"},
      {"D:", "C:\\PF", "D:"},
      {"Demo", nullptr, "Demo"},
      {"Demo", "", "Demo"},
      {"\"", "C:\\PF", "C:\\PF\\"},
      {"\"\"", "C:\\PF", "C:\\PF\\"},
  };
  // Quotes around the value are removed, and a relative name is appended to programFiles with one
  // backslash between them. A ".\" prefix is stripped and keeps the name relative, and a leading
  // backslash or a drive letter keeps the value as it is. With a null or empty programFiles the
  // name stands alone. An empty or quote-only value gives programFiles plus a backslash.
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    ResolveDestination(c.value, c.programFiles, out);
    EXPECT_STREQ(out, c.destination) << c.value;
  }
}

TEST(ResolveDestination, LongValuesAreCut) {
  std::string value = "\"" + std::string(SCRIPT_VALUE_SIZE - 3, 'd') + "\"";
  char out[NAME_SIZE + 1];
  out[NAME_SIZE] = 'G';
  ResolveDestination(value.c_str(), "C:\\PF", out);
  // "C:\PF\" is 6 bytes, so NAME_SIZE - 1 - 6 'd's fill out exactly, and the guard byte after it
  // stays 'G'.
  EXPECT_EQ(std::string(out), "C:\\PF\\" + std::string(NAME_SIZE - 1 - 6, 'd'));
  EXPECT_EQ(out[NAME_SIZE], 'G');
}

TEST(SavedPathValueName, SeparatorsBecomePercent) {
  char out[NAME_SIZE];
  // Each colon, backslash and slash becomes "%", so "C:\" gives "C%%". The 6-byte buffer keeps
  // five characters.
  SavedPathValueName("C:\\Program Files/Demo", out, sizeof(out));
  EXPECT_STREQ(out, "C%%Program Files%Demo");
  char small[6];
  SavedPathValueName("C:\\abcdef", small, sizeof(small));
  EXPECT_STREQ(small, "C%%ab");
}

TEST_F(ScriptDoubleByte, SavedPathValueNameKeepsTrailBytes) {
  char out[NAME_SIZE];
  // The colon and first backslash still become "%%", but the backslash after lead byte 0x81 is its
  // trail byte and stays.
  SavedPathValueName("C:\\\x81\\x", out, sizeof(out));
  EXPECT_STREQ(out, "C%%\x81\\x");
}

TEST(ScriptValues, SilentAndOverwrite) {
  // A digit gives its own value, while an empty or non-digit value gives 2. A current mode of 1 is
  // kept even against "0".
  EXPECT_EQ(SilentModeAfter(0, ""), 2);
  EXPECT_EQ(SilentModeAfter(0, "x"), 2);
  EXPECT_EQ(SilentModeAfter(0, "3"), 3);
  EXPECT_EQ(SilentModeAfter(2, "0"), 0);
  EXPECT_EQ(SilentModeAfter(1, "0"), 1);  // the command line or an earlier Silent=1 wins

  struct Case {
    const char* value;
    bool overwriteAll, skipExisting;
  } cases[] = {
      {"", true, false}, {"1", true, false}, {"0", false, false},
      {"2", false, true}, {"3", true, true},  // unchanged from the start state
  };
  for (const Case& c : cases) {
    // Both flags start true, so each row shows what a value sets. "1" and an empty value give
    // overwrite without skipping, "0" gives neither, and "2" gives skipping only.
    bool overwriteAll = true, skipExisting = true;
    ApplyOverwriteValue(c.value, &overwriteAll, &skipExisting);
    EXPECT_EQ(overwriteAll, c.overwriteAll) << c.value;
    EXPECT_EQ(skipExisting, c.skipExisting) << c.value;
  }
}

TEST(ScriptValues, TempModeQuestion) {
  struct Case {
    const char* value;
    const char* question;
    const char* title;
  } cases[] = {
      {"Install now?@Demo", "Install now?", "Demo"},
      {"Install now?,Demo", "Install now?", "Demo"},
      {"First line\\nSecond@T", "First line\nSecond", "T"},
      {"Mail me@example,T", "Mail me@example", "T"},  // a comma wins over the at sign
      {"Question@", "Question@", ""},                 // empty title: the fields decide
      {"\"a,b\",c", "a,b", "c"},
  };
  auto line = std::make_unique<ScriptLine>();
  for (const Case& c : cases) {
    CopyText(line->value, c.value);
    SplitValueFields(line.get());
    char question[SCRIPT_VALUE_SIZE], title[SCRIPT_VALUE_SIZE];
    // The question is the first field and the title the second. When no comma gives a title, an
    // "@" splits the value instead, but "@" with nothing after it stays in the question. A
    // backslash-n in the question becomes a newline.
    TempModeQuestion(line.get(), question, title);
    EXPECT_STREQ(question, c.question) << c.value;
    EXPECT_STREQ(title, c.title) << c.value;
  }
}

}  // namespace
