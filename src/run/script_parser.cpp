// The script is read again from its first line at every phase, so nothing
// here keeps state: each function turns a position in the text into one line,
// one field or one block and hands back the position after it.
#include "run/script_parser.h"

#include "support/memory.h"
#include "support/path.h"
#include "support/system.h"
#include "support/text.h"
#include "support/text_writer.h"

const char* const SCRIPT_COMMANDS[SCRIPT_COMMAND_COUNT] = {
    "Delete",  "Text",    "Title",    "Path",    "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath",
};

namespace {

// Copies one physical line into `out` and returns the position after it.
// `valueStart` receives the offset of the value when `splitAtEquals` is set
// and the kept part of the line has an "=" (which is not copied), else -1.
//
// A line longer than the buffer keeps its start; the rest of it is passed
// over so that it can never be read as a line of its own.
const char* CopyLine(const char* p, TextWriter& out, bool splitAtEquals, int* valueStart) {
  *valueStart = -1;
  while (*p != 0 && *p != '\r' && *p != '\n') {
    if (splitAtEquals && *p == '=' && *valueStart < 0 && !out.cut) {
      *valueStart = static_cast<int>(out.length);
      p++;
      continue;
    }
    p = out.PutCharAt(p);
  }
  // A carriage return takes the character after it along (normally the line
  // feed), but never the terminator of the text.
  if (*p == '\r') {
    p++;
    if (*p != 0) p++;
  } else if (*p == '\n') {
    p++;
  }
  return p;
}

}  // namespace

const char* ReadScriptLine(const char* position, ScriptLine* line) {
  line->name[0] = 0;
  line->value[0] = 0;
  line->hasValue = false;
  if (position == nullptr || *position == 0) return nullptr;
  TextWriter out(line->name, sizeof(line->name));
  int valueStart;
  const char* next = CopyLine(position, out, true, &valueStart);
  if (valueStart >= 0) {
    line->hasValue = true;
    ExpandEnvironment(line->name + valueStart, line->value, sizeof(line->value));
    line->name[valueStart] = 0;
  }
  return next;
}

const char* ReadScriptLine(const char* position, char* text, size_t size) {
  text[0] = 0;
  if (position == nullptr || *position == 0) return nullptr;
  TextWriter out(text, size);
  int valueStart;
  return CopyLine(position, out, false, &valueStart);
}

const char* SplitValueField(const char* position, char* field, size_t size) {
  TextWriter out(field, size);
  if (position == nullptr || *position == 0) return nullptr;
  const char* p = position;
  bool quoted = false;
  while (*p != 0) {
    if (*p == '"') {
      if (p[1] == '"') {
        // At the very start and standing alone, "" is an empty field, not a
        // literal quote.
        bool emptyField = p == position && !quoted && (p[2] == ',' || p[2] == 0);
        if (!emptyField) out.PutChar('"');
        p += 2;
      } else if (quoted) {
        quoted = false;
        p++;
      } else {
        // A quote without a partner anywhere later is an ordinary character.
        if (FindChar(p + 1, '"') != nullptr)
          quoted = true;
        else
          out.PutChar('"');
        p++;
      }
      continue;
    }
    if (*p == ',' && !quoted) {
      p++;
      while (*p == ' ' || *p == '\t') p++;
      return p;
    }
    p = out.PutCharAt(p);
  }
  return p;
}

void SplitValueFields(ScriptLine* line) {
  const char* p = line->value;
  for (int i = 0; i < SCRIPT_FIELD_COUNT; i++)
    p = SplitValueField(p, line->fields[i], sizeof(line->fields[i]));
}

