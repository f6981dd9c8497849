// Multi-volume sets written byte by byte here, from the block layout alone
// (not with the packer): entries and a comment cut across volumes, the move
// from volume to volume, the CRC of each part, missing volumes and the prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "extract/sub_block_data.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

// The 16-bit header CRC over bytes 2 to the end, then the header size.
Bytes Seal(Bytes header) {
  header[5] = static_cast<uint8_t>(header.size());
  header[6] = static_cast<uint8_t>(header.size() >> 8);
  uint32_t crc = Crc32::Of(header.data() + 2, header.size() - 2);
  header[0] = static_cast<uint8_t>(crc);
  header[1] = static_cast<uint8_t>(crc >> 8);
  return header;
}

Bytes Prefix(uint8_t type, uint16_t flags) {
  Bytes b = {0, 0, type};
  Put16(b, flags);
  Put16(b, 0);
  return b;
}

// Signature and main header: flag 0x0010 says the names use the new numbering.
Bytes VolumeStart(bool newNumbering) {
  Bytes b = {'Q', 'u', 'v', '!', 0x1A, 0x07, 0x00};
  Bytes main = Prefix(0x73, newNumbering ? 0x0011 : 0x0001);
  Put16(main, 0);
  Put32(main, 0);
  Append(b, Seal(main));
  return b;
}

Bytes End(bool nextVolume) { return Seal(Prefix(0x7B, nextVolume ? 0x0001 : 0)); }

// A stored part of an entry: `crc` is the whole data's CRC in the last part
// and the part's own in the others. Type 0x74 (file) or 0x7A (sub-block).
Bytes Part(uint8_t type, const std::string& name, uint16_t flags, const Bytes& data, uint32_t unpackedSize,
           uint32_t crc, uint32_t attributes = 0x20) {
  Bytes h = Prefix(type, flags);
  Put32(h, static_cast<uint32_t>(data.size()));
  Put32(h, unpackedSize);
  h.push_back(2);          // made on Win32
  Put32(h, crc);
  Put32(h, 0x5A2C6C21);    // 2025-01-12 13:33:02
  h.push_back(29);         // unpack version
  h.push_back(0x30);       // stored
  Put16(h, static_cast<uint32_t>(name.size()));
  Put32(h, attributes);
  Append(h, BytesOf(name));
  Bytes b = Seal(h);
  Append(b, data);
  return b;
}

uint32_t CrcOf(const Bytes& b) { return Crc32::Of(b.data(), b.size()); }
Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

constexpr uint16_t FROM_PREVIOUS = 0x0001;
constexpr uint16_t GOES_ON = 0x0002;

class VolumeSetTest : public testing::Test {
 protected:
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
    mkdir((dir / "dest").c_str(), 0755);
    whole = RandomBytes(3000, 14);
    small = BytesOf("first file");
    last = BytesOf("after the cut");
  }

  // Three volumes: a whole file, then `whole` cut 1000 + 1500 + 500, then
  // another file in the last volume.
  std::vector<Bytes> ThreeVolumes(bool newNumbering = true) {
    Bytes a = Slice(whole, 0, 1000), b = Slice(whole, 1000, 1500), c = Slice(whole, 2500, 500);
    Bytes v1 = VolumeStart(newNumbering), v2 = VolumeStart(newNumbering), v3 = VolumeStart(newNumbering);
    Append(v1, Part(0x74, "small.txt", 0, small, 10, CrcOf(small)));
    Append(v1, Part(0x74, "dir\\cut.bin", GOES_ON, a, 3000, CrcOf(a)));
    Append(v1, End(true));
    Append(v2, Part(0x74, "dir\\cut.bin", FROM_PREVIOUS | GOES_ON, b, 3000, CrcOf(b)));
    Append(v2, End(true));
    Append(v3, Part(0x74, "dir\\cut.bin", FROM_PREVIOUS, c, 3000, CrcOf(whole)));
    Append(v3, Part(0x74, "last.txt", 0, last, 13, CrcOf(last)));
    Append(v3, End(false));
    return {v1, v2, v3};
  }

  // Writes the first names.size() volumes: fewer names leave the rest missing.
  void WriteSet(const std::vector<Bytes>& volumes, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < volumes.size(); i++) WriteFileBytes(dir / names[i], volumes[i]);
  }

  int Extract(const std::string& first, bool test = false) {
    ExtractCommand command;
    command.command[0] = 'X';
    command.fileMasks.Add("*");
    command.archiveNames.Add((dir / first).c_str());
    command.testOnly = test;
    std::string prefix = dir / "dest/";
    snprintf(command.extractionPath, NAME_SIZE, "%s", prefix.c_str());
    RunExtraction(command);
    return ErrorReporter::ExitCode();
  }

  TempDir dir;
  Bytes whole, small, last;
};

