// The translation block's text rules, and the progress position.
#include "ui/win32/message_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/win32/progress_percent.h"

namespace {

// Keys worked out with an independent CRC-32 (zlib's crc32 of the tag, the
// prefix and the text).
TEST(MessageLookup, KeysAreTheCrcOfTagPrefixAndText) {
  Crc32::BuildTable();
  EXPECT_EQ(TranslationKey("Close", "", KindString), 0x28968711u);
  EXPECT_EQ(TranslationKey("Install", "STARTDLG", KindDialog), 0x077e53dfu);
  EXPECT_EQ(TranslationKey("LTR", "LTR", KindDialog), 0x50a17ae8u);
  EXPECT_EQ(TranslationKey("", "STARTDLG", KindDialog), 0x3478d231u);
}

std::string Decode(std::string raw) {
  std::vector<char> block(raw.begin(), raw.end());
  block.push_back(0);
  size_t n = DecodeMessageBlock(block.data(), raw.size());
  return std::string(block.data(), n);
}

TEST(MessageLookup, DecodingEscapesAndLineEnds) {
  EXPECT_EQ(Decode("a\\nb\\rc\\td\\\"e\\\\f"), "a\nb\rc\td\"e\\f");
  // Raw line ends become separators; an escaped one stays a line break.
  EXPECT_EQ(Decode("x\r\ny\nz"), "x\x0c\x0cy\x0cz");
  // Another escape stays as written; a NUL ends the block.
  EXPECT_EQ(Decode("\\q\\"), "\\q\\");
  EXPECT_EQ(Decode(std::string("ab\0cd", 5)), "ab");
}

// Looks a text up in a raw block (decoded first); "<none>" when absent.
std::string Lookup(const std::string& raw, const char* text, const char* prefix, TranslateKind kind,
                   size_t outSize = 256) {
  std::string data = Decode(raw);
  std::vector<char> out(outSize, 'X');
  if (!FindTranslation(data.c_str(), text, prefix, kind, out.data(), out.size())) return "<none>";
  return out.data();
}

TEST(MessageLookup, FindsEntriesByKey) {
  Crc32::BuildTable();
  const std::string block =
      "***messages***\r\n"
      "; 28968711=\"not an entry: it starts with a semicolon\"\r\n"
      "077e53df=\"Installieren\"\r\n"
      "28968711=\"Schlie\\\"ssen\\\"\"\r\n"
      "50a17ae8=\"RTL\"\n";
  EXPECT_EQ(Lookup(block, "Install", "STARTDLG", KindDialog), "Installieren");
  EXPECT_EQ(Lookup(block, "Close", "", KindString), "Schlie\"ssen\"");
  EXPECT_EQ(Lookup(block, "LTR", "LTR", KindDialog), "RTL");
  // The same text under another kind or prefix has another key.
  EXPECT_EQ(Lookup(block, "Install", "", KindString), "<none>");
  EXPECT_EQ(Lookup(block, "Cancel", "STARTDLG", KindDialog), "<none>");
  EXPECT_EQ(Lookup("", "Close", "", KindString), "<none>");
}

TEST(MessageLookup, EntriesWithoutClosingQuote) {
  Crc32::BuildTable();
  // Cut at the last quote inside the entry...
  EXPECT_EQ(Lookup("28968711=\"Zu \"machen\r\n", "Close", "", KindString), "Zu ");
  // ...or, with none, keeps the separator that ended it.
  EXPECT_EQ(Lookup("28968711=\"Zumachen\r\nnext", "Close", "", KindString), "Zumachen\x0c");
  // At the end of the block without a separator: at most 255 characters.
  EXPECT_EQ(Lookup("28968711=\"" + std::string(400, 'z'), "Close", "", KindString, 1024).size(), 255u);
}

TEST(MessageLookup, TranslationIsCutToTheBuffer) {
  Crc32::BuildTable();
  EXPECT_EQ(Lookup("28968711=\"" + std::string(40, 'z') + "\"\n", "Close", "", KindString, 8), "zzzzzzz");
}

TEST(MessageLookup, DialogScale) {
  int xs, ys;
  ParseDialogScale("120*110", &xs, &ys);
  EXPECT_EQ(xs, 120);
  EXPECT_EQ(ys, 110);
  ParseDialogScale("", &xs, &ys);
  EXPECT_EQ(xs, 100);
  EXPECT_EQ(ys, 100);
  ParseDialogScale("150", &xs, &ys);  // no asterisk: no scale
  EXPECT_EQ(xs, 100);
  EXPECT_EQ(ys, 100);
}

TEST(ProgressPercent, Positions) {
  EXPECT_EQ(ProgressPercent(5, 0), 0u);
  EXPECT_EQ(ProgressPercent(7, 5), 100u);
  EXPECT_EQ(ProgressPercent(1, 3), 33u);
  EXPECT_EQ(ProgressPercent(1000000, 4000000), 25u);
  // Above a million both counts lose their low 8 bits first.
  EXPECT_EQ(ProgressPercent(1000256, 2000000), 50u);
  EXPECT_EQ(ProgressPercent(0x7FFFFFFF, 0xFFFFFFFF), 49u);
}

}  // namespace
