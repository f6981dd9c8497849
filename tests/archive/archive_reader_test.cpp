// The block reader against headers assembled byte by byte in the tests (not
// through the header writer), and the signature search.
#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <string.h>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "pack/aes_encryptor.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

// Little-endian byte assembly for hand-built headers.
struct Raw {
  Bytes b;
  Raw& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Raw& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Raw& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Raw& bytes(const Bytes& v) {
    Append(b, v);
    return *this;
  }
  Raw& text(const std::string& s) { return bytes(BytesOf(s)); }
  // Fills in the header size and the CRC over bytes 2 to `crcEnd` (default: all).
  Bytes seal(size_t crcEnd = 0) {
    b[5] = static_cast<uint8_t>(b.size());
    b[6] = static_cast<uint8_t>(b.size() >> 8);
    uint16_t crc = static_cast<uint16_t>(Crc32::Of(b.data() + 2, (crcEnd ? crcEnd : b.size()) - 2));
    b[0] = static_cast<uint8_t>(crc);
    b[1] = static_cast<uint8_t>(crc >> 8);
    return b;
  }
};

const Bytes SIGNATURE = {'Q', 'u', 'v', '!', 0x1A, 0x07, 0x00};

Bytes MainHeader(uint16_t flags = 0) { return Raw().u16(0).u8(0x73).u16(flags).u16(0).u16(0).u32(0).seal(); }

Bytes EndBlock() { return Raw().u16(0).u8(0x7B).u16(0).u16(0).seal(); }

// A file header prefix and fixed fields up to the attributes.
Raw FileFields(uint16_t flags, uint32_t packed, uint32_t unpacked, uint16_t nameLength,
               int type = 0x74) {
  Raw r;
  r.u16(0).u8(static_cast<uint32_t>(type)).u16(flags).u16(0);
  r.u32(packed).u32(unpacked).u8(2).u32(0xDEADBEEF).u32(0x30F15A3D).u8(29).u8(0x30).u16(nameLength).u32(0x20);
  return r;
}

class ReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
  }
  // Writes the archive and opens it; DetectArchive is the caller's.
  void Open(const Bytes& data) {
    WriteFileBytes(dir / "a.quv", data);
    ASSERT_TRUE(reader.Open((dir / "a.quv").c_str(), nullptr, false, false));
  }
  Bytes Archive(const std::vector<Bytes>& blocks, bool end = true) {
    Bytes data = SIGNATURE;
    Append(data, MainHeader());
    for (const Bytes& block : blocks) Append(data, block);
    if (end) Append(data, EndBlock());
    return data;
  }
  TempDir dir;
  ArchiveReader reader;
};

TEST_F(ReaderTest, FileHeaderFieldsFromHandBuiltBytes) {
  Bytes header = FileFields(0, 5, 5, 9).text("dir/a.txt").seal();
  Bytes data = Archive({header, BytesOf("hello")});
  Open(data);
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_EQ(reader.archiveStart, 0);
  EXPECT_EQ(reader.Tell(), 7 + 13);
  EXPECT_EQ(reader.ReadBlockHeader(), static_cast<int>(header.size()));
  const EntryHeader& e = reader.fileHeader;
  EXPECT_EQ(reader.lastBlockType, 0x74);
  EXPECT_EQ(e.fullPackedSize, 5u);
  EXPECT_EQ(e.fullUnpackedSize, 5u);
  EXPECT_EQ(e.dataCrc, 0xDEADBEEFu);
  EXPECT_STREQ(e.name, "dir\\a.txt");  // slashes become backslashes
  EXPECT_EQ(e.modified.year, 2004);
  EXPECT_EQ(e.modified.month, 7);
  EXPECT_EQ(e.modified.day, 17);
  EXPECT_EQ(e.modified.second, 58);
  EXPECT_EQ(reader.followingBlockOffset, reader.currentBlockOffset + static_cast<int64_t>(header.size()) + 5);
  EXPECT_FALSE(reader.headerDamaged);
  EXPECT_TRUE(scripted.lines.empty());
}

