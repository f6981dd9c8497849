// Wildcard matching in the manner of the system's own masks: besides the plain
// "*" and "?" rules, "*.*" matches every name, "*." only names without an
// extension, and "*.ext" compares extensions directly when the name has one dot.
#include "support/wildcard.h"

#include "support/text.h"

namespace {

bool SameChar(char a, char b) { return UpperChar(a) == UpperChar(b); }

// The general "*" rule: the rest of the mask against every tail of the name,
// the empty tail included (so "a**" matches "a").
bool MatchAnyTail(const char* mask, const char* name) {
  for (;;) {
    if (WildcardMatch(mask, name)) return true;
    if (*name == 0) return false;
    name = NextChar(name);
  }
}

}  // namespace

bool WildcardMatch(const char* mask, const char* name) {
  for (;;) {
    char m = *mask;
    if (m == 0) return *name == 0;
    if (m == '?') {
      if (*name == 0) return false;
      mask++;
      name = NextChar(name);
      continue;
    }
    if (m == '*') {
      const char* rest = mask + 1;
      if (*rest == 0) return true;
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = FindCharMB(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot != nullptr) {
          if (FindAnyChar(rest, "*?") == nullptr && FindCharMB(dot + 1, '.') == nullptr)
            return CompareNoCase(rest + 1, dot + 1) == 0;
          return MatchAnyTail(rest, dot);
        }
      }
      return MatchAnyTail(rest, name);
    }
    if (*name != 0 && SameChar(m, *name)) {
      mask++;
      name++;
      continue;
    }
    if (m == '.' && *name == 0) {
      mask++;
      continue;
    }
    return false;
  }
}
