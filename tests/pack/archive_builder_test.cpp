// What the packer reads: a file is stored only while it is the file the
// listing saw, and never past the size it was listed with. Each test lists
// a tree, changes it before the files are read (as another program could
// while quv runs), packs and extracts. Every case runs on the archive
// thread, on job threads, and stored.
#include "pack/archive_builder.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/error_reporter.h"
#include "extract/extractor.h"
#include "scripted_report.h"
#include "support/text.h"
#include "test_files.h"

namespace {

struct Way {
  int threads;
  int method;
};

class ReadingTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
    // The file under test is t/s/a; a second one, so that two threads pack
    // side by side.
    mkdir((dir / "t").c_str(), 0755);
    mkdir((dir / "t/s").c_str(), 0755);
    WriteFileBytes(dir / "t/b", RandomBytes(3000, 2));
  }
  // Lists t, lets `change` act, packs and extracts into out/; the exit code.
  int PackAfter(const std::function<void()>& change) {
    PackOptions options;
    options.method = GetParam().method;
    options.threads = GetParam().threads;
    options.listFiles = false;
    {
      ArchiveBuilder builder;
      if (!builder.Gather({dir / "t"}, dir / "a.quv", options)) return -1;
      change();
      if (!builder.Begin()) return -1;
      builder.AddGathered();
      if (!builder.Finish()) return -1;
    }
    int code = ErrorReporter::ExitCode();
    mkdir((dir / "out").c_str(), 0755);
    ExtractCommand command;
    command.command[0] = 'X';
    command.fileMasks.Add("*");
    command.archiveNames.Add((dir / "a.quv").c_str());
    std::string prefix = dir / "out/";
    CopyTextBounded(command.extractionPath, prefix.c_str(), NAME_SIZE);
    AnsiToWide(command.extractionPath, command.wideExtractionPath, NAME_SIZE);
    RunExtraction(command);
    EXPECT_EQ(ErrorReporter::ExitCode(), 0) << "extraction: " << scripted.Log();
    return code;
  }
  bool Logged(const std::string& text) const { return scripted.Log().find(text) != std::string::npos; }
  TempDir dir;
};

TEST_P(ReadingTest, APathThatLeadsElsewhereAfterTheListingIsSkipped) {
  WriteFileBytes(dir / "secret", BytesOf("not given"));
  chmod((dir / "secret").c_str(), 0600);
  mkdir((dir / "elsewhere").c_str(), 0755);
  WriteFileBytes(dir / "elsewhere/a", BytesOf("not given either"));
  std::string a = dir / "t/s/a";
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* now;
  } cases[] = {
      {"a link", [&] { unlink(a.c_str()), symlink((dir / "secret").c_str(), a.c_str()); }, "a symbolic link"},
      // Opening it must not wait for a writer.
      {"a FIFO", [&] { unlink(a.c_str()), mkfifo(a.c_str(), 0644); }, "a FIFO"},
      {"a folder", [&] { unlink(a.c_str()), mkdir(a.c_str(), 0755); }, "a folder"},
      {"another file", [&] { rename((dir / "secret").c_str(), a.c_str()); }, "another file"},
      // Only the identity tells this one: the name at the end is no link.
      {"a linked folder above",
       [&] { RemoveTree(dir / "t/s"), symlink((dir / "elsewhere").c_str(), (dir / "t/s").c_str()); },
       "another file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    WriteFileBytes(a, BytesOf("listed"));
    EXPECT_EQ(PackAfter(c.change), EXIT_WARNING) << scripted.Log();
    EXPECT_TRUE(Logged(a + ": it changed into " + c.now + " after it was listed; skipped")) << scripted.Log();
    EXPECT_FALSE(FileExists(dir / "out/t/s/a"));
    EXPECT_TRUE(FileExists(dir / "out/t/b"));
    for (const char* path : {"a.quv", "out", "t"}) RemoveTree(dir / path);
    WriteFileBytes(dir / "secret", BytesOf("not given"));
  }
}

TEST_P(ReadingTest, ALinkTheListingFollowedIsStoredAsItsTarget) {
  WriteFileBytes(dir / "t/real", BytesOf("target"));
  symlink("../real", (dir / "t/s/a").c_str());
  EXPECT_EQ(PackAfter([] {}), 0) << scripted.Log();
  EXPECT_EQ(ReadFileBytes(dir / "out/t/s/a"), BytesOf("target"));
}

TEST_P(ReadingTest, AFileThatChangesSizeIsStoredAsFarAsItWasListed) {
  Bytes listed = RandomBytes(70000, 1);
  struct Case {
    const char* name;
    uint64_t listedSize;
    uint64_t sizeNow;
    const char* warning;
  } cases[] = {
      {"grows", 70000, 300000, "changed while packing: it was listed at 70000 bytes and grew; 70000 bytes are stored"},
      {"empty, grows", 0, 5000, "changed while packing: it was listed at 0 bytes and grew; 0 bytes are stored"},
      {"shrinks", 70000, 1000,
       "changed while packing: it was listed at 70000 bytes and ended after 1000; 1000 bytes are stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Bytes before(listed.begin(), listed.begin() + static_cast<long>(c.listedSize));
    WriteFileBytes(dir / "t/s/a", before);
    Bytes now = RandomBytes(static_cast<size_t>(c.sizeNow), 3);
    std::copy(listed.begin(), listed.begin() + static_cast<long>(std::min(c.listedSize, c.sizeNow)), now.begin());
    // Rewritten in place (the same inode), as a log file grows.
    EXPECT_EQ(PackAfter([&] { WriteFileBytes(dir / "t/s/a", now); }), EXIT_WARNING) << scripted.Log();
    EXPECT_TRUE(Logged(dir / "t/s/a: " + c.warning)) << scripted.Log();
    Bytes stored(now.begin(), now.begin() + static_cast<long>(std::min(c.listedSize, c.sizeNow)));
    EXPECT_EQ(ReadFileBytes(dir / "out/t/s/a"), stored);
    for (const char* path : {"a.quv", "out", "t"}) RemoveTree(dir / path);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadingTest, ::testing::Values(Way{1, 1}, Way{2, 1}, Way{1, 0}),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::to_string(info.param.threads) + "threads_m" +
                                  std::to_string(info.param.method);
                         });

}  // namespace
