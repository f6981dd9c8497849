// The comment viewer: the system browser control in a window of our own
// class, hosted through BrowserSite and fed a document from memory. Every
// failure on that road ends in the same fallback, the placeholder control
// with the text as plain text.
#include "ui/win32/html_viewer.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include "support/memory.h"
#include "support/text.h"
#include "ui/html_text.h"
#include "ui/win32/browser_site.h"

namespace {

constexpr char VIEWER_CLASS[] = "QuvHtmlClassName";
// The browser's answer comes while messages are dispatched; this long at most.
constexpr DWORD DOCUMENT_WAIT_MS = 10000;

// A null object and a failed query both give null, so callers test one value. A non-null result
// carries a reference that the caller releases.
template <typename Interface>
Interface* Query(IUnknown* object) {
  Interface* result = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&result))))
    return nullptr;
  return result;
}

LRESULT CALLBACK ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The viewer passed to CreateWindowExA is stored on WM_NCCREATE, which comes before WM_CREATE.
  // Messages that arrive earlier find no viewer and get only default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* viewer = reinterpret_cast<HtmlViewer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (viewer != nullptr) {
    // This runs inside CreateWindowExA. So when ShowText gets the window back, loaded already
    // tells whether the document was loaded.
    if (message == WM_CREATE) viewer->CreateBrowser(window);
    if (message == WM_SIZE) viewer->Resize(LOWORD(lParam), HIWORD(lParam));
    if (message == WM_DESTROY) viewer->DestroyBrowser();
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterViewerClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass;
  FillBytes(&windowClass, 0, sizeof(windowClass));
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = ViewerWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = VIEWER_CLASS;
  // Registered again for every text; a second registration fails harmlessly.
  RegisterClassExA(&windowClass);
}

// Windows 95 itself (not 98 or later) cannot take a UTF-8 document.
bool UseUtf8() {
  OSVERSIONINFOA version;
  FillBytes(&version, 0, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  // When the version cannot be read, UTF-8 is used.
  if (!GetVersionExA(&version)) return true;
  return !(version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && LOWORD(version.dwBuildNumber) < 1998);
}

}  // namespace

void HtmlViewer::ShowText(HINSTANCE viewerInstance, HWND placeholder, const char* shownText) {
  // OLE and the common controls are started once per viewer. Release stops OLE.
  if (!oleInitialised) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialised = true;
  }
  // loaded is reset here because only LoadDocument, reached from WM_CREATE, sets it.
  loaded = false;
  ShowWindow(placeholder, SW_HIDE);
  RegisterViewerClass(viewerInstance);
  instance = viewerInstance;
  text = shownText;

  HWND parent = GetParent(placeholder);
  RECT area;
  GetWindowRect(placeholder, &area);
  // The placeholder's screen rectangle is mapped to the parent's client coordinates as two points.
  // The viewer window is then inset by one pixel on the left and right.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
  // Any earlier viewer window is destroyed first, so window names at most one.
  Hide();
  HWND created = CreateWindowExA(0, VIEWER_CLASS, nullptr, WS_CHILD, area.left + 1, area.top,
                                 area.right - area.left - 2, area.bottom - area.top, parent, nullptr,
                                 viewerInstance, this);
  // CreateBrowser records the window only when it gets as far as the
  // browser; the fallback has to find the window either way.
  window = created;
  if (created != nullptr) {
    ShowWindow(created, SW_SHOW);
    UpdateWindow(created);
  }
  if (!loaded) {
    Hide();
    ShowWindow(placeholder, SW_SHOW);
    char* plain = PlainTextOf(shownText);
    if (plain != nullptr) {
      SetWindowTextA(placeholder, plain);
      HeapRelease(plain);
    }
    // A dialog that gives the placeholder the focus selects all of its text
    // once its initialisation is over; the text is for reading, not marked.
    PostMessageA(placeholder, EM_SETSEL, 0, 0);
  }
  // text is cleared so that nothing reads the caller's string after ShowText returns.
  text = nullptr;
}

void HtmlViewer::Hide() {
  // DestroyWindow sends WM_DESTROY, which releases the browser and the site through
  // DestroyBrowser.
  if (window != nullptr) DestroyWindow(window);
  window = nullptr;
}

void HtmlViewer::Release() {
  if (oleInitialised) OleUninitialize();
  oleInitialised = false;
}

