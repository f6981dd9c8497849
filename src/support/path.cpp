// Names and paths. Every walk over an ANSI text steps with NextChar so that
// the trail byte of a double-byte character (which can be 0x5C, the backslash)
// is never taken for a separator; UTF-16 texts need no such care.
#include "support/path.h"

#include "support/memory.h"
#include "support/text.h"

namespace {

bool IsLeadByte(char c) { return charSet.multiByte && charSet.leadByte[static_cast<uint8_t>(c)]; }

bool IsWideSeparator(wchar c) { return c == '\\' || c == '/'; }

// Copies the first `n` bytes of `src` into a NAME_SIZE buffer, cut to whole
// characters when they would not fit.
void CopyPrefix(char* out, const char* src, size_t n) {
  size_t used = 0;
  for (const char* p = src; static_cast<size_t>(p - src) < n && *p != 0;) {
    const char* next = NextChar(p);
    if (static_cast<size_t>(next - src) > static_cast<size_t>(NAME_SIZE - 1)) break;
    p = next;
    used = static_cast<size_t>(p - src);
  }
  CopyBytes(out, src, used);
  out[used] = 0;
}

const char* const BAD_NAME_CHARS = "?*<>|\"";

}  // namespace

bool IsSeparator(int c) { return c == '\\' || c == '/'; }

bool IsColon(int c) { return c == ':'; }

char* NameStart(const char* path) {
  const char* afterSeparator = nullptr;
  for (const char* p = path; *p != 0; p = NextChar(p))
    if (IsSeparator(*p)) afterSeparator = p + 1;
  if (afterSeparator != nullptr) return const_cast<char*>(afterSeparator);
  if (path[0] != 0 && IsColon(path[1]) && !IsLeadByte(path[0])) return const_cast<char*>(path + 2);
  return const_cast<char*>(path);
}

wchar* NameStartWide(const wchar* path) {
  size_t length = WideLength(path);
  for (size_t i = length; i > 0; i--)
    if (IsWideSeparator(path[i - 1])) return const_cast<wchar*>(path + i);
  if (path[0] != 0 && path[1] == ':') return const_cast<wchar*>(path + 2);
  return const_cast<wchar*>(path);
}

char* LastCharStart(const char* text) {
  const char* last = text;
  for (const char* p = text; *p != 0; p = NextChar(p)) last = p;
  return const_cast<char*>(last);
}

char* ExtensionStart(const char* path) { return FindLastCharMB(NameStart(path), '.'); }

