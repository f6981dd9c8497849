// Stands in for the setup programs of a script. Appends one line to the file
// that QUV_RECORD names: its own file name, its command line, its current
// folder, and whether a.txt was there when it ended (after a short pause, so
// that a program that is not waited for is seen to race the extraction).
#include <windows.h>

#include <stdio.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char record[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("QUV_RECORD", record, sizeof(record));
  if (length == 0 || length >= sizeof(record)) return 2;
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, sizeof(module));
  const char* name = strrchr(module, '\\');
  name = name != nullptr ? name + 1 : module;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(sizeof(folder), folder);
  Sleep(300);
  bool present = GetFileAttributesA("a.txt") != INVALID_FILE_ATTRIBUTES;
  FILE* f = fopen(record, "ab");
  if (f == nullptr) return 2;
  fprintf(f, "%s|%s|%s|%s\n", name, GetCommandLineA(), folder, present ? "a.txt" : "-");
  fclose(f);
  return 0;
}
