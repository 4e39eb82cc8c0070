// Tests of CKWindow and CKInterfaceObject with real windows: dispatch, command routing, registration, subclassing,
// drag.
#include "Win.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <stdexcept>

using uitest::Format;
using uitest::Log;
using uitest::PlainWindow;

namespace {

// Records every handler it reaches; command handlers set Result 42. Default processing is recorded
// as "default <message>" while recordDefault is set.
class RecordingWindow : public CKWindow {
 public:
  RecordingWindow(CKInterfaceObject *parent, Log &log, const wchar_t *title = nullptr)
      : CKWindow(parent, title), log_(log) {}

  // Tests that compare a complete destruction or drag log switch this off, because the default
  // messages in between would be logged as well.
  bool recordDefault = true;
  bool registerResult = false;
  int setupCalls = 0;
  bool hWindowSetAtCreate = false;

  // Keeps the base class's answer, so a test can tell a refused registration from one that was not
  // attempted.
  bool Register() override {
    registerResult = CKWindow::Register();
    return registerResult;
  }
  void SetupWindow() override { ++setupCalls; }

  void Control5(TMessage &m) { Handled(m, "control 5"); }
  void OtherControl5(TMessage &m) { Handled(m, "other control 5"); }
  void Menu5(TMessage &m) { Handled(m, "menu 5"); }
  void Menu6(TMessage &m) { Handled(m, "menu 6"); }
  void Accelerator6(TMessage &m) { Handled(m, "accelerator 6"); }
  void Menu7(TMessage &m) { Handled(m, "menu 7"); }
  void Menu8(TMessage &m) { Handled(m, "menu 8"); }

 protected:
  // Samples hWindow before the base handler runs, which shows whether the binding was made earlier
  // than WM_CREATE.
  void OnCreate(TMessage &m) override {
    hWindowSetAtCreate = hWindow != nullptr;
    CKWindow::OnCreate(m);
  }
  // The message isn't passed on. Default processing of WM_CLOSE would destroy the window in the
  // middle of a dispatch case.
  void OnClose(TMessage &) override { log_.push_back("Close"); }
  // Logs before calling the base handler, so the entry exists whatever that handler does to the
  // object's window state.
  void OnDestroy(TMessage &m) override {
    log_.push_back("Destroy");
    CKWindow::OnDestroy(m);
  }
  void OnSysCommand(TMessage &, CKParamOnSysCommand &p) override {
    log_.push_back(Format("SysCommand %u %d %d", p.wCmdType, p.xPos, p.yPos));
  }
  void OnActivate(TMessage &, CKParamOnActivate &p) override {
    // Handles are narrowed to unsigned long to match %lu. The small made-up values in the table
    // survive this: 0x1234 is printed as 4660.
    log_.push_back(Format("Activate %d %d %lu", p.nActivateMode, p.bMinimized, (unsigned long)(UINT_PTR)p.hWindow));
  }
  void OnTimer(TMessage &, CKParamOnTimer &p) override {
    log_.push_back(Format("Timer %d %lu", p.nTimer, (unsigned long)(UINT_PTR)p.pfnTimerProc));
  }
  void OnMove(TMessage &, CKParamOnMove &p) override { log_.push_back(Format("Move %d %d", p.x, p.y)); }
  void OnSize(TMessage &, CKParamOnSize &p) override {
    log_.push_back(Format("Size %d %d %d", p.nSizeType, p.nWidth, p.nHeight));
  }
  void OnEnterIdle(TMessage &, CKParamOnEnterIdle &p) override {
    log_.push_back(Format("EnterIdle %d %lu", p.nSource, (unsigned long)(UINT_PTR)p.hWnd));
  }
  void OnInitMenu(TMessage &, CKParamOnInitMenu &p) override {
    log_.push_back(Format("InitMenu %lu", (unsigned long)(UINT_PTR)p.hMenu));
  }
  void OnInitMenuPopup(TMessage &, CKParamOnInitMenuPopup &p) override {
    log_.push_back(Format("InitMenuPopup %lu %d %d", (unsigned long)(UINT_PTR)p.hMenu, p.nIndex, p.bSystemMenu));
  }
  void OnInitDialog(TMessage &) override { log_.push_back("InitDialog"); }
  void OnKeyDown(TMessage &, CKParamOnKey &p) override {
    log_.push_back(Format("KeyDown %d %d", p.nVKCode, p.nKeyData));
  }
  void OnKeyUp(TMessage &, CKParamOnKey &p) override { log_.push_back(Format("KeyUp %d %d", p.nVKCode, p.nKeyData)); }
  void OnUser(TMessage &m) override { log_.push_back(Format("User %04x", m.Msg)); }
  void OnMouseButtonDown(TMessage &, CKParamMouseState &p) override { Mouse("Down", p); }
  void OnMouseButtonUp(TMessage &, CKParamMouseState &p) override { Mouse("Up", p); }
  void OnMouseButtonDblclk(TMessage &, CKParamMouseState &p) override { Mouse("Dblclk", p); }
  void OnMouseMove(TMessage &, CKParamMouseState &p) override { Mouse("Move", p); }
  void OnPaint(TMessage &m) override {
    log_.push_back("Paint");
    // Painting is only logged, without BeginPaint, so the update region must be cleared by hand.
    // Otherwise the system would keep producing WM_PAINT and PumpMessages would not run dry.
    ValidateRect(hWindow, nullptr);
  }
  // Logs the message and then lets the base class do the real default work. Creation, text queries
  // and destruction of the test windows depend on that second call.
  void WndProc(TMessage &m) override {
    if (recordDefault) log_.push_back(Format("default %04x", m.Msg));
    CKWindow::WndProc(m);
  }

