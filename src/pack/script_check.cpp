#include "pack/script_check.h"

#include <string.h>

#include <set>

#include "run/action_rules.h"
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

// A path as Windows tells paths apart: letters without case, backslashes,
// no leading ".\".
std::string PathKey(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (path.compare(0, 2, ".\\") == 0) path.erase(0, 2);
  return path;
}

struct Checker {
  std::vector<ScriptFinding> findings;
  int line = 0;
  std::set<std::string> files;  // PathKey of every file the installer holds
  bool overwrite = false;       // an Overwrite command was seen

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
    else if (!LinkFolderStaysInside(fields[2].c_str()))
      Add("Shortcut folder (field 3) climbs out of its special folder with '..'; the module makes no link for it");
    if (char c = BadNameChar(fields[4], false))
      Add("Shortcut name (field 5) holds " + CharText(c) + ", which a Windows name cannot hold");
  }

  // Whether the installer holds the file, as named or with ".exe" added, as
  // the module looks for a program.
  bool Holds(const std::string& name) const {
    return files.count(PathKey(name)) != 0 || files.count(PathKey(name + ".exe")) != 0;
  }

  // The program of a Setup or Presetup, found as the module finds it: what
  // quotes hold, or the longest start of the value before a space or a slash
  // that names a file. A relative path that names no file of the installer
  // is found on the user's machine at best; a bare name ("notepad") is left
  // to the system's search, and an absolute or environment path cannot be
  // judged here.
  void CheckProgram(const std::string& name, const std::string& value) {
    bool quoted = value[0] == '"';
    std::string program;
    if (quoted) {
      size_t close = value.find('"', 1);
      program = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      if (Holds(program)) return;
    } else {
      for (size_t end = 1; end <= value.size(); end++)
        if ((end == value.size() || value[end] == ' ' || value[end] == '/') && Holds(value.substr(0, end))) return;
      program = value.substr(0, value.find_first_of(" /"));
    }
    bool folder = program.find_first_of(quoted ? "\\/" : "\\") != std::string::npos;
    bool absolute = program[0] == '\\' || program[0] == '/' || (program.size() > 1 && program[1] == ':');
    if (!folder || absolute || program.find('%') != std::string::npos) return;
    Add(name + " names a program by a relative path that the installer does not hold (" + value + "); unless " +
        "the user's machine has it, " +
        (name == "Setup" ? "the installation ends with exit code 2" : "the module skips it"));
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
        if (Trim(value).empty())
          Add(name + " without a value does nothing");
        else
          CheckProgram(name, value);
        break;
      case CMD_DELETE:
        if (Trim(value).empty()) Add(name + " without a value does nothing");
        break;
      default:
        break;
    }
  }
};

}  // namespace

std::vector<ScriptFinding> CheckScript(const std::string& script, const std::vector<std::string>& files) {
  Checker check;
  for (const std::string& file : files) check.files.insert(PathKey(file));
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
    // Block lines are run as commands too.
    if (command == CMD_OVERWRITE) check.overwrite = true;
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
  if (!check.overwrite) {
    check.line = 0;
    check.Add("no Overwrite command: a silent installation over an existing copy stops at the replace prompt "
              "(Overwrite=1 replaces, Overwrite=2 keeps, Overwrite=0 asks)");
  }
  return check.findings;
}
