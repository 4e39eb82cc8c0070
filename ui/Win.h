// CKWindow: a window object with its class registration, message dispatch, command tables and drag loop.
#pragma once

#include "Obj.h"

#include <string>
#include <type_traits>
#include <vector>

// The window API names these as macros; the framework uses them as operation names and calls the
// wide functions explicitly.
#undef CreateWindow
#undef GetClassName

// The message record handed by reference to every handler. A handler may set Result; that value is
// what the window procedure returns. (All four fields are 32-bit in the 32-bit module.)
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// Parameter records built from the message record by the unpacking operations. Words are taken
// unsigned (0 to 65535): coordinates left of or above the origin are not turned negative.
struct CKParamOnCommand {
  int32_t nID;
  HWND hCtl;
  int32_t nCode;
};
struct CKParamOnSysCommand {
  uint32_t wCmdType;
  int32_t xPos;
  int32_t yPos;
};
struct CKParamOnActivate {
  int32_t nActivateMode;
  bool bMinimized;
  HWND hWindow;
};
struct CKParamOnTimer {
  int32_t nTimer;
  void *pfnTimerProc;
};
struct CKParamOnSize {
  int32_t nSizeType;
  int32_t nWidth;
  int32_t nHeight;
};
struct CKParamOnMove {
  int32_t x;
  int32_t y;
};
struct CKParamOnEnterIdle {
  int32_t nSource;
  HWND hWnd;
};
struct CKParamOnInitMenu {
  HMENU hMenu;
};
struct CKParamOnInitMenuPopup {
  HMENU hMenu;
  int32_t nIndex;
  bool bSystemMenu;
};
struct CKParamOnKey {
  int32_t nVKCode;
  int32_t nKeyData;
};
struct CKParamMouseState {
  uint32_t nKeys;
  uint32_t nButton;  // 0 left, 1 middle, 2 right
  POINT ptPos;
};
struct CKParamOnPaint {
  HDC hPaintDC;
  PAINTSTRUCT PaintInfo;
};

// Creation attributes of a window. X, Y, W and H of 0x80000000 mean CW_USEDEFAULT.
struct CKAttr {
  UINT_PTR Menu;  // menu handle or child id
  DWORD Style;
  DWORD ExStyle;
  uint32_t X;
  uint32_t Y;
  uint32_t W;
  uint32_t H;
};

class CKWindow;

// A command handler: a member operation of the window object's class (or of one of its bases) that
// receives the message record and may set its Result. Handlers of derived classes are converted to
// this type by the Add...Handler operations.
using CKHandler = void (CKWindow::*)(TMessage &Msg);

class CKDispatchEntry : public CKObject {
 public:
  CKDispatchEntry(int32_t id, CKHandler handler) : nID(id), pfnHandler(handler) {}
  int32_t nID;
  CKHandler pfnHandler;
};

// Ordered list of handlers keyed by command id; ids are unique within one list.
class CKDispatchList {
 public:
  // Handler of the first entry with that id; null when there is none.
  CKHandler Find(int32_t nID) const;
  // Replaces the handler of an existing entry in its place, or appends a new entry.
  void AddOrReplace(int32_t nID, CKHandler pfnHandler);
  // Frees every entry, from the front.
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  const CKDispatchEntry &Item(int32_t index) const { return *Items[index]; }

 private:
  std::vector<std::unique_ptr<CKDispatchEntry>> Items;
};

// The "@@self" window property: the window object bound to a window.
void SetWindowSelf(HWND hwnd, CKWindow *window);
CKWindow *GetWindowSelf(HWND hwnd);