 private:
  // 42 differs from the 0 that default processing of WM_COMMAND returns, so the result of a sent
  // command also tells whether a handler ran.
  void Handled(TMessage &m, const char *what) {
    log_.push_back(what);
    m.Result = 42;
  }
  void Mouse(const char *what, const CKParamMouseState &p) {
    log_.push_back(Format("%s %u %u %ld %ld", what, p.nKeys, p.nButton, p.ptPos.x, p.ptPos.y));
  }

  // Held by reference: the log must outlive the window, since destroying the window still appends
  // to it. The fixture's log_ does, because windows created in a test body are gone before the
  // fixture's members.
  Log &log_;
};

// A hidden top-level host window and a parent object standing for it.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent object borrows the host's handle. host_ stays the owner and destroys it, after
    // parent_ has gone, because members are destroyed in reverse order of declaration.
    parent_.hWindow = host_.get();
    parent_.hLibrary = GetModuleHandleW(nullptr);
    // The queue belongs to the thread and is shared by the tests, so messages left by creating the
    // host are drained before a test starts counting its own.
    uitest::PumpMessages();
  }
  // Also removes a WM_QUIT that a destroyed window may have left, which the next test could
  // otherwise take for its own.
  void TearDown() override { uitest::PumpMessages(); }

  // Creates the window and then empties the log, so the messages sent during creation don't appear
  // in what a test compares.
  CKPtr<RecordingWindow> NewChild() {
    auto w = CKNew<RecordingWindow>(&parent_, log_);
    w->CreateWindow();
    log_.clear();
    return w;
  }

  Log log_;
  PlainWindow host_{nullptr, 0, L"host", WS_OVERLAPPED | WS_CAPTION, 200, 150, 400, 300};
  CKInterfaceObject parent_;
};

// ---- Dispatch ----

struct DispatchCase {
  // Used as the test's name suffix, so it must be unique within the table and consist of letters,
  // digits and underscores.
  const char *name;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  const char *expected;
};

// Handler rows print the decoded fields in order. In "move_unsigned_words" the low word 0xFFFF
// comes out as 65535 rather than -1. Mouse rows read keys, button, x, y, with button 0 for left, 1
// for middle and 2 for right, so "Down 16 1 7 8" is a middle press at (7, 8). The last rows pin
// the edges of the user range: 0x0400 and 0x7FFF reach OnUser, while 0x03FF and 0x8000 go to
// default processing.
const DispatchCase kDispatchCases[] = {
    {"move_unsigned_words", WM_MOVE, 0, MAKELPARAM(0xFFFF, 7), "Move 65535 7"},
    {"size", WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(300, 0x8000), "Size 2 300 32768"},
    {"activate", WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), 0x1234, "Activate 2 1 4660"},
    {"activate_not_minimized", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, "Activate 1 0 0"},
    {"paint", WM_PAINT, 0, 0, "Paint"},
    {"close", WM_CLOSE, 0, 0, "Close"},
    {"keydown", WM_KEYDOWN, 'A', 0x001E0001, "KeyDown 65 1966081"},
    {"keyup", WM_KEYUP, VK_F5, 0x00400001, "KeyUp 116 4194305"},
    {"initdialog", WM_INITDIALOG, 0, 0, "InitDialog"},
    {"syscommand", WM_SYSCOMMAND, SC_KEYMENU, MAKELPARAM(0xFFFF, 2), "SysCommand 61696 65535 2"},
    {"timer", WM_TIMER, 9, 0x5678, "Timer 9 22136"},
    {"initmenu", WM_INITMENU, 0x4321, 0, "InitMenu 17185"},
    {"initmenupopup", WM_INITMENUPOPUP, 0x4321, MAKELPARAM(3, 1), "InitMenuPopup 17185 3 1"},
    {"enteridle", WM_ENTERIDLE, MSGF_MENU, 0x99, "EnterIdle 2 153"},
    {"left_down", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), "Down 1 0 10 20"},
    {"left_up", WM_LBUTTONUP, 0, MAKELPARAM(10, 20), "Up 0 0 10 20"},
    {"left_dblclk", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(1, 2), "Dblclk 1 0 1 2"},
    {"right_down", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4), "Down 2 2 3 4"},
    {"right_up", WM_RBUTTONUP, 0, MAKELPARAM(3, 4), "Up 0 2 3 4"},
    {"right_dblclk", WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(5, 6), "Dblclk 2 2 5 6"},
    {"middle_down", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(7, 8), "Down 16 1 7 8"},
    {"middle_up", WM_MBUTTONUP, 0, MAKELPARAM(7, 8), "Up 0 1 7 8"},
    {"middle_dblclk", WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(9, 10), "Dblclk 16 1 9 10"},
    {"button_coordinates_unsigned", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0xFFFF, 0x8000), "Down 1 0 65535 32768"},
    {"mousemove_is_default", WM_MOUSEMOVE, 0, MAKELPARAM(1, 1), "default 0200"},
    {"below_user_range", WM_USER - 1, 0, 0, "default 03ff"},
    {"user_range_first", WM_USER, 0, 0, "User 0400"},
    {"user_range_last", 0x7FFF, 0, 0, "User 7fff"},
    {"above_user_range", 0x8000, 0, 0, "default 8000"},
    {"other_message", WM_GETTEXTLENGTH, 0, 0, "default 000e"},
};

