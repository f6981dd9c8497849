// Loading the translation block, looking texts up, and translating, mirroring
// and scaling dialogs.
#include "ui/win32/message_table.h"

#include "archive/disk_file.h"
#include "crypt/crc32.h"
#include "support/memory.h"
#include "support/path.h"
#include "support/strings.h"
#include "support/text.h"
#include "ui/report.h"

ZERO_FILLED MessageTable messageTable;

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

// Width and height scale of a dialog in percent.
void DialogScale(const char* dialogName, int* xs, int* ys) {
  char scale[512];
  Translate(scale, sizeof(scale), "", dialogName, KindDialog);
  ParseDialogScale(scale, xs, ys);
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

void Translate(char* out, size_t outSize, const char* text, const char* prefix, TranslateKind kind) {
  if (!FindTranslation(messageTable.data, text, prefix, kind, out, outSize) && out != text && outSize > 0)
    CopyTextBounded(out, text, outSize);
}

const char* LoadText(int id) {
  ZERO_FILLED static char ring[8][256];
  static int next = 0;
  next = (next + 1) & 7;
  char* buffer = ring[next];
  buffer[0] = 0;
  // Ids without a resource have a built-in text: no message is dropped.
  if (LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, 256) <= 0)
    CopyTextBounded(buffer, BuiltInText(id), 256);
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