TEST_F(ReaderTest, SizesLargeAndUndetermined) {
  Bytes large = FileFields(0x0100, 0x11111111, 0x22222222, 1).u32(0x3).u32(0x4).text("x").seal();
  Bytes undetermined = FileFields(0, 0, 0xFFFFFFFF, 1).text("y").seal();
  Open(Archive({large}, false));
  ASSERT_TRUE(reader.DetectArchive(false));
  reader.ReadBlockHeader();
  EXPECT_EQ(reader.fileHeader.fullPackedSize, 0x311111111ull);
  EXPECT_EQ(reader.fileHeader.fullUnpackedSize, 0x422222222ull);

  ArchiveReader second;
  WriteFileBytes(dir / "b.quv", Archive({undetermined}));
  ASSERT_TRUE(second.Open((dir / "b.quv").c_str(), nullptr, false, false));
  ASSERT_TRUE(second.DetectArchive(false));
  second.ReadBlockHeader();
  EXPECT_EQ(second.fileHeader.unpackedSizeHigh, 0x7FFFFFFFu);
  EXPECT_EQ(second.fileHeader.unpackedSize, 0u);
  EXPECT_EQ(second.fileHeader.fullUnpackedSize, 0x7FFFFFFF00000000ull);
}

TEST_F(ReaderTest, UnicodeNameForms) {
  // No zero byte in the field: UTF-8. "caf" and e-acute give four units.
  Bytes utf8 = FileFields(0x0200, 0, 0, 5).bytes({'c', 'a', 'f', 0xC3, 0xA9}).seal();
  // OEM name "AB", zero, then the compact form: high byte 0x04, flags
  // 0x40 (one unit with the high byte, then three literal slots unused).
  Bytes encoded = FileFields(0x0200, 0, 0, 6).bytes({'A', 'B', 0, 0x04, 0x40, 0x10}).seal();
  // A run (flag 3) of length byte 1 copies three OEM bytes unchanged.
  Bytes run = FileFields(0x0200, 0, 0, 7).bytes({'a', 'b', 'c', 0, 0x00, 0xC0, 0x01}).seal();
  Open(Archive({utf8, encoded, run}));
  ASSERT_TRUE(reader.DetectArchive(false));

  reader.ReadBlockHeader();
  EXPECT_EQ(std::u16string(reader.fileHeader.wideName), u"caf\u00e9");
  EXPECT_NE(reader.fileHeader.flags & 0x0200, 0);
  reader.MoveToNextBlock();

  reader.ReadBlockHeader();
  EXPECT_EQ(std::u16string(reader.fileHeader.wideName), u"\u0410");
  EXPECT_STREQ(reader.fileHeader.name, "AB");
  reader.MoveToNextBlock();

  reader.ReadBlockHeader();
  EXPECT_EQ(std::u16string(reader.fileHeader.wideName), u"abc");
}

TEST_F(ReaderTest, EmptyUnicodeFormClearsTheFlag) {
  // A zero byte and nothing after it: no Unicode name after all.
  Bytes header = FileFields(0x0200, 0, 0, 2).bytes({'a', 0}).seal();
  Open(Archive({header}));
  ASSERT_TRUE(reader.DetectArchive(false));
  reader.ReadBlockHeader();
  EXPECT_EQ(reader.fileHeader.flags & 0x0200, 0);
  EXPECT_EQ(reader.fileHeader.wideName[0], 0);
}

TEST_F(ReaderTest, ExtendedTimes) {
  // Modification group 0xC: present, one second added, no fraction bytes.
  // Creation group 0xB: present, three fraction bytes, low byte first.
  Bytes header = FileFields(0x1000, 0, 0, 1)
                     .text("t")
                     .u16(0xCB00)
                     .u32(0x30F15A3D)
                     .bytes({0x01, 0x02, 0x03})
                     .seal();
  Open(Archive({header}));
  ASSERT_TRUE(reader.DetectArchive(false));
  reader.ReadBlockHeader();
  EXPECT_EQ(reader.fileHeader.modified.second, 59);
  EXPECT_EQ(reader.fileHeader.modified.fraction, 0u);
  EXPECT_EQ(reader.fileHeader.created.year, 2004);
  EXPECT_EQ(reader.fileHeader.created.fraction, 0x030201u);
  EXPECT_EQ(reader.fileHeader.accessed.year, 0);
  EXPECT_FALSE(reader.headerDamaged);

  // One fraction byte is bits 16 to 23.
  Bytes one = FileFields(0x1000, 0, 0, 1).text("u").u16(0x9000).u8(0x05).seal();
  ArchiveReader second;
  WriteFileBytes(dir / "b.quv", Archive({one}));
  ASSERT_TRUE(second.Open((dir / "b.quv").c_str(), nullptr, false, false));
  ASSERT_TRUE(second.DetectArchive(false));
  second.ReadBlockHeader();
  EXPECT_EQ(second.fileHeader.modified.fraction, 0x050000u);
  EXPECT_EQ(second.fileHeader.modified.second, 58);
}