void HtmlViewer::CreateBrowser(HWND viewerWindow) {
  int version = WindowsVersion();
  // When WindowsVersion gives 1 to 4, no browser is created. loaded then stays false, and ShowText
  // falls back to the placeholder.
  if (version >= 1 && version <= 4) return;
  window = viewerWindow;
  site = BrowserSite::Create(viewerWindow);
  if (site == nullptr) return;

  CLSID browserClass;
  IOleObject* object = nullptr;
  // The browser is made from its ProgID, and its IUnknown goes straight into site->control. The
  // site owns that reference.
  if (SUCCEEDED(CLSIDFromString(const_cast<LPOLESTR>(L"Shell.Explorer"), &browserClass)) &&
      SUCCEEDED(CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                 __uuidof(IUnknown), reinterpret_cast<void**>(&site->control)))) {
    object = Query<IOleObject>(site->control);
    if (object != nullptr) object->SetClientSite(site);
    IPersistStreamInit* persist = Query<IPersistStreamInit>(site->control);
    if (persist != nullptr) {
      persist->InitNew();
      persist->Release();
    }
  }
  if (object != nullptr) {
    IOleClientSite* clientSite = site;
    // The three verbs activate the control in place, show it and activate its user interface in
    // the viewer window. site->position is still empty here; Resize fills it on WM_SIZE.
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, viewerWindow, &site->position);
    object->DoVerb(OLEIVERB_SHOW, nullptr, clientSite, 0, viewerWindow, &site->position);
    object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, clientSite, 0, viewerWindow, &site->position);
    object->Release();
  }
  browser = Query<IWebBrowser2>(site->control);
  if (browser == nullptr) return;
  browser->put_Offline(1);
  LoadDocument(text);
}

void HtmlViewer::LoadDocument(const char* documentText) {
  if (documentText == nullptr) return;
  VARIANT none;
  FillBytes(&none, 0, sizeof(none));
  // Navigating to about:blank gives the browser a document object. WaitAndLoad then waits for that
  // object and loads the stream into it.
  BSTR blank = SysAllocString(L"about:blank");
  browser->Navigate(blank, &none, &none, &none, &none);
  SysFreeString(blank);

  size_t size = HtmlDocumentSize(documentText);
  // GMEM_ZEROINIT gives the all-zero block that BuildHtmlDocument expects. Because the stream is
  // created with TRUE, it frees the block on its last release, so the block is freed here only
  // when no stream was made.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (block == nullptr) return;
  BuildHtmlDocument(documentText, UseUtf8(), static_cast<char*>(block), size);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return;
  }
  loaded = WaitAndLoad(stream);
  stream->Release();
}

bool HtmlViewer::WaitAndLoad(IStream* stream) {
  // GetTickCount differences are unsigned, so the ten-second limit still holds when the counter
  // wraps.
  DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  while (FAILED(browser->get_Document(&document)) || document == nullptr) {
    // A failed call may have written to document, so it is reset before the next try.
    document = nullptr;
    if (GetTickCount() - start > DOCUMENT_WAIT_MS) return false;
    MSG message;
    // PM_NOREMOVE only checks whether a message is waiting; GetMessageA then takes it, so the loop
    // never blocks. With an empty queue the loop keeps polling until the document appears or the
    // time runs out.
    if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  bool done = false;
  IPersistStreamInit* persist = Query<IPersistStreamInit>(document);
  if (persist != nullptr) {
    // The document is reset with InitNew and then reads the stream. The result is true only when
    // both steps succeed.
    if (SUCCEEDED(persist->InitNew())) done = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return done;
}

void HtmlViewer::DestroyBrowser() {
  if (browser != nullptr) browser->Release();
  browser = nullptr;
  if (site == nullptr) return;
  // The control is closed without saving and detached from the site, then deactivated, and its
  // reference released. Clearing site->control means the site's own Release does not release the
  // control a second time.
  if (site->control != nullptr) {
    IOleObject* object = Query<IOleObject>(site->control);
    if (object != nullptr) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(site->control);
    if (inPlace != nullptr) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    site->control->Release();
    site->control = nullptr;
  }
  // This drops the reference from Create. The site is freed now unless the control still holds a
  // reference it took through QueryInterface or GetWindowContext.
  site->Release();
  site = nullptr;
}

void HtmlViewer::Resize(int width, int height) {
  // Without a site, the size is dropped. Otherwise the rectangle starts at the window's origin and
  // serves as both position and clip.
  if (site == nullptr) return;
  site->position = RECT{0, 0, width, height};
  IOleInPlaceObject* inPlace = Query<IOleInPlaceObject>(site->control);
  if (inPlace != nullptr) {
    inPlace->SetObjectRects(&site->position, &site->position);
    inPlace->Release();
  }
}
