// Headers written by the header writer read back with every field intact.
#include "pack/header_writer.h"

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "archive/error_reporter.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

// Each test gets its own temporary directory and reader. SetUp clears the scripted reports and
// resets ErrorReporter, so nothing from an earlier test carries over.
class HeaderRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
  }
  // Writes signature, main header, the blocks and an end block; opens it.
  ArchiveReader& Read(const std::vector<Bytes>& blocks, uint16_t mainFlags = 0) {
    // The archive is put together in memory and written to the temp directory, then opened. The
    // end block carries flags 0. The returned reader stands after detection, so its first
    // ReadBlockHeader meets the first given block.
    Bytes data = HeaderWriter::Signature();
    Append(data, HeaderWriter::MainHeader(mainFlags));
    for (const Bytes& b : blocks) Append(data, b);
    Append(data, HeaderWriter::End(0));
    WriteFileBytes(dir / "r.quv", data);
    EXPECT_TRUE(reader.Open((dir / "r.quv").c_str(), nullptr, false, false));
    EXPECT_TRUE(reader.DetectArchive(false));
    return reader;
  }
  TempDir dir;
  ArchiveReader reader;
};

TEST_F(HeaderRoundTrip, FileHeaderFields) {
  EntryFields fields;
  fields.name = "folder\\file.bin";
  fields.packedSize = 3;
  fields.unpackedSize = 7;
  fields.dataCrc = 0x01020304;
  fields.dosTime = 0x30F15A3D;
  fields.method = 0x33;
  fields.unpackVersion = 29;
  fields.attributes = 0x21;
  fields.flags = ENTRY_SOLID;
  fields.hasSalt = true;
  for (int i = 0; i < 8; i++) fields.salt[i] = static_cast<uint8_t>(i + 10);
  Bytes data = {1, 2, 3};
  Bytes header = HeaderWriter::Entry(fields);
  // The 3 data bytes follow the header and match packedSize.
  Append(header, data);
  ArchiveReader& r = Read({header});
  ASSERT_GT(r.ReadBlockHeader(), 0);
  const EntryHeader& e = r.fileHeader;
  EXPECT_FALSE(r.headerDamaged);
  EXPECT_STREQ(e.name, "folder\\file.bin");
  EXPECT_EQ(e.fullPackedSize, 3u);
  EXPECT_EQ(e.fullUnpackedSize, 7u);
  EXPECT_EQ(e.dataCrc, 0x01020304u);
  EXPECT_EQ(e.method, 0x33);
  EXPECT_EQ(e.attributes, 0x21u);
  EXPECT_EQ(e.flags & ENTRY_SOLID, ENTRY_SOLID);
  // Salt bytes are i + 10, so byte 7 is 17.
  EXPECT_EQ(e.salt[7], 17);
  // The end block is reached only if the reader skips the 3 data bytes the header announces.
  r.MoveToNextBlock();
  EXPECT_GT(r.ReadBlockHeader(), 0);
  EXPECT_EQ(r.lastBlockType, BLOCK_END);
}

TEST_F(HeaderRoundTrip, HighSizes) {
  EntryFields fields;
  fields.name = "big";
  fields.packedSize = 0;  // no data follows in the test file
  // This exceeds 32 bits, so the writer must set ENTRY_LARGE and store the high half.
  fields.unpackedSize = 0x123456789ull;
  ArchiveReader& r = Read({HeaderWriter::Entry(fields)});
  ASSERT_GT(r.ReadBlockHeader(), 0);
  EXPECT_NE(r.fileHeader.flags & ENTRY_LARGE, 0);
  EXPECT_EQ(r.fileHeader.fullUnpackedSize, 0x123456789ull);
  EXPECT_FALSE(r.headerDamaged);
}

