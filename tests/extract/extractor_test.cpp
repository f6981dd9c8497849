// Extraction of archives assembled with the header writer, hostile ones
// above all: every name lands inside the destination, damaged data is
// removed, and nothing outside the destination changes.
#include "extract/extractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/error_reporter.h"
#include "crypt/crc32.h"
#include "pack/header_writer.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

// One entry for ArchiveOf. Tests fill it with positional braces, so the order of the fields is
// part of how it is used.
struct Entry {
  std::string name;  // OEM bytes
  std::string data;
  uint16_t flags = 0;
  // When not empty, it is written as the encoded Unicode name, and the tests show that extraction
  // uses it instead of the OEM name.
  std::u16string wide;
  uint32_t attributes = ATTR_ARCHIVE;
  // Flips the lowest bit of the stored CRC, so the data fails its check.
  bool badCrc = false;
  int64_t declaredSize = -1;  // the unpacked size in the header, when not the data's
};

// Header followed by the raw data bytes; the packed and unpacked sizes are both the data length
// unless declaredSize replaces the unpacked one.
Bytes StoredEntry(const Entry& e) {
  EntryFields fields;
  fields.name = e.name;
  fields.flags = e.flags;
  fields.attributes = e.attributes;
  if (!e.wide.empty()) {
    fields.wideName = e.wide;
    fields.unicodeForm = UnicodeForm::Encoded;
  }
  fields.packedSize = fields.unpackedSize = e.data.size();
  // Only the unpacked size changes, so the archive holds fewer bytes than the header promises.
  if (e.declaredSize >= 0) fields.unpackedSize = static_cast<uint64_t>(e.declaredSize);
  fields.dataCrc = Crc32::Of(e.data.data(), e.data.size()) ^ (e.badCrc ? 1 : 0);
  // Fixed DOS time that StoredTreeWithEmptyFileAndFolder checks as year 2004, hour 11.
  fields.dosTime = 0x30F15A3D;
  Bytes b = HeaderWriter::Entry(fields);
  Append(b, BytesOf(e.data));
  return b;
}

Bytes ArchiveOf(const std::vector<Entry>& entries, uint16_t mainFlags = 0) {
  Bytes data = HeaderWriter::Signature();
  Append(data, HeaderWriter::MainHeader(mainFlags));
  for (const Entry& e : entries) Append(data, StoredEntry(e));
  Append(data, HeaderWriter::End(0));
  return data;
}

class ExtractTest : public testing::Test {
 protected:
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
    mkdir((dir / "dest").c_str(), 0755);
  }
  // Extracts into dir/dest and returns the exit code.
  int Extract(const Bytes& archive) {
    WriteFileBytes(dir / "in.quv", archive);
    ExtractCommand command;
    command.command[0] = 'X';
    command.fileMasks.Add("*");
    command.archiveNames.Add((dir / "in.quv").c_str());
    command.setModificationTime = 4;
    // The destination ends in a slash. The wide copy widens it byte by byte and runs to size()
    // inclusive, so the terminating nul is copied too.
    std::string prefix = dir / "dest/";
    snprintf(command.extractionPath, NAME_SIZE, "%s", prefix.c_str());
    for (size_t i = 0; i <= prefix.size(); i++) command.wideExtractionPath[i] = static_cast<wchar>(prefix[i]);
    RunExtraction(command);
    return ErrorReporter::ExitCode();
  }
  // Every path under dir that is neither inside dest/ nor the input archive; an entry that escaped
  // the destination shows up here.
  std::vector<std::string> Outside() {
    std::vector<std::string> all = ListTree(dir.Path()), outside;
    for (const std::string& p : all)
      if (p.rfind("dest/", 0) != 0 && p != "in.quv") outside.push_back(p);
    return outside;
  }
  TempDir dir;
};