class DispatchTest : public WindowTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, MessageReachesItsOneTarget) {
  const DispatchCase &c = GetParam();
  auto w = NewChild();
  ASSERT_NE(nullptr, w->hWindow);
  // Sending within one thread calls the window procedure directly, so the log is complete when
  // this returns, with no pumping.
  SendMessageW(w->hWindow, c.msg, c.wParam, c.lParam);
  // The whole log is compared with a single entry. A handler that ran and then also fell through
  // to default processing would add a second entry and fail the case.
  EXPECT_EQ(Log{c.expected}, log_);
}

INSTANTIATE_TEST_SUITE_P(Messages, DispatchTest, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase> &i) { return std::string(i.param.name); });

// ---- Command routing ----

struct CommandCase {
  const char *name;
  // Selects the lParam of WM_COMMAND: the control's handle when true, null for a menu or
  // accelerator. Routing depends on it, not just on the notification code.
  bool fromControl;
  int id;
  int code;
  const char *expected;
};

// With a control as sender only the control table counts, so id 8 falls to default although a menu
// handler for 8 exists. Without one, code 0 looks in the menu table, and code 1 in the accelerator
// table first and then in the menu table. Id 7 with code 1 thus runs "menu 7", while id 5 with
// code 2 matches neither and gets the default.
const CommandCase kCommandCases[] = {
    {"control_beats_menu", true, 5, BN_CLICKED, "control 5"},
    {"control_gets_every_code", true, 5, BN_SETFOCUS, "control 5"},
    {"control_without_handler_ignores_menu", true, 8, BN_CLICKED, "default 0111"},
    {"menu", false, 5, 0, "menu 5"},
    {"menu_beats_accelerator_for_code_0", false, 6, 0, "menu 6"},
    {"accelerator", false, 6, 1, "accelerator 6"},
    {"accelerator_falls_back_to_menu", false, 7, 1, "menu 7"},
    {"other_code_gets_default", false, 5, 2, "default 0111"},
    {"unknown_id_gets_default", false, 9, 0, "default 0111"},
};

class CommandRoutingTest : public WindowTest, public ::testing::WithParamInterface<CommandCase> {
 protected:
  // The ids overlap on purpose: 5 is both control and menu, 6 both menu and accelerator, and 7 and
  // 8 are menu only. A lookup in the wrong table then gives a different log entry instead of
  // passing by chance.
  CKPtr<RecordingWindow> NewRoutingWindow() {
    auto w = NewChild();
    w->AddControlHandler(5, &RecordingWindow::Control5);
    w->AddMenuHandler(5, &RecordingWindow::Menu5);
    w->AddMenuHandler(6, &RecordingWindow::Menu6);
    w->AddAcceleratorHandler(6, &RecordingWindow::Accelerator6);
    w->AddMenuHandler(7, &RecordingWindow::Menu7);
    w->AddMenuHandler(8, &RecordingWindow::Menu8);
    return w;
  }
};

TEST_P(CommandRoutingTest, SentCommandPicksTableBySender) {
  const CommandCase &c = GetParam();
  auto w = NewRoutingWindow();
  PlainWindow control(w->hWindow, c.id, L"control", 0);
  // Creating a child sends WM_PARENTNOTIFY to its parent, which the recording window logs as a
  // default message. It has to go before the command is sent.
  log_.clear();
  // The id is the low word and the code the high word. The "accelerator" row, id 6 and code 1, is
  // sent as wParam 0x00010006 with lParam 0.
  const LRESULT r = SendMessageW(w->hWindow, WM_COMMAND, MAKEWPARAM(c.id, c.code),
                                 c.fromControl ? reinterpret_cast<LPARAM>(control.get()) : 0);
  EXPECT_EQ(Log{c.expected}, log_);
  // A handler's Result is what the window procedure returns; default processing of WM_COMMAND gives 0.
  EXPECT_EQ(log_[0].rfind("default", 0) == 0 ? 0 : 42, r);
}

TEST_P(CommandRoutingTest, SimulatedCommandArrivesThroughTheQueue) {
  const CommandCase &c = GetParam();
  auto w = NewRoutingWindow();
  PlainWindow control(w->hWindow, c.id, L"control", 0);
  log_.clear();
  // Takes the same three values as the sent command, but the log must stay empty until the queue
  // is pumped. After that, routing must give the same entry as sending did.
  w->SimulateCommand(c.fromControl ? control.get() : nullptr, c.id, c.code);
  EXPECT_TRUE(log_.empty()) << "posted, not sent";
  uitest::PumpMessages();
  EXPECT_EQ(Log{c.expected}, log_);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandRoutingTest, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase> &i) { return std::string(i.param.name); });

TEST_F(WindowTest, SimulateMenuAndAcceleratorUseCodes0And1) {
  auto w = NewChild();
  w->AddMenuHandler(5, &RecordingWindow::Menu5);
  w->AddAcceleratorHandler(6, &RecordingWindow::Accelerator6);
  // All three commands are posted before the pump. Posted messages keep their order, so the log
  // must list the results in the order of the calls.
  w->SimulateMenu(5);
  w->SimulateAccelerator(6);
  w->SimulateMenu(6);  // no menu handler of 6: default
  uitest::PumpMessages();
  EXPECT_EQ((Log{"menu 5", "accelerator 6", "default 0111"}), log_);
}

TEST_F(WindowTest, ReplacedHandlerRunsInsteadOfTheOld) {
  auto w = NewChild();
  w->AddControlHandler(5, &RecordingWindow::Control5);
  w->AddControlHandler(5, &RecordingWindow::OtherControl5);
  PlainWindow control(w->hWindow, 5, L"control", 0);
  log_.clear();
  SendMessageW(w->hWindow, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(control.get()));
  EXPECT_EQ(Log{"other control 5"}, log_);
  // The second registration of id 5 took over the existing entry. With two entries, the handler
  // that ran would depend on the direction of the search.
  EXPECT_EQ(1, w->ControlList.Count());
}

