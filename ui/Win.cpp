// CKWindow: registration, creation, subclassing, message dispatch, command routing and the drag loop.
#include "Win.h"

#include <stdexcept>

#include "qkimage.h"
#include "qkresult.h"

namespace {

// Ties a C++ object to a window and turns the window's messages into calls of its handlers. The
// window finds its object through a property, set at WM_NCCREATE for a window created here and by
// Subclass for an existing one. Window_WndProc reads the property and calls Dispatch, which
// unpacks the parameters and picks the handler; what a handler does not want goes to WndProc and
// from there to the previous or default procedure. Registration must succeed before CreateWindow,
// and the window must be gone before its class is unregistered.
const wchar_t kSelfProperty[] = L"@@self";

// The default attributes: a child of the parent's window, else an overlapped top-level window.
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kTopLevelStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Cast to int in CreateWindow, this is CW_USEDEFAULT. The system picks a place and size for an
// overlapped window only; a child left at these values gets zeros, so it needs its own Attr
// values.
constexpr uint32_t kUseDefault = 0x80000000u;

constexpr size_t kMaxTitle = 256;

// Both halves come out unsigned, from 0 to 65535: 0x0001FFFF gives 65535 as the low word and 1 as
// the high word, never -1.
int32_t LowWord(uintptr_t v) { return static_cast<int32_t>(v & 0xFFFF); }
int32_t HighWord(uintptr_t v) { return static_cast<int32_t>((v >> 16) & 0xFFFF); }

}  // namespace

// ---- Dispatch lists ----

CKHandler CKDispatchList::Find(int32_t nID) const {
  for (const auto &e : Items)
    if (e->nID == nID) return e->pfnHandler;
  return nullptr;
}

// Keeps at most one entry for each id, so the latest registration wins and Find can stop at its
// first match.
void CKDispatchList::AddOrReplace(int32_t nID, CKHandler pfnHandler) {
  for (auto &e : Items) {
    if (e->nID == nID) {
      e->pfnHandler = pfnHandler;
      return;
    }
  }
  Items.push_back(std::make_unique<CKDispatchEntry>(nID, pfnHandler));
}

void CKDispatchList::Clear() {
  while (!Items.empty()) Items.erase(Items.begin());
}

// ---- The "@@self" property and the window procedure ----

void SetWindowSelf(HWND hwnd, CKWindow *window) { ::SetPropW(hwnd, kSelfProperty, window); }

// Null for a window that never had the property and for one whose subclassing was reverted;
// Window_WndProc treats both as having no object.
CKWindow *GetWindowSelf(HWND hwnd) { return static_cast<CKWindow *>(::GetPropW(hwnd, kSelfProperty)); }

LRESULT CALLBACK Window_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CKWindow *self = nullptr;
  // The object arrives as the last argument of CreateWindowExW, and this is where it is first tied
  // to the window. Messages sent earlier, such as WM_GETMINMAXINFO, find no property and get the
  // default handling.
  if (msg == WM_NCCREATE) {
    auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lParam);
    self = static_cast<CKWindow *>(cs->lpCreateParams);
    if (self) {
      // CreateWindowExW has not returned yet, so hWindow must be set here. With a null hWindow,
      // WndProc would answer WM_NCCREATE with 0, and that makes the creation fail.
      self->hWindow = hwnd;
      SetWindowSelf(hwnd, self);
    }
  } else {
    self = GetWindowSelf(hwnd);
  }
  if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);

  TMessage m{msg, wParam, lParam, 0};
  // An exception cannot travel through the window manager's frames: the message then ends with
  // the result it had.
  qk::NoThrow([&] { self->Dispatch(m); });
  return m.Result;
}

// ---- Construction and destruction ----

HWND CKWindow::hApplicationWindow = nullptr;

void CKWindow::SetApplicationWindow(HWND hwnd) { hApplicationWindow = hwnd; }

HWND CKWindow::GetApplicationWindow() { return hApplicationWindow; }