char* ReadTextBlock(const char* position) {
  char* block = static_cast<char*>(HeapAllocateOrExit(TEXT_BLOCK_SIZE));
  TextWriter out(block, TEXT_BLOCK_SIZE);
  char line[SCRIPT_LINE_SIZE];
  const char* p = position;
  while ((p = ReadScriptLine(p, line, sizeof(line))) != nullptr) {
    if (out.length == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    // The line break always fits after the line: a full block ends with a
    // whole line break, and then takes no further line.
    if (out.length + 2 > TEXT_BLOCK_SIZE - 1) break;
    TextWriter lineOut(block + out.length, TEXT_BLOCK_SIZE - 2 - out.length);
    lineOut.PutText(line);
    out.length += lineOut.length;
    out.TrimTrailing(' ');
    out.Put("\r\n", 2);
    if (lineOut.cut) break;
  }
  return block;
}

void Unescape(char* text) {
  char* out = text;
  const char* p = text;
  while (*p != 0) {
    if (p[0] == '\\' && (p[1] == '\\' || p[1] == 'n')) {
      *out++ = p[1] == 'n' ? '\n' : '\\';
      p += 2;
      continue;
    }
    // A trail byte that equals the backslash belongs to its character.
    const char* next = NextChar(p);
    while (p < next) *out++ = *p++;
  }
  *out = 0;
}

int FindScriptCommand(const char* name) {
  for (int i = 0; i < SCRIPT_COMMAND_COUNT; i++)
    if (CompareNoCase(name, SCRIPT_COMMANDS[i]) == 0) return i;
  return -1;
}

void ResolveDestination(const char* value, const char* programFiles, char* out) {
  const char* p = value;
  if (*p == '"') p++;
  // The closing quote goes before the parts are joined, so that it is found
  // even when the joined path has to be cut.
  char folder[SCRIPT_VALUE_SIZE];
  CopyTextBounded(folder, p, sizeof(folder));
  char* last = LastCharStart(folder);
  if (*last == '"') *last = 0;

  if (folder[0] == '.' && folder[1] == '\\') {
    CopyTextBounded(out, folder + 2, NAME_SIZE);
  } else if (folder[0] == '\\' || (folder[0] != 0 && folder[1] == ':')) {
    CopyTextBounded(out, folder, NAME_SIZE);
  } else {
    out[0] = 0;
    if (programFiles != nullptr && programFiles[0] != 0) {
      CopyTextBounded(out, programFiles, NAME_SIZE);
      EnsureTrailingBackslash(out, NAME_SIZE);
    }
    AppendTextBounded(out, folder, NAME_SIZE);
  }
}

void SavedPathValueName(const char* folder, char* out, size_t size) {
  TextWriter name(out, size);
  for (const char* p = folder; *p != 0 && !name.cut;) {
    if (*p == ':' || *p == '\\' || *p == '/') {
      name.PutChar('%');
      p++;
    } else {
      p = name.PutCharAt(p);
    }
  }
}

int SilentModeAfter(int silentMode, const char* value) {
  if (silentMode == 1) return 1;
  return IsDecimalDigit(value[0]) ? value[0] - '0' : 2;
}

void ApplyOverwriteValue(const char* value, bool* overwriteAll, bool* skipExisting) {
  switch (value[0]) {
    case 0:
    case '1':
      *overwriteAll = true;
      *skipExisting = false;
      break;
    case '0':
      *overwriteAll = false;
      *skipExisting = false;
      break;
    case '2':
      *overwriteAll = false;
      *skipExisting = true;
      break;
    default:
      break;
  }
}

void TempModeQuestion(const ScriptLine* line, char* question, char* title) {
  question[0] = 0;
  title[0] = 0;
  const char* at = FindCharMB(line->value, '@');
  if (FindCharMB(line->value, ',') == nullptr && at != nullptr) {
    CopyTextBounded(title, at + 1, SCRIPT_VALUE_SIZE);
    size_t length = static_cast<size_t>(at - line->value);
    CopyBytes(question, line->value, length);
    question[length] = 0;
  }
  if (title[0] == 0) {
    CopyTextBounded(question, line->fields[0], SCRIPT_VALUE_SIZE);
    CopyTextBounded(title, line->fields[1], SCRIPT_VALUE_SIZE);
  }
  Unescape(question);
}