TEST(DispatchListTest, AddOrReplaceKeepsThePlace) {
  CKDispatchList list;
  // The casts turn pointers to members of the derived class into the common CKHandler type. Here
  // the handlers serve as distinct values to compare and are not called.
  const CKHandler a = static_cast<CKHandler>(&RecordingWindow::Menu5);
  const CKHandler b = static_cast<CKHandler>(&RecordingWindow::Menu6);
  const CKHandler c = static_cast<CKHandler>(&RecordingWindow::Menu7);
  const CKHandler d = static_cast<CKHandler>(&RecordingWindow::Menu8);
  list.AddOrReplace(1, a);
  list.AddOrReplace(2, b);
  list.AddOrReplace(3, c);
  // Id 2 is already second in the list, so its handler changes from b to d while the order stays
  // 1, 2, 3 and the count stays 3.
  list.AddOrReplace(2, d);
  ASSERT_EQ(3, list.Count());
  EXPECT_EQ(1, list.Item(0).nID);
  EXPECT_EQ(2, list.Item(1).nID);
  EXPECT_EQ(3, list.Item(2).nID);
  EXPECT_TRUE(list.Find(2) == d);
  EXPECT_TRUE(list.Find(1) == a);
  EXPECT_TRUE(list.Find(4) == nullptr);
  list.Clear();
  EXPECT_EQ(0, list.Count());
  EXPECT_TRUE(list.Find(1) == nullptr);
}

TEST_F(WindowTest, CommandAccessorsReadTheRecordUnsigned) {
  // Both words have their top bit set. Read as signed 16-bit values they would give -1 and -32767
  // instead of 65535 and 0x8001.
  TMessage m{WM_COMMAND, MAKEWPARAM(0xFFFF, 0x8001), 0x1234, 0};
  EXPECT_EQ(65535, CKWindow::GetCommandID(m));
  EXPECT_EQ(0x8001, CKWindow::GetCommandCode(m));
  EXPECT_EQ(reinterpret_cast<HWND>(0x1234), CKWindow::GetCommandHCTL(m));
}

// ---- Construction, creation, registration ----

TEST_F(WindowTest, ConstructionReachesDerivedRegisterAndSetupWindow) {
  auto w = CKNew<RecordingWindow>(&parent_, log_);
  // A virtual call made from a base constructor wouldn't reach the override in RecordingWindow,
  // and the member initialisers would later reset what it stored. A true value here shows that
  // Register ran on the complete object.
  EXPECT_TRUE(w->registerResult);
  EXPECT_EQ(1, w->setupCalls);
  // 0 means that registration succeeded. A later test sees -1 when the class is already taken.
  EXPECT_EQ(0, w->Status);
  EXPECT_EQ(nullptr, w->hWindow) << "construction creates no window";
  EXPECT_EQ(host_.get(), w->hParent);
  EXPECT_EQ(parent_.hLibrary, w->hLibrary);
  EXPECT_EQ(DWORD(0x56000000), w->Attr.Style);
  EXPECT_EQ(0x80000000u, w->Attr.X);
  EXPECT_EQ(1, w->ShowCmd);
}