TEST_F(VolumeSetTest, EntryCutAcrossThreeVolumes) {
  WriteSet(ThreeVolumes(), {"set.part1.quv", "set.part2.quv", "set.part3.quv"});
  EXPECT_EQ(Extract("set.part1.quv"), 0) << scripted.Log();
  EXPECT_EQ(ReadFileBytes(dir / "dest/small.txt"), small);
  EXPECT_EQ(ReadFileBytes(dir / "dest/dir/cut.bin"), whole);
  EXPECT_EQ(ReadFileBytes(dir / "dest/last.txt"), last);
  EXPECT_EQ(scripted.Log(),
            "Extracting small.txt\nExtracting dir\\cut.bin\nExtracting from set.part2.quv\n"
            "Extracting from set.part3.quv\nExtracting last.txt\n");
  EXPECT_EQ(scripted.volumePrompts, 0);
}

TEST_F(VolumeSetTest, OldNumberingAndTheOtherNumberingOnDisk) {
  // Old numbering as announced, and new numbering announced but the files
  // named the old way: the other numbering is tried before asking.
  for (bool announcedNew : {false, true}) {
    SCOPED_TRACE(announcedNew);
    scripted.Clear();
    ErrorReporter::Reset();
    RemoveTree(dir / "dest");
    mkdir((dir / "dest").c_str(), 0755);
    WriteSet(ThreeVolumes(announcedNew), {"set.quv", "set.q00", "set.q01"});
    EXPECT_EQ(Extract("set.quv"), 0) << scripted.Log();
    EXPECT_EQ(ReadFileBytes(dir / "dest/dir/cut.bin"), whole);
    EXPECT_EQ(ReadFileBytes(dir / "dest/last.txt"), last);
    EXPECT_EQ(scripted.volumePrompts, 0);
  }
}

TEST_F(VolumeSetTest, TestingWalksTheSetWithoutWriting) {
  WriteSet(ThreeVolumes(), {"set.part1.quv", "set.part2.quv", "set.part3.quv"});
  EXPECT_EQ(Extract("set.part1.quv", true), 0) << scripted.Log();
  EXPECT_EQ(ListTree(dir / "dest"), std::vector<std::string>{});
}

TEST_F(VolumeSetTest, DamagedMiddlePartIsToldAndTheRestExtracts) {
  std::vector<Bytes> set = ThreeVolumes();
  set[1][set[1].size() - 7 - 100] ^= 0x40;  // a data byte of the middle part
  WriteSet(set, {"set.part1.quv", "set.part2.quv", "set.part3.quv"});
  EXPECT_EQ(Extract("set.part1.quv"), 3);
  EXPECT_TRUE(scripted.HasLine("Packed data CRC failed in dir\\cut.bin")) << scripted.Log();
  EXPECT_TRUE(scripted.HasLine("CRC failed in dir\\cut.bin"));
  EXPECT_FALSE(FileExists(dir / "dest/dir/cut.bin"));
  EXPECT_EQ(ReadFileBytes(dir / "dest/last.txt"), last);
}

TEST_F(VolumeSetTest, WrongPartCrcAloneOnlyWarnsInTheLog) {
  // The header of the first part holds a wrong CRC of its packed bytes while
  // the data is whole: the line is logged, the file is still right.
  std::vector<Bytes> set = ThreeVolumes();
  Bytes a = Slice(whole, 0, 1000);
  Bytes v1 = VolumeStart(true);
  Append(v1, Part(0x74, "small.txt", 0, small, 10, CrcOf(small)));
  Append(v1, Part(0x74, "dir\\cut.bin", GOES_ON, a, 3000, CrcOf(a) ^ 1));
  Append(v1, End(true));
  set[0] = v1;
  WriteSet(set, {"set.part1.quv", "set.part2.quv", "set.part3.quv"});
  Extract("set.part1.quv");
  EXPECT_TRUE(scripted.HasLine("Packed data CRC failed in dir\\cut.bin")) << scripted.Log();
  EXPECT_EQ(ReadFileBytes(dir / "dest/dir/cut.bin"), whole);
  EXPECT_EQ(ReadFileBytes(dir / "dest/last.txt"), last);
}