HINSTANCE CKWindow::ModuleInstance() { return qk::ThisModule(); }

CKWindow::CKWindow(CKInterfaceObject *AParent, const wchar_t *pszTitle)
    : CKInterfaceObject(AParent), szClassName(L"CKWindow") {
  if (pszTitle) sTitle = pszTitle;
  // Read once, at construction: the parent's window must exist by now for this object to become
  // its child and get the child style.
  if (Parent) hParent = Parent->hWindow;
  Attr.Style = hParent ? kChildStyle : kTopLevelStyle;
  Attr.Menu = 0;
  Attr.ExStyle = 0;
  Attr.X = Attr.Y = Attr.W = Attr.H = kUseDefault;
}

// The result of Register is not looked at here. A failure stays in Status, where CreateWindow
// finds it, and SetupWindow runs in either case.
void CKWindow::AfterConstruction() {
  Register();
  SetupWindow();
}

void CKWindow::DestroyOwnWindow() {
  if (hWindow) {
    // The handle may belong to a window that is already gone, for example one destroyed together
    // with its parent.
    if (::IsWindow(hWindow)) ::DestroyWindow(hWindow);  // WM_DESTROY goes through Dispatch
    hWindow = nullptr;
  }
}

// Done here rather than in the destructor, so that WM_DESTROY still reaches the overrides and
// command handlers of the derived class.
void CKWindow::BeforeDestruction() { DestroyOwnWindow(); }

CKWindow::~CKWindow() {
  // Still set when BeforeDestruction did not run or an override did not call this class's version.
  if (hWindow) {
    // The derived parts are gone: their command handlers must not run while the window goes.
    ControlList.Clear();
    MenuList.Clear();
    AcceleratorList.Clear();
    DestroyOwnWindow();
  }
  ControlList.Clear();
  MenuList.Clear();
  AcceleratorList.Clear();
  hWindow = nullptr;
  // Comes last because Windows refuses to unregister a class while a window of it exists.
  Unregister();
}

// ---- Virtual operations: tracing and template ----

void CKWindow::Debug_WhoAmI(const wchar_t *) {}

void CKWindow::Debug_WhoIsIt() { Debug_WhoAmI(szClassName); }

const wchar_t *CKWindow::GetTemplate() { throw std::logic_error("Abstract function GetTemplate called"); }

// ---- Message handlers ----

void CKWindow::OnNCCreate(TMessage &Msg) { WndProc(Msg); }
void CKWindow::OnCreate(TMessage &Msg) { WndProc(Msg); }
// The message is not passed to WndProc, because DefWindowProcW would destroy the window without
// asking CanClose.
void CKWindow::OnClose(TMessage &) { CloseWindow(); }

// Takes one of two paths. For a subclassed window, SubclassRevert gives the window back its old
// procedure and nulls hWindow, so the slot clearing is skipped. For a window created by the
// object, the revert does nothing, the default procedure sees the message and the slot is cleared.
void CKWindow::OnDestroy(TMessage &Msg) {
  SubclassRevert();
  WndProc(Msg);  // after a revert hWindow is null and the previous procedure does not see it
  if (hWindow) {
    // A window the object created itself: clear its back-pointer slot.
    if (bIsDialog)
      ::SetWindowLongPtrW(hWindow, DWLP_USER, 0);
    else
      ::SetWindowLongW(hWindow, 0, 0);
  }
  hWindow = nullptr;
  // The main window of a program ends its message loop. A dialog never does: a dialog with no
  // owner window runs inside someone else's loop (the host's), which must go on.
  if (!bIsDialog && (!Parent || !Parent->hWindow)) ::PostQuitMessage(0);
  // With hWindow null this reaches no window procedure and just sets Result to 0.
  WndProc(Msg);
}