TEST_F(ReaderTest, PartialCrcLeavesTrailingBytesOutside) {
  Raw r = FileFields(0x0008, 0, 0, 1).text("p");
  size_t crcEnd = r.b.size();
  r.bytes({0xAA, 0xBB, 0xCC});
  Open(Archive({r.seal(crcEnd)}));
  ASSERT_TRUE(reader.DetectArchive(false));
  reader.ReadBlockHeader();
  EXPECT_FALSE(reader.headerDamaged);
  EXPECT_EQ(ErrorReporter::ExitCode(), 0);
}

TEST_F(ReaderTest, WrongCrcIsReportedAndTheHeaderStillReturned) {
  Bytes file = FileFields(0, 0, 0, 5).text("x.txt").seal();
  file[0] ^= 1;
  Raw sub = FileFields(0, 0, 0, 3, 0x7A).text("ZZZ");
  Bytes subBlock = sub.seal();
  subBlock[1] ^= 1;
  Open(Archive({file, subBlock}));
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_TRUE(reader.headerDamaged);
  EXPECT_EQ(ErrorReporter::ExitCode(), 1);
  EXPECT_TRUE(scripted.HasLine("The file \"x.txt\" header is corrupt"));
  reader.MoveToNextBlock();
  EXPECT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_STREQ(reader.subBlockHeader.name, "ZZZ- ???");
}

TEST_F(ReaderTest, SubBlockInlineData) {
  Bytes sub = FileFields(0, 0, 0, 3, 0x7A).text("STM").bytes({'s', 0, 't', 0}).seal();
  Open(Archive({sub}));
  ASSERT_TRUE(reader.DetectArchive(false));
  reader.ReadBlockHeader();
  ASSERT_EQ(reader.subBlockHeader.subData.Size(), 4u);
  EXPECT_EQ(reader.subBlockHeader.subData[0], 's');
}

TEST_F(ReaderTest, OverlongNameIsCutAndSkipped) {
  std::string longName(5000, 'n');
  Bytes header = FileFields(0x0400, 0, 0, 5000).text(longName).bytes({1, 2, 3, 4, 5, 6, 7, 8}).seal();
  Open(Archive({header}));
  ASSERT_TRUE(reader.DetectArchive(false));
  reader.ReadBlockHeader();
  EXPECT_EQ(std::string(reader.fileHeader.name), std::string(1023, 'n'));
  // The salt after the name is read from its own place.
  EXPECT_EQ(reader.fileHeader.salt[0], 1);
  EXPECT_EQ(reader.fileHeader.salt[7], 8);
}

TEST_F(ReaderTest, FieldsBeyondTheHeaderReadAsZero) {
  // nameLength far larger than the header holds, and a sub-block with the
  // large flag whose inline-data formula counts more than is there.
  Bytes file = FileFields(0, 0, 0, 60000).text("abc").seal();
  Bytes sub = FileFields(0x0100, 0, 0, 3, 0x7A).u32(0).u32(0).text("XYZ").seal();
  Open(Archive({file, sub}));
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_STREQ(reader.fileHeader.name, "abc");
  reader.MoveToNextBlock();
  EXPECT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_EQ(reader.subBlockHeader.subData.Size(), 0u);
}

