// The actions run on the system as the script asks: the programs it starts,
// the temporary folder it extracts into, the files it deletes, the links it
// makes and the destination it remembers for the next run.
#include "run/post_actions.h"

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "run/action_rules.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/start_dialog.h"

namespace {

// The shell link class, spelt out so that no GUID library has to be linked
// (the interfaces come with their identifiers in the headers).
constexpr CLSID SHELL_LINK_CLASS = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr char TEMP_PREFIX[] = "QuvSFX";

// The temporary folder that ChooseTempFolder put into the destination box;
// RemoveTempFolder deletes no other.
ZERO_FILLED char chosenTempFolder[NAME_SIZE];

bool CurrentFolder(char* out) {
  DWORD length = GetCurrentDirectoryA(NAME_SIZE, out);
  if (length == 0 || length >= NAME_SIZE) {
    out[0] = 0;
    return false;
  }
  return true;
}

// Deletes a folder with everything in it. SHFileOperation takes a list of
// names that ends with an empty one.
void DeleteFolderTree(const char* folder) {
  char from[NAME_SIZE + 1];
  CopyTextBounded(from, folder, NAME_SIZE);
  from[TextLength(from) + 1] = 0;
  SHFILEOPSTRUCTA operation;
  FillBytes(&operation, 0, sizeof(operation));
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  SHFileOperationA(&operation);
}

bool IsExe(const char* extension) { return extension != nullptr && CompareNoCase(extension, ".exe") == 0; }

// Waits for a started program with the start dialog out of the way. Messages
// are taken off the queue unseen, so the hidden dialog reacts to nothing.
void WaitForProgram(HANDLE process) {
  HWND dialog = startDialog.window;
  bool hidden = false;
  if (dialog != nullptr && IsWindowVisible(dialog)) {
    ShowWindow(dialog, SW_HIDE);
    hidden = true;
  }
  WaitForInputIdle(process, 2000);
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
  if (hidden) ShowWindow(dialog, SW_SHOWNORMAL);
}

}  // namespace

