// The actions run on the system as the script asks: the programs it starts,
// the temporary folder it extracts into, the files it deletes, the links it
// makes and the destination it remembers for the next run.
#include "run/post_actions.h"

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "archive/error_reporter.h"
#include "run/action_rules.h"
#include "run/sfx_run.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/strings.h"
#include "support/text.h"
#include "ui/report.h"
#include "ui/win32/dialog_ids.h"
#include "ui/win32/start_dialog.h"

namespace {

// The shell link class, spelt out so that no GUID library has to be linked
// (the interfaces come with their identifiers in the headers).
constexpr CLSID SHELL_LINK_CLASS = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Fresh names tried when a folder of the name exists already: another
// process is making them on purpose, and the run gives up.
constexpr int TEMP_FOLDER_ATTEMPTS = 8;

// The temporary folder that ChooseTempFolder made and put into the
// destination box; RemoveTempFolder deletes no other.
ZERO_FILLED char chosenTempFolder[NAME_SIZE];

// The well-known accounts that keep full access to the temporary folder:
// LocalSystem (S-1-5-18) runs installer services; the Administrators group
// (S-1-5-32-544).
constexpr BYTE SYSTEM_SID[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
constexpr BYTE ADMINISTRATORS_SID[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

// Appends an entry that gives `sid` full access to the folder and to all
// that is made in it. The list's buffer has room (the caller sized it).
void AllowFullAccess(ACL* list, const void* sid) {
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  WORD sidLength = static_cast<WORD>(8 + 4 * bytes[1]);
  auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(reinterpret_cast<BYTE*>(list) + list->AclSize);
  entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  entry->Header.AceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  entry->Header.AceSize = static_cast<WORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLength);
  entry->Mask = FILE_ALL_ACCESS;
  CopyBytes(&entry->SidStart, sid, sidLength);
  list->AclSize = static_cast<WORD>(list->AclSize + entry->Header.AceSize);
  list->AceCount++;
}

// Creates a folder that must be new, reachable only by the user who runs the
// module (and the system and the administrators): its access list holds
// those three entries and nothing inherited from the temporary folder.
// Windows 9x has no access lists and makes a plain folder. False with the
// system's error code when the folder exists or cannot be made.
bool CreatePrivateFolder(const char* path) {
  if (WindowsVersion() == 0) return CreateDirectoryA(path, nullptr) != 0;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // A token user with its SID, which has at most 15 sub-authorities.
  DWORD user[16 + (8 + 15 * 4) / 4];
  DWORD size = 0;
  bool known = GetTokenInformation(token, TokenUser, user, sizeof(user), &size) != 0;
  CloseHandle(token);
  if (!known) return false;
  DWORD entries[(sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) + 8 + 15 * 4)) / 4];
  auto* list = reinterpret_cast<ACL*>(entries);
  FillBytes(list, 0, sizeof(ACL));
  list->AclRevision = ACL_REVISION;
  list->AclSize = sizeof(ACL);
  AllowFullAccess(list, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  AllowFullAccess(list, SYSTEM_SID);
  AllowFullAccess(list, ADMINISTRATORS_SID);
  SECURITY_DESCRIPTOR descriptor;
  FillBytes(&descriptor, 0, sizeof(descriptor));
  descriptor.Revision = SECURITY_DESCRIPTOR_REVISION;
  descriptor.Control = SE_DACL_PRESENT | SE_DACL_PROTECTED;
  descriptor.Dacl = list;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
  return CreateDirectoryA(path, &attributes) != 0;
}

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

// The question before a wildcard deletes what the user has in a folder of
// the user's choosing; No is the default answer.
bool ConfirmDeletion(const char* mask, const char* folder) {
  HWND dialog = startDialog.window;
  char title[256];
  GetWindowTextA(dialog, title, sizeof(title));
  char question[NAME_SIZE];
  FormatText(question, sizeof(question), LoadText(STR_CONFIRM_DELETE), mask, folder);
  return MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// A setup program that cannot be started fails the run: the installation
// has not done all it was made for. While the start dialog is up (a
// Presetup) the log names the program; after the dialog an interactive run
// names it in a box, while a silent one, which nobody watches, has only its
// exit code: no box may hold up the program that started it.
void ReportProgramFailure(const char* program, bool silent) {
  ErrorReporter::RecordExitCode(EXIT_FATAL);
  if (startDialog.window != nullptr) {
    ErrorReporter::ReportOpenFailure(program);
    return;
  }
  if (silent) return;
  char message[NAME_SIZE + 300];
  FormatText(message, sizeof(message), LoadText(STR_CANNOT_OPEN), program);
  MessageBoxA(nullptr, message, LoadText(STR_ERROR), MB_ICONEXCLAMATION);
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

void RunProgram(const char* commandLine, const char* commandTail, bool presetup, bool tempMode, bool silent) {
  char command[SETUP_COMMAND_SIZE];
  CopyTextBounded(command, commandLine, SCRIPT_VALUE_SIZE);
  if (!ResolveProgramName(command)) {
    // A Presetup runs only what is there (it may be meant for some systems
    // only); a Setup may still be found by the shell's search, unless its
    // program is a path that a space has cut short.
    if (presetup) return;
    if (ProgramNameUnresolved(command)) {
      ReportProgramFailure(command, silent);
      return;
    }
  }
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
  }
  const char* program = info.lpFile;

  if (!ShellExecuteExA(&info)) {
    // The second try lets the shell explain a failure in its own box, and
    // offer what it can (a program for a document, a network logon); a
    // silent run keeps the shell quiet too.
    if (!silent) info.fMask &= ~SEE_MASK_FLAG_NO_UI;
    info.lpFile = command;
    if (!ShellExecuteExA(&info)) {
      ReportProgramFailure(program, silent);
      return;
    }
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

bool ChooseTempFolder(HWND dialog) {
  // A later TempMode line of the run shows the folder made for the first.
  if (chosenTempFolder[0] == 0) {
    char temp[NAME_SIZE];
    DWORD length = GetTempPathA(NAME_SIZE, temp);
    if (length == 0 || length >= NAME_SIZE) temp[0] = 0;
    // Full, so that the name stays right when Install changes the current folder.
    FullPath(temp, temp);
    EnsureTrailingBackslash(temp, NAME_SIZE);
    for (int attempt = 1;; attempt++) {
      if (!FormTempFolderName(temp, chosenTempFolder)) {
        CopyText(chosenTempFolder, temp);
        break;
      }
      if (CreatePrivateFolder(chosenTempFolder)) {
        SetDlgItemTextA(dialog, START_DESTINATION, chosenTempFolder);
        return true;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == TEMP_FOLDER_ATTEMPTS) break;
    }
    // No folder of this run: nothing is extracted, nothing removed.
    char message[NAME_SIZE + 300];
    FormatText(message, sizeof(message), LoadText(STR_CANNOT_CREATE_FOLDER), chosenTempFolder);
    chosenTempFolder[0] = 0;
    StopRun(dialog, message, EXIT_CREATE);
    return false;
  }
  SetDlgItemTextA(dialog, START_DESTINATION, chosenTempFolder);
  return true;
}

void RemoveTempFolder() {
  if (chosenTempFolder[0] == 0) return;
  // Only the folder this run made, and only when it is the current one
  // (Install went into it): a folder of the same naming that the module did
  // not make is never removed.
  char current[NAME_SIZE];
  if (CurrentFolder(current) && IsTempFolderName(current) && CompareNoCase(chosenTempFolder, current) == 0) {
    SetCurrentDirectoryA("..");
    DeleteFolderTree(current);
    return;
  }
  // The run ended before Install (the question was answered No, the dialog
  // was closed): the folder is still empty, and only an empty one goes.
  RemoveDirectoryA(chosenTempFolder);
}

void DeleteMatching(const char* mask, bool ask) {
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
  ask = ask && wildcards;
  FileFinder finder;
  finder.SetSearchPath(pattern);
  FindData entry;
  while (finder.NextEntry(&entry)) {
    if (ask) {
      if (!ConfirmDeletion(mask, destination)) return;
      ask = false;
    }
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
  // A link is only ever made in the special folder the script chose. A line
  // of the log says why there is none; the installation itself went well.
  if (!LinkFolderStaysInside(fields[2])) {
    LogMessage(LoadText(STR_LINK_FOLDER_OUTSIDE), fields[2], folder);
    return;
  }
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