TEST_F(ReaderTest, TruncationAndCorruptSizes) {
  // A file that ends where a block would start is a clean end of the blocks
  // (the caller decides whether an end block was due); one that ends inside
  // a block, or inside the data a block announces, is damaged.
  struct Case {
    const char* what;
    Bytes data;
    const char* message;  // expected line after "<archive>: ", or "" for none
    int exitCode;
    bool endedCleanly;
  };
  Bytes announcing = FileFields(0, 1000, 1000, 1).text("f").seal();
  Bytes tiny = {0, 0, 0x74, 0, 0, 5, 0};  // header size 5
  // Data said to reach 2^62 bytes on: far beyond what a seek can reach.
  Bytes huge = FileFields(0x0100, 0, 0, 1).u32(0x40000000).u32(0).text("h").seal();
  Bytes whole = FileFields(0, 0, 0, 1).text("f").seal();
  std::vector<Case> cases = {
      {"ends after a complete block", Archive({whole}, false), "", 0, true},
      {"data announced beyond the end", Archive({announcing, BytesOf("short")}, false), "Unexpected end of archive", 3,
       false},
      {"header size below 7", Archive({tiny}, false), "", 3, false},
      {"data beyond any seek", Archive({huge}, false), "Unexpected end of archive", 3, false},
      {"cut inside a prefix", Archive({Bytes(whole.begin(), whole.begin() + 4)}, false), "Unexpected end of archive",
       3, false},
      {"cut after the prefix", Archive({Bytes(whole.begin(), whole.end() - 3)}, false), "Unexpected end of archive",
       3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted.Clear();
    ErrorReporter::Reset();
    ArchiveReader r;
    WriteFileBytes(dir / "t.quv", c.data);
    ASSERT_TRUE(r.Open((dir / "t.quv").c_str(), nullptr, false, false));
    ASSERT_TRUE(r.DetectArchive(false));
    while (r.ReadBlockHeader() != 0) r.MoveToNextBlock();
    EXPECT_EQ(ErrorReporter::ExitCode(), c.exitCode);
    EXPECT_EQ(r.endedWithoutEndBlock, c.endedCleanly);
    EXPECT_EQ(r.headerDamaged, c.exitCode == 3);
    if (c.message[0] != 0) {
      EXPECT_TRUE(scripted.HasLine(dir / "t.quv" + ": " + c.message)) << scripted.Log();
    } else if (c.exitCode == 0) {
      EXPECT_TRUE(scripted.lines.empty()) << scripted.Log();
    }
    // Each damage is said once, although the comment scan read the block first.
    EXPECT_LE(scripted.errorCount, 1) << scripted.Log();
  }
}

TEST_F(ReaderTest, EndBlockIsExpectedFromWhatWasRead) {
  // Entries of unpack version 29 and volumes of a set say that the writer
  // ends its archives with an end block; only older entries do not.
  struct Case {
    uint16_t mainFlags;
    uint8_t version;
    bool expected;
  };
  for (Case c : {Case{0, 29, true}, Case{0, 20, false}, Case{0x0001, 20, true}}) {
    SCOPED_TRACE(c.version);
    Bytes header = FileFields(0, 0, 0, 1).text("f").b;
    header[24] = c.version;
    Bytes data = SIGNATURE;
    Append(data, MainHeader(c.mainFlags));
    Append(data, Raw().bytes(header).seal());
    ArchiveReader r;
    WriteFileBytes(dir / "e.quv", data);
    ASSERT_TRUE(r.Open((dir / "e.quv").c_str(), nullptr, false, false));
    ASSERT_TRUE(r.DetectArchive(false));
    while (r.ReadBlockHeader() != 0) r.MoveToNextBlock();
    EXPECT_TRUE(r.endedWithoutEndBlock);
    EXPECT_EQ(r.EndBlockExpected(), c.expected);
  }
}

TEST_F(ReaderTest, NextBlockMustLieAfterTheCurrentOne) {
  // Packed sizes that wrap the offset around: to before the block, and into
  // the block's own header (41 bytes), where reading on would find the
  // header's bytes as blocks again and again.
  for (uint32_t low : {0xFFFFFF00u, 0xFFFFFFDCu}) {
    SCOPED_TRACE(low);
    scripted.Clear();
    ErrorReporter::Reset();
    ArchiveReader r;
    Bytes header = FileFields(0x0100, low, 0, 1).u32(0xFFFFFFFF).u32(0).text("w").seal();
    ASSERT_EQ(header.size(), 41u);
    WriteFileBytes(dir / "t.quv", Archive({header}));
    ASSERT_TRUE(r.Open((dir / "t.quv").c_str(), nullptr, false, false));
    ASSERT_TRUE(r.DetectArchive(false));
    EXPECT_EQ(r.ReadBlockHeader(), 0);
    EXPECT_EQ(ErrorReporter::ExitCode(), 3);
    EXPECT_TRUE(scripted.HasLine("The file \"???\" header is corrupt")) << scripted.Log();
  }
}

TEST_F(ReaderTest, SignatureSearchWindow) {
  struct Case {
    size_t offset;
    bool found;
  };
  for (Case c : {Case{0, true}, Case{3, false}, Case{7, true}, Case{1000, true},
                 Case{524278, true}, Case{524279, false}}) {
    SCOPED_TRACE(c.offset);
    Bytes data(c.offset, 'x');
    Append(data, SIGNATURE);
    Append(data, MainHeader());
    Append(data, EndBlock());
    ArchiveReader r;
    WriteFileBytes(dir / "s.exe", data);
    ASSERT_TRUE(r.Open((dir / "s.exe").c_str(), nullptr, false, false));
    EXPECT_EQ(r.DetectArchive(false), c.found);
    if (c.found) {
      EXPECT_EQ(r.archiveStart, static_cast<int64_t>(c.offset));
      EXPECT_EQ(r.Tell(), static_cast<int64_t>(c.offset + 20));
    }
  }
}

TEST_F(ReaderTest, MainHeaderChecks) {
  Bytes damaged = Archive({});
  damaged[7] ^= 0xFF;  // stored CRC of the main header
  WriteFileBytes(dir / "d.quv", damaged);
  EXPECT_FALSE(reader.OpenArchive((dir / "d.quv").c_str(), nullptr));
  EXPECT_TRUE(scripted.HasLine("The archive header is corrupt"));
  EXPECT_TRUE(scripted.HasLine("The archive is either in unknown format or damaged"));
  EXPECT_FALSE(reader.IsOpen());

  scripted.Clear();
  ArchiveReader accepting;
  ASSERT_TRUE(accepting.Open((dir / "d.quv").c_str(), nullptr, false, false));
  EXPECT_TRUE(accepting.DetectArchive(true));
  EXPECT_TRUE(scripted.HasLine("The archive header is corrupt"));
  EXPECT_EQ(ErrorReporter::ExitCode(), 3);  // damaged, even where it is read on
  ErrorReporter::Reset();

  // Encryption version above 36: not an archive, exit code 1, no message.
  scripted.Clear();
  Bytes future = SIGNATURE;
  Append(future, Raw().u16(0).u8(0x73).u16(0x0200).u16(0).u16(0).u32(0).u8(37).seal());
  WriteFileBytes(dir / "f.quv", future);
  ArchiveReader third;
  ASSERT_TRUE(third.Open((dir / "f.quv").c_str(), nullptr, false, false));
  EXPECT_FALSE(third.DetectArchive(false));
  EXPECT_EQ(ErrorReporter::ExitCode(), 1);
  EXPECT_TRUE(scripted.lines.empty());

  // Only the signature: no archive.
  WriteFileBytes(dir / "g.quv", SIGNATURE);
  ArchiveReader fourth;
  ASSERT_TRUE(fourth.Open((dir / "g.quv").c_str(), nullptr, false, false));
  EXPECT_FALSE(fourth.DetectArchive(false));
}

TEST_F(ReaderTest, CommentScan) {
  Bytes cmt = FileFields(0, 0, 0, 3, 0x7A).text("CMT").seal();
  Bytes file = FileFields(0, 0, 0, 1).text("a").seal();
  // A comment right after the main header is seen; the position stays.
  Open(Archive({cmt, file}));
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_TRUE(reader.commented);
  EXPECT_EQ(reader.Tell(), 20);
  // One after the first file header is not.
  ArchiveReader late;
  WriteFileBytes(dir / "late.quv", Archive({file, cmt}));
  ASSERT_TRUE(late.Open((dir / "late.quv").c_str(), nullptr, false, false));
  ASSERT_TRUE(late.DetectArchive(false));
  EXPECT_FALSE(late.commented);
}

TEST_F(ReaderTest, FindBlocks) {
  Bytes sub = FileFields(0, 0, 0, 3, 0x7A).text("ACL").seal();
  Bytes file = FileFields(0, 0, 0, 1).text("a").seal();
  Open(Archive({sub, file}));
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_GT(reader.FindBlockOfType(0x74), 0);
  EXPECT_STREQ(reader.fileHeader.name, "a");
  reader.Seek(20, SEEK_FROM_BEGIN);
  EXPECT_GT(reader.FindNamedSubBlock("ACL"), 0);
  reader.Seek(20, SEEK_FROM_BEGIN);
  EXPECT_EQ(reader.FindNamedSubBlock("acl"), 0);  // case counts
  reader.Seek(20, SEEK_FROM_BEGIN);
  EXPECT_EQ(reader.FindBlockOfType(0x79), 0);  // stops at the end block
}

TEST(DecodeUnicodeName, Forms) {
  const uint8_t name[] = {'A', 'B', 'C', 'D'};
  struct Case {
    Bytes enc;
    std::u16string expected;
  };
  std::vector<Case> cases = {
      {{0x04, 0x40, 0x10}, u"\u0410"},                     // high byte + low byte
      {{0x00, 0x00, 'x', 'y', 'z', 'w'}, u"xyzw"},          // four literal bytes
      {{0x00, 0x80, 0x34, 0x12}, u"\u1234"},                // full unit
      {{0x00, 0xC0, 0x01}, u"ABC"},                         // run of 3 from the name
      {{0x05, 0xC0, 0x80, 0x01}, u"\u0542\u0543"},          // corrected run: (A+1)+0x500 ...
  };
  for (const Case& c : cases) {
    wchar out[16];
    DecodeUnicodeName(name, sizeof(name), c.enc.data(), c.enc.size(), out, 16);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  // A full output is terminated in its last unit.
  wchar small[2];
  const Bytes literal = {0x00, 0x00, 'x', 'y', 'z'};
  DecodeUnicodeName(name, sizeof(name), literal.data(), literal.size(), small, 2);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(small[1], 0);
}

// Encrypted headers, laid out by hand: after the 13-byte main header every
// block is an 8-byte salt and the header, zero-filled to whole 16-byte blocks
// and encrypted from the IV. Key and IV of "secret12" with this salt (and
// the transform before version 36) come from tests/crypt/key_vectors.py.
const Bytes HEADER_SALT = {0x5A, 0x17, 0x00, 0xC3, 0x81, 0x42, 0xFE, 0x09};
const uint8_t HEADER_KEY[16] = {0x17, 0x59, 0xC8, 0x28, 0xE5, 0x5F, 0x57, 0x84,
                                0x0C, 0x0E, 0xDB, 0x90, 0xFF, 0x83, 0x2F, 0x8C};
const uint8_t HEADER_IV[16] = {0xB6, 0x37, 0x5D, 0xDD, 0xEB, 0x84, 0x47, 0x37,
                               0x0C, 0x6B, 0x7F, 0xE0, 0xBE, 0xC1, 0xA0, 0xF1};

Bytes Encrypted(Bytes block) {
  Bytes out = HEADER_SALT;
  block.resize((block.size() + 15) / 16 * 16, 0);
  AesEncryptor aes;
  aes.SetKey(HEADER_KEY, HEADER_IV);
  aes.EncryptBlocks(block.data(), block.size());
  Append(out, block);
  return out;
}

class EncryptedHeaderTest : public ReaderTest {
 protected:
  // A file header of 37 bytes with 5 bytes of data behind it (48 bytes from
  // the salt to the data), then the end block.
  void OpenArchive() {
    Bytes data = SIGNATURE;
    Append(data, MainHeader(0x0080));
    Append(data, Encrypted(FileFields(0, 5, 5, 5).text("a.txt").seal()));
    Append(data, BytesOf("hello"));
    Append(data, Encrypted(EndBlock()));
    Open(data);
  }
};

TEST_F(EncryptedHeaderTest, RightPasswordReadsEveryBlock) {
  strcpy(reader.password, "secret12");
  OpenArchive();
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_TRUE(reader.encryptedHeaders);
  ASSERT_EQ(reader.ReadBlockHeader(), 37);
  EXPECT_EQ(reader.lastBlockType, 0x74);
  EXPECT_STREQ(reader.fileHeader.name, "a.txt");
  EXPECT_EQ(reader.currentBlockOffset, 20);
  // The salt, the header with its 11 fill bytes, and the data.
  EXPECT_EQ(reader.followingBlockOffset, 20 + 8 + 48 + 5);
  reader.MoveToNextBlock();
  ASSERT_EQ(reader.ReadBlockHeader(), 7);
  EXPECT_EQ(reader.lastBlockType, 0x7B);
  EXPECT_EQ(reader.followingBlockOffset, 20 + 8 + 48 + 5 + 8 + 16);
  EXPECT_EQ(scripted.passwordPrompts, 0);
  EXPECT_EQ(ErrorReporter::ExitCode(), 0);
}

TEST_F(EncryptedHeaderTest, PasswordIsAskedOnceAndKeptInTheSettings) {
  scripted.passwords.push_back("secret12");
  OpenArchive();
  ASSERT_TRUE(reader.DetectArchive(false));
  while (reader.ReadBlockHeader() != 0 && reader.lastBlockType != 0x7B) reader.MoveToNextBlock();
  EXPECT_EQ(reader.lastBlockType, 0x7B);
  EXPECT_EQ(scripted.passwordPrompts, 1);
  EXPECT_STREQ(reader.password, "secret12");
}

TEST_F(EncryptedHeaderTest, WrongPasswordClosesTheArchiveWithExitCode3) {
  strcpy(reader.password, "secret13");
  OpenArchive();
  // The comment scan meets the first encrypted header already.
  ASSERT_TRUE(reader.DetectArchive(false));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(reader.headerDamaged);
  EXPECT_EQ(ErrorReporter::ExitCode(), 3);
  std::string expected = "CRC failed in the encrypted file " + (dir / "a.quv") + " (wrong password ?)";
  EXPECT_TRUE(scripted.HasLine(expected)) << scripted.Log();
  // Nothing taken from the noise: no entry message.
  EXPECT_EQ(scripted.errorCount, 1) << scripted.Log();
}

TEST_F(EncryptedHeaderTest, CutInsideTheSaltOrTheFirstBlockIsDamaged) {
  strcpy(reader.password, "secret12");
  Bytes data = SIGNATURE;
  Append(data, MainHeader(0x0080));
  Bytes header = Encrypted(FileFields(0, 5, 5, 5).text("a.txt").seal());
  for (size_t kept : {size_t{4}, size_t{8 + 10}}) {
    SCOPED_TRACE(kept);
    scripted.Clear();
    ErrorReporter::Reset();
    Bytes cut = data;
    cut.insert(cut.end(), header.begin(), header.begin() + static_cast<long>(kept));
    ArchiveReader r(reader.password);
    WriteFileBytes(dir / "c.quv", cut);
    ASSERT_TRUE(r.Open((dir / "c.quv").c_str(), nullptr, false, false));
    ASSERT_TRUE(r.DetectArchive(false));
    EXPECT_EQ(r.ReadBlockHeader(), 0);
    EXPECT_FALSE(r.endedWithoutEndBlock);
    EXPECT_EQ(ErrorReporter::ExitCode(), 3);
    EXPECT_TRUE(scripted.HasLine(dir / "c.quv" + ": Unexpected end of archive")) << scripted.Log();
  }
}

TEST(ExitCodes, CombiningRule) {
  struct Case {
    int first, second, result;
  };
  for (Case c : {Case{1, 3, 3}, Case{3, 1, 3}, Case{1, 2, 2}, Case{3, 2, 3}, Case{0, 255, 255},
                 Case{3, 255, 3}, Case{9, 3, 3}, Case{2, 6, 6}, Case{255, 1, 255}, Case{2, 1, 2}}) {
    ErrorReporter::Reset();
    if (c.first != 0) ErrorReporter::RecordExitCode(c.first);
    ErrorReporter::RecordExitCode(c.second);
    EXPECT_EQ(ErrorReporter::ExitCode(), c.result) << c.first << " then " << c.second;
  }
}

}  // namespace