TEST_F(HeaderRoundTrip, UnicodeNamesInBothForms) {
  // Cyrillic, accented Latin, CJK with a '/', and plain ASCII, each in both Unicode forms.
  const std::u16string names[] = {u"\u0416\u0443\u0440\u043d\u0430\u043b.txt", u"caf\u00e9 na\u00efve",
                                  u"\u65e5\u672c\u8a9e/\u30d5\u30a1\u30a4\u30eb", u"plain.txt"};
  for (UnicodeForm form : {UnicodeForm::Encoded, UnicodeForm::Utf8}) {
    std::vector<Bytes> blocks;
    for (const std::u16string& wide : names) {
      EntryFields fields;
      // The narrow name is the same for all four, so a correct wide name can only come from
      // wideName.
      fields.name = "????.txt";
      fields.wideName = wide;
      fields.unicodeForm = form;
      blocks.push_back(HeaderWriter::Entry(fields));
    }
    // Each form gets its own file and reader. This archive has no end block; only the four headers
    // are read.
    ArchiveReader fresh;
    Bytes data = HeaderWriter::Signature();
    Append(data, HeaderWriter::MainHeader(0));
    for (const Bytes& b : blocks) Append(data, b);
    WriteFileBytes(dir / "u.quv", data);
    ASSERT_TRUE(fresh.Open((dir / "u.quv").c_str(), nullptr, false, false));
    ASSERT_TRUE(fresh.DetectArchive(false));
    for (const std::u16string& wide : names) {
      ASSERT_GT(fresh.ReadBlockHeader(), 0);
      std::u16string expected = wide;
      // A '/' written by the writer comes back from the reader as '\\'.
      for (char16_t& c : expected)
        if (c == '/') c = '\\';
      EXPECT_EQ(std::u16string(fresh.fileHeader.wideName), expected);
      EXPECT_FALSE(fresh.headerDamaged);
      fresh.MoveToNextBlock();
    }
  }
}

TEST_F(HeaderRoundTrip, ExtendedTimesWithFractions) {
  EntryFields fields;
  fields.name = "timed";
  // DOS time holds only even seconds, so second 7 and the fraction must come through the extended
  // fields.
  TimeFields modified = {2021, 3, 4, 5, 6, 7, 1234567, 0, 0};  // odd second, fraction
  TimeFields created = {2020, 1, 2, 3, 4, 9, 0x120000, 0, 0};   // one fraction byte suffices
  TimeFields accessed = {2019, 12, 31, 23, 59, 58, 0, 0, 0};
  fields.dosTime = FieldsToDos(&modified);
  fields.modified = {true, modified};
  fields.created = {true, created};
  fields.accessed = {true, accessed};
  ArchiveReader& r = Read({HeaderWriter::Entry(fields)});
  ASSERT_GT(r.ReadBlockHeader(), 0);
  const EntryHeader& e = r.fileHeader;
  EXPECT_FALSE(r.headerDamaged);
  EXPECT_EQ(e.modified.second, 7);
  EXPECT_EQ(e.modified.fraction, 1234567u);
  EXPECT_EQ(e.created.year, 2020);
  EXPECT_EQ(e.created.second, 9);
  EXPECT_EQ(e.created.fraction, 0x120000u);
  EXPECT_EQ(e.accessed.minute, 59);
  // The fourth time was not set, so it reads back as zeros.
  EXPECT_EQ(e.fourthTime.year, 0);
}

TEST_F(HeaderRoundTrip, SubBlocksOtherBlocksAndEnd) {
  EntryFields cmt;
  cmt.blockType = BLOCK_SUB;
  cmt.name = "STM";
  cmt.subData = {':', 0, 's', 0};
  cmt.packedSize = 2;
  Bytes sub = HeaderWriter::Entry(cmt);
  Append(sub, {'h', 'i'});
  // A block of type 0x79 followed by 4 data bytes, which the reader must skip to reach the end
  // block.
  Bytes other = HeaderWriter::Other(0x79, 0, 4);
  Append(other, {9, 9, 9, 9});
  Bytes data = HeaderWriter::Signature();
  Append(data, HeaderWriter::MainHeader(MAIN_SOLID));
  Append(data, sub);
  Append(data, other);
  // The end block carries the archive data CRC and volume number, with the flags saying both are
  // present.
  Append(data, HeaderWriter::End(END_DATA_CRC | END_VOLUME_NUMBER, 0xAABBCCDD, 3));
  WriteFileBytes(dir / "o.quv", data);
  ASSERT_TRUE(reader.Open((dir / "o.quv").c_str(), nullptr, false, false));
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_TRUE(reader.solid);
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_STREQ(reader.subBlockHeader.name, "STM");
  EXPECT_EQ(reader.subBlockHeader.subData.Size(), 4u);
  // Matching CRCs show that the writer computed the header CRC the way the reader checks it.
  EXPECT_EQ(reader.computedHeaderCrc, reader.subBlockHeader.storedCrc);
  reader.MoveToNextBlock();
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_EQ(reader.lastBlockType, 0x79);
  reader.MoveToNextBlock();
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_EQ(reader.lastBlockType, BLOCK_END);
  EXPECT_EQ(reader.endHeader.archiveDataCrc, 0xAABBCCDDu);
  EXPECT_EQ(reader.endHeader.volumeNumber, 3);
  EXPECT_EQ(reader.computedHeaderCrc, reader.endHeader.storedCrc);
}

}  // namespace
