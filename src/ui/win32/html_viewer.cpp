// The text viewer, plain-text form: the text goes into the placeholder
// control itself, reduced to plain text the way a browser would lay it out
// (single line breaks of an HTML text are spaces, tags are dropped, "<br>"
// and "</p>" break lines).
#include "ui/win32/html_viewer.h"

#include <commctrl.h>

#include "support/memory.h"
#include "ui/html_text.h"

void HtmlViewer::ShowText(HINSTANCE viewerInstance, HWND placeholder, const char* shownText) {
  if (!oleInitialised) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialised = true;
  }
  loaded = false;
  instance = viewerInstance;
  text = shownText;
  Hide();
  ShowWindow(placeholder, SW_SHOW);
  // Without memory the placeholder keeps the text it has.
  char* plain = PlainTextOf(shownText);
  if (plain == nullptr) return;
  SetWindowTextA(placeholder, plain);
  HeapRelease(plain);
  text = nullptr;
}

void HtmlViewer::Hide() {
  if (window != nullptr) DestroyWindow(window);
  window = nullptr;
}

void HtmlViewer::Release() {
  if (oleInitialised) OleUninitialize();
  oleInitialised = false;
}