TEST_F(WindowTest, CreateWindowMakesAChildBoundFromItsFirstMessage) {
  // 300 characters exceed the limit of 256, so the length check below sees the cut instead of a
  // title that merely fitted.
  const std::wstring longTitle(300, L't');
  auto w = CKNew<RecordingWindow>(&parent_, log_, longTitle.c_str());
  w->CreateWindow();
  ASSERT_NE(nullptr, w->hWindow);
  // The flag was sampled in OnCreate. WM_NCCREATE comes before WM_CREATE, so a binding made there
  // is already in place.
  EXPECT_TRUE(w->hWindowSetAtCreate) << "hWindow is set at WM_NCCREATE";
  EXPECT_EQ(w.get(), GetWindowSelf(w->hWindow));
  EXPECT_EQ(host_.get(), GetParent(w->hWindow));
  EXPECT_TRUE(GetWindowLongW(w->hWindow, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(256, GetWindowTextLengthW(w->hWindow)) << "titles are cut to 256 characters";
  wchar_t cls[64] = {};
  GetClassNameW(w->hWindow, cls, 64);
  EXPECT_STREQ(L"CKNixOWLWindow", cls);
}

TEST_F(WindowTest, TopLevelWindowSendsItsClassIconToTheApplicationWindow) {
  class IconWindow : public RecordingWindow {
   public:
    using RecordingWindow::RecordingWindow;
    // Runs while the class is being registered, before there is a window. The icon must therefore
    // be part of the class description, where the test reads it back through WndClass.
    void GetWindowClass(WNDCLASSW &wc) override { wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); }
  };
  PlainWindow app(nullptr, 0, L"application", WS_OVERLAPPED);
  CKWindow::SetApplicationWindow(app.get());
  {
    // The scope ends this object before the next one is built. Both use the same window class, and
    // the second could not register while the first still holds it.
    auto plain = CKNew<RecordingWindow>(nullptr, log_);
    plain->CreateWindow();
    EXPECT_EQ(0, SendMessageW(app.get(), WM_GETICON, ICON_BIG, 0)) << "a class without icon sends none";
  }
  {
    auto w = CKNew<IconWindow>(nullptr, log_);
    ASSERT_NE(nullptr, w->WndClass.hIcon);
    w->CreateWindow();
    // WM_GETICON returns the handle last set on the application window. Equality shows that this
    // very icon arrived there and not just some icon.
    EXPECT_EQ(reinterpret_cast<LRESULT>(w->WndClass.hIcon), SendMessageW(app.get(), WM_GETICON, ICON_BIG, 0));
  }
  // The application window is state shared beyond this test, so it is cleared while app still
  // exists. Later windows would otherwise send their icon to a dead handle.
  CKWindow::SetApplicationWindow(nullptr);
  // Windows without a parent window ask the message loop to quit when they are destroyed, so the
  // request left by the two above is removed.
  uitest::TakeQuitMessage();
}

TEST_F(WindowTest, SecondObjectFailsToRegisterButCanSubclass) {
  auto first = CKNew<RecordingWindow>(&parent_, log_);
  // The first object is still alive and holds the window class, which makes this registration
  // fail. The object itself remains usable, but CreateWindow leaves hWindow null.
  auto second = CKNew<RecordingWindow>(&parent_, log_);
  EXPECT_TRUE(first->registerResult);
  EXPECT_FALSE(second->registerResult);
  EXPECT_EQ(-1, second->Status);
  second->CreateWindow();
  EXPECT_EQ(nullptr, second->hWindow);

  PlainWindow plain(host_.get(), 3, L"plain", 0);
  // Read before subclassing, so that the check after SubclassRevert compares with the real
  // previous procedure.
  const LONG_PTR original = GetWindowLongPtrW(plain.get(), GWLP_WNDPROC);
  second->Subclass(plain.get());
  EXPECT_EQ(plain.get(), second->hWindow);
  EXPECT_EQ(second.get(), GetWindowSelf(plain.get()));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(Window_WndProc), GetWindowLongPtrW(plain.get(), GWLP_WNDPROC));
  log_.clear();
  SendMessageW(plain.get(), WM_USER + 1, 0, 0);
  EXPECT_EQ(Log{"User 0401"}, log_);
  // Default processing goes on to the window's own procedure.
  EXPECT_EQ(5, SendMessageW(plain.get(), WM_GETTEXTLENGTH, 0, 0));

  // Reverting must undo everything the object set: its handle, the saved procedure, the window's
  // procedure and the link from window to object.
  second->SubclassRevert();
  EXPECT_EQ(nullptr, second->hWindow);
  EXPECT_EQ(nullptr, second->pfnOldWndProc);
  EXPECT_EQ(original, GetWindowLongPtrW(plain.get(), GWLP_WNDPROC));
  EXPECT_EQ(nullptr, GetWindowSelf(plain.get()));
  // The property stays on the window, with a null value.
  struct Found {
    static BOOL CALLBACK Prop(HWND, LPWSTR name, HANDLE, ULONG_PTR found) {
      // A property may be named by an atom instead of a string. Those are skipped, since lstrcmpW
      // would read the atom as an address.
      if (!IS_INTRESOURCE(name) && lstrcmpW(name, L"@@self") == 0) *reinterpret_cast<bool *>(found) = true;
      return TRUE;
    }
  };
  bool found = false;
  // The properties are enumerated because GetProp returns null both for a missing property and for
  // one that holds null, and the difference is what is tested.
  EnumPropsExW(plain.get(), Found::Prop, reinterpret_cast<LPARAM>(&found));
  EXPECT_TRUE(found);
  log_.clear();
  SendMessageW(plain.get(), WM_USER + 1, 0, 0);
  // With the original procedure back, the same message that gave "User 0401" before no longer
  // reaches the object.
  EXPECT_TRUE(log_.empty());
}

TEST_F(WindowTest, FailedRegistrationLeavesTheClassToItsOwner) {
  auto first = CKNew<RecordingWindow>(&parent_, log_);
  // The temporary is destroyed at the end of this statement, while first still holds the class.
  CKNew<RecordingWindow>(&parent_, log_).reset();  // registration fails; its destruction must not unregister
  // Creating a window needs a registered class, so a valid handle proves that the failed object's
  // destructor left the class alone.
  first->CreateWindow();
  EXPECT_NE(nullptr, first->hWindow);
}

TEST_F(WindowTest, DestroyedObjectGivesTheClassBack) {
  // This object did register the class and is destroyed at once. The next one can get Status 0
  // only if the class was released with it.
  CKNew<RecordingWindow>(&parent_, log_).reset();
  auto next = CKNew<RecordingWindow>(&parent_, log_);
  EXPECT_EQ(0, next->Status);
}

TEST_F(WindowTest, SubclassRevertWithoutSubclassChangesNothing) {
  auto w = NewChild();
  HWND own = w->hWindow;
  // The object created this window itself, so there is no earlier procedure to restore. Both the
  // handle and the binding must survive the call.
  w->SubclassRevert();
  EXPECT_EQ(own, w->hWindow);
  EXPECT_EQ(w.get(), GetWindowSelf(own));
}

TEST_F(WindowTest, MessageForWindowWithoutObjectGoesToDefWindowProc) {
  PlainWindow plain(host_.get(), 3, L"plain", 0);
  // The procedure is called directly on a window that has no object attached. The length 5 of
  // "plain" comes from the default handling, not from a handler.
  EXPECT_EQ(5, Window_WndProc(plain.get(), WM_GETTEXTLENGTH, 0, 0));
  // Storing null differs from having no property, and it is the state that SubclassRevert leaves
  // behind. Both must lead to default processing.
  SetWindowSelf(plain.get(), nullptr);
  EXPECT_EQ(5, Window_WndProc(plain.get(), WM_GETTEXTLENGTH, 0, 0));
}