// Picks the list by the source of the command: a control handle means ControlList, whatever the
// notification code, so a control's handler also runs for codes other than a click and must check
// the code if it cares. Without a handle, code 0 is a menu and code 1 an accelerator. A command
// with no entry goes to WndProc.
void CKWindow::OnCommand(TMessage &Msg, CKParamOnCommand &Param) {
  CKHandler handler = nullptr;
  if (Param.hCtl) {
    handler = ControlList.Find(Param.nID);
  } else if (Param.nCode == 0) {
    handler = MenuList.Find(Param.nID);
  } else if (Param.nCode == 1) {
    handler = AcceleratorList.Find(Param.nID);
    // An accelerator without an entry of its own runs the menu command of the same id, so one menu
    // registration serves both.
    if (!handler) handler = MenuList.Find(Param.nID);
  }
  if (handler)
    (this->*handler)(Msg);
  else
    WndProc(Msg);
}

void CKWindow::OnSysCommand(TMessage &Msg, CKParamOnSysCommand &) { WndProc(Msg); }
void CKWindow::OnActivate(TMessage &Msg, CKParamOnActivate &) { WndProc(Msg); }
void CKWindow::OnTimer(TMessage &Msg, CKParamOnTimer &) { WndProc(Msg); }
void CKWindow::OnMove(TMessage &Msg, CKParamOnMove &) { WndProc(Msg); }
void CKWindow::OnSize(TMessage &Msg, CKParamOnSize &) { WndProc(Msg); }
void CKWindow::OnEnterIdle(TMessage &Msg, CKParamOnEnterIdle &) { WndProc(Msg); }
void CKWindow::OnInitMenu(TMessage &Msg, CKParamOnInitMenu &) { WndProc(Msg); }
void CKWindow::OnInitMenuPopup(TMessage &Msg, CKParamOnInitMenuPopup &) { WndProc(Msg); }

// Leaves Result at 0, which Dialog_DlgProc returns to the dialog manager: a FALSE answer to
// WM_INITDIALOG keeps it from setting its own default focus over the one chosen here.
void CKWindow::OnInitDialog(TMessage &) {
  ::SetFocus(hWindow);
  if (::GetFocus() || !hWindow) return;
  HWND first = ::GetWindow(hWindow, GW_HWNDNEXT);
  for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) {
      ::SetFocus(h);
      return;
    }
  }
  ::SetFocus(first);
}

void CKWindow::OnKeyDown(TMessage &Msg, CKParamOnKey &) { WndProc(Msg); }
void CKWindow::OnKeyUp(TMessage &Msg, CKParamOnKey &) { WndProc(Msg); }
void CKWindow::OnUser(TMessage &Msg) { WndProc(Msg); }
void CKWindow::OnMouseButtonDown(TMessage &Msg, CKParamMouseState &) { WndProc(Msg); }
void CKWindow::OnMouseButtonUp(TMessage &Msg, CKParamMouseState &) { WndProc(Msg); }
void CKWindow::OnMouseButtonDblclk(TMessage &Msg, CKParamMouseState &) { WndProc(Msg); }
void CKWindow::OnMouseMove(TMessage &Msg, CKParamMouseState &) { WndProc(Msg); }
void CKWindow::OnPaint(TMessage &Msg) { WndProc(Msg); }

// The end of the chain for messages that no handler keeps. A subclassed window continues with its
// previous procedure, others with the default one, and without a window the answer is 0. Result is
// overwritten in all three cases, so a handler that wants its own result must set it after this
// call.
void CKWindow::WndProc(TMessage &Msg) {
  if (!hWindow)
    Msg.Result = 0;
  else if (pfnOldWndProc)
    Msg.Result = ::CallWindowProcW(pfnOldWndProc, hWindow, Msg.Msg, Msg.WParam, Msg.LParam);
  else
    Msg.Result = ::DefWindowProcW(hWindow, Msg.Msg, Msg.WParam, Msg.LParam);
}

// ---- Class and window set-up ----

const wchar_t *CKWindow::GetClassName() { return L"CKNixOWLWindow"; }

DWORD CKWindow::GetStyle() { return Attr.Style; }