TEST_F(ExtractTest, StoredTreeWithEmptyFileAndFolder) {
  int code = Extract(ArchiveOf({{"a.txt", "hello"},
                                {"sub\\b.bin", std::string("\0\1\2", 3)},
                                {"sub\\empty.txt", ""},
                                {"emptydir", "", ENTRY_FOLDER, u"", ATTR_DIRECTORY}}));
  EXPECT_EQ(code, 0) << scripted.Log();
  // A zero-length entry still makes a file, and a folder entry with no data makes an empty folder.
  EXPECT_EQ(ListTree(dir / "dest"),
            (std::vector<std::string>{"a.txt", "emptydir/", "sub/", "sub/b.bin", "sub/empty.txt"}));
  EXPECT_EQ(ReadFileBytes(dir / "dest/a.txt"), BytesOf("hello"));
  EXPECT_TRUE(scripted.HasLine("Extracting a.txt"));
  struct stat info;
  // The hour is compared in local time, against the DOS time set in StoredEntry.
  stat((dir / "dest/a.txt").c_str(), &info);
  struct tm local;
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2004);
  EXPECT_EQ(local.tm_hour, 11);
}

TEST_F(ExtractTest, HostileNamesStayInsideTheDestination) {
  // Each name tries a different way out: parent steps, a drive, a UNC share, a leading backslash,
  // forward slashes, a wide name, a drive-relative form, four dots and a POSIX absolute path.
  std::vector<Entry> entries = {
      {"..\\..\\up.txt", "1"},          {"C:\\drive.txt", "2"},
      {"\\\\server\\share\\unc.txt", "3"}, {"\\rooted.txt", "4"},
      {"a/../../slash.txt", "5"},       {"..\\dir\\..\\..\\deep.txt", "6"},
      {"x", "7", 0, u"..\\..\\wide.txt"}, {"C:..\\odd.txt", "8"},
      {"....\\dots.txt", "9"},           {"/etc/abs.txt", "10"},
  };
  Extract(ArchiveOf(entries));
  EXPECT_TRUE(Outside().empty()) << ::testing::PrintToString(Outside());
  std::vector<std::string> inside = ListTree(dir / "dest");
  // The escaping parts are dropped and the rest is kept, so /etc/abs.txt keeps its folder under
  // dest.
  for (const char* name : {"up.txt", "drive.txt", "unc.txt", "rooted.txt", "slash.txt", "deep.txt",
                           "wide.txt", "odd.txt", "dots.txt", "etc/abs.txt"})
    EXPECT_NE(std::find(inside.begin(), inside.end(), name), inside.end()) << name << "\n"
                                                                             << ::testing::PrintToString(inside);
}

TEST_F(ExtractTest, DotDotFolderEntriesDoNotTouchTheParent) {
  // Both name forms: the ANSI ".." and a Unicode name that is exactly "..".
  struct stat before, after;
  // Sets a known mode before the first stat, so the comparison does not depend on the umask.
  chmod((dir / "dest").c_str(), 0755);
  stat((dir / "dest").c_str(), &before);
  // Read-only and the fixed 2004 time are what applying the entry to dest itself would change.
  Entry ansi{"..", "", ENTRY_FOLDER, u"", ATTR_DIRECTORY | ATTR_READONLY};
  Entry wide{"x", "", ENTRY_FOLDER, u"..", ATTR_DIRECTORY | ATTR_READONLY};
  Extract(ArchiveOf({ansi, wide, {"ok.txt", "ok"}}));
  stat((dir / "dest").c_str(), &after);
  // Writing ok.txt moves the folder's time forward; the entries' 2004 time
  // would move it back.
  EXPECT_GE(after.st_mtime, before.st_mtime);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_TRUE(Outside().empty());
  EXPECT_TRUE(FileExists(dir / "dest/ok.txt"));
}

