// The viewer of the installation and licence texts.
//
// A text is shown in place of a placeholder control of a dialog, in a child
// window that hosts the system browser control fed with an HTML document
// made from the text. When the browser cannot be used or yields no document,
// the placeholder comes back with the text reduced to plain text.
#pragma once

#include <windows.h>

class BrowserSite;
struct IWebBrowser2;
struct IStream;

// A plain record: the run keeps its viewers in a global that no constructor
// initialises, so every field starts zero.
class HtmlViewer {
 public:
  // Shows `text` over `placeholder` (a control of a dialog).
  void ShowText(HINSTANCE instance, HWND placeholder, const char* text);
  // Removes the viewer's own window, if it has one.
  void Hide();
  // Ends the viewer's use of OLE; called once at the end of the run.
  void Release();

  // The steps run by the viewer window's procedure.
  void CreateBrowser(HWND viewerWindow);
  void DestroyBrowser();
  void Resize(int width, int height);

  HINSTANCE instance;
  HWND window;
  BrowserSite* site;
  IWebBrowser2* browser;
  const char* text;  // read only while ShowText runs
  bool oleInitialised;
  bool loaded;

 private:
  void LoadDocument(const char* documentText);
  bool WaitAndLoad(IStream* stream);
};