bool HasExtension(const char* path, const char* ext) {
  const char* dot = ExtensionStart(path);
  return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

bool ContainsWildcards(const char* name, const wchar* wideName) {
  static const wchar WIDE_WILDCARDS[] = {'*', '?', 0};
  if (wideName != nullptr && wideName[0] != 0)
    return FindAnyWideChar(wideName, WIDE_WILDCARDS) != nullptr;
  // Neither '*' nor '?' can be a trail byte, so a byte scan is enough.
  return name != nullptr && FindAnyChar(name, "*?") != nullptr;
}

void CopyFolderPart(const char* path, char* out) {
  CopyPrefix(out, path, static_cast<size_t>(NameStart(path) - path));
}

void CutNamePart(char* path) {
  char* p = NameStart(path);
  size_t offset = static_cast<size_t>(p - path);
  // Keep the separator of a root ("C:\" and a leading "\"), drop any other.
  if (offset >= 2 && (!IsColon(path[1]) || offset >= 4)) p--;
  *p = 0;
}

void EnsureTrailingBackslash(char* text, size_t size) {
  size_t length = TextLength(text);
  // The last character, not the last byte: a trail byte 0x5C is no backslash.
  if (length != 0) {
    const char* last = LastCharStart(text);
    if (*last == '\\' && last[1] == 0) return;
  }
  if (length + 2 > size) return;
  text[length] = '\\';
  text[length + 1] = 0;
}

char* VolumeNumberEnd(const char* name) {
  size_t length = TextLength(name);
  if (length == 0) return const_cast<char*>(name);
  const char* p = name + length - 1;
  while (p > name && !IsDecimalDigit(*p)) p--;
  const char* q = p;
  while (q > name && IsDecimalDigit(*q)) q--;
  // Only letters between two groups of digits ("vol2of3"): the group right
  // after the first dot of the name part numbers the volume.
  while (q > name && *q != '.') {
    if (IsDecimalDigit(*q)) {
      const char* firstDot = FindCharMB(NameStart(name), '.');
      if (firstDot != nullptr && q > firstDot) return const_cast<char*>(q);
      break;
    }
    q--;
  }
  return const_cast<char*>(p);
}

bool IsValidName(const char* name) {
  if (name[0] != 0 && name[1] != 0 && FindChar(name + 2, ':') != nullptr) return false;
  for (const char* p = name; *p != 0; p = NextChar(p)) {
    if (static_cast<uint8_t>(*p) < 0x20) return false;
    if (FindChar(BAD_NAME_CHARS, *p) != nullptr) return false;
  }
  return name[0] != 0;
}

bool IsValidName(const wchar* name) {
  for (size_t i = 0; name[i] != 0; i++) {
    if (name[i] < 0x20 || (i >= 2 && name[i] == ':')) return false;
    if (name[i] < 0x80 && FindChar(BAD_NAME_CHARS, static_cast<char>(name[i])) != nullptr) return false;
  }
  return name[0] != 0;
}

void ReplaceBadChars(char* name, bool strict) {
  for (char* p = name; *p != 0;) {
    char* next = NextChar(p);
    bool bad = strict ? static_cast<uint8_t>(*p) < 0x20 || FindChar(BAD_NAME_CHARS, *p) != nullptr
                      : *p == '?' || *p == '*';
    // A colon after the drive letter would open an NTFS stream.
    if (bad || (IsColon(*p) && p - name >= 2)) *p = '_';
    p = next;
  }
}

char* SlashesToBackslashes(char* src, char* out, size_t outSize) {
  if (out != nullptr && out != src) {
    size_t length = TextLength(src);
    if (length >= outSize) {
      if (outSize != 0) out[0] = 0;
      return out;
    }
    CopyBytes(out, src, length + 1);
  }
  char* target = out != nullptr ? out : src;
  for (char* p = src; *p != 0; p = NextChar(p))
    if (*p == '/') target[p - src] = '\\';
  return target;
}

bool StartsWithDriveLetter(const char* path) {
  char upper = UpperChar(path[0]);
  return upper >= 'A' && upper <= 'Z' && IsColon(path[1]);
}

void RootOfPath(const char* path, char* out) {
  out[0] = 0;
  if (StartsWithDriveLetter(path)) {
    out[0] = path[0];
    out[1] = ':';
    out[2] = '\\';
    out[3] = 0;
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* serverEnd = FindCharMB(path + 2, '\\');
  if (serverEnd == nullptr) return;
  const char* shareEnd = FindCharMB(serverEnd + 1, '\\');
  size_t length = shareEnd != nullptr ? static_cast<size_t>(shareEnd + 1 - path) : TextLength(path);
  CopyPrefix(out, path, length);
}

uint32_t SplitVersionSuffix(char* name, wchar* wideName, bool cut) {
  uint32_t number = 0;
  char* semicolon = FindLastCharMB(name, ';');
  if (semicolon != nullptr) {
    number = DecimalValue(semicolon + 1);
    if (cut) *semicolon = 0;
  }
  if (wideName != nullptr) {
    wchar* wideSemicolon = FindLastWideChar(wideName, ';');
    if (wideSemicolon != nullptr) {
      if (number == 0) number = WideDecimalValue(wideSemicolon + 1);
      if (cut) *wideSemicolon = 0;
    }
  }
  return number;
}

// The ANSI and UTF-16 forms share one algorithm; only the stepping differs.
namespace {

const char* NextUnit(const char* p) { return NextChar(p); }
const wchar* NextUnit(const wchar* p) { return p + 1; }
const char* FindBackslash(const char* s) { return FindCharMB(s, '\\'); }
const wchar* FindBackslash(const wchar* s) { return FindWideChar(s, '\\'); }

// Windows drops trailing dots and spaces from a name, so a component made of
// dots and spaces only, two or more of them (".. ", "...", ". ."), can name
// the parent folder: it counts as "..". Returns its length, or 0.
template <class C>
size_t ClimbingLength(const C* p) {
  size_t n = 0;
  bool dot = false;
  for (; p[n] == '.' || p[n] == ' '; n++) dot |= p[n] == '.';
  return dot && n >= 2 && (p[n] == 0 || IsSeparator(p[n])) ? n : 0;
}

template <class C>
const C* StripToRelativeOf(const C* path) {
  // Everything up to the last climbing component could leave the destination.
  const C* q = path;
  for (const C* p = path; *p != 0; p = NextUnit(p)) {
    if (!IsSeparator(p[0])) continue;
    size_t n = ClimbingLength(p + 1);
    if (n != 0 && p[1 + n] != 0) q = p + 2 + n;
  }
  // Drop drive letters, UNC server and share names, and leading runs of
  // separators and dots until nothing changes: each removal can uncover
  // another (a drive letter behind a separator, say).
  for (;;) {
    const C* s = q;
    if (s[0] != 0 && IsColon(s[1])) s += 2;
    if (s[0] == '\\' && s[1] == '\\') {
      const C* serverEnd = FindBackslash(s + 2);
      if (serverEnd != nullptr) {
        const C* shareEnd = FindBackslash(serverEnd + 1);
        if (shareEnd != nullptr) s = shareEnd + 1;
      }
    }
    for (const C* r = s;; r++) {
      if (IsSeparator(*r))
        s = r + 1;
      else if (*r != '.' && *r != ' ')
        break;
    }
    if (s == q) break;
    q = s;
  }
  // A name that is just ".." (or climbs like it) names the destination's parent.
  return q + ClimbingLength(q);
}

// The device names of Windows, reached from any folder under any extension:
// the part before the first dot, trailing spaces dropped, in any case.
template <class C>
bool IsDeviceComponent(const C* p, const C* end) {
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  const C* base = p;
  while (base != end && *base != '.') base++;
  while (base != p && base[-1] == ' ') base--;
  size_t length = static_cast<size_t>(base - p);
  auto upper = [](C c) { return c >= 'a' && c <= 'z' ? static_cast<C>(c - 'a' + 'A') : c; };
  auto is = [&](const char* name) {
    for (size_t i = 0; i < length; i++)
      if (name[i] == 0 || upper(p[i]) != static_cast<C>(name[i])) return false;
    return name[length] == 0;
  };
  for (const char* device : DEVICES)
    if (is(device)) return true;
  if (length != 4 || p[3] < '1' || p[3] > '9') return false;
  C a = upper(p[0]), b = upper(p[1]), c = upper(p[2]);
  return (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
}

template <class C>
const C* LastComponent(const C* name) {
  if (name[0] != 0 && IsColon(name[1])) name += 2;  // a drive letter
  const C* last = name;
  for (const C* p = name; *p != 0; p = NextUnit(p))
    if (IsSeparator(*p)) last = p + 1;
  return last;
}

template <class C>
bool NamesDeviceOf(const C* name) {
  const C* last = LastComponent(name);
  const C* end = last;
  while (*end != 0) end++;
  return IsDeviceComponent(last, end);
}

template <class C>
bool NamesStreamOrDeviceOf(const C* name) {
  for (const C* c = LastComponent(name); *c != 0; c = NextUnit(c))
    if (IsColon(*c)) return true;
  return NamesDeviceOf(name);
}

}  // namespace

const char* StripToRelative(const char* path, char* out) {
  const char* q = StripToRelativeOf(path);
  if (out != nullptr) {
    char copy[NAME_SIZE];
    CopyTextBounded(copy, q, sizeof(copy));
    CopyText(out, copy);
  }
  return q;
}

bool NamesDevice(const char* name) { return NamesDeviceOf(name); }
bool NamesDevice(const wchar* name) { return NamesDeviceOf(name); }
bool NamesStreamOrDevice(const char* name) { return NamesStreamOrDeviceOf(name); }
bool NamesStreamOrDevice(const wchar* name) { return NamesStreamOrDeviceOf(name); }

const wchar* StripToRelativeWide(const wchar* path, wchar* out) {
  const wchar* q = StripToRelativeOf(path);
  if (out != nullptr) {
    wchar copy[NAME_SIZE];
    CopyWideBounded(copy, q, NAME_SIZE);
    CopyWide(out, copy);
  }
  return q;
}