TEST_F(ExtractTest, LinksInTheDestinationAreNeverFollowed) {
  // dest/a leads outside, dest/f names a file outside, dest/d a folder outside.
  mkdir((dir / "outside").c_str(), 0755);
  WriteFileBytes(dir / "outside/target.txt", BytesOf("precious"));
  chmod((dir / "outside").c_str(), 0755);
  // Three links inside dest: a and d lead to the outside folder, and f leads to a file in it.
  symlink("../outside", (dir / "dest/a").c_str());
  symlink("../outside", (dir / "dest/d").c_str());
  symlink("../outside/target.txt", (dir / "dest/f").c_str());
  struct stat before, after;
  stat((dir / "outside").c_str(), &before);
  // A yes answer at the overwrite prompt lets entry f be written over the existing name.
  scripted.overwriteAnswers = {OVERWRITE_YES};
  Entry folder{"d", "", ENTRY_FOLDER, u"", ATTR_DIRECTORY | ATTR_READONLY};
  Entry wideThroughLink{"w", "wide", 0, u"a\\wide.txt"};
  int code = Extract(ArchiveOf({{"a\\b.txt", "through"}, wideThroughLink, folder, {"f", "new"}, {"ok.txt", "ok"}}));
  // a\b.txt is refused because its folder a is a link, yet the run still goes on and writes
  // ok.txt.
  EXPECT_EQ(code, 9) << scripted.Log();
  EXPECT_TRUE(scripted.HasLine("Cannot create " + (dir / "dest/a\\b.txt")));
  EXPECT_EQ(ListTree(dir / "outside"), std::vector<std::string>{"target.txt"});
  EXPECT_EQ(ReadFileBytes(dir / "outside/target.txt"), BytesOf("precious"));
  // Unchanged mode and time on outside show that the read-only folder entry d did not reach it
  // through its link.
  stat((dir / "outside").c_str(), &after);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // Overwriting the file entry replaced the link itself.
  struct stat replaced;
  // lstat, not stat, so a link that survived would not be followed to target.txt.
  ASSERT_EQ(lstat((dir / "dest/f").c_str(), &replaced), 0);
  EXPECT_TRUE(S_ISREG(replaced.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "dest/f"), BytesOf("new"));
  EXPECT_TRUE(FileExists(dir / "dest/ok.txt"));
}

TEST_F(ExtractTest, NamesWindowsRefusesAreOrdinaryNamesHere) {
  // Device names, colons and wildcard characters in either name form: a
  // POSIX file system holds them, so they are extracted as stored (the
  // module on Windows refuses or repairs them; the Wine tests cover that).
  Entry folder{"aux", "", ENTRY_FOLDER, u"", ATTR_DIRECTORY};
  // The wide name wins: the file appears as ab:c.txt, not abc.txt.
  Entry wideColon{"abc.txt", "stream?", 0, u"ab:c.txt"};
  Entry wideDevice{"dev.txt", "device", 0, u"NUL .txt"};
  int code = Extract(ArchiveOf({{"CON", "c"}, {"sub\\nul.txt", "n"}, {"what?.txt", "q"}, {"a<b>c|d*.txt", "r"},
                                folder, wideColon, wideDevice, {"ok.txt", "ok"}}));
  EXPECT_EQ(code, 0) << scripted.Log();
  EXPECT_EQ(ListTree(dir / "dest"), (std::vector<std::string>{"CON", "NUL .txt", "a<b>c|d*.txt", "ab:c.txt", "aux/",
                                                              "ok.txt", "sub/", "sub/nul.txt", "what?.txt"}));
  EXPECT_EQ(ReadFileBytes(dir / "dest/ab:c.txt"), BytesOf("stream?"));
}

TEST_F(ExtractTest, DamagedDataIsReportedAndRemoved) {
  // good.txt comes first, so it already exists when the damaged entry fails, and it must stay.
  int code = Extract(ArchiveOf({{"good.txt", "good"}, {"bad.txt", "bad data", 0, u"", ATTR_ARCHIVE, true}}));
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(scripted.HasLine("CRC failed in bad.txt")) << scripted.Log();
  EXPECT_FALSE(FileExists(dir / "dest/bad.txt"));
  EXPECT_TRUE(FileExists(dir / "dest/good.txt"));
}

TEST_F(ExtractTest, DataShorterThanDeclaredIsDamaged) {
  // The CRC covers the bytes there are; the declared size must be reached too.
  Entry shortData{"short.txt", std::string(6000, 'x')};
  // The archive holds 6000 bytes but the header claims 10000000. Their CRC matches, so only the
  // size check can catch it.
  shortData.declaredSize = 10000000;
  int code = Extract(ArchiveOf({shortData, {"good.txt", "good"}}));
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(scripted.HasLine("CRC failed in short.txt")) << scripted.Log();
  EXPECT_FALSE(FileExists(dir / "dest/short.txt"));
  EXPECT_TRUE(FileExists(dir / "dest/good.txt"));
}

