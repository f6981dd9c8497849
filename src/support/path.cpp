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

template <class C>
const C* StripToRelativeOf(const C* path) {
  // Everything up to the last "\..\" could climb out of the destination.
  const C* q = path;
  for (const C* p = path; *p != 0; p = NextUnit(p))
    if (IsSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsSeparator(p[3])) q = p + 4;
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
      else if (*r != '.')
        break;
    }
    if (s == q) break;
    q = s;
  }
  // A name that is just ".." names the destination's parent.
  if (q[0] == '.' && q[1] == '.' && q[2] == 0) q += 2;
  return q;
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

const wchar* StripToRelativeWide(const wchar* path, wchar* out) {
  const wchar* q = StripToRelativeOf(path);
  if (out != nullptr) {
    wchar copy[NAME_SIZE];
    CopyWideBounded(copy, q, NAME_SIZE);
    CopyWide(out, copy);
  }
  return q;
}