TEST_F(WindowTest, GetTemplateOfAPlainWindowThrows) {
  auto w = CKNew<RecordingWindow>(&parent_, log_);
  // Written out instead of EXPECT_THROW because the text of the exception is checked as well as
  // its type.
  try {
    w->GetTemplate();
    FAIL() << "no exception";
  } catch (const std::logic_error &e) {
    EXPECT_STREQ("Abstract function GetTemplate called", e.what());
  }
}

// ---- Destruction ----

struct QuitCase {
  const char *name;
  bool hasParent;
  // Has meaning only when hasParent is true; without a parent the value isn't read.
  bool parentHasWindow;
  bool expectQuit;
};

// What counts is a parent window, not a parent object. In the third row a parent object exists but
// its hWindow is null, and destroying the window still ends the loop.
const QuitCase kQuitCases[] = {
    {"child_of_parent_window", true, true, false},
    {"no_parent", false, false, true},
    {"parent_without_window", true, false, true},
};

class DestroyQuitTest : public WindowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(DestroyQuitTest, OnlyAWindowWithoutParentWindowEndsTheLoop) {
  const QuitCase &c = GetParam();
  CKInterfaceObject windowless;
  CKInterfaceObject *parent = c.hasParent ? (c.parentHasWindow ? &parent_ : &windowless) : nullptr;
  auto w = CKNew<RecordingWindow>(parent, log_);
  w->CreateWindow();
  ASSERT_NE(nullptr, w->hWindow);
  // Clears the queue first, so a WM_QUIT found at the end can only come from destroying this
  // window.
  uitest::PumpMessages();
  // Destruction sends several messages that go to default processing. With recording off, the log
  // is left with the one handler entry.
  w->recordDefault = false;
  log_.clear();
  DestroyWindow(w->hWindow);
  EXPECT_EQ(Log{"Destroy"}, log_);
  EXPECT_EQ(nullptr, w->hWindow);
  // Checks for the quit request and removes it too, so it doesn't spill into the next case.
  EXPECT_EQ(c.expectQuit, uitest::TakeQuitMessage());
}

INSTANTIATE_TEST_SUITE_P(Parents, DestroyQuitTest, ::testing::ValuesIn(kQuitCases),
                         [](const ::testing::TestParamInfo<QuitCase> &i) { return std::string(i.param.name); });

TEST_F(WindowTest, FreeingTheObjectDestroysItsWindowWhileWhole) {
  auto w = NewChild();
  w->recordDefault = false;
  // Copied because the object, and hWindow with it, is gone after reset.
  HWND h = w->hWindow;
  // WM_DESTROY is sent during this call. RecordingWindow::OnDestroy can log it only if the window
  // goes while the derived part of the object is still intact; from the base destructor, the
  // virtual call would stop at the base class.
  w.reset();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Log{"Destroy"}, log_) << "WM_DESTROY reached the derived handler";
}

TEST_F(WindowTest, FreeingAfterTheWindowIsGoneDestroysNothing) {
  auto w = NewChild();
  w->recordDefault = false;
  DestroyWindow(w->hWindow);
  // The window died first and its handler already ran. Freeing the object must not add a second
  // "Destroy" entry.
  w.reset();
  EXPECT_EQ(Log{"Destroy"}, log_);
}

TEST_F(WindowTest, DeletingWithoutCKDeleteStillDestroysTheWindow) {
  auto *w = new RecordingWindow(&parent_, log_);
  // Takes over by hand the step after the constructor. The class must be registered before
  // CreateWindow can succeed.
  w->AfterConstruction();
  w->CreateWindow();
  w->AddControlHandler(5, &RecordingWindow::Control5);
  HWND h = w->hWindow;
  ASSERT_NE(nullptr, h);
  // A plain delete runs the derived destructor first. So the test checks that the window is gone
  // and makes no claim about which handler saw WM_DESTROY.
  delete w;
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, CloseWindowAsksCanClose) {
  class Reluctant : public RecordingWindow {
   public:
    using RecordingWindow::RecordingWindow;
    bool allow = false;
    bool CanClose() override { return allow; }
  };
  auto w = CKNew<Reluctant>(&parent_, log_);
  w->CreateWindow();
  // The handle is kept separately so that it can still be tested with IsWindow after the window is
  // destroyed.
  HWND h = w->hWindow;
  w->CloseWindow();
  // CanClose returned false, so the window must survive. The second call differs only in allow and
  // must destroy it.
  EXPECT_TRUE(IsWindow(h));
  w->allow = true;
  w->CloseWindow();
  EXPECT_FALSE(IsWindow(h));
}

// ---- Cached child lookup ----

TEST_F(WindowTest, GetDlgItemCachesOneEntryByIdAlone) {
  PlainWindow zero(host_.get(), 0, L"zero", 0);
  PlainWindow seven(host_.get(), 7, L"seven", 0);
  CKInterfaceObject o;
  o.hWindow = host_.get();
  // A child with id 0 does exist, yet null comes back: the fresh cache entry already counts as an
  // answer for id 0.
  EXPECT_EQ(nullptr, o.GetDlgItem(0)) << "id 0 on a fresh object is not asked";
  EXPECT_EQ(seven.get(), o.GetDlgItem(7));
  // Changing the id behind the object's back makes a cached answer visible. A real lookup of 7
  // would now fail.
  SetWindowLongW(seven.get(), GWL_ID, 8);
  EXPECT_EQ(seven.get(), o.GetDlgItem(7)) << "the same id is answered from the cache";
  // A different id forces a real lookup, finds the renamed window and overwrites the single entry.
  // That is why 7 is searched again on the next line and not found.
  EXPECT_EQ(seven.get(), o.GetDlgItem(8));
  EXPECT_EQ(nullptr, o.GetDlgItem(7)) << "another id replaced the entry";
}

