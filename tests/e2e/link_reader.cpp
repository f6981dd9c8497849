// Reads back what the module's Shortcut command wrote.
//
//   linkreader folder CSIDL   prints the path of a shell folder
//   linkreader link FILE      prints the link's target, arguments, working
//                             folder, description and icon, one per line
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Returns 2 when no shell link object can be made, 1 when the file cannot be loaded, and otherwise
// prints five key=value lines and returns 0.
int PrintLink(const char* file) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return 2;
  IPersistFile* persist = nullptr;
  WCHAR wide[MAX_PATH];
  // IPersistFile::Load takes a wide path, so the name is converted with the ANSI code page.
  MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH);
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) ||
      FAILED(persist->Load(wide, STGM_READ))) {
    fprintf(stderr, "linkreader: cannot load %s\n", file);
    return 1;
  }
  char text[1024];
  WIN32_FIND_DATAA data;
  // Each buffer is emptied before its getter, so a getter that fails prints an empty value instead
  // of the previous line's text.
  text[0] = 0;
  // SLGP_RAWPATH asks for the target as stored, with environment variables left unexpanded.
  link->GetPath(text, sizeof(text), &data, SLGP_RAWPATH);
  printf("target=%s\n", text);
  text[0] = 0;
  link->GetArguments(text, sizeof(text));
  printf("arguments=%s\n", text);
  text[0] = 0;
  link->GetWorkingDirectory(text, sizeof(text));
  printf("folder=%s\n", text);
  text[0] = 0;
  link->GetDescription(text, sizeof(text));
  printf("description=%s\n", text);
  text[0] = 0;
  int index = 0;
  link->GetIconLocation(text, sizeof(text), &index);
  printf("icon=%s,%d\n", text, index);
  persist->Release();
  link->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 3) return 2;
  CoInitialize(nullptr);
  // Stays 2 for an unknown subcommand or for a folder that cannot be found.
  int result = 2;
  if (strcmp(argv[1], "folder") == 0) {
    char path[MAX_PATH];
    if (SHGetSpecialFolderPathA(nullptr, path, atoi(argv[2]), FALSE)) {
      printf("%s\n", path);
      result = 0;
    }
  } else if (strcmp(argv[1], "link") == 0) {
    result = PrintLink(argv[2]);
  }
  CoUninitialize();
  return result;
}
