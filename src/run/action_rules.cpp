#include "run/action_rules.h"

#include "support/file_system.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/random.h"
#include "support/text.h"
#include "support/text_writer.h"

namespace {

void PutFolder(TextWriter& path, const char* folder) {
  size_t start = path.length;
  path.PutText(folder);
  const char* last = LastCharStart(path.buffer + start);
  if (path.length == start || *last != '\\') path.PutChar('\\');
}

}  // namespace

void AppendCommandTail(char* command, const char* tail) {
  if (tail[0] == 0) return;
  if (tail[0] != ' ') AppendTextBounded(command, " ", SETUP_COMMAND_SIZE);
  AppendTextBounded(command, tail, SETUP_COMMAND_SIZE);
}

char* SplitCommandLine(char* command, char* parameters) {
  parameters[0] = 0;
  char* file = command[0] == '"' ? command + 1 : command;
  char* p = command;
  while (*p != 0) {
    if (*p == '"') {
      // A quoted name ends at its closing quote, which becomes the space
      // that the next step sees.
      char* close = FindCharMB(p + 1, '"');
      if (close == nullptr) break;
      *close = ' ';
      p = close;
      continue;
    }
    if (*p == ' ') {
      *p = 0;
      CopyTextBounded(parameters, p + 1, SETUP_COMMAND_SIZE);
      break;
    }
    char* next = NextChar(p);
    if (*next == '/') {
      CopyTextBounded(parameters, next, SETUP_COMMAND_SIZE);
      *next = 0;
      break;
    }
    p = next;
  }
  return file;
}

int ShortcutFolderId(const char* kind) {
  switch (UpperChar(kind[0])) {
    case 'P':
      return FOLDER_PROGRAMS;
    case 'S':
      return FOLDER_START_MENU;
    case 'T':
      return FOLDER_STARTUP;
    default:
      return FOLDER_DESKTOP;
  }
}

size_t ExistingNameLength(const char* text) {
  // Without quotes a name may itself hold spaces: the longest start of the
  // text that names an existing file, ending before a space or a slash.
  size_t found = 0;
  char prefix[NAME_SIZE];
  for (const char* p = text; *p != 0; p = NextChar(p)) {
    if (*p != ' ' && *p != '/') continue;
    size_t length = static_cast<size_t>(p - text);
    if (length > NAME_SIZE - 1) break;
    CopyBytes(prefix, text, length);
    prefix[length] = 0;
    if (length > 0 && Exists(prefix, nullptr)) found = length;
  }
  return found;
}

bool ProgramNameUnresolved(const char* command) {
  if (command[0] == '"') return false;
  bool path = false;
  const char* p = command;
  for (; *p != ' '; p = NextChar(p)) {
    // Without a space, or with a slash first, the program has no space in it.
    if (*p == 0 || *p == '/') return false;
    if (*p == '\\' || *p == ':') path = true;
  }
  if (!path) return false;
  size_t whole = TextLength(command);
  return !(whole < NAME_SIZE && Exists(command, nullptr)) && ExistingNameLength(command) == 0;
}

void QuoteProgramName(char* command) {
  if (command[0] == '"') return;
  size_t whole = TextLength(command);
  size_t length = whole < NAME_SIZE && Exists(command, nullptr) ? whole : ExistingNameLength(command);
  // A name without a space needs no quotes: the split ends it at the space.
  const char* space = FindCharMB(command, ' ');
  if (length == 0 || space == nullptr || space >= command + length) return;
  if (whole + 2 >= SCRIPT_VALUE_SIZE) return;
  // From the end, as the text moves right: the rest by two, the name by one.
  for (size_t i = whole + 1; i-- > 0;) command[i + (i >= length ? 2 : 1)] = command[i];
  command[0] = '"';
  command[length + 1] = '"';
}