DWORD CKWindow::GetExStyle() { return 0; }

// Place for a derived class to change the class record: Register has filled in its defaults before
// the call and registers whatever is there after it.
void CKWindow::GetWindowClass(WNDCLASSW &) {}

// AfterConstruction calls this right after Register. No window has been created at that point
// unless an override creates one, for instance by calling CreateWindow.
void CKWindow::SetupWindow() {}

// Fails when this module already has a class of that name, so a second object alive at the same
// time needs another class name to get a window. The string from GetClassName must stay valid as
// long as the object, because CreateWindow and Unregister use the stored pointer.
bool CKWindow::Register() {
  WndClass = {};
  WndClass.style = CS_HREDRAW | CS_VREDRAW;
  WndClass.lpfnWndProc = Window_WndProc;
  WndClass.cbClsExtra = 0;
  // Room for the one LONG at offset 0 that OnDestroy clears.
  WndClass.cbWndExtra = 4;
  WndClass.hInstance = ModuleInstance();
  WndClass.hIcon = nullptr;
  WndClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(0x7F00));  // IDC_ARROW
  WndClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
  WndClass.lpszMenuName = nullptr;
  WndClass.lpszClassName = GetClassName();
  GetWindowClass(WndClass);
  if (::RegisterClassW(&WndClass))
    bOwnsClass = true;
  else
    Status = -1;
  return Status == 0;
}

// Does nothing after a failed registration and leaves hWindow null when the creation fails, so a
// caller must test hWindow. Passing this as the last argument is what lets Window_WndProc find the
// object at WM_NCCREATE.
void CKWindow::CreateWindow() {
  if (Status != 0) return;
  if (!Parent || !Parent->hWindow) {
    hParent = nullptr;
    // Sending a null icon would strip the application window of its own.
    if (hApplicationWindow && WndClass.hIcon)
      ::SendMessageW(hApplicationWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(WndClass.hIcon));
  }
  const std::wstring title = sTitle.substr(0, kMaxTitle);
  // Must come before the creation: WM_CREATE is handled inside CreateWindowExW, and a handler may
  // already ask for child windows there.
  ResetDlgItemCache();
  // The class is registered under the module's own instance handle, so the window is created
  // under it too: a class registered without CS_GLOBALCLASS is found only under its own instance.
  hWindow = ::CreateWindowExW(GetExStyle(), WndClass.lpszClassName, title.c_str(), GetStyle(), static_cast<int>(Attr.X),
                              static_cast<int>(Attr.Y), static_cast<int>(Attr.W), static_cast<int>(Attr.H), hParent,
                              reinterpret_cast<HMENU>(Attr.Menu), WndClass.hInstance, this);
}

// DestroyWindow sends WM_DESTROY before it returns, so OnDestroy has normally set hWindow to null
// by the time this ends.
void CKWindow::CloseWindow() {
  if (hWindow && CanClose()) ::DestroyWindow(hWindow);
}

// An override returns false to keep the window open. CloseWindow asks it, but DestroyOwnWindow
// does not, so freeing the object cannot be refused.
bool CKWindow::CanClose() { return true; }

// Drag calls this with 0 when the drag starts, 1 for each move, 2 for the drop and -1 for a
// cancel. The point is in screen coordinates.
void CKWindow::OnDrag(int32_t, POINT) {}

// ---- Subclassing and registration ----

void CKWindow::Subclass(HWND hSubWindow) {
  // An object holds one subclassed window at a time; a second call is ignored until SubclassRevert
  // has cleared the old procedure.
  if (pfnOldWndProc) return;
  ResetDlgItemCache();
  hWindow = hSubWindow;
  // Set before the procedure is exchanged, because from that moment Window_WndProc looks the
  // object up here, and without it messages would go to DefWindowProcW instead of the window's old
  // procedure.
  SetWindowSelf(hSubWindow, this);
  pfnOldWndProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hSubWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Window_WndProc)));
}