TEST_F(ExtractTest, SizeNotKnownIsJudgedByItsCrc) {
  // An unpacked size of all ones without the large-size flag: the packer did
  // not know it. The data ends with the packed data, and the CRC decides.
  auto unknownSize = [](Entry e) {
    Bytes b = StoredEntry(e);
    // The header size is the little-endian 16-bit field at offsets 5 and 6.
    size_t headerSize = b[5] | b[6] << 8;
    // Bytes 11 to 14 hold the 32-bit unpacked size; all ones marks it as unknown.
    for (int i = 11; i < 15; i++) b[i] = 0xFF;
    // The header CRC is the low 16 bits of a CRC32 over the header from offset 2. It is recomputed
    // because the header no longer matches its stored CRC after the size bytes change.
    uint16_t crc = static_cast<uint16_t>(Crc32::Of(b.data() + 2, headerSize - 2));
    b[0] = static_cast<uint8_t>(crc);
    b[1] = static_cast<uint8_t>(crc >> 8);
    return b;
  };
  Bytes data = HeaderWriter::Signature();
  Append(data, HeaderWriter::MainHeader(0));
  Append(data, unknownSize({"streamed.txt", "from a pipe"}));
  Append(data, unknownSize({"damaged.txt", "from a pipe", 0, u"", ATTR_ARCHIVE, true}));
  Append(data, HeaderWriter::End(0));
  int code = Extract(data);
  // The 3 comes from the damaged entry alone; streamed.txt has a good CRC and is kept.
  EXPECT_EQ(code, 3) << scripted.Log();
  EXPECT_EQ(ReadFileBytes(dir / "dest/streamed.txt"), BytesOf("from a pipe"));
  EXPECT_FALSE(FileExists(dir / "dest/damaged.txt"));
  EXPECT_TRUE(scripted.HasLine("CRC failed in damaged.txt")) << scripted.Log();
  EXPECT_FALSE(scripted.HasLine("CRC failed in streamed.txt")) << scripted.Log();
}

TEST_F(ExtractTest, TruncatedArchives) {
  Bytes whole = ArchiveOf({{"first.txt", "first file"}, {"second.txt", std::string(1000, 's')}});
  size_t endSize = HeaderWriter::End(0).size();
  // The second file's 1000 bytes are the last thing before the end block, so its data starts here.
  size_t secondData = whole.size() - endSize - 1000;
  struct Case {
    const char* what;
    size_t cut;
    int code;
    bool secondExists;
  };
  // Cut where the end block would start: a warning that the archive may be
  // cut; inside a block: damaged.
  for (Case c : {Case{"after the last entry", whole.size() - endSize, 1, true},
                 Case{"inside the end block", whole.size() - 2, 3, true},
                 Case{"inside the data", secondData + 500, 3, false},
                 Case{"inside a header", secondData - 10, 3, false}}) {
    SCOPED_TRACE(c.what);
    // Each cut extracts into a new folder, so a file from an earlier case cannot satisfy the
    // checks.
    TempDir fresh;
    scripted.Clear();
    ErrorReporter::Reset();
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(c.cut));
    WriteFileBytes(fresh / "t.quv", cut);
    ExtractCommand command;
    command.command[0] = 'X';
    command.fileMasks.Add("*");
    command.archiveNames.Add((fresh / "t.quv").c_str());
    snprintf(command.extractionPath, NAME_SIZE, "%s/", fresh.Path().c_str());
    RunExtraction(command);
    // Only a cut exactly where the end block starts gives the warning 1; a cut inside any block
    // gives 3.
    EXPECT_EQ(ErrorReporter::ExitCode(), c.code) << scripted.Log();
    EXPECT_TRUE(FileExists(fresh / "first.txt"));
    // second.txt exists only when all of its data was read; a cut in its header or its data leaves
    // no file.
    EXPECT_EQ(FileExists(fresh / "second.txt"), c.secondExists);
  }
}