bool SplitShortcutTarget(const char* field, char* target, char* arguments) {
  target[0] = 0;
  arguments[0] = 0;
  if (field[0] == '"') {
    // Written with doubled quotes in the script: the name is what stands
    // between them, the arguments whatever follows.
    const char* close = FindCharMB(field + 1, '"');
    const char* end = close != nullptr ? close : field + TextLength(field);
    size_t length = static_cast<size_t>(end - field - 1);
    if (length > NAME_SIZE - 1) return false;
    CopyBytes(target, field + 1, length);
    target[length] = 0;
    if (close != nullptr) CopyTextBounded(arguments, close + 1, SCRIPT_FIELD_SIZE);
    return true;
  }
  size_t whole = TextLength(field);
  if (whole <= NAME_SIZE - 1 && Exists(field, nullptr)) {
    CopyText(target, field);
    return true;
  }
  size_t existing = ExistingNameLength(field);
  const char* cut = existing != 0 ? field + existing : nullptr;
  if (cut == nullptr) {
    if (whole > NAME_SIZE - 1) return false;
    CopyText(target, field);
    return true;
  }
  size_t length = static_cast<size_t>(cut - field);
  CopyBytes(target, field, length);
  target[length] = 0;
  const char* rest = cut;
  if (*rest == ' ')
    while (*rest == ' ') rest++;
  CopyTextBounded(arguments, rest, SCRIPT_FIELD_SIZE);
  return true;
}

bool FormLinkPath(const char* folder, const char* subFolder, const char* name, char* out) {
  TextWriter path(out, NAME_SIZE);
  PutFolder(path, folder);
  if (subFolder[0] != 0) PutFolder(path, subFolder);
  size_t nameStart = path.length;
  path.PutText(NameStart(name));
  const char* extension = ExtensionStart(out + nameStart);
  if (extension == nullptr || CompareNoCase(extension, ".lnk") != 0) path.PutText(".lnk");
  return !path.cut;
}

bool SameFolderName(const char* a, const char* b) {
  if (a[0] == 0 || b[0] == 0) return false;
  char first[NAME_SIZE], second[NAME_SIZE];
  CopyTextBounded(first, a, NAME_SIZE);
  CopyTextBounded(second, b, NAME_SIZE);
  EnsureTrailingBackslash(first, NAME_SIZE);
  EnsureTrailingBackslash(second, NAME_SIZE);
  return CompareNoCase(first, second) == 0;
}

bool IsRootFolder(const char* folder) {
  size_t length = TextLength(folder);
  if (length < 4) return true;
  char root[NAME_SIZE];
  RootOfPath(folder, root);
  EnsureTrailingBackslash(root, sizeof(root));
  return TextLength(root) >= length;
}

bool FormTempFolderName(const char* tempPath, char* out) {
  uint32_t number;
  if (!FillRandom(reinterpret_cast<uint8_t*>(&number), sizeof(number))) return false;
  return FormatText(out, NAME_SIZE, "%s%s%u", tempPath, TEMP_FOLDER_PREFIX, number) < NAME_SIZE - 1;
}

bool IsTempFolderName(const char* path) {
  const char* name = NameStart(path);
  constexpr size_t PREFIX_LENGTH = sizeof(TEMP_FOLDER_PREFIX) - 1;
  if (CompareNoCaseN(name, TEMP_FOLDER_PREFIX, PREFIX_LENGTH) != 0) return false;
  const char* digits = name + PREFIX_LENGTH;
  size_t count = 0;
  for (; digits[count] != 0; count++)
    if (!IsDecimalDigit(digits[count])) return false;
  return count >= 1 && count <= 10;
}

bool DeleteMaskStaysInside(const char* mask) {
  if (mask[0] == 0 || IsSeparator(mask[0]) || FindCharMB(mask, ':') != nullptr) return false;
  const char* component = mask;
  for (const char* p = mask;; p = NextChar(p)) {
    if (*p != 0 && !IsSeparator(*p)) continue;
    // Windows drops trailing dots and spaces: "..", ".. " or "..." name a parent.
    bool climbs = p - component >= 2;
    for (const char* c = component; c != p && climbs; c++) climbs = *c == '.' || *c == ' ';
    if (climbs) return false;
    if (*p == 0) return true;
    component = p + 1;
  }
}
