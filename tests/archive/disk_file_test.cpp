/*
 * Checks how DiskFile seeks, closes and reports errors, and which files it deletes when it is
 * destroyed or when CloseAll runs. The checks also cover the role of PositionKeeper, how names are
 * derived from wide paths, how links are replaced, how failed presizing is handled and the limit
 * of the shared file table. Before each test the fixture clears the scripted reporter and
 * ErrorReporter, then writes a 100-byte file. The death tests run their body in a child process,
 * so a forced exit code can be checked in the parent.
 */
#include "archive/disk_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "archive/error_reporter.h"
#include "scripted_report.h"
#include "test_files.h"

namespace {

class DiskFileTest : public testing::Test {
 protected:
  // Resetting both reporters here keeps a log line or exit code from one test from leaking into
  // the next; "hundred" holds 100 'h' bytes, so end-relative offsets have known results.
  void SetUp() override {
    scripted.Clear();
    ErrorReporter::Reset();
    WriteFileBytes(dir / "hundred", Bytes(100, 'h'));
  }
  TempDir dir;
};

TEST_F(DiskFileTest, SeekRules) {
  DiskFile f;
  EXPECT_TRUE(f.Seek(5, SEEK_FROM_BEGIN));  // closed: succeeds, does nothing
  ASSERT_TRUE(f.Open((dir / "hundred").c_str(), nullptr, false, false));
  // Offset -10 from the end of 100 bytes gives 90; the next step, -5 from the current position,
  // gives 85.
  EXPECT_TRUE(f.Seek(-10, SEEK_FROM_END));
  EXPECT_EQ(f.Tell(), 90);
  EXPECT_TRUE(f.Seek(-5, SEEK_FROM_CURRENT));
  EXPECT_EQ(f.Tell(), 85);
  // Turning reporting off lets the bad seek simply return false instead of going through the
  // reporter.
  f.reportErrors = false;
  EXPECT_FALSE(f.Seek(-10, SEEK_FROM_BEGIN));
  EXPECT_EQ(f.Length(), 100);
  EXPECT_EQ(f.Tell(), 85);  // Length keeps the position
}

TEST_F(DiskFileTest, CloseCountsEvenWhenClosed) {
  DiskFile f;
  // Closing a file that was never opened still returns true and increments closeCount, so the
  // count tracks calls, not open files.
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.closeCount, 1);
  ASSERT_TRUE(f.Open((dir / "hundred").c_str(), nullptr, false, false));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(f.closeCount, 2);
}

TEST_F(DiskFileTest, PositionKeeperSkipsAReopenedFile) {
  DiskFile f;
  ASSERT_TRUE(f.Open((dir / "hundred").c_str(), nullptr, false, false));
  f.Seek(40, SEEK_FROM_BEGIN);
  {
    // The keeper saves 40 and restores it after the inner seek to 10.
    PositionKeeper keeper(f);
    f.Seek(10, SEEK_FROM_BEGIN);
  }
  EXPECT_EQ(f.Tell(), 40);
  {
    // Here the file is closed and reopened inside the keeper's scope, so the keeper leaves the new
    // position 7 in place.
    PositionKeeper keeper(f);
    f.Close();
    ASSERT_TRUE(f.Open((dir / "hundred").c_str(), nullptr, false, false));
    f.Seek(7, SEEK_FROM_BEGIN);
  }
  EXPECT_EQ(f.Tell(), 7);
}

TEST_F(DiskFileTest, DestroyingAnOpenOutputDeletesIt) {
  {
    // The output is still open when its destructor runs, so it is removed; the input opened below
    // stays on disk.
    DiskFile out;
    ASSERT_TRUE(out.Create((dir / "partial").c_str(), nullptr));
    out.Write("abc", 3);
  }
  EXPECT_FALSE(FileExists(dir / "partial"));
  {
    DiskFile in;
    ASSERT_TRUE(in.Open((dir / "hundred").c_str(), nullptr, false, false));
  }
  EXPECT_TRUE(FileExists(dir / "hundred"));
}

TEST_F(DiskFileTest, WideNameIsUsedAndAnsiNameDerived) {
  std::u16string wide = u"\u00e9t\u00e9";
  std::string path = dir.Path() + "/";
  // Each byte of the narrow directory path becomes one UTF-16 unit, which holds only for an ASCII
  // directory path.
  std::u16string full(path.begin(), path.end());
  full += wide;
  DiskFile f;
  ASSERT_TRUE(f.Create(nullptr, full.c_str()));
  // The narrow name is expected to be the UTF-8 encoding of the wide one.
  EXPECT_EQ(std::string(f.name), path + "\xC3\xA9t\xC3\xA9");
  f.Close();
  EXPECT_TRUE(FileExists(path + "\xC3\xA9t\xC3\xA9"));
}

TEST_F(DiskFileTest, CloseAllDeletesOutputsAndClosesInputs) {
  DiskFile in, out;
  ASSERT_TRUE(in.Open((dir / "hundred").c_str(), nullptr, false, false));
  ASSERT_TRUE(out.Create((dir / "out").c_str(), nullptr));
  EXPECT_TRUE(DiskFile::CloseAll());
  EXPECT_FALSE(in.IsOpen());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_FALSE(FileExists(dir / "out"));
  EXPECT_TRUE(FileExists(dir / "hundred"));
}