TEST_F(WindowTest, GetDlgItemCacheForgetsTheWindowGivenBack) {
  PlainWindow a(host_.get(), 20, L"a", 0);
  PlainWindow b(host_.get(), 21, L"b", 0);
  // Both children carry id 7 under different parents. As the cache compares ids alone, an entry
  // surviving the change of window would return the child of a.
  PlainWindow childOfA(a.get(), 7, L"in a", 0);
  PlainWindow childOfB(b.get(), 7, L"in b", 0);
  auto w = CKNew<RecordingWindow>(&parent_, log_);
  w->Subclass(a.get());
  EXPECT_EQ(childOfA.get(), w->GetDlgItem(7));
  // Giving the window back must also drop the cached child, or the lookup after the next Subclass
  // would answer with childOfA.
  w->SubclassRevert();
  w->Subclass(b.get());
  EXPECT_EQ(childOfB.get(), w->GetDlgItem(7));
  w->SubclassRevert();
}

TEST_F(WindowTest, RectConversionsMoveBothCorners) {
  CKInterfaceObject o;
  o.hWindow = host_.get();
  // The client origin in screen coordinates is the offset both corners must move by. With an
  // origin of (208, 181), the rectangle {1, 2, 30, 40} becomes {209, 183, 238, 221}.
  POINT origin{0, 0};
  ClientToScreen(host_.get(), &origin);
  RECT rc{1, 2, 30, 40};
  o.ClientToScreenRect(rc);
  EXPECT_EQ(origin.x + 1, rc.left);
  EXPECT_EQ(origin.y + 2, rc.top);
  EXPECT_EQ(origin.x + 30, rc.right);
  EXPECT_EQ(origin.y + 40, rc.bottom);
  o.ScreenToClientRect(rc);
  EXPECT_EQ(1, rc.left);
  EXPECT_EQ(40, rc.bottom);
}

// ---- Drag ----

class DragWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // Kept apart from log_, so drag notifications and dispatched messages can be checked
  // independently.
  Log drags;
  bool releaseCaptureOnRightButton = false;

  // Modes as the cases use them: 0 begins a drag, 1 moves, 2 drops and -1 cancels. The point is in
  // screen coordinates.
  void OnDrag(int32_t nMode, POINT p) override { drags.push_back(Format("%d %ld %ld", nMode, p.x, p.y)); }

 protected:
  void OnMouseButtonDown(TMessage &m, CKParamMouseState &p) override {
    RecordingWindow::OnMouseButtonDown(m, p);
    // Releases the capture from inside a message that the drag loop dispatches, as foreign code
    // might do in the middle of a drag.
    if (releaseCaptureOnRightButton && p.nButton == 2) ReleaseCapture();
  }
};

// One posted message of a drag, at an offset from the cursor's position when the drag starts.
struct DragInput {
  UINT msg;
  int dx;
  int dy;
};

struct DragCase {
  const char *name;
  std::vector<DragInput> inputs;
  // Expected drag notifications as "mode dx dy", offsets from the start position.
  std::vector<std::string> expected;
  // The value Drag returns: true for a drag that started and was dropped, false when it was
  // cancelled or didn't start.
  bool result;
};

class DragTest : public WindowTest, public ::testing::WithParamInterface<DragCase> {};

// A drag starts with the first move outside a small rectangle around the start point. In the first
// case (2, 1) is inside and reports nothing; (20, 3) is outside and gives both "0 20 3" and "1 20
// 3"; (30, -4) gives another move, and the button release gives the drop. Offsets of 4 and -5 stay
// inside while -6 is already out, which the last case and the second one pin down.
const DragCase kDragCases[] = {
    {"started_and_dropped",
     {{WM_MOUSEMOVE, 2, 1},
      {WM_RBUTTONDOWN, 2, 1},
      {WM_MOUSEMOVE, 20, 3},
      {WM_MOUSEMOVE, 30, -4},
      {WM_LBUTTONUP, 30, -4}},
     {"0 20 3", "1 20 3", "1 30 -4", "2 30 -4"},
     true},
    {"first_move_out_gives_begin_and_move",
     {{WM_MOUSEMOVE, -6, 0}, {WM_LBUTTONUP, -6, 0}},
     {"0 -6 0", "1 -6 0", "2 -6 0"},
     true},
    {"cancelled_after_start", {{WM_MOUSEMOVE, 0, 9}, {WM_CANCELMODE, 0, 0}}, {"0 0 9", "1 0 9", "-1 0 0"}, false},
    {"cancelled_before_start", {{WM_MOUSEMOVE, 1, 1}, {WM_CANCELMODE, 0, 0}}, {}, false},
    {"released_inside_rectangle", {{WM_MOUSEMOVE, 4, 4}, {WM_MOUSEMOVE, -5, -5}, {WM_LBUTTONUP, 4, -5}}, {}, false},
};