void RunProgram(const char* commandLine, const char* commandTail, bool presetup, bool tempMode) {
  char command[SETUP_COMMAND_SIZE];
  CopyTextBounded(command, commandLine, SCRIPT_VALUE_SIZE);
  QuoteProgramName(command);
  AppendCommandTail(command, commandTail);

  SHELLEXECUTEINFOA info;
  FillBytes(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  info.nShow = SW_SHOWNORMAL;

  char parameters[SETUP_COMMAND_SIZE];
  char* file = SplitCommandLine(command, parameters);
  info.lpParameters = parameters;
  const char* extension = ExtensionStart(file);
  if (extension != nullptr && CompareNoCase(extension, ".inf") == 0) info.lpVerb = "Install";

  char fullName[NAME_SIZE];
  info.lpFile = file;
  if (TextLength(file) < NAME_SIZE && Exists(file, nullptr)) {
    FullPath(file, fullName);
    info.lpFile = fullName;
  } else if (presetup) {
    char withExe[NAME_SIZE];
    CopyTextBounded(withExe, file, sizeof(withExe));
    AppendTextBounded(withExe, ".exe", sizeof(withExe));
    if (TextLength(file) + 4 >= NAME_SIZE || !Exists(withExe, nullptr)) return;
  }

  if (!ShellExecuteExA(&info)) {
    // The second try lets the shell explain a failure in its own box.
    info.fMask &= ~SEE_MASK_FLAG_NO_UI;
    info.lpFile = command;
    if (!ShellExecuteExA(&info)) return;
  }
  if (info.hProcess != nullptr) {
    if (tempMode || presetup) WaitForProgram(info.hProcess);
    CloseHandle(info.hProcess);
  }
  if (IsExe(extension)) return;
  // A document is opened by some other program that may still be reading it:
  // give it time before the files can go away.
  Sleep(presetup ? 200 : tempMode ? 7000 : 1000);
}

void ChooseTempFolder(HWND dialog) {
  char temp[NAME_SIZE];
  DWORD length = GetTempPathA(NAME_SIZE, temp);
  if (length == 0 || length >= NAME_SIZE) temp[0] = 0;
  EnsureTrailingBackslash(temp, NAME_SIZE);
  for (int n = 0;; n++) {
    FormatText(chosenTempFolder, NAME_SIZE, "%s%s%d", temp, TEMP_PREFIX, n);
    if (GetFileAttributesA(chosenTempFolder) == INVALID_FILE_ATTRIBUTES) break;
  }
  SetDlgItemTextA(dialog, START_DESTINATION, chosenTempFolder);
}

void RemoveTempFolder() {
  char current[NAME_SIZE];
  if (!CurrentFolder(current)) return;
  if (!IsTempFolderName(current)) return;
  // Only the folder this run chose and made current: a folder of the same
  // naming that the module did not pick (the one it was started from, say)
  // is never removed.
  if (chosenTempFolder[0] == 0) return;
  char chosen[NAME_SIZE];
  FullPath(chosenTempFolder, chosen);
  if (CompareNoCase(chosen, current) != 0) return;
  SetCurrentDirectoryA("..");
  DeleteFolderTree(current);
}

void DeleteMatching(const char* mask) {
  if (!DeleteMaskStaysInside(mask)) return;
  char destination[NAME_SIZE];
  if (!CurrentFolder(destination)) return;
  char pattern[NAME_SIZE];
  CopyText(pattern, destination);
  EnsureTrailingBackslash(pattern, NAME_SIZE);
  // A cut mask could match what the script never named.
  if (TextLength(pattern) + TextLength(mask) >= NAME_SIZE) return;
  AppendText(pattern, mask);

  bool root = IsRootFolder(destination);
  bool wildcards = ContainsWildcards(mask, nullptr);
  FileFinder finder;
  finder.SetSearchPath(pattern);
  FindData entry;
  while (finder.NextEntry(&entry)) {
    const char* path = entry.name;
    SetFileAttributesA(path, 0);
    if (entry.isFolder && WindowsVersion() != 4) {
      // "*.*" at a drive root would otherwise empty the whole drive.
      if (root && wildcards) return;
      DeleteFolderTree(path);
    }
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES || DeleteFileA(path)) continue;
    // In use: out of the way under a new name, and gone at the next start of
    // Windows where the system can do that.
    char renamed[NAME_SIZE];
    for (int n = 0;; n++) {
      if (FormatText(renamed, sizeof(renamed), "%s.%d.tmp", path, n) >= sizeof(renamed) - 1) break;
      if (GetFileAttributesA(renamed) == INVALID_FILE_ATTRIBUTES) {
        if (MoveFileA(path, renamed) && WindowsVersion() != 0)
          MoveFileExA(renamed, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        break;
      }
    }
  }
}

void CreateShortcut(const char (*fields)[SCRIPT_FIELD_SIZE]) {
  int folderId = ShortcutFolderId(fields[0]);
  char target[NAME_SIZE];
  char arguments[SCRIPT_FIELD_SIZE];
  if (!SplitShortcutTarget(fields[1], target, arguments)) return;
  // The link is named after its target, not after the whole field with its
  // arguments (which could hold a slash or quotes).
  char targetName[NAME_SIZE];
  CopyText(targetName, target);
  FullPath(target, target);

  char folder[NAME_SIZE];
  SpecialFolderPath(folderId, folder);
  // Without the shell folder the link would land in the root of the drive.
  if (folder[0] == 0) return;
  char linkPath[NAME_SIZE];
  const char* name = fields[4][0] != 0 ? fields[4] : targetName;
  if (!FormLinkPath(folder, fields[2], name, linkPath)) return;
  char linkFolder[NAME_SIZE];
  CopyFolderPart(linkPath, linkFolder);

  MakePath(linkPath, nullptr, true);
  CreateShellLink(target, linkPath, fields[3][0] != 0 ? fields[3] : nullptr,
                  arguments[0] != 0 ? arguments : nullptr, fields[5][0] != 0 ? fields[5] : nullptr);
  if (linkFolder[0] != 0) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, linkFolder, nullptr);
}

bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* icon) {
  OleInitialize(nullptr);
  bool saved = false;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(SHELL_LINK_CLASS, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkA),
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(target);
    link->SetDescription(description != nullptr ? description : "");
    if (icon != nullptr) link->SetIconLocation(icon, 0);
    if (arguments != nullptr) link->SetArguments(arguments);
    char folder[NAME_SIZE];
    CopyTextBounded(folder, target, sizeof(folder));
    CutNamePart(folder);
    if (folder[0] != 0) link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&file)))) {
      WCHAR wideName[MAX_PATH];
      if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideName, MAX_PATH) != 0)
        saved = SUCCEEDED(file->Save(wideName, TRUE));
      file->Release();
    }
    link->Release();
  }
  OleUninitialize();
  return saved;
}

void SpecialFolderPath(int folderId, char* out) {
  out[0] = 0;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &list)) || list == nullptr) return;
  if (!SHGetPathFromIDListA(list, out)) out[0] = 0;
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator))) {
    allocator->Free(list);
    allocator->Release();
  }
}

void SaveDestination(const char* scriptDestination, const char* destination) {
  if (scriptDestination[0] == 0) return;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  char name[NAME_SIZE];
  SavedPathValueName(scriptDestination, name, sizeof(name));
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(destination),
                 static_cast<DWORD>(TextLength(destination) + 1));
  RegCloseKey(key);
}