TEST_F(ExtractTest, ReservedAndVersionEntriesAreNotExtracted) {
  // Names starting with __QUV_ or __quv_ are skipped as the last path part, but a folder with such
  // a name is extracted with its file. The ENTRY_VERSION entry is skipped as well.
  Extract(ArchiveOf({{"__QUV_tmp1", "x"}, {"sub\\__quv_x", "x"}, {"__quv_dir\\file.txt", "kept"},
                     {"old.txt;2", "v", ENTRY_VERSION}, {"normal.txt", "n"}}));
  EXPECT_EQ(ListTree(dir / "dest"),
            (std::vector<std::string>{"__quv_dir/", "__quv_dir/file.txt", "normal.txt"}));
}

TEST_F(ExtractTest, OverwriteAnswers) {
  WriteFileBytes(dir / "dest/keep.txt", BytesOf("old"));
  WriteFileBytes(dir / "dest/replace.txt", BytesOf("old"));
  WriteFileBytes(dir / "dest/rename.txt", BytesOf("old"));
  // Answers are used in entry order. No keeps keep.txt, yes replaces replace.txt, and renamed
  // writes rename.txt's data under the next name in renames.
  scripted.overwriteAnswers = {OVERWRITE_NO, OVERWRITE_YES, OVERWRITE_RENAMED};
  scripted.renames = {"renamed.txt"};
  int code = Extract(ArchiveOf({{"keep.txt", "new"}, {"replace.txt", "new"}, {"rename.txt", "new"}}));
  EXPECT_EQ(code, 0) << scripted.Log();
  EXPECT_EQ(ReadFileBytes(dir / "dest/keep.txt"), BytesOf("old"));
  EXPECT_EQ(ReadFileBytes(dir / "dest/replace.txt"), BytesOf("new"));
  EXPECT_EQ(ReadFileBytes(dir / "dest/rename.txt"), BytesOf("old"));
  EXPECT_EQ(ReadFileBytes(dir / "dest/renamed.txt"), BytesOf("new"));
  EXPECT_EQ(scripted.overwritePrompts, 3);
}

using ExtractDeathTest = ExtractTest;

TEST_F(ExtractDeathTest, CancelAtTheOverwritePromptEndsWith255) {
  WriteFileBytes(dir / "dest/b.txt", BytesOf("old"));
  // The statement runs in a child process, which exits with 255 when b.txt's prompt is cancelled.
  // The answer is queued inside the statement so that it belongs to the child, and the files it
  // wrote remain for the checks below.
  EXPECT_EXIT(
      {
        scripted.overwriteAnswers = {OVERWRITE_CANCEL};
        Extract(ArchiveOf({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}}));
      },
      testing::ExitedWithCode(255), "");
  // a.txt was written before the prompt, b.txt kept its old data, and c.txt was never reached.
  EXPECT_TRUE(FileExists(dir / "dest/a.txt"));
  EXPECT_EQ(ReadFileBytes(dir / "dest/b.txt"), BytesOf("old"));
  EXPECT_FALSE(FileExists(dir / "dest/c.txt"));
}

TEST_F(ExtractTest, NothingToExtractIsAWarning) {
  // The only entry has a reserved name, so nothing is extracted and the code is the warning 1.
  EXPECT_EQ(Extract(ArchiveOf({{"__quv_only", "x"}})), 1);
  EXPECT_TRUE(scripted.HasLine("No files to extract")) << scripted.Log();
}

TEST_F(ExtractTest, NotAnArchive) {
  WriteFileBytes(dir / "plain.txt", BytesOf("just text"));
  ExtractCommand command;
  command.command[0] = 'X';
  command.fileMasks.Add("*");
  command.archiveNames.Add((dir / "plain.txt").c_str());
  // No extraction path is set; the input is not an archive, so nothing is written.
  RunExtraction(command);
  EXPECT_EQ(ErrorReporter::ExitCode(), 1);  // nothing extracted, and the log says why
  EXPECT_EQ(scripted.Log(), "! No files to extract\n");
}

}  // namespace
