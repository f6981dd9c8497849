#include "pack/script_check.h"

#include <string.h>

#include "run/script_parser.h"
#include "support/text.h"

namespace {

// Characters that no Windows file or folder name can hold.
const char BAD_NAME_CHARS[] = "<>|*?\"";

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The first character of `text` that a Windows name cannot hold, or 0.
char BadNameChar(const std::string& text, bool allowColon) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || strchr(BAD_NAME_CHARS, c) != nullptr) return c;
    if (c == ':' && !allowColon) return c;
  }
  return 0;
}

std::string CharText(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return "a control character";
  return std::string("'") + c + "'";
}

struct Checker {
  std::vector<ScriptFinding> findings;
  int line = 0;

  void Add(const std::string& text) { findings.push_back({line, text}); }

  void CheckPath(const std::string& raw) {
    std::string folder = raw;
    if (!folder.empty() && folder.front() == '"') folder.erase(0, 1);
    if (!folder.empty() && folder.back() == '"') folder.pop_back();
    if (folder.empty()) {
      Add("Path without a folder installs into the program files folder itself");
      return;
    }
    // A colon belongs only after a drive letter.
    std::string rest = folder.size() >= 2 && folder[1] == ':' ? folder.substr(2) : folder;
    if (rest.find(':') != std::string::npos)
      Add("Path has a ':' that does not follow a drive letter; Windows cannot make that folder");
    else if (char c = BadNameChar(rest, false))
      Add("Path holds " + CharText(c) + ", which a Windows folder name cannot hold");
  }

  void CheckShortcut(const std::string& value) {
    std::string fields[SCRIPT_FIELD_COUNT];
    const char* p = value.c_str();
    char field[SCRIPT_FIELD_SIZE];
    for (std::string& f : fields) {
      p = SplitValueField(p, field, sizeof(field));
      f = field;
    }
    if (p != nullptr && *p != 0) Add("Shortcut has more than six fields; the rest is ignored");
    if (!fields[0].empty() && strchr("PSTDpstd", fields[0][0]) == nullptr)
      Add("Shortcut folder kind '" + fields[0] + "' is not P, S, T or D; the link goes on the desktop");
    if (Trim(fields[1]).empty()) Add("Shortcut without a target (field 2)");
    if (char c = BadNameChar(fields[2], false))
      Add("Shortcut folder (field 3) holds " + CharText(c) + ", which a Windows name cannot hold");
    if (char c = BadNameChar(fields[4], false))
      Add("Shortcut name (field 5) holds " + CharText(c) + ", which a Windows name cannot hold");
  }

  void CheckCommand(int command, const std::string& name, bool hasValue, const std::string& value) {
    switch (command) {
      case CMD_PATH:
        CheckPath(hasValue ? value : "");
        break;
      case CMD_SHORTCUT:
        CheckShortcut(value);
        break;
      case CMD_SETUP:
      case CMD_PRESETUP:
      case CMD_DELETE:
        if (Trim(value).empty()) Add(name + " without a value does nothing");
        break;
      default:
        break;
    }
  }
};

}  // namespace

std::vector<ScriptFinding> CheckScript(const std::string& script) {
  Checker check;
  // The block of a Text (without "=") or License line: where it started and
  // whose it is; empty when outside a block.
  std::string blockOwner;
  int blockLine = 0;
  char raw[SCRIPT_LINE_SIZE];
  const char* p = script.c_str();
  while ((p = ReadScriptLine(p, raw, sizeof(raw))) != nullptr) {
    check.line++;
    std::string text = raw;
    size_t equals = text.find('=');
    bool hasValue = equals != std::string::npos;
    std::string name = hasValue ? text.substr(0, equals) : text;
    std::string value = hasValue ? text.substr(equals + 1) : "";
    int command = FindScriptCommand(name.c_str());
    if (!blockOwner.empty()) {
      if (text[0] == '}') {
        blockOwner.clear();
        continue;
      }
      // The module reads block lines as commands as well.
      if (command >= 0)
        check.Add("this line of the " + blockOwner + " text is also run as the " + SCRIPT_COMMANDS[command] +
                  " command");
      continue;
    }
    if (command < 0) {
      if (!hasValue) continue;  // prose: the module passes over it
      int trimmed = FindScriptCommand(Trim(name).c_str());
      if (trimmed >= 0)
        check.Add("'" + name + "' is no command: names are matched whole, spaces included (" +
                  SCRIPT_COMMANDS[trimmed] + "?)");
      else
        check.Add("unknown command '" + name + "'; the line is ignored");
      continue;
    }
    check.CheckCommand(command, SCRIPT_COMMANDS[command], hasValue, value);
    if (command == CMD_LICENSE || (command == CMD_TEXT && !hasValue)) {
      blockOwner = SCRIPT_COMMANDS[command];
      blockLine = check.line;
    }
  }
  if (!blockOwner.empty()) {
    check.line = blockLine;
    check.Add("the " + blockOwner + " text that starts here is never closed by a '}' line; every later line "
              "belongs to it");
  }
  return check.findings;
}