TEST_P(DragTest, PostedMouseMessagesDriveTheLoop) {
  const DragCase &c = GetParam();
  auto w = CKNew<DragWindow>(&parent_, log_);
  w->Attr.X = 10;
  w->Attr.Y = 10;
  w->Attr.W = 100;
  w->Attr.H = 100;
  w->CreateWindow();
  ASSERT_NE(nullptr, w->hWindow);
  ShowWindow(host_.get(), SW_SHOWNOACTIVATE);
  uitest::PumpMessages();
  log_.clear();

  POINT start;
  // The offsets count from the cursor position at the start of the drag. The cursor must therefore
  // stay where it is between this read and the call of Drag.
  GetCursorPos(&start);
  POINT client = start;
  // Mouse messages carry client coordinates while the notifications report screen coordinates, so
  // both forms of the start point are needed.
  ScreenToClient(w->hWindow, &client);
  for (const DragInput &in : c.inputs) {
    // WM_CANCELMODE carries no point; the loop reads (0, 0) from it, the client origin.
    const LPARAM lp = in.msg == WM_CANCELMODE ? 0 : MAKELPARAM(client.x + in.dx, client.y + in.dy);
    // The complete input is queued before Drag is called. Drag runs its own loop and returns on a
    // button release or a cancel, so that message must already be waiting.
    PostMessageW(w->hWindow, in.msg, 0, lp);
  }
  const bool result = w->Drag();

  POINT origin{0, 0};
  ClientToScreen(w->hWindow, &origin);
  std::vector<std::string> expected;
  for (const std::string &e : c.expected) {
    int mode, dx, dy;
    sscanf(e.c_str(), "%d %d %d", &mode, &dx, &dy);
    // The cancel case reports the client origin; the others the start position plus the offset.
    const bool atOrigin = mode == -1;
    // Turns offsets into the text OnDrag records. With the start at (500, 400), "0 20 3" becomes
    // "0 520 403".
    expected.push_back(
        Format("%d %ld %ld", mode, atOrigin ? origin.x : start.x + dx, atOrigin ? origin.y : start.y + dy));
  }
  EXPECT_EQ(expected, w->drags);
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(nullptr, GetCapture()) << "the capture is released";
}

INSTANTIATE_TEST_SUITE_P(Inputs, DragTest, ::testing::ValuesIn(kDragCases),
                         [](const ::testing::TestParamInfo<DragCase> &i) { return std::string(i.param.name); });

TEST_F(WindowTest, DragDispatchesOtherMouseMessagesAndSeesSignedCoordinates) {
  auto w = CKNew<DragWindow>(&parent_, log_);
  w->Attr.X = 10;
  w->Attr.Y = 10;
  w->Attr.W = 100;
  w->Attr.H = 100;
  w->CreateWindow();
  // Leaves only handler entries in the log, so messages that go to default processing during the
  // drag don't disturb the comparison.
  w->recordDefault = false;
  ShowWindow(host_.get(), SW_SHOWNOACTIVATE);
  uitest::PumpMessages();
  log_.clear();

  POINT start;
  GetCursorPos(&start);
  POINT origin{0, 0};
  ClientToScreen(w->hWindow, &origin);
  // x half 0xFFFF: the button handlers see 65535, the drag loop sees -1 (one left of the client area).
  const LPARAM lp = MAKELPARAM(0xFFFF, 50);
  // Inside the start rectangle both offsets are at most 5, which sum to 10 at most. A sum above 10
  // means that at least one is 6 or more, so the single move is sure to start the drag.
  ASSERT_GT(abs(origin.x - 1 - start.x) + abs(origin.y + 50 - start.y), 10)
      << "the point must lie outside the start rectangle";
  PostMessageW(w->hWindow, WM_RBUTTONDOWN, MK_RBUTTON, lp);
  PostMessageW(w->hWindow, WM_MOUSEMOVE, MK_LBUTTON, lp);
  PostMessageW(w->hWindow, WM_LBUTTONUP, 0, lp);
  EXPECT_TRUE(w->Drag());
  // Only the right press reached a handler. The left release ended the drag inside the loop,
  // otherwise an "Up" entry would follow.
  EXPECT_EQ(Log{"Down 2 2 65535 50"}, log_);
  // Here the x half counts as -1, so the reported point is one pixel left of the client origin,
  // while the log entry above shows the same half as 65535.
  const std::string at = Format("%ld %ld", origin.x - 1, origin.y + 50);
  EXPECT_EQ((Log{"0 " + at, "1 " + at, "2 " + at}), w->drags);
}

TEST_F(WindowTest, DragEndsWhenTheCaptureIsTakenAway) {
  auto w = CKNew<DragWindow>(&parent_, log_);
  w->Attr.W = w->Attr.H = 100;
  w->Attr.X = w->Attr.Y = 10;
  w->CreateWindow();
  w->releaseCaptureOnRightButton = true;
  uitest::PumpMessages();
  POINT start;
  GetCursorPos(&start);
  POINT client = start;
  ScreenToClient(w->hWindow, &client);
  PostMessageW(w->hWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x + 40, client.y));
  // Dispatching this press makes the handler release the capture. No button release or
  // WM_CANCELMODE is queued, so the loss of the capture itself has to end the loop.
  PostMessageW(w->hWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.x + 40, client.y));
  EXPECT_FALSE(w->Drag());
  // Begin, move and cancel are the minimum. Further moves are tolerated, so only the first and
  // last entries are compared.
  ASSERT_LE(3u, w->drags.size());
  EXPECT_EQ(Format("0 %ld %ld", start.x + 40, start.y), w->drags[0]);
  // Only the mode is checked; the point reported with the cancel is left open.
  EXPECT_EQ("-1 ", w->drags.back().substr(0, 3)) << "the drag is cancelled";
}

TEST_F(WindowTest, DragWithoutWindowReturnsAtOnce) {
  auto w = CKNew<DragWindow>(&parent_, log_);
  // CreateWindow wasn't called, so hWindow is null. Nothing is queued either, so a loop entered
  // here would have no input to end it.
  EXPECT_FALSE(w->Drag());
  EXPECT_TRUE(w->drags.empty());
}

}  // namespace
