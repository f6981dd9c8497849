#include <gtest/gtest.h>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/sub_block_data.h"
#include "pack/header_writer.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

Bytes CommentBlock(const Bytes& text, uint32_t attributes, bool badCrc = false, int64_t declaredSize = -1) {
  EntryFields fields;
  fields.blockType = BLOCK_SUB;
  fields.name = "CMT";
  fields.attributes = attributes;
  fields.packedSize = fields.unpackedSize = text.size();
  if (declaredSize >= 0) fields.unpackedSize = static_cast<uint64_t>(declaredSize);
  fields.dataCrc = Crc32::Of(text.data(), text.size()) ^ (badCrc ? 1u : 0u);
  Bytes b = HeaderWriter::Entry(fields);
  Append(b, text);
  return b;
}

Bytes FileBlock() {
  EntryFields fields;
  fields.name = "f.txt";
  return HeaderWriter::Entry(fields);
}

class CommentTest : public testing::Test {
 protected:
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
  }
  // Reads the comment of an archive made of the blocks; returns it as text
  // or "<none>".
  std::string Comment(const std::vector<Bytes>& blocks, uint16_t mainFlags = 0) {
    Bytes data = HeaderWriter::Signature();
    Append(data, HeaderWriter::MainHeader(mainFlags));
    for (const Bytes& b : blocks) Append(data, b);
    Append(data, HeaderWriter::End(0));
    WriteFileBytes(dir / "c.quv", data);
    ArchiveReader reader;
    EXPECT_TRUE(reader.Open((dir / "c.quv").c_str(), nullptr, false, false));
    EXPECT_TRUE(reader.DetectArchive(false));
    int64_t before = reader.Tell();
    Array<uint8_t> out;
    bool found = ReadComment(reader, out);
    EXPECT_EQ(reader.Tell(), before);  // the position is kept
    return found ? std::string(out.Data(), out.Data() + out.Size()) : "<none>";
  }
  TempDir dir;
};

TEST_F(CommentTest, StoredTexts) {
  EXPECT_EQ(Comment({CommentBlock(BytesOf("Ten bytes!"), 0), FileBlock()}), "Ten bytes!");
  // UTF-16, low byte first: three letters come back as three bytes.
  EXPECT_EQ(Comment({CommentBlock({'a', 0, 'b', 0, 'c', 0}, 1)}), "abc");
  EXPECT_EQ(Comment({CommentBlock({0xE9, 0x00, 't', 0}, 1)}), "\xC3\xA9t");  // UTF-8 is the ANSI page here
  EXPECT_TRUE(scripted.lines.empty());
}

TEST_F(CommentTest, NoComment) {
  EXPECT_EQ(Comment({FileBlock()}), "<none>");
  // After the first file header the comment is not seen.
  EXPECT_EQ(Comment({FileBlock(), CommentBlock(BytesOf("late"), 0)}), "<none>");
  EXPECT_EQ(Comment({CommentBlock(BytesOf(""), 0)}), "<none>");
}

TEST_F(CommentTest, DamagedCommentSetsThreeAndSaysSo) {
  EXPECT_EQ(Comment({CommentBlock(BytesOf("damaged"), 0, true)}), "<none>");
  EXPECT_EQ(ErrorReporter::ExitCode(), 3);
  EXPECT_EQ(scripted.Log(), "! CRC failed in the data block CMT\n");
}

TEST_F(CommentTest, DeclaredSizeBeyondTheDataIsDamaged) {
  // The CRC matches the bytes there are; the rest would be whatever the
  // buffer held, and 4 GB would be asked for before decoding.
  for (int64_t declared : {int64_t{20}, int64_t{0xFFFFFFF0}}) {
    SCOPED_TRACE(declared);
    ErrorReporter::Reset();
    EXPECT_EQ(Comment({CommentBlock(BytesOf("Ten bytes!"), 0, false, declared)}), "<none>");
    EXPECT_EQ(ErrorReporter::ExitCode(), 3);
  }
}

TEST_F(CommentTest, OldStyleCommentIsIgnored) {
  // Main header flag 0x0002 with an old-style comment block inside it.
  Bytes data = HeaderWriter::Signature();
  Bytes main = HeaderWriter::MainHeader(MAIN_OLD_COMMENT);
  Bytes old = {0, 0, 0x75, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
  Append(main, old);
  main[5] = static_cast<uint8_t>(main.size());
  HeaderWriter::SealCrc(main, 13);
  Append(data, main);
  Append(data, HeaderWriter::End(0));
  WriteFileBytes(dir / "o.quv", data);
  ArchiveReader reader;
  ASSERT_TRUE(reader.Open((dir / "o.quv").c_str(), nullptr, false, false));
  ASSERT_TRUE(reader.DetectArchive(true));
  EXPECT_TRUE(reader.commented);
  Array<uint8_t> out;
  EXPECT_FALSE(ReadComment(reader, out));
}

}  // namespace