// Window procedure of the "CKNixOWLWindow" class and of every subclassed window.
LRESULT CALLBACK Window_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A window object: registers its window class when it is built (CKNew), then creates a window
// (CreateWindow) or takes one over (Subclass), and routes every message of that window through
// Dispatch to a virtual handler or to one of three command tables. From creation or adoption until
// WM_DESTROY the object is found from the window through "@@self".
class CKWindow : public CKInterfaceObject {
 public:
  std::wstring sTitle;              // title given at construction
  CKDispatchList ControlList;       // commands from controls
  CKDispatchList MenuList;          // menu commands
  CKDispatchList AcceleratorList;   // accelerator commands
  WNDPROC pfnOldWndProc = nullptr;  // previous procedure of a subclassed window; null otherwise
  bool bIsDialog = false;
  const wchar_t *szClassName;  // this level's own name
  HWND hParent = nullptr;      // window of Parent at construction; null for a top-level window
  CKAttr Attr{};
  WNDCLASSW WndClass{};  // the class that Register fills and registers
  int32_t Status = 0;    // 0 while usable; -1 once registering the class failed
  int32_t ShowCmd = SW_SHOWNORMAL;

  // Construction: fields, empty tables and creation attributes. Register and SetupWindow run
  // afterwards, in AfterConstruction (build the object with CKNew). No window is created.
  CKWindow(CKInterfaceObject *AParent, const wchar_t *pszTitle);
  // Destruction: the window is destroyed in BeforeDestruction; a window still left here (an object
  // not freed through CKDelete) is destroyed without running any command handler.
  ~CKWindow() override;

  void AfterConstruction() override;  // Register, then SetupWindow
  void BeforeDestruction() override;  // destroys the window while the object is whole

  // Window of the class library's application object; a top-level window created by CreateWindow
  // sends its class icon to it. Null (the default) sends nothing.
  static void SetApplicationWindow(HWND hwnd);
  static HWND GetApplicationWindow();

  // ---- Virtual operations, in table order (after those of CKInterfaceObject) ----
  void Debug_WhoAmI(const wchar_t *name) override;
  void Debug_WhoIsIt() override;

  // Name of the dialog template; throws std::logic_error "Abstract function GetTemplate called".
  virtual const wchar_t *GetTemplate();

 protected:
  // Message handlers, meant to be overridden. Each base version gives the message default
  // processing (WndProc) unless noted; an override that wants the default calls the base version.
  // A handler's result is the Result it leaves in the message record.
  virtual void OnNCCreate(TMessage &Msg);
  virtual void OnCreate(TMessage &Msg);
  virtual void OnClose(TMessage &Msg);                             // CloseWindow
  virtual void OnDestroy(TMessage &Msg);                           // gives the window back and forgets it; Result 0
  virtual void OnCommand(TMessage &Msg, CKParamOnCommand &Param);  // command tables
  virtual void OnSysCommand(TMessage &Msg, CKParamOnSysCommand &Param);
  virtual void OnActivate(TMessage &Msg, CKParamOnActivate &Param);
  virtual void OnTimer(TMessage &Msg, CKParamOnTimer &Param);
  virtual void OnMove(TMessage &Msg, CKParamOnMove &Param);
  virtual void OnSize(TMessage &Msg, CKParamOnSize &Param);
  virtual void OnEnterIdle(TMessage &Msg, CKParamOnEnterIdle &Param);
  virtual void OnInitMenu(TMessage &Msg, CKParamOnInitMenu &Param);
  virtual void OnInitMenuPopup(TMessage &Msg, CKParamOnInitMenuPopup &Param);
  virtual void OnInitDialog(TMessage &Msg);  // focus step; Result 0 (focus already set)
  virtual void OnKeyDown(TMessage &Msg, CKParamOnKey &Param);
  virtual void OnKeyUp(TMessage &Msg, CKParamOnKey &Param);
  virtual void OnUser(TMessage &Msg);  // messages 0x400 to 0x7FFF
  virtual void OnMouseButtonDown(TMessage &Msg, CKParamMouseState &Param);
  virtual void OnMouseButtonUp(TMessage &Msg, CKParamMouseState &Param);
  virtual void OnMouseButtonDblclk(TMessage &Msg, CKParamMouseState &Param);
  virtual void OnMouseMove(TMessage &Msg, CKParamMouseState &Param);  // not called by Dispatch
  virtual void OnPaint(TMessage &Msg);
  // Default processing: the subclassed window's previous procedure, else DefWindowProcW; Result 0
  // when there is no window. Override only to observe or filter everything that falls through.
  virtual void WndProc(TMessage &Msg);

