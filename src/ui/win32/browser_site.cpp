// Most of what a container may be asked is of no use to a read-only view of a
// text: those methods answer "not implemented", and the control copes. What
// matters is the window it lives in and the rectangle it fills.
#include "ui/win32/browser_site.h"

#include <new>

#include "support/memory.h"

namespace {

// DISP_E_UNKNOWNNAME and DISP_E_MEMBERNOTFOUND.
constexpr HRESULT UNKNOWN_NAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT MEMBER_NOT_FOUND = static_cast<HRESULT>(0x80020003);

}  // namespace

// Placement new puts the object in memory from HeapAllocate, because Release frees it with
// HeapRelease. The constructor sets the count to one, and that reference belongs to the caller.
BrowserSite* BrowserSite::Create(HWND hostWindow) {
  void* memory = HeapAllocate(sizeof(BrowserSite));
  return memory != nullptr ? new (memory) BrowserSite(hostWindow) : nullptr;
}

// control stays null until CreateBrowser stores the created browser in it. position stays empty
// until Resize fills it.
BrowserSite::BrowserSite(HWND hostWindow) : host(hostWindow), control(nullptr), position{0, 0, 0, 0}, references(1) {}

HRESULT BrowserSite::QueryInterface(REFIID id, void** out) {
  if (out == nullptr) return E_POINTER;
  // Each interface is a static_cast of this one object to the matching base. IUnknown always
  // yields the IOleClientSite base, so every query for IUnknown returns the same pointer.
  if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IOleClientSite)))
    *out = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(id, __uuidof(IOleInPlaceSite)))
    *out = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(id, __uuidof(IOleInPlaceFrame)))
    *out = static_cast<IOleInPlaceFrame*>(this);
  else if (IsEqualIID(id, __uuidof(IDispatch)))
    *out = static_cast<IDispatch*>(this);
  else {
    *out = nullptr;
    // *out is cleared on failure, so the caller never holds a stale pointer.
    return E_NOINTERFACE;
  }
  // Each successful query adds a reference, which the caller must release.
  AddRef();
  return S_OK;
}

ULONG BrowserSite::AddRef() { return static_cast<ULONG>(++references); }

ULONG BrowserSite::Release() {
  // The result is taken before the object is destroyed, so nothing is read after HeapRelease. At
  // zero the site first drops its reference to the control, then destroys itself in place.
  LONG left = --references;
  if (left == 0) {
    if (control != nullptr) control->Release();
    control = nullptr;
    this->~BrowserSite();
    HeapRelease(this);
  }
  return static_cast<ULONG>(left);
}

// Requests to save, name or embed the object are declined. Showing is accepted and needs no work
// here.
HRESULT BrowserSite::SaveObject() { return E_NOTIMPL; }
HRESULT BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
HRESULT BrowserSite::GetContainer(IOleContainer**) { return E_NOINTERFACE; }
HRESULT BrowserSite::ShowObject() { return S_OK; }
HRESULT BrowserSite::OnShowWindow(WINBOOL) { return S_OK; }
HRESULT BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

HRESULT BrowserSite::GetWindow(HWND* window) {
  // Once the host window is gone, the site answers S_FALSE and leaves *window untouched.
  if (!IsWindow(host)) return S_FALSE;
  *window = host;
  return S_OK;
}
HRESULT BrowserSite::ContextSensitiveHelp(WINBOOL) { return E_NOTIMPL; }

// In-place activation is always allowed, and its notifications need no action.
HRESULT BrowserSite::CanInPlaceActivate() { return S_OK; }
HRESULT BrowserSite::OnInPlaceActivate() { return S_OK; }
HRESULT BrowserSite::OnUIActivate() { return S_OK; }

HRESULT BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  *frame = static_cast<IOleInPlaceFrame*>(this);
  // The frame handed out is this same object, so a reference is added for the control to release.
  AddRef();
  *document = nullptr;
  RECT client;
  // Both the position and the clip are the host's whole client area. No accelerators are offered.
  GetClientRect(host, &client);
  *position = client;
  *clip = client;
  info->cb = sizeof(OLEINPLACEFRAMEINFO);
  info->fMDIApp = FALSE;
  info->hwndFrame = host;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

// Scrolling and undo are refused. Deactivation and position changes are accepted, because Resize
// pushes the rectangle to the control itself.
HRESULT BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT BrowserSite::OnUIDeactivate(WINBOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::OnInPlaceDeactivate() { return S_OK; }
HRESULT BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
HRESULT BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

// No border space, toolbars or menus are negotiated, so the control gets no part of the frame.
HRESULT BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }
HRESULT BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
HRESULT BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
HRESULT BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }
HRESULT BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
HRESULT BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
HRESULT BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT BrowserSite::EnableModeless(WINBOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

HRESULT BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
// Every name is unknown, and Invoke finds no member. As a result, every call the control makes
// through this IDispatch fails.
HRESULT BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
  if (ids != nullptr) ids[0] = DISPID_UNKNOWN;
  return UNKNOWN_NAME;
}
HRESULT BrowserSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return MEMBER_NOT_FOUND;
}