TEST_F(DiskFileTest, CloseAllKeepsWhatExistedBefore) {
  // Only what the run made goes: never a node that was there, such as a
  // FIFO or a file that was being overwritten.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // This file already exists, so Create below overwrites it rather than making it.
  WriteFileBytes(dir / "old", BytesOf("old"));
  DiskFile fifo, old, fresh;
  ASSERT_TRUE(fifo.Create((dir / "fifo").c_str(), nullptr));
  ASSERT_TRUE(old.Create((dir / "old").c_str(), nullptr));
  ASSERT_TRUE(fresh.Create((dir / "fresh").c_str(), nullptr));
  // Of the three outputs, only "fresh" was made by this run, so it alone is deleted.
  EXPECT_TRUE(DiskFile::CloseAll());
  struct stat info;
  EXPECT_TRUE(lstat((dir / "fifo").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_TRUE(FileExists(dir / "old"));
  EXPECT_FALSE(FileExists(dir / "fresh"));
}

TEST_F(DiskFileTest, CreateReplacesALinkInsteadOfWritingThroughIt) {
  WriteFileBytes(dir / "target", BytesOf("target"));
  // One link points at a real file and one points at nothing.
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  for (const char* name : {"link", "dangling"}) {
    DiskFile f;
    ASSERT_TRUE(f.Create((dir / name).c_str(), nullptr)) << name;
    f.Write("new", 3);
    f.Close();
    struct stat info;
    // lstat reports a regular file, so the link itself was replaced; the target keeps its bytes
    // and "nowhere" is never created.
    EXPECT_TRUE(lstat((dir / name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) << name;
    EXPECT_EQ(ReadFileBytes(dir / name), BytesOf("new"));
  }
  EXPECT_EQ(ReadFileBytes(dir / "target"), BytesOf("target"));
  EXPECT_FALSE(FileExists(dir / "nowhere"));
}

TEST_F(DiskFileTest, FailedPresizingRewinds) {
  // A size the file system refuses (here a file size limit; FAT32 and a
  // nearly full disk do the same) must not leave the position behind.
  DiskFile f;
  ASSERT_TRUE(f.Create((dir / "sized").c_str(), nullptr));
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // The limit is 1 MiB against a 10 MiB request; SIGXFSZ is ignored so the write that is too large
  // fails instead of killing the process.
  small.rlim_cur = 1 << 20;
  auto handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  f.SetLengthAndRewind(10 << 20);
  // The limit and handler are restored before any check, so a failure cannot leave them in place
  // for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(f.Tell(), 0);
  f.Write("data", 4);
  // A length of 4 after writing 4 bytes shows no presized space was left behind.
  EXPECT_EQ(f.Length(), 4);
}

// CloseAll reaches only 256 entries, so the 257th open file is left open.
TEST_F(DiskFileTest, A257thFileIsNotInTheTable) {
  std::vector<DiskFile> files(257);
  for (DiskFile& f : files) ASSERT_TRUE(f.Open((dir / "hundred").c_str(), nullptr, false, false));
  EXPECT_TRUE(DiskFile::CloseAll());
  for (int i = 0; i < 256; i++) EXPECT_FALSE(files[i].IsOpen());
  EXPECT_TRUE(files[256].IsOpen());
}

TEST_F(DiskFileTest, OpenFailureIsLoggedWithoutExitCode) {
  DiskFile f;
  // A missing input logs "Cannot open" but keeps exit code 0; a create in a folder that does not
  // exist sets exit code 9.
  EXPECT_FALSE(f.OpenOrReport((dir / "missing").c_str(), nullptr));
  EXPECT_TRUE(scripted.HasLine("Cannot open " + (dir / "missing")));
  EXPECT_EQ(ErrorReporter::ExitCode(), 0);
  EXPECT_FALSE(f.CreateOrReport((dir / "no/such/folder").c_str(), nullptr));
  EXPECT_EQ(ErrorReporter::ExitCode(), 9);
}

using DiskFileDeathTest = DiskFileTest;

TEST_F(DiskFileDeathTest, WriteFailureEndsTheRunWithFiveAndDeletesOutputs) {
  // The write to /dev/full always fails; after one scripted retry the answer is Cancel, the run
  // exits with 5, and the open output is deleted first.
  EXPECT_EXIT(
      {
        DiskFile output;
        output.Create((dir / "unfinished").c_str(), nullptr);
        DiskFile full;
        full.Open("/dev/full", nullptr, true, false);
        scripted.retryWriteAnswers = 1;  // Retry once, then Cancel
        full.Write("data", 4);
      },
      testing::ExitedWithCode(5), "");
  // This check runs in the parent after the child has exited.
  EXPECT_FALSE(FileExists(dir / "unfinished"));
}

TEST_F(DiskFileDeathTest, ReadFailureEndsTheRunWithTwo) {
  // Open fails on a folder; forcing an unopened descriptor makes Read fail and end the run with 2.
  EXPECT_EXIT(
      {
        DiskFile f;
        f.Open(dir.Path().c_str(), nullptr, false, false);  // fails: a folder
        f.handle = 12345;  // a descriptor that is not open
        f.Read(nullptr, 1);
      },
      testing::ExitedWithCode(2), "");
}

}  // namespace
