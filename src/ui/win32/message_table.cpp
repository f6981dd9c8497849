// Loading the translation block, looking texts up, and translating, mirroring
// and scaling dialogs.
#include "ui/win32/message_table.h"

#include "archive/disk_file.h"
#include "crypt/crc32.h"
#include "run/sfx_run.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/text.h"
#include "ui/report.h"

MessageTable messageTable;

namespace {

// The marker is two asterisks and "*messages**"; the archive signature is
// "Qu" and "v!" 0x1A 0x07. Their first two bytes are tested apart from the
// rest so that the module image never holds either as one piece and the
// search cannot stop inside the module itself.
constexpr char MARKER_REST[] = "*messages**";
constexpr size_t MARKER_REST_LENGTH = 11;
constexpr char SIGNATURE_REST[] = "v!\x1a\x07";
constexpr size_t SIGNATURE_REST_LENGTH = 4;

constexpr int SEARCH_READS = 64;
constexpr int SEARCH_READ_SIZE = 8192;
// Each read overlaps the previous one by this much.
constexpr int SEARCH_OVERLAP = 16;

constexpr char FORM_FEED = '\x0c';

// Offset of the block in the file, or -1 when there is none.
int64_t FindBlock(DiskFile& file, char* buffer) {
  int64_t offset = 0;
  for (int read = 0; read < SEARCH_READS; read++) {
    if (!file.Seek(offset, SEEK_FROM_BEGIN)) return -1;
    int n = file.Read(buffer, SEARCH_READ_SIZE);
    if (n < SEARCH_OVERLAP) return -1;
    for (int i = 0; i <= n - SEARCH_OVERLAP; i++) {
      if (buffer[i] == '*' && buffer[i + 1] == '*' && BytesEqual(buffer + i + 2, MARKER_REST, MARKER_REST_LENGTH) == 0)
        return offset + i;
      if (buffer[i] == 'Q' && buffer[i + 1] == 'u' &&
          BytesEqual(buffer + i + 2, SIGNATURE_REST, SIGNATURE_REST_LENGTH) == 0)
        return -1;
    }
    offset += n - SEARCH_OVERLAP;
  }
  return -1;
}

void FormatKey(char* out, uint32_t key) { FormatText(out, 9, "%08x", key); }

// The entry whose key is `key` (8 hex digits): its text after the opening
// quote, or null.
const char* FindEntry(const char* key) {
  const char* p = messageTable.data;
  while (*p != 0) {
    int i = 0;
    while (i < 8 && p[i] == key[i]) i++;
    if (i == 8 && p[8] == '=' && p[9] == '"') return p + 10;
    while (*p != 0 && *p != FORM_FEED) p++;
    while (*p == FORM_FEED) p++;
  }
  return nullptr;
}

// Width and height scale of a dialog in percent.
void DialogScale(const char* dialogName, int* xs, int* ys) {
  char scale[512];
  Translate(scale, sizeof(scale), "", dialogName, KindDialog);
  *xs = *ys = 100;
  char* star = FindChar(scale, '*');
  if (star == nullptr) return;
  *star = 0;
  *xs = static_cast<int>(DecimalValue(scale));
  *ys = static_cast<int>(DecimalValue(star + 1));
}

void TranslateWindowText(HWND window, const char* dialogName) {
  char text[1024];
  if (GetWindowTextA(window, text, sizeof(text)) <= 0) return;
  Translate(text, sizeof(text), text, dialogName, KindDialog);
  SetWindowTextA(window, text);
}

void TranslateDialog(HWND window, const char* dialogName) {
  int xs, ys;
  DialogScale(dialogName, &xs, &ys);
  bool rescale = xs != 100 || ys != 100;
  RECT w, c;
  GetWindowRect(window, &w);
  GetClientRect(window, &c);
  int dx = (w.right - w.left + 1) - c.right;
  int dy = (w.bottom - w.top + 1) - c.bottom;
  if (rescale)
    SetWindowPos(window, nullptr, 0, 0, c.right * xs / 100 + dx, c.bottom * ys / 100 + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  TranslateWindowText(window, dialogName);
  dy -= GetSystemMetrics(SM_CYDLGFRAME);
  // A mirrored dialog places its children from the right edge.
  bool mirrored = (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;

  HWND first = GetWindow(window, GW_CHILD);
  HWND child = first;
  for (int count = 0; child != nullptr && count < 512; count++) {
    TranslateWindowText(child, dialogName);
    if (rescale) {
      RECT r;
      GetWindowRect(child, &r);
      int x = mirrored ? w.right - r.right - dx / 2 : r.left - w.left - dx / 2;
      SetWindowPos(child, nullptr, x * xs / 100, (r.top - w.top - dy) * ys / 100, (r.right - r.left + 1) * xs / 100,
                   (r.bottom - r.top + 1) * ys / 100, SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

void DecideDirection() {
  if (FindResourceA(nullptr, "RTL", MAKEINTRESOURCEA(5)) != nullptr) {
    messageTable.rightToLeft = true;
    return;
  }
  char direction[256];
  Translate(direction, sizeof(direction), "LTR", "LTR", KindDialog);
  messageTable.rightToLeft = TextsEqual(direction, "RTL") == 0;
}

}  // namespace

size_t DecodeMessageBlock(char* block, size_t length) {
  size_t out = 0;
  for (size_t i = 0; i < length && block[i] != 0; i++) {
    char c = block[i];
    if (c == '\\' && i + 1 < length) {
      char next = block[i + 1];
      char escaped = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == '"' ? '"' : next == '\\' ? '\\' : 0;
      if (escaped != 0) {
        block[out++] = escaped;
        i++;
        continue;
      }
    }
    block[out++] = c == '\r' || c == '\n' ? FORM_FEED : c;
  }
  block[out] = 0;
  return out;
}

void LoadMessageTable(const char* modulePath) {
  char path[NAME_SIZE];
  if (FindChar(modulePath, '\\') == nullptr) {
    DWORD length = GetModuleFileNameA(nullptr, path, NAME_SIZE);
    if (length >= NAME_SIZE) length = 0;
    path[length] = 0;
    *NameStart(path) = 0;
    AppendTextBounded(path, modulePath, NAME_SIZE);
  } else {
    CopyTextBounded(path, modulePath, NAME_SIZE);
  }
  // The CRC table is needed for the keys before the archive is first read.
  Crc32::BuildTable();

  DiskFile file;
  file.reportErrors = false;
  if (file.Open(path, nullptr, false, true)) {
    char* buffer = static_cast<char*>(HeapAllocate(SEARCH_READ_SIZE));
    int64_t start = buffer != nullptr ? FindBlock(file, buffer) : -1;
    HeapRelease(buffer);
    char* block = start >= 0 ? static_cast<char*>(HeapAllocate(MESSAGE_BLOCK_SIZE + 1024)) : nullptr;
    if (block != nullptr) {
      int n = file.Seek(start, SEEK_FROM_BEGIN) ? file.Read(block, static_cast<int>(MESSAGE_BLOCK_SIZE)) : -1;
      if (n < 0) n = 0;
      block[n] = 0;
      block[MESSAGE_BLOCK_SIZE] = 0;
      messageTable.size = DecodeMessageBlock(block, static_cast<size_t>(n));
      messageTable.data = block;
    }
    file.Close();
  }
  DecideDirection();
}

uint32_t TranslationKey(const char* text, const char* prefix, TranslateKind kind) {
  char tag = static_cast<char>(kind);
  uint32_t crc = Crc32::Update(0xFFFFFFFF, &tag, 1);
  crc = Crc32::Update(crc, prefix, TextLength(prefix));
  crc = Crc32::Update(crc, text, TextLength(text));
  return ~crc;
}

void Translate(char* out, size_t outSize, const char* text, const char* prefix, TranslateKind kind) {
  if (outSize == 0) return;
  const char* found = nullptr;
  if (messageTable.data != nullptr) {
    char key[9];
    FormatKey(key, TranslationKey(text, prefix, kind));
    found = FindEntry(key);
  }
  if (found == nullptr) {
    if (out != text) CopyTextBounded(out, text, outSize);
    return;
  }
  // Up to and including the form feed that ends the entry; then the closing
  // quote and what follows it are cut off.
  size_t limit = outSize - 1;
  size_t n = 0;
  bool formFeed = false;
  while (n < limit && found[n] != 0) {
    out[n] = found[n];
    n++;
    if (found[n - 1] == FORM_FEED) {
      formFeed = true;
      break;
    }
  }
  if (!formFeed && n > 255) n = 255;
  out[n] = 0;
  char* quote = FindLastChar(out, '"');
  if (quote != nullptr) *quote = 0;
}

const char* LoadText(int id) {
  static char ring[8][256];
  static int next = 0;
  next = (next + 1) & 7;
  char* buffer = ring[next];
  buffer[0] = 0;
  HINSTANCE instance = sfxRun.instance != nullptr ? sfxRun.instance : GetModuleHandleA(nullptr);
  if (LoadStringA(instance, static_cast<UINT>(id), buffer, 256) <= 0) buffer[0] = 0;
  Translate(buffer, 256, buffer, "", KindString);
  return buffer;
}

void DialogHook(HWND window, UINT message, const char* dialogName) {
  if (message == WM_SETFONT) {
    if (messageTable.rightToLeft)
      SetWindowLongPtrA(window, GWL_EXSTYLE, GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  } else if (message == WM_INITDIALOG) {
    TranslateDialog(window, dialogName);
  }
}
