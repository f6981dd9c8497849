/*
 * Tests the helpers that build and split setup commands, place shortcuts, and guard folders,
 * deletions and temp names. Most tests are tables of input and expected output, each row run
 * through one call. The ShortcutTarget fixture moves the process into a scratch folder holding
 * app.exe and "My App.exe", then moves it back afterwards. Splitting and resolving program names
 * depend on which files exist in that folder. Its tests add more files, some with names that are
 * prefixes of the real ones.
 */
#include "run/action_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/text.h"
#include "test_files.h"

namespace {

TEST(SetupCommand, TailIsAppendedWhole) {
  struct Case {
    const char* command;
    const char* tail;
    const char* result;
  } cases[] = {
      {"setup.exe /S", " -s", "setup.exe /S -s"},
      {"setup.exe", "/S", "setup.exe /S"},
      {"setup.exe", "", "setup.exe"},
  };
  // Each result has exactly one space between command and tail, whether or not the tail began with
  // one, and an empty tail adds nothing.
  for (const Case& c : cases) {
    char command[SETUP_COMMAND_SIZE];
    CopyText(command, c.command);
    AppendCommandTail(command, c.tail);
    EXPECT_STREQ(command, c.result);
  }
  // The longest value and the longest tail still fit.
  std::string value(SCRIPT_VALUE_SIZE - 1, 'v'), tail(NAME_SIZE - 1, 't');
  char command[SETUP_COMMAND_SIZE];
  CopyText(command, value.c_str());
  AppendCommandTail(command, tail.c_str());
  EXPECT_EQ(std::string(command), value + " " + tail);
}

TEST(SetupCommand, SplitIntoFileAndParameters) {
  struct Case {
    const char* line;
    const char* file;
    const char* parameters;
    const char* retry;  // the line as the split leaves it
  } cases[] = {
      {"setup.exe /S -s", "setup.exe", "/S -s", "setup.exe"},
      {"\"C:\\My Dir\\setup.exe\" /S", "C:\\My Dir\\setup.exe", " /S", "\"C:\\My Dir\\setup.exe"},
      {"\"C:\\My Dir\\setup.exe\"", "C:\\My Dir\\setup.exe", "", "\"C:\\My Dir\\setup.exe"},
      {"setup.exe/S", "setup.exe", "/S", "setup.exe"},
      {"\"no closing quote", "no closing quote", "", "\"no closing quote"},
      {"\"a/b\" /x", "a/b", " /x", "\"a/b"},
      {"readme.txt", "readme.txt", "", "readme.txt"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    char command[SETUP_COMMAND_SIZE], parameters[SETUP_COMMAND_SIZE];
    CopyText(command, c.line);
    // For an unquoted line the separating space is dropped ("/S -s"), while after a closing quote
    // it stays (" /S"). A slash also ends an unquoted file name ("setup.exe/S"), but not a quoted
    // one ("a/b").
    const char* file = SplitCommandLine(command, parameters);
    EXPECT_STREQ(file, c.file) << c.line;
    EXPECT_STREQ(parameters, c.parameters) << c.line;
    // The command buffer is cut where the file name ends: the closing quote and everything after
    // it are gone, but an opening quote stays.
    EXPECT_STREQ(command, c.retry) << c.line;
  }
}

TEST(Shortcut, FolderKinds) {
  // Upper and lower case select the same folder ("s"), and an unknown letter or an empty string
  // falls back to the desktop.
  EXPECT_EQ(ShortcutFolderId("P"), FOLDER_PROGRAMS);
  EXPECT_EQ(ShortcutFolderId("programs"), FOLDER_PROGRAMS);
  EXPECT_EQ(ShortcutFolderId("s"), FOLDER_START_MENU);
  EXPECT_EQ(ShortcutFolderId("T"), FOLDER_STARTUP);
  EXPECT_EQ(ShortcutFolderId("D"), FOLDER_DESKTOP);
  EXPECT_EQ(ShortcutFolderId("x"), FOLDER_DESKTOP);
  EXPECT_EQ(ShortcutFolderId(""), FOLDER_DESKTOP);
}

// Runs in a scratch folder that holds app.exe and "My App.exe", as the
// destination does when the Shortcut commands run.
class ShortcutTarget : public testing::Test {
 protected:
  void SetUp() override {
    // getcwd with a null buffer allocates the path, so it is copied into saved_ and freed. The
    // files are written through dir_ before the chdir, so the tests can then reach them by
    // relative names.
    char* old = getcwd(nullptr, 0);
    saved_ = old;
    free(old);
    WriteFileBytes(dir_ / "app.exe", BytesOf("x"));
    WriteFileBytes(dir_ / "My App.exe", BytesOf("x"));
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  // The working directory belongs to the whole process, so without this every later test would run
  // inside the scratch folder.
  void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

 private:
  TempDir dir_;
  std::string saved_;
};

TEST_F(ShortcutTarget, SplitsWhereAnExistingFileEnds) {
  struct Case {
    const char* field;
    const char* target;
    const char* arguments;
  } cases[] = {
      {"app.exe", "app.exe", ""},
      {"app.exe -x -y", "app.exe", "-x -y"},
      {"app.exe    -x", "app.exe", "-x"},
      {"app.exe/S", "app.exe", "/S"},
      {"My App.exe --go", "My App.exe", "--go"},
      {"\"app.exe\" -x", "app.exe", " -x"},
      {"\"My App.exe\"", "My App.exe", ""},
      {"\"unclosed -x", "unclosed -x", ""},
      {"missing.exe -x", "missing.exe -x", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char target[NAME_SIZE], arguments[SCRIPT_FIELD_SIZE];
    // The target ends where the field names an existing file, so "My App.exe --go" splits after
    // the name's inner space. "missing.exe -x" stays whole as the target because no such file
    // exists. Spaces after an unquoted target are dropped, but after a quoted one they stay, and
    // an unclosed quote makes the rest of the field the target.
    ASSERT_TRUE(SplitShortcutTarget(c.field, target, arguments)) << c.field;
    EXPECT_STREQ(target, c.target) << c.field;
    EXPECT_STREQ(arguments, c.arguments) << c.field;
  }
}

TEST_F(ShortcutTarget, SetupNamesWithSpacesRunWhatTheAuthorWrote) {
  // A planted "My" must not be taken for the start of "My App.exe".
  WriteFileBytes("My", BytesOf("planted"));
  struct Case {
    const char* value;
    const char* file;
    const char* parameters;
  } cases[] = {
      {"My App.exe /q", "My App.exe", " /q"},
      {"My App.exe", "My App.exe", ""},
      {"My App.exe/S x", "My App.exe", "/S x"},
      {"\"My App.exe\" /q", "My App.exe", " /q"},
      {"app.exe -x", "app.exe", "-x"},
      {"notepad readme.txt", "notepad", "readme.txt"},
  };
  for (const Case& c : cases) {
    char command[SETUP_COMMAND_SIZE], parameters[SETUP_COMMAND_SIZE];
    CopyText(command, c.value);
    // After resolving, the split ends the program at "My App.exe" even though a file called "My"
    // exists. " /q" keeps its leading space, as SplitCommandLine gives for a quoted name. "app.exe
    // -x" has no space in its name and gives "-x", and "notepad readme.txt" matches no file and
    // splits at the space.
    ResolveProgramName(command);
    EXPECT_STREQ(SplitCommandLine(command, parameters), c.file) << c.value;
    EXPECT_STREQ(parameters, c.parameters) << c.value;
  }
}

TEST_F(ShortcutTarget, SetupProgramsWithoutExeRunTheLongestExistingName) {
  ASSERT_EQ(mkdir("tools", 0755), 0);
  WriteFileBytes("tools/prep.exe", BytesOf("x"));
  WriteFileBytes("tools/My Prep.exe", BytesOf("x"));
  WriteFileBytes("tools/My.exe", BytesOf("planted"));
  struct Case {
    const char* value;
    const char* file;
    const char* parameters;
  } cases[] = {
      {"tools\\prep /q", "tools\\prep.exe", "/q"},
      {"tools\\prep", "tools\\prep.exe", ""},
      {"tools\\prep/q x", "tools\\prep.exe", "/q x"},
      {"\"tools\\prep\" /q", "tools\\prep.exe", " /q"},
      {"\"tools\\prep", "tools\\prep.exe", ""},
      {"tools\\My Prep /q", "tools\\My Prep.exe", " /q"},  // not the planted tools\My.exe
      {"tools\\My Prep", "tools\\My Prep.exe", ""},
      {"app -x", "app.exe", "-x"},
      {"app.exe -x", "app.exe", "-x"},  // as written
      {"My App /q", "My App.exe", " /q"},
  };
  for (const Case& c : cases) {
    char command[SETUP_COMMAND_SIZE], parameters[SETUP_COMMAND_SIZE];
    CopyText(command, c.value);
    // A name written without .exe resolves to the existing name with .exe added, and the longer
    // match wins: "tools\My Prep" finds "My Prep.exe", not "My.exe". Backslashes in the values
    // reach files created with forward slashes. Names containing a space come back with " /q" and
    // names without one with "/q", matching quoted and unquoted splits.
    EXPECT_TRUE(ResolveProgramName(command)) << c.value;
    EXPECT_STREQ(SplitCommandLine(command, parameters), c.file) << c.value;
    EXPECT_STREQ(parameters, c.parameters) << c.value;
  }
  // Found in no form: the value is left to the caller as it was.
  for (const char* value : {"tools\\missing /q", "\"tools\\missing\" /q", "missing -x", ""}) {
    char command[SETUP_COMMAND_SIZE];
    CopyText(command, value);
    EXPECT_FALSE(ResolveProgramName(command)) << value;
    EXPECT_STREQ(command, value);
  }
}

TEST_F(ShortcutTarget, SetupPathsCutByASpaceAndFoundNowhereAreRefused) {
  ASSERT_EQ(mkdir("Tools", 0755), 0);
  WriteFileBytes("Tools/My Tool.exe", BytesOf("x"));
  WriteFileBytes("Tools/prep.exe", BytesOf("x"));
  // The shell would start "C:\Program" (or a planted "Tools\My.exe").
  WriteFileBytes("Tools/My.exe", BytesOf("planted"));
  // "Program.exe" beside the folder "Program Files" is no program of a path
  // that goes on into that folder.
  ASSERT_EQ(mkdir("Drive", 0755), 0);
  ASSERT_EQ(mkdir("Drive/Program Files", 0755), 0);
  WriteFileBytes("Drive/Program.exe", BytesOf("planted"));
  struct Case {
    const char* value;
    bool refused;
  } cases[] = {
      {"C:\\Program Files\\x.exe", true},
      {"C:\\Program Files\\x.exe /q", true},
      {"Tools\\Other Tool.exe /q", true},
      {"Tools\\My Tool.exe /q", false},     // exists: quoted and started
      {"Tools\\My Tool.exe", false},
      {"\"C:\\Program Files\\x.exe\" /q", false},  // the author's quotes decide
      {"notepad readme.txt", false},         // a bare name: the shell's search
      {"missing.exe /M", false},
      {"My App.exe /q", false},
      {"C:\\tools\\setup.exe/S x y", false},  // a slash ends the program first
      {"C:\\tools\\setup.exe", false},       // no space: nothing is cut
      {"", false},
      {"Tools\\prep /q", false},             // Tools\prep.exe
      {"Drive\\Program Files\\Quv Missing\\x.exe /X", true},
      {"Drive\\Program Files\\x.exe", true},
      {"Drive\\Program /x", false},           // no folder of that name: Program.exe it is
  };
  // A value is refused when a space cuts an unquoted path with a folder part and no form of it
  // exists: "Tools\Other Tool.exe /q" is refused, while "Tools\My Tool.exe /q" exists and passes.
  // "Drive\Program Files\x.exe" is refused although Drive/Program.exe exists, because the path
  // goes on into the existing folder "Program Files". Quoted values, bare names, values without a
  // space, and a slash ending the program first all pass.
  for (const Case& c : cases) EXPECT_EQ(ProgramNameUnresolved(c.value), c.refused) << c.value;
  char command[SETUP_COMMAND_SIZE];
  CopyText(command, "Drive\\Program Files\\Quv Missing\\x.exe /X");
  // ResolveProgramName also fails on a value that ProgramNameUnresolved refuses.
  EXPECT_FALSE(ResolveProgramName(command));
}

TEST_F(ShortcutTarget, LongTargetsAreRefused) {
  char target[NAME_SIZE], arguments[SCRIPT_FIELD_SIZE];
  std::string longName(SCRIPT_FIELD_SIZE - 1, 'n');
  // An unquoted name of SCRIPT_FIELD_SIZE - 1 bytes that matches no file would be the whole
  // target, and it is refused rather than cut. The quoted name has NAME_SIZE characters, one more
  // than target can hold with its terminator.
  EXPECT_FALSE(SplitShortcutTarget(longName.c_str(), target, arguments));
  std::string quoted = "\"" + std::string(NAME_SIZE, 'q') + "\" -x";
  EXPECT_FALSE(SplitShortcutTarget(quoted.c_str(), target, arguments));
  // Long arguments after a short target are cut, not refused.
  std::string longArguments = "app.exe " + std::string(SCRIPT_FIELD_SIZE - 1 - 8, 'a');
  EXPECT_TRUE(SplitShortcutTarget(longArguments.c_str(), target, arguments));
  EXPECT_STREQ(target, "app.exe");
  // 8 is the length of "app.exe ", so this expects every byte after the split point to be in
  // arguments.
  EXPECT_EQ(TextLength(arguments), static_cast<size_t>(SCRIPT_FIELD_SIZE - 1 - 8));
}

TEST(Shortcut, LinkPaths) {
  struct Case {
    const char* folder;
    const char* subFolder;
    const char* name;
    const char* path;
  } cases[] = {
      {"C:\\Desktop", "", "app.exe", "C:\\Desktop\\app.exe.lnk"},
      {"C:\\Desktop\\", "", "My App", "C:\\Desktop\\My App.lnk"},
      {"C:\\Programs", "Tools", "app.exe", "C:\\Programs\\Tools\\app.exe.lnk"},
      {"C:\\Programs", "Demo\\Tools\\", "bin\\app.exe", "C:\\Programs\\Demo\\Tools\\app.exe.lnk"},
      {"C:\\Desktop", "", "Readme.LNK", "C:\\Desktop\\Readme.LNK"},
      {"C:\\Desktop", "", "v1.0", "C:\\Desktop\\v1.0.lnk"},
  };
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    // Folder, sub-folder and the last part of the name are joined by single backslashes, whatever
    // trailing backslashes the inputs carry, and any folder part of the name ("bin\") is dropped.
    // ".lnk" is added unless the name already ends in it, even in upper case. A dot elsewhere in
    // the name ("v1.0") does not count as an extension.
    EXPECT_TRUE(FormLinkPath(c.folder, c.subFolder, c.name, out)) << c.name;
    EXPECT_STREQ(out, c.path) << c.name;
  }
  char out[NAME_SIZE + 1];
  // The byte one past NAME_SIZE must still be 'G' afterwards: a path too long for NAME_SIZE fails
  // without writing beyond the buffer.
  out[NAME_SIZE] = 'G';
  std::string longSub(NAME_SIZE - 20, 's');
  EXPECT_FALSE(FormLinkPath("C:\\Programs", longSub.c_str(), "application.exe", out));
  EXPECT_EQ(out[NAME_SIZE], 'G');
}

TEST(Shortcut, LinkFoldersStayInsideTheirSpecialFolder) {
  struct Case {
    const char* subFolder;
    bool inside;
  } cases[] = {
      {"", true},            {"Tools", true},          {"Demo\\Tools\\", true},  {"a\\..\\b", true},
      {"a\\b\\..\\..\\c", true}, {"a\\..", true},       {".\\a", true},           {"a/../b", true},
      {"..", false},         {"..\\Startup", false},   {"a\\..\\..\\x", false},  {".\\..\\x", false},
      {"a/../../x", false},  {".. \\x", false},        {"...\\x", false},        {"a\\\\..\\..\\x", false},
  };
  // A sub-folder passes when its ".." steps do not climb above the start: "a\b\..\..\c" returns to
  // the top and passes, while "a\..\..\x" goes one above and fails. Forward slashes count as
  // separators. ".. " and "..." are refused, as is a ".." behind a doubled backslash.
  for (const Case& c : cases) EXPECT_EQ(LinkFolderStaysInside(c.subFolder), c.inside) << c.subFolder;
}

TEST(Guards, RootFolders) {
  struct Case {
    const char* folder;
    bool root;
  } cases[] = {
      {"C:\\", true},           {"C:", true},
      {"C:\\a", false},         {"C:\\Program Files\\Demo", false},
      {"\\\\srv\\share", true}, {"\\\\srv\\share\\", true},
      {"\\\\srv\\share\\dir", false},
  };
  // A drive with or without its backslash counts as a root, as does a \\server\share with or
  // without a trailing backslash. Any folder below them does not.
  for (const Case& c : cases) EXPECT_EQ(IsRootFolder(c.folder), c.root) << c.folder;
}

TEST(Guards, SameFolderNames) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"C:\\Program Files\\Demo", "C:\\Program Files\\Demo", true},
      {"C:\\Program Files\\Demo\\", "c:\\program files\\demo", true},
      {"sub", "sub\\", true},
      {"C:\\Program Files\\Demo", "C:\\Program Files\\Demo2", false},
      {"C:\\Users\\me\\Documents", "C:\\Program Files\\Demo", false},
      {"C:\\Downloads", "", false},
      {"", "", false},
  };
  // Letter case and a trailing backslash are ignored, "Demo" is still told from "Demo2", and an
  // empty name matches nothing, not even another empty name.
  for (const Case& c : cases) EXPECT_EQ(SameFolderName(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(Guards, DeleteMasksStayInsideTheDestination) {
  struct Case {
    const char* mask;
    bool inside;
  } cases[] = {
      {"*.tmp", true},           {"sub\\*.*", true},     {"old.txt", true},      {"a..b\\*", true},
      {".hidden", true},         {"..\\*", false},       {"sub\\..\\..\\x", false}, {"sub\\..", false},
      {".. \\*", false},        {"...\\*", false},      {"\\*", false},         {"\\\\srv\\share\\*", false},
      {"C:\\*", false},         {"C:*", false},          {"a.txt:stream", false}, {"", false},
      {"sub/../../*", false},
  };
  // A mask passes when it is relative, contains no ":" for a drive or stream, and has no ".." step
  // leaving the destination. Even "sub\..", which ends at the destination itself, is refused.
  // Dotted names other than ".." ("a..b", ".hidden") pass, while ".. ", "..." and an empty mask
  // are refused.
  for (const Case& c : cases) EXPECT_EQ(DeleteMaskStaysInside(c.mask), c.inside) << c.mask;
}

TEST(Guards, TempFolderNames) {
  struct Case {
    const char* path;
    bool own;
  } cases[] = {
      {"C:\\Temp\\QuvSFX0", true}, {"C:\\Temp\\quvsfx12", true}, {"QuvSFX7", true},
      {"C:\\Temp\\QuvSFX", false}, {"C:\\Temp\\QuvSFXold", false}, {"C:\\Temp\\QuvSFX1a", false},
      {"C:\\QuvSFX1\\", false},    {"C:\\Temp\\Quv", false},       {"C:\\", false},
      {"C:\\Temp\\QuvSFX4294967295", true}, {"C:\\Temp\\QuvSFX42949672950", false},
  };
  // The last path part must be QuvSFX in either letter case followed only by digits, with at least
  // one digit and no trailing backslash. 4294967295, the largest 32-bit unsigned value, is
  // accepted, and one more digit is not.
  for (const Case& c : cases) EXPECT_EQ(IsTempFolderName(c.path), c.own) << c.path;
}

TEST(Guards, TempFolderNamesAreFreshAndRemovable) {
  char first[NAME_SIZE], second[NAME_SIZE];
  // The base already ends in a backslash, and the name follows it directly, so both results start
  // with C:\Temp\QuvSFX.
  ASSERT_TRUE(FormTempFolderName("C:\\Temp\\", first));
  ASSERT_TRUE(FormTempFolderName("C:\\Temp\\", second));
  EXPECT_EQ(std::string(first).rfind("C:\\Temp\\QuvSFX", 0), 0u) << first;
  // What the run makes, its cleanup recognises.
  EXPECT_TRUE(IsTempFolderName(first)) << first;
  EXPECT_TRUE(IsTempFolderName(second)) << second;
  // 32 random bits: the same name twice in a row would be a broken source.
  EXPECT_STRNE(first, second);
  // A name that would be cut is no name.
  std::string longTemp(NAME_SIZE - 10, 't');
  // A base of NAME_SIZE - 10 bytes leaves ten bytes, too few for "QuvSFX", a number of up to ten
  // digits and the terminator.
  EXPECT_FALSE(FormTempFolderName(longTemp.c_str(), first));
}

}  // namespace
