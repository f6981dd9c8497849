// The viewer of the installation and licence texts.
//
// A text is shown in place of a placeholder control of a dialog. This build
// shows it as plain text in the placeholder itself: an HTML text has its tags
// and entities removed, "<br>" becomes a line break and "</p>" an empty line.
// The system browser control can take over behind the same ShowText and Hide.
#pragma once

#include <windows.h>

class HtmlViewer {
 public:
  // Shows `text` over `placeholder` (a control of a dialog).
  void ShowText(HINSTANCE instance, HWND placeholder, const char* text);
  // Removes the viewer's own window, if it has one.
  void Hide();
  // Ends the viewer's use of OLE; called once at the end of the run.
  void Release();

  HINSTANCE instance;
  HWND window;
  const char* text;
  bool oleInitialised;
  bool loaded;
};
