// Reading the installation script: lines, values, fields, text blocks and the
// command names, plus the rules of the commands that need no system call.
//
// The script is the archive comment, so every function here takes hostile
// text: each one writes into a buffer of a stated size and cuts what does not
// fit (never inside a double-byte character) instead of overrunning it.
#pragma once

#include "support/types.h"

// A line without its "=" (4095 bytes), a value after expansion, one field.
constexpr int SCRIPT_LINE_SIZE = 4096;
constexpr int SCRIPT_VALUE_SIZE = 4096;
constexpr int SCRIPT_FIELD_SIZE = 4096;
constexpr int SCRIPT_FIELD_COUNT = 6;
// A Text or License block with its added line breaks, and its terminator.
constexpr int TEXT_BLOCK_SIZE = 65536;

// The command numbers are the indexes into SCRIPT_COMMANDS.
enum ScriptCommand : int {
  CMD_DELETE = 0,
  CMD_TEXT = 1,
  CMD_TITLE = 2,
  CMD_PATH = 3,
  CMD_SILENT = 4,
  CMD_OVERWRITE = 5,
  CMD_SETUP = 6,
  CMD_TEMP_MODE = 7,
  CMD_LICENSE = 8,
  CMD_PRESETUP = 9,
  CMD_EXT_SIGN = 10,
  CMD_SHORTCUT = 11,
  CMD_SAVE_PATH = 12,
  SCRIPT_COMMAND_COUNT = 13,
};
extern const char* const SCRIPT_COMMANDS[SCRIPT_COMMAND_COUNT];

struct ScriptLine {
  char name[SCRIPT_LINE_SIZE];  // the text before the first "=", or the whole line
  char value[SCRIPT_VALUE_SIZE];  // after the "=", environment references expanded
  bool hasValue;                  // the line has an "="
  char fields[SCRIPT_FIELD_COUNT][SCRIPT_FIELD_SIZE];
};

// Reads the command line at `position` into `line` (name, value and
// has-value; the fields are left alone). Returns the position of the next
// line, or null at the end of the text. Null in gives null out.
const char* ReadScriptLine(const char* position, ScriptLine* line);
// The same walk for the lines of a block: the "=" is ordinary text and
// nothing is expanded. `size` bytes at `text`.
const char* ReadScriptLine(const char* position, char* text, size_t size);
// The next comma-separated field of a value into `field` (`size` bytes).
// Returns the position of the field after it, or null when there is none.
const char* SplitValueField(const char* position, char* field, size_t size);
// Splits `line->value` into the six fields; missing ones are empty.
void SplitValueFields(ScriptLine* line);
// The block of text lines after a Text or License line, as a heap text of
// TEXT_BLOCK_SIZE bytes that the caller frees. `position` may be null.
char* ReadTextBlock(const char* position);
// "\\\\" becomes one backslash and "\\n" a line feed, in place.
void Unescape(char* text);
// The command number of a line name (ignoring case), or -1.
int FindScriptCommand(const char* name);

// The destination a Path value names. `programFiles` is the system's program
// files folder, or null when the system does not say. `out` is NAME_SIZE bytes.
void ResolveDestination(const char* value, const char* programFiles, char* out);
// The registry value name under which a destination is remembered: the folder
// with every colon, backslash and slash made "%". `out` is `size` bytes.
void SavedPathValueName(const char* folder, char* out, size_t size);

// The silent mode after a Silent command with `value`.
int SilentModeAfter(int silentMode, const char* value);
// The overwrite answers after an Overwrite command with `value`.
void ApplyOverwriteValue(const char* value, bool* overwriteAll, bool* skipExisting);
// The question and title of a TempMode value (`line` split into its fields);
// the question unescaped. Both buffers are SCRIPT_VALUE_SIZE bytes.
void TempModeQuestion(const ScriptLine* line, char* question, char* title);
