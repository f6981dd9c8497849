// Translations of the module's texts.
//
// A translation block may sit in the module file between the module image
// and the archive. Every string-table text and every dialog text is looked up
// there by the CRC-32 of a tag, a prefix and the English text; what is not
// found stays English. The block can also mirror the dialogs for
// right-to-left languages and enlarge them.
#pragma once

#include <windows.h>

#include "support/types.h"
#include "ui/win32/message_lookup.h"

struct MessageTable {
  char* data;  // the decoded block, NUL-terminated, entries separated by form feeds
  size_t size;
  bool rightToLeft;
};
extern MessageTable messageTable;

// Size of the decoded block and the room behind it.
constexpr size_t MESSAGE_BLOCK_SIZE = 65536;

void LoadMessageTable(const char* modulePath);
// `out` (outSize bytes) may be `text` itself.
void Translate(char* out, size_t outSize, const char* text, const char* prefix, TranslateKind kind);
// Called by every dialog procedure with each message before its own handling.
void DialogHook(HWND window, UINT message, const char* dialogName);
