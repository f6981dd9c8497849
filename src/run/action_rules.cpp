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

// True for a part of a path that names the parent folder. Windows drops
// trailing dots and spaces, so ".. " and "..." count as well.
bool NamesParent(const char* part, const char* end) {
  if (end - part < 2) return false;
  for (const char* c = part; c != end; c++)
    if (*c != '.' && *c != ' ') return false;
  return true;
}

constexpr char EXE_EXTENSION[] = ".exe";
constexpr size_t EXE_LENGTH = sizeof(EXE_EXTENSION) - 1;

enum class NameForm { None, AsWritten, WithExe };

// Which form of the first `length` bytes of `text` names an existing file:
// as written, or else with ".exe" appended.
NameForm ExistingForm(const char* text, size_t length) {
  if (length == 0 || length > NAME_SIZE - 1) return NameForm::None;
  char name[NAME_SIZE];
  CopyBytes(name, text, length);
  name[length] = 0;
  if (Exists(name, nullptr)) return NameForm::AsWritten;
  if (length + EXE_LENGTH > NAME_SIZE - 1) return NameForm::None;
  CopyText(name + length, EXE_EXTENSION);
  return Exists(name, nullptr) ? NameForm::WithExe : NameForm::None;
}

// True when the start of `text` that ends at the space `end` is cut out of
// the name of an existing folder: the text goes on into that folder
// ("C:\Program" of "C:\Program Files\x.exe").
bool CutFromFolderName(const char* text, const char* end) {
  const char* p = end;
  while (*p != 0 && *p != '\\') p = NextChar(p);
  size_t length = static_cast<size_t>(p - text);
  if (*p == 0 || length > NAME_SIZE - 1) return false;
  char folder[NAME_SIZE];
  CopyBytes(folder, text, length);
  folder[length] = 0;
  return IsFolderAttribute(GetAttributes(folder, nullptr));
}

// The program of an unquoted value (ResolveProgramName says which): its
// length in `*length`, and the form in which it exists.
NameForm UnquotedProgram(const char* command, size_t* length) {
  NameForm found = NameForm::None;
  *length = 0;
  for (const char* p = command;; p = NextChar(p)) {
    if (*p != 0 && *p != ' ' && *p != '/') continue;
    size_t end = static_cast<size_t>(p - command);
    if (end > NAME_SIZE - 1) break;
    NameForm form = *p == ' ' && CutFromFolderName(command, p) ? NameForm::None : ExistingForm(command, end);
    if (form != NameForm::None) {
      found = form;
      *length = end;
    }
    if (*p == 0) break;
  }
  return found;
}

// Inserts `text` at `at` into the text that `at` points into.
void InsertText(char* at, const char* text) {
  size_t length = TextLength(text);
  CopyBytes(at + length, at, TextLength(at) + 1);
  CopyBytes(at, text, length);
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
  size_t length;
  return path && UnquotedProgram(command, &length) == NameForm::None;
}

bool ResolveProgramName(char* command) {
  bool quoted = command[0] == '"';
  char* name = quoted ? command + 1 : command;
  size_t length;
  NameForm form;
  if (quoted) {
    // The author's quotes decide where the name ends; a name without its
    // closing quote runs to the end, as the split takes it.
    const char* close = FindCharMB(name, '"');
    length = close != nullptr ? static_cast<size_t>(close - name) : TextLength(name);
    form = ExistingForm(name, length);
  } else {
    form = UnquotedProgram(command, &length);
  }
  if (form == NameForm::None) return false;
  // Written out, so that the shell does not look for other extensions first.
  if (form == NameForm::WithExe) {
    InsertText(name + length, EXE_EXTENSION);
    length += EXE_LENGTH;
  }
  if (quoted) return true;
  // A space or a slash would end the name in the split.
  bool cut = false;
  for (const char* p = command; p < command + length; p = NextChar(p)) cut = cut || *p == ' ' || *p == '/';
  if (cut) {
    InsertText(command + length, "\"");
    InsertText(command, "\"");
  }
  return true;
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
    if (NamesParent(component, p)) return false;
    if (*p == 0) return true;
    component = p + 1;
  }
}

bool LinkFolderStaysInside(const char* subFolder) {
  // How deep below the special folder the walk stands; a part that is empty
  // or "." stays where it is.
  int depth = 0;
  const char* part = subFolder;
  for (const char* p = subFolder;; p = NextChar(p)) {
    if (*p != 0 && !IsSeparator(*p)) continue;
    if (NamesParent(part, p)) {
      if (--depth < 0) return false;
    } else if (p != part && !(p - part == 1 && *part == '.')) {
      depth++;
    }
    if (*p == 0) return true;
    part = p + 1;
  }
}
