/*
 * Tests BuildTranslationBlock through Build. Build hands it the source as bytes and returns either
 * the built block or the error text, and reports success through the optional flag. The cases turn
 * a readable source into key="text" lines under a messages header, and they pass text that is
 * already in block form through unchanged. They also make malformed input fail, including a
 * first-line error whose message starts with its line number.
 */
#include "pack/translation_block.h"

#include <gtest/gtest.h>

namespace {

std::string Build(const std::string& source, bool* ok = nullptr) {
  std::vector<uint8_t> block;
  std::string error;
  bool built = BuildTranslationBlock(std::vector<uint8_t>(source.begin(), source.end()), block, error);
  if (ok != nullptr) *ok = built;
  return built ? std::string(block.begin(), block.end()) : error;
}

// The expected keys were computed with zlib's crc32, not with our CRC code.
TEST(TranslationBlock, ReadableSourceGetsItsKeys) {
  std::string block = Build(
      "# German\n"
      "string \"Close\" = \"Schlie\\\"ssen\"\r\n"
      "\n"
      "dialog STARTDLG \"Install\" = \"Installieren\"\n"
      "string \"Errors encountered while performing the operation\\nLook at the information window "
      "for more details\" = \"Fehler\\nSiehe Protokoll\"\n"
      "string \"\\\"quoted\\\" \\q\" = \"x\"\n"
      "scale STARTDLG 120*110\n"
      "rtl\n");
  EXPECT_EQ(block,
            "***messages***\r\n"
            "28968711=\"Schlie\\\"ssen\"\r\n"
            "077e53df=\"Installieren\"\r\n"
            "f819b84b=\"Fehler\\nSiehe Protokoll\"\r\n"
            "7353b0ad=\"x\"\r\n"
            "3478d231=\"120*110\"\r\n"
            "50a17ae8=\"RTL\"\r\n");
}

TEST(TranslationBlock, ABlockIsTakenAsItIs) {
  std::string raw = "***messages***\n28968711=\"Zu\"\n";
  EXPECT_EQ(Build(raw), raw);
}

TEST(TranslationBlock, Errors) {
  bool ok = true;
  EXPECT_EQ(Build("string \"Close\" \"Zu\"\n", &ok).rfind("line 1:", 0), 0u);
  EXPECT_FALSE(ok);
  Build("\n\ndialog \"Install\" = \"x\"\n", &ok);  // no dialog name
  EXPECT_FALSE(ok);
  Build("string \"open = \"x\"", &ok);  // unterminated text
  EXPECT_FALSE(ok);
  // Length 16 keeps the zero byte after the header and newline, which a plain literal would cut
  // off, and the builder must reject that byte.
  Build(std::string("***messages***\n\0", 16), &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