void CKWindow::SubclassRevert() {
  if (!hWindow || !pfnOldWndProc) return;
  SetWindowSelf(hWindow, nullptr);  // the property stays, with a null value
  ::SetWindowLongPtrW(hWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOldWndProc));
  // Clearing both fields detaches the object: WndProc answers 0 from now on, OnDestroy sees that
  // nothing is left to clear, and Subclass may be used again.
  hWindow = nullptr;
  pfnOldWndProc = nullptr;
}

void CKWindow::Unregister() {
  // Only the object that registered the class gives it up: another object's failed registration
  // (or a dialog, which registers nothing) must not take the class away from the one using it.
  if (!bOwnsClass) return;
  // When unregistering fails, the flag stays set and a later call tries again.
  if (::UnregisterClassW(WndClass.lpszClassName, WndClass.hInstance)) bOwnsClass = false;
}

// ---- Commands ----

void CKWindow::SimulateCommand(HWND hCtl, int32_t nID, int32_t nCode) {
  ::PostMessageW(hWindow, WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(hCtl));
}

// No handle with code 0 is what OnCommand takes for a menu command; code 1 in SimulateAccelerator
// selects the accelerator list first.
void CKWindow::SimulateMenu(int32_t nID) { SimulateCommand(nullptr, nID, 0); }

void CKWindow::SimulateAccelerator(int32_t nID) { SimulateCommand(nullptr, nID, 1); }

HWND CKWindow::GetCommandHCTL(const TMessage &Msg) { return reinterpret_cast<HWND>(Msg.LParam); }

int32_t CKWindow::GetCommandID(const TMessage &Msg) { return LowWord(Msg.WParam); }

int32_t CKWindow::GetCommandCode(const TMessage &Msg) { return HighWord(Msg.WParam); }

// ---- Dispatch and the unpacking operations ----

void CKWindow::Dispatch(TMessage &Msg) {
  // Covers the private messages from 0x0400 to 0x7FFF. Those from WM_APP (0x8000) up, including
  // registered ones, match no case below and end in WndProc.
  if (Msg.Msg >= WM_USER && Msg.Msg <= 0x7FFF) {
    OnUser(Msg);
    return;
  }
  switch (Msg.Msg) {
    case WM_CREATE: OnCreate(Msg); break;
    case WM_DESTROY: OnDestroy(Msg); break;
    case WM_MOVE: CallOnMove(Msg); break;
    case WM_SIZE: CallOnSize(Msg); break;
    case WM_ACTIVATE: CallOnActivate(Msg); break;
    case WM_PAINT: OnPaint(Msg); break;
    case WM_CLOSE: OnClose(Msg); break;
    case WM_KEYDOWN: CallOnKeyDown(Msg); break;
    case WM_KEYUP: CallOnKeyUp(Msg); break;
    case WM_INITDIALOG: OnInitDialog(Msg); break;
    case WM_COMMAND: CallOnCommand(Msg); break;
    case WM_SYSCOMMAND: CallOnSysCommand(Msg); break;
    case WM_TIMER: CallOnTimer(Msg); break;
    case WM_INITMENU: CallOnInitMenu(Msg); break;
    case WM_INITMENUPOPUP: CallOnInitMenuPopup(Msg); break;
    case WM_ENTERIDLE: CallOnEnterIdle(Msg); break;
    // The second argument names the button for the shared handler: 0 is left, 1 is middle and 2 is
    // right.
    case WM_LBUTTONDOWN: CallOnMouseButtonDown(Msg, 0); break;
    case WM_LBUTTONUP: CallOnMouseButtonUp(Msg, 0); break;
    case WM_LBUTTONDBLCLK: CallOnMouseButtonDblclk(Msg, 0); break;
    case WM_RBUTTONDOWN: CallOnMouseButtonDown(Msg, 2); break;
    case WM_RBUTTONUP: CallOnMouseButtonUp(Msg, 2); break;
    case WM_RBUTTONDBLCLK: CallOnMouseButtonDblclk(Msg, 2); break;
    case WM_MBUTTONDOWN: CallOnMouseButtonDown(Msg, 1); break;
    case WM_MBUTTONUP: CallOnMouseButtonUp(Msg, 1); break;
    case WM_MBUTTONDBLCLK: CallOnMouseButtonDblclk(Msg, 1); break;
    default: WndProc(Msg); break;
  }
}