TEST_F(VolumeSetTest, MissingVolumeEndsTheSetAsAnError) {
  // The volume holding the end of the cut file, and one holding only later
  // files: the prompt is cancelled, nothing half-written stays, and the run
  // is not a success.
  std::vector<Bytes> set = ThreeVolumes();
  WriteSet(set, {"set.part1.quv", "set.part2.quv"});
  EXPECT_NE(Extract("set.part1.quv"), 0);
  EXPECT_TRUE(scripted.HasLine("The required volume is absent")) << scripted.Log();
  EXPECT_EQ(scripted.volumePrompts, 1);
  EXPECT_EQ(ReadFileBytes(dir / "dest/small.txt"), small);
  EXPECT_FALSE(FileExists(dir / "dest/dir/cut.bin"));

  // Everything extracted from the first volume; the second is missing.
  scripted.Clear();
  ErrorReporter::Reset();
  Bytes v1 = VolumeStart(true);
  Append(v1, Part(0x74, "small.txt", 0, small, 10, CrcOf(small)));
  Append(v1, End(true));
  WriteFileBytes(dir / "whole.part1.quv", v1);
  EXPECT_EQ(Extract("whole.part1.quv"), 1);
  EXPECT_GT(scripted.errorCount, 0);
  EXPECT_TRUE(scripted.HasLine("The required volume is absent"));
}

TEST_F(VolumeSetTest, PromptNamesTheVolumeElsewhere) {
  std::vector<Bytes> set = ThreeVolumes();
  WriteSet(set, {"set.part1.quv", "set.part2.quv", "moved-away.bin"});
  scripted.nextVolumes = {dir / "nothing-here", dir / "moved-away.bin"};
  EXPECT_EQ(Extract("set.part1.quv"), 0) << scripted.Log();
  EXPECT_EQ(scripted.volumePrompts, 2);
  EXPECT_EQ(ReadFileBytes(dir / "dest/dir/cut.bin"), whole);
  EXPECT_TRUE(scripted.HasLine("Extracting from moved-away.bin"));
}

TEST_F(VolumeSetTest, VolumeEndingWithoutEndBlock) {
  // A writer that ends a volume right after the data; an entry that is not
  // extracted is passed over into the next volume by the driver.
  std::vector<Bytes> set = ThreeVolumes();
  set[0].resize(set[0].size() - 7);
  set[1].resize(set[1].size() - 7);
  WriteSet(set, {"set.part1.quv", "set.part2.quv", "set.part3.quv"});
  ExtractCommand command;
  command.command[0] = 'X';
  command.fileMasks.Add("last.txt");
  command.archiveNames.Add((dir / "set.part1.quv").c_str());
  std::string prefix = dir / "dest/";
  snprintf(command.extractionPath, NAME_SIZE, "%s", prefix.c_str());
  RunExtraction(command);
  EXPECT_EQ(ErrorReporter::ExitCode(), 0) << scripted.Log();
  EXPECT_EQ(ListTree(dir / "dest"), std::vector<std::string>{"last.txt"});
}

using VolumeSetDeathTest = VolumeSetTest;

TEST_F(VolumeSetDeathTest, NextVolumeThatIsNoArchiveIsFatal) {
  std::vector<Bytes> set = ThreeVolumes();
  WriteSet(set, {"set.part1.quv", "set.part2.quv"});
  WriteFileBytes(dir / "set.part3.quv", BytesOf("not an archive at all"));
  EXPECT_EXIT(Extract("set.part1.quv"), testing::ExitedWithCode(2), "");
  EXPECT_FALSE(FileExists(dir / "dest/dir/cut.bin"));
}

TEST(VolumeSetComment, CommentCutAcrossVolumes) {
  TempDir dir;
  scripted.Clear();
  ErrorReporter::Reset();
  Bytes text = BytesOf(";The script\r\nTitle=Cut in two\r\n");
  Bytes a = Slice(text, 0, 9), b = Slice(text, 9, text.size() - 9);
  Bytes v1 = VolumeStart(true), v2 = VolumeStart(true);
  Append(v1, Part(0x7A, "CMT", GOES_ON, a, static_cast<uint32_t>(text.size()), CrcOf(a), 0));
  Append(v1, End(true));
  Append(v2, Part(0x7A, "CMT", FROM_PREVIOUS, b, static_cast<uint32_t>(text.size()), CrcOf(text), 0));
  Append(v2, End(false));
  WriteFileBytes(dir / "c.part1.quv", v1);
  WriteFileBytes(dir / "c.part2.quv", v2);
  ArchiveReader reader;
  ASSERT_TRUE(reader.OpenArchive((dir / "c.part1.quv").c_str(), nullptr));
  Array<uint8_t> comment;
  ASSERT_TRUE(ReadComment(reader, comment)) << scripted.Log();
  EXPECT_EQ(Bytes(comment.Data(), comment.Data() + comment.Size()), text);
  EXPECT_EQ(ErrorReporter::ExitCode(), 0);
}

}  // namespace
