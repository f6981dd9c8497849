// Security descriptors and streams: what is accepted from an archive, and
// what extraction on a system without them does.
#include "extract/ntfs_extras.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "pack/header_writer.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

// S-1-1-0 (Everyone): revision 1, one sub-authority, authority 1, value 0.
Bytes Everyone() { return {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}; }

// A self-relative descriptor: owner and group Everyone, a DACL that lets
// Everyone read. 72 bytes, laid out by the published structure.
Bytes Descriptor() {
  Bytes d = {1, 0};
  Put16(d, 0x8004);  // self-relative, DACL present
  Put32(d, 20);      // owner
  Put32(d, 32);      // group
  Put32(d, 0);       // no SACL
  Put32(d, 44);      // DACL
  Append(d, Everyone());
  Append(d, Everyone());
  Bytes acl = {2, 0};
  Put16(acl, 28);  // ACL size
  Put16(acl, 1);   // one entry
  Put16(acl, 0);
  Bytes ace = {0, 0};  // allowed, no inheritance
  Put16(ace, 20);
  Put32(ace, 0x1200A9);  // read and execute
  Append(ace, Everyone());
  Append(acl, ace);
  Append(d, acl);
  return d;
}

TEST(NtfsExtras, SelfRelativeDescriptors) {
  Bytes good = Descriptor();
  ASSERT_EQ(good.size(), 72u);
  EXPECT_TRUE(IsSelfRelativeDescriptor(good.data(), good.size()));
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } damaged[] = {
      {"revision", 0, 2},
      {"not self-relative", 3, 0x00},
      {"owner past the end", 4, 70},
      {"group offset beyond the data", 9, 1},
      {"owner with 16 sub-authorities", 21, 16},
      {"DACL size past the end", 46, 29},
      {"two entries in a one-entry list", 48, 2},
      {"entry larger than its list", 54, 21},
      {"entry of 3 bytes", 54, 3},
  };
  for (const Case& c : damaged) {
    Bytes d = good;
    d[c.at] = c.value;
    EXPECT_FALSE(IsSelfRelativeDescriptor(d.data(), d.size())) << c.what;
  }
  EXPECT_FALSE(IsSelfRelativeDescriptor(good.data(), 19));
  EXPECT_FALSE(IsSelfRelativeDescriptor(good.data(), 71));
  // A SACL is checked like the DACL once its flag says it is there.
  Bytes withSacl = good;
  withSacl[2] = 0x14;
  withSacl[12] = 44;
  EXPECT_TRUE(IsSelfRelativeDescriptor(withSacl.data(), withSacl.size()));
  withSacl[12] = 60;
  EXPECT_FALSE(IsSelfRelativeDescriptor(withSacl.data(), withSacl.size()));
}

Bytes Utf16(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) Put16(b, c);
  return b;
}

bool Take(const Bytes& subData, wchar* out, size_t size) {
  Array<uint8_t> a;
  a.Append(subData.data(), subData.size());
  return TakeStreamName(a, out, size);
}

TEST(NtfsExtras, StreamNames) {
  struct Case {
    std::u16string name;
    bool accepted;
    std::u16string taken;
  } cases[] = {
      {u":notes", true, u":notes"},
      {u":Zone.Identifier:$DATA", true, u":Zone.Identifier:$DATA"},
      {u":x:$data", true, u":x:$data"},
      {u":\u00e9t\u00e9", true, u":\u00e9t\u00e9"},
      {std::u16string(u":ok\0:$INDEX_ALLOCATION", 22), true, u":ok"},  // ends at the zero unit
      {u"notes", false, u""},                                        // no colon: another file
      {u":", false, u""},
      {u"::$DATA", false, u""},                                      // the file's own data
      {u":x:$INDEX_ALLOCATION", false, u""},                        // a folder
      {u":x:y", false, u""},
      {u":..\\..\\evil", false, u""},
      {u":a/b", false, u""},
      {u"\\\\.\\PhysicalDrive0", false, u""},
      {u":bell\u0007", false, u""},
      {u":" + std::u16string(256, u'n'), false, u""},
  };
  for (const Case& c : cases) {
    wchar out[300];
    bool accepted = Take(Utf16(c.name), out, 300);
    EXPECT_EQ(accepted, c.accepted) << std::string(c.name.begin(), c.name.end());
    if (accepted && c.accepted) {
      EXPECT_EQ(std::u16string(out), c.taken);
    }
  }
  // A name longer than the caller's buffer is refused, not cut.
  wchar small[4];
  EXPECT_FALSE(Take(Utf16(u":abcd"), small, 4));
  // An odd last byte is not part of a character.
  Bytes odd = Utf16(u":ab");
  odd.push_back('c');
  wchar out[8];
  ASSERT_TRUE(Take(odd, out, 8));
  EXPECT_EQ(std::u16string(out), u":ab");
}

// On this system the sub-blocks are passed over, with one notice for the
// whole run, and the files themselves are extracted.
TEST(NtfsExtras, PassedOverWithOneNotice) {
  TempDir dir;
  scripted.Clear();
  ErrorReporter::Reset();
  Bytes archive = HeaderWriter::Signature();
  Append(archive, HeaderWriter::MainHeader(0));
  for (const char* file : {"a.txt", "b.txt"}) {
    EntryFields entry;
    entry.name = file;
    entry.packedSize = entry.unpackedSize = 4;
    entry.dataCrc = Crc32::Of("data", 4);
    Append(archive, HeaderWriter::Entry(entry));
    Append(archive, BytesOf("data"));
    Bytes descriptor = Descriptor();
    Bytes stream = BytesOf("hidden");
    for (const char* kind : {"ACL", "STM"}) {
      EntryFields sub;
      sub.blockType = BLOCK_SUB;
      sub.name = kind;
      sub.attributes = 0;
      const Bytes& data = kind[0] == 'A' ? descriptor : stream;
      if (kind[0] == 'S') {
        sub.subData = Utf16(u":hidden");
      }
      sub.packedSize = sub.unpackedSize = data.size();
      sub.dataCrc = Crc32::Of(data.data(), data.size());
      Append(archive, HeaderWriter::Entry(sub));
      Append(archive, data);
    }
  }
  Append(archive, HeaderWriter::End(0));
  WriteFileBytes(dir / "s.quv", archive);
  mkdir((dir / "out").c_str(), 0755);
  ExtractCommand command;
  command.command[0] = 'X';
  command.fileMasks.Add("*");
  command.archiveNames.Add((dir / "s.quv").c_str());
  command.restoreSecurity = true;
  std::string prefix = dir / "out/";
  snprintf(command.extractionPath, NAME_SIZE, "%s", prefix.c_str());
  RunExtraction(command);
  EXPECT_EQ(ErrorReporter::ExitCode(), 0);
  EXPECT_EQ(ListTree(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(scripted.Log(),
            "Extracting a.txt\n"
            "Streams and security descriptors stored with the files are not restored on this system\n"
            "Extracting b.txt\n");
}

}  // namespace