// The id is the unsigned low word, so a control with id -1 arrives as 65535 and is found only
// under that number.
void CKWindow::CallOnCommand(TMessage &Msg) {
  CKParamOnCommand p{LowWord(Msg.WParam), reinterpret_cast<HWND>(Msg.LParam), HighWord(Msg.WParam)};
  OnCommand(Msg, p);
}

void CKWindow::CallOnSysCommand(TMessage &Msg) {
  // The whole WParam is passed on. Windows uses its low four bits internally, so a handler must
  // mask with 0xFFF0 before comparing with an SC_ value.
  CKParamOnSysCommand p{static_cast<uint32_t>(Msg.WParam), LowWord(Msg.LParam), HighWord(Msg.LParam)};
  OnSysCommand(Msg, p);
}

void CKWindow::CallOnActivate(TMessage &Msg) {
  CKParamOnActivate p{LowWord(Msg.WParam), HighWord(Msg.WParam) != 0, reinterpret_cast<HWND>(Msg.LParam)};
  OnActivate(Msg, p);
}

void CKWindow::CallOnTimer(TMessage &Msg) {
  CKParamOnTimer p{static_cast<int32_t>(Msg.WParam), reinterpret_cast<void *>(Msg.LParam)};
  OnTimer(Msg, p);
}

void CKWindow::CallOnSize(TMessage &Msg) {
  // An LParam of 0x01E00280 gives a width of 640 and a height of 480, both of the client area.
  CKParamOnSize p{static_cast<int32_t>(Msg.WParam), LowWord(Msg.LParam), HighWord(Msg.LParam)};
  OnSize(Msg, p);
}

void CKWindow::CallOnMove(TMessage &Msg) {
  CKParamOnMove p{LowWord(Msg.LParam), HighWord(Msg.LParam)};
  OnMove(Msg, p);
}

void CKWindow::CallOnEnterIdle(TMessage &Msg) {
  CKParamOnEnterIdle p{static_cast<int32_t>(Msg.WParam), reinterpret_cast<HWND>(Msg.LParam)};
  OnEnterIdle(Msg, p);
}

void CKWindow::CallOnInitMenu(TMessage &Msg) {
  CKParamOnInitMenu p{reinterpret_cast<HMENU>(Msg.WParam)};
  OnInitMenu(Msg, p);
}

void CKWindow::CallOnInitMenuPopup(TMessage &Msg) {
  CKParamOnInitMenuPopup p{reinterpret_cast<HMENU>(Msg.WParam), LowWord(Msg.LParam), HighWord(Msg.LParam) != 0};
  OnInitMenuPopup(Msg, p);
}

void CKWindow::CallOnKeyDown(TMessage &Msg) {
  CKParamOnKey p{static_cast<int32_t>(Msg.WParam), static_cast<int32_t>(Msg.LParam)};
  OnKeyDown(Msg, p);
}

void CKWindow::CallOnKeyUp(TMessage &Msg) {
  CKParamOnKey p{static_cast<int32_t>(Msg.WParam), static_cast<int32_t>(Msg.LParam)};
  OnKeyUp(Msg, p);
}

void CKWindow::CallOnMouseButtonDown(TMessage &Msg, uint32_t nButton) {
  // The point is relative to the client area, unlike the screen points that OnDrag receives.
  CKParamMouseState p{static_cast<uint32_t>(Msg.WParam), nButton, {LowWord(Msg.LParam), HighWord(Msg.LParam)}};
  OnMouseButtonDown(Msg, p);
}