 public:
  // Class and window set-up, meant to be overridden where a window needs other values.
  virtual const wchar_t *GetClassName();              // "CKNixOWLWindow"
  virtual DWORD GetStyle();                           // Attr.Style
  virtual DWORD GetExStyle();                         // 0
  virtual void GetWindowClass(WNDCLASSW &AWndClass);  // adjusts the class before registration
  virtual void SetupWindow();                         // hook at the end of construction
  // Fills WndClass and registers it; false (and Status -1) when registration fails.
  virtual bool Register();
  // Creates the window (nothing when Status is not 0).
  virtual void CreateWindow();
  // Destroys the window when CanClose agrees.
  virtual void CloseWindow();
  virtual bool CanClose();
  // Drag notifications: nMode 0 drag begins, 1 pointer moved, 2 dropped, -1 cancelled; p in
  // screen coordinates.
  virtual void OnDrag(int32_t nMode, POINT p);

  // ---- Non-virtual operations ----
  // Takes over a window that something else created / gives it back.
  void Subclass(HWND hSubWindow);
  void SubclassRevert();
  // Unregisters the window class, when this object registered it; failures are ignored.
  void Unregister();

  template <class T>
  void AddControlHandler(int32_t nID, void (T::*pfnHandler)(TMessage &)) {
    ControlList.AddOrReplace(nID, ToHandler(pfnHandler));
  }
  template <class T>
  void AddMenuHandler(int32_t nID, void (T::*pfnHandler)(TMessage &)) {
    MenuList.AddOrReplace(nID, ToHandler(pfnHandler));
  }
  template <class T>
  void AddAcceleratorHandler(int32_t nID, void (T::*pfnHandler)(TMessage &)) {
    AcceleratorList.AddOrReplace(nID, ToHandler(pfnHandler));
  }

  // Post WM_COMMAND to hWindow: id in the low and code in the high word, LParam the control.
  void SimulateCommand(HWND hCtl, int32_t nID, int32_t nCode);
  void SimulateMenu(int32_t nID);         // code 0
  void SimulateAccelerator(int32_t nID);  // code 1

  // Routes one message to exactly one target.
  void Dispatch(TMessage &Msg);

  void BeginPaint(TMessage &Msg, CKParamOnPaint &Param);
  void EndPaint(CKParamOnPaint &Param);
  void SetTitle(const wchar_t *pszTitle);

  static HWND GetCommandHCTL(const TMessage &Msg);
  static int32_t GetCommandID(const TMessage &Msg);
  static int32_t GetCommandCode(const TMessage &Msg);

  // Modal loop while the left button is held: true only when a drag that left the 5-pixel
  // rectangle around the starting point ended with the button released.
  bool Drag();

 protected:
  // The module's own instance handle (the module this code is linked into).
  static HINSTANCE ModuleInstance();

 private:
  template <class T>
  static CKHandler ToHandler(void (T::*pfnHandler)(TMessage &)) {
    static_assert(std::is_base_of_v<CKWindow, T>, "a handler is a member of a window class");
    return static_cast<CKHandler>(pfnHandler);
  }

  void CallOnCommand(TMessage &Msg);
  void CallOnSysCommand(TMessage &Msg);
  void CallOnActivate(TMessage &Msg);
  void CallOnTimer(TMessage &Msg);
  void CallOnSize(TMessage &Msg);
  void CallOnMove(TMessage &Msg);
  void CallOnEnterIdle(TMessage &Msg);
  void CallOnInitMenu(TMessage &Msg);
  void CallOnInitMenuPopup(TMessage &Msg);
  void CallOnKeyDown(TMessage &Msg);
  void CallOnKeyUp(TMessage &Msg);
  void CallOnMouseButtonDown(TMessage &Msg, uint32_t nButton);
  void CallOnMouseButtonUp(TMessage &Msg, uint32_t nButton);
  void CallOnMouseButtonDblclk(TMessage &Msg, uint32_t nButton);

  void DestroyOwnWindow();

  bool bOwnsClass = false;  // Register succeeded and the class has not been unregistered since
  static HWND hApplicationWindow;
};
