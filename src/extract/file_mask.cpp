#include "extract/file_mask.h"

#include "support/path.h"
#include "support/text.h"

namespace {

// Whether `text` begins with the whole of `prefix`, ignoring case. The length
// check comes first: a locale-aware comparison may call texts of different
// lengths equal, and the caller then looks at the byte after the prefix.
bool BeginsWithNoCase(const char* text, const char* prefix, size_t prefixLength) {
  return TextLength(text) >= prefixLength && CompareNoCaseN(text, prefix, prefixLength) == 0;
}

}  // namespace

bool MaskMatchesName(const char* mask, const char* name) {
  size_t maskLength = TextLength(mask);
  if (BeginsWithNoCase(name, mask, maskLength)) {
    char after = name[maskLength];
    if (after == 0 || IsSeparator(after)) return true;
  }

  char maskFolder[NAME_SIZE], nameFolder[NAME_SIZE];
  CopyFolderPart(mask, maskFolder);
  CopyFolderPart(name, nameFolder);
  if (CompareNoCase(mask, nameFolder) == 0) return true;

  if (ContainsWildcards(maskFolder, nullptr)) return WildcardMatch(mask, name);

  const char* maskName = NameStart(mask);
  const char* nameName = NameStart(name);
  if (ContainsWildcards(maskName, nullptr)) {
    size_t folderLength = TextLength(maskFolder);
    if (folderLength != 0 && !BeginsWithNoCase(nameFolder, maskFolder, folderLength)) return false;
  } else if (CompareNoCase(maskFolder, nameFolder) != 0) {
    return false;
  }

  size_t reservedLength = TextLength(RESERVED_NAME_PREFIX);
  if (BeginsWithNoCase(nameName, RESERVED_NAME_PREFIX, reservedLength)) return false;
  return WildcardMatch(maskName, nameName);
}

int SelectEntry(NameList& masks, const char* name, const wchar* wideName, bool* exactMatch) {
  if (exactMatch != nullptr) *exactMatch = false;
  if (TextLength(name) >= static_cast<size_t>(NAME_SIZE)) return 0;
  if (wideName != nullptr && WideLength(wideName) >= static_cast<size_t>(NAME_SIZE)) return 0;
  // A Unicode name is matched in its ANSI form as well: the stored ANSI name
  // may have lost the characters that a mask names.
  char wideAsAnsi[NAME_SIZE];
  bool hasWide = wideName != nullptr && wideName[0] != 0 && WideToAnsi(wideName, wideAsAnsi, NAME_SIZE);
  masks.Rewind();
  const char* mask;
  const wchar* wideMask;
  for (int position = 1; masks.Next(&mask, &wideMask); position++) {
    const char* matched = MaskMatchesName(mask, name)                         ? name
                          : hasWide && MaskMatchesName(mask, wideAsAnsi) ? wideAsAnsi
                                                                             : nullptr;
    if (matched != nullptr) {
      if (exactMatch != nullptr) *exactMatch = CompareNoCase(mask, matched) == 0;
      return position;
    }
  }
  return 0;
}