void CKWindow::CallOnMouseButtonUp(TMessage &Msg, uint32_t nButton) {
  CKParamMouseState p{static_cast<uint32_t>(Msg.WParam), nButton, {LowWord(Msg.LParam), HighWord(Msg.LParam)}};
  OnMouseButtonUp(Msg, p);
}

void CKWindow::CallOnMouseButtonDblclk(TMessage &Msg, uint32_t nButton) {
  CKParamMouseState p{static_cast<uint32_t>(Msg.WParam), nButton, {LowWord(Msg.LParam), HighWord(Msg.LParam)}};
  OnMouseButtonDblclk(Msg, p);
}

// ---- Painting and title ----

void CKWindow::BeginPaint(TMessage &, CKParamOnPaint &Param) {
  // The same Param must go to EndPaint, which needs the PaintInfo filled in here; the device
  // context is valid only until then.
  Param.hPaintDC = ::BeginPaint(hWindow, &Param.PaintInfo);
}

void CKWindow::EndPaint(CKParamOnPaint &Param) { ::EndPaint(hWindow, &Param.PaintInfo); }

// Changes the text of the existing window only. sTitle keeps its value, and CreateWindow would use
// that again.
void CKWindow::SetTitle(const wchar_t *pszTitle) { SetText(pszTitle); }

// ---- Drag ----

bool CKWindow::Drag() {
  if (!hWindow) return false;
  POINT start;
  ::GetCursorPos(&start);
  // A dead zone around the start, so that a shaky click is no drag. From (100, 100) it spans 95 to
  // 105, and since PtInRect leaves out the right and bottom edges, a move to x = 94 or x = 105
  // starts the drag.
  RECT still{start.x, start.y, start.x, start.y};
  ::InflateRect(&still, 5, 5);
  ::SetCapture(hWindow);
  // Releases the capture on every way out of the function, including an exception thrown by
  // OnDrag.
  struct CaptureRelease {
    ~CaptureRelease() { ::ReleaseCapture(); }
  } release;

  bool started = false;
  bool result = false;
  for (;;) {
    MSG m;
    // Takes mouse, key and cancel messages in that order. Messages sent from elsewhere are
    // delivered inside these calls, which is how the window or the capture can be lost while the
    // loop runs.
    if (!::PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSEHWHEEL, PM_REMOVE) &&
        !::PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_UNICHAR, PM_REMOVE) &&
        !::PeekMessageW(&m, nullptr, WM_CANCELMODE, WM_CANCELMODE, PM_REMOVE)) {
      // Someone else took the mouse (a sent WM_CANCELMODE, another window's SetCapture): the
      // button-up may never reach this thread, so the drag is over, cancelled at the cursor.
      if (!hWindow || ::GetCapture() != hWindow) {
        // A cancel is reported only after a start, so an override never has to undo a drag it was
        // not told about.
        if (started) {
          POINT p;
          ::GetCursorPos(&p);
          OnDrag(-1, p);
        }
        break;
      }
      ::WaitMessage();
      continue;
    }
    // Inside the loop coordinates are signed: left of or above the client area is negative.
    POINT p{static_cast<int16_t>(LOWORD(m.lParam)), static_cast<int16_t>(HIWORD(m.lParam))};
    ::ClientToScreen(hWindow, &p);
    if (m.message == WM_CANCELMODE) {
      if (started) OnDrag(-1, p);
      break;
    }
    if (m.message == WM_MOUSEMOVE) {
      // The first move outside the zone reports 0 and then 1 for the same point. After that, moves
      // count even when they return into the zone.
      if (!started && !::PtInRect(&still, p)) {
        OnDrag(0, p);
        started = true;
      }
      if (started) OnDrag(1, p);
      continue;
    }
    // The message has been taken from the queue and is not dispatched, so OnMouseButtonUp does not
    // run for this release.
    if (m.message == WM_LBUTTONUP) {
      if (started) {
        OnDrag(2, p);
        result = true;
      }
      break;
    }
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  return result;
}
