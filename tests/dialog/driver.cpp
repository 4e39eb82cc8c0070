// The dialog driver: the CBT hook that tracks dialogs, the step timer, the watchdog and the common steps.
#include "driver.h"

#include "contenttest.h"

#include <gtest/gtest.h>

namespace dialogtest {

// Runs scripted steps from inside a modal dialog's own message loop, on the thread that created
// the Driver. A CBT hook records dialog windows as they come and go, and a 20 ms timer runs at
// most one step per tick against that record. Neither callback carries a user pointer, so both
// find the object through current_, which holds one Driver at a time. The Driver therefore has to
// exist before the call that opens the dialog, and its destructor reports a timeout or steps left
// over. The step functions just build closures; windows are touched when Tick runs them.
Driver *Driver::current_ = nullptr;

Driver::Driver(std::vector<Step> steps, DWORD limitMs) : steps_(std::move(steps)), limitMs_(limitMs) {
  current_ = this;
  started_ = GetTickCount();
  hook_ = SetWindowsHookExW(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
  // With a null window the id argument is ignored and SetTimer returns a fresh one; any loop that
  // dispatches messages, modal ones included, then calls Tick.
  timer_ = SetTimer(nullptr, 0, 20, Tick);
}

Driver::~Driver() {
  if (timer_) KillTimer(nullptr, timer_);
  if (hook_) UnhookWindowsHookEx(hook_);
  current_ = nullptr;
  EXPECT_FALSE(timedOut_) << "watchdog: a dialog was still up after " << limitMs_ << " ms";
  // next_ counts steps that returned true, so a step still waiting when the dialog closed fails
  // the test here.
  EXPECT_EQ(steps_.size(), next_) << "steps run";
}

namespace {

bool IsDialogClass(LPCWSTR cls) {
  // lpszClass may hold an atom instead of a pointer, so this test must come before the string
  // comparisons; 32770 is the atom of the system dialog class.
  if (IS_INTRESOURCE(cls)) return LOWORD(reinterpret_cast<UINT_PTR>(cls)) == 32770;
  return lstrcmpiW(cls, L"#32770") == 0 || lstrcmpiW(cls, L"tsvndialog24") == 0;
}

}  // namespace

LRESULT CALLBACK Driver::Cbt(int code, WPARAM wParam, LPARAM lParam) {
  Driver *self = current_;
  HWND hwnd = reinterpret_cast<HWND>(wParam);
  if (self && code == HCBT_CREATEWND) {
    const CREATESTRUCTW *cs = reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
    if (!(cs->style & WS_CHILD) && IsDialogClass(cs->lpszClass)) {
      // Set once and kept after that window is destroyed, so one Driver serves one run of the
      // dialog.
      if (!self->main_) self->main_ = hwnd;
      self->stack_.push_back(hwnd);
    }
  } else if (self && code == HCBT_DESTROYWND) {
    for (size_t i = 0; i < self->stack_.size(); ++i)
      if (self->stack_[i] == hwnd) {
        self->stack_.erase(self->stack_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  return CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
}

void CALLBACK Driver::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  Driver *self = current_;
  if (!self || id != self->timer_ || self->running_) return;
  // The unsigned difference survives the wrap of the tick count: started at 0xFFFFFF00 and now
  // 0x100 gives 0x200, 512 ms.
  if (GetTickCount() - self->started_ > self->limitMs_) {
    self->timedOut_ = true;
    if (HWND top = self->Top()) EndDialog(top, IDCANCEL);
    return;
  }
  if (!self->main_ || self->next_ >= self->steps_.size()) return;
  // A step may run a nested loop in which this timer ticks again.
  self->running_ = true;
  if (self->steps_[self->next_](*self)) ++self->next_;
  self->running_ = false;
}

Driver::Step Press(int id) {
  return [id](Driver &d) {
    // Posted, not sent: a click that opens a nested modal dialog would otherwise keep this step
    // from returning, and running_ would block the steps meant for that dialog.
    PostMessageW(GetDlgItem(d.Main(), id), BM_CLICK, 0, 0);
    return true;
  };
}

Driver::Step CloseBox() {
  return [](Driver &d) {
    PostMessageW(d.Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  };
}

Driver::Step Type(int id, const std::wstring &text) {
  return [id, text](Driver &d) {
    SetWindowTextW(GetDlgItem(d.Main(), id), text.c_str());
    return true;
  };
}

namespace {

// The hook pushes a window while it is still being created, so visibility is what tells that the
// nested dialog is ready.
bool NestedUp(Driver &d) { return d.Depth() >= 2 && d.Top() != d.Main() && IsWindowVisible(d.Top()); }

}  // namespace

Driver::Step AnswerMessageBox() {
  return [](Driver &d) {
    if (!NestedUp(d)) return false;
    HWND box = d.Top();
    wchar_t caption[256] = L"";
    GetWindowTextW(box, caption, 256);
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t c[64] = L"", t[512] = L"";
      GetClassNameW(child, c, 64);
      GetWindowTextW(child, t, 512);
      // The icon of a message box is a Static too, so the longest text among them is taken as the
      // message.
      if (_wcsicmp(c, L"Static") == 0 && wcslen(t) > text.size()) text = t;
    }
    d.messages.push_back(std::wstring(caption) + L"|" + text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  };
}

Driver::Step InsertNew(const wchar_t *userType) {
  // Captures the pointer, not the text, so the string must outlive the run.
  return [userType](Driver &d) {
    if (!NestedUp(d)) return false;
    HWND dialog = d.Top();
    EXPECT_GE(contenttest::ChooseClass(dialog, userType), 0) << "the class is offered by Insert Object";
    contenttest::Press(dialog, L"OK");
    return true;
  };
}

Driver::Step Then(std::function<void(Driver &)> f) {
  return [f](Driver &d) {
    // A depth of 0 also means waiting, so f does not run once the dialog is gone.
    if (d.Depth() != 1) return false;
    f(d);
    return true;
  };
}

State Read(HWND dialog) {
  State s{};
  const auto on = [&](int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
  const auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; };
  s.fileOn = on(1001);
  s.embeddedOn = on(1020);
  s.formulaOn = on(1021);
  s.comboEnabled = enabled(1002);
  s.openEnabled = enabled(41);
  s.addEnabled = enabled(28);
  s.editEnabled = enabled(77);
  s.formulaEnabled = enabled(1000);
  s.formulaBtnEnabled = enabled(168);
  HWND combo = GetDlgItem(dialog, 1002);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring item(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item[0]));
    item.resize(wcslen(item.c_str()));
    s.list.push_back(item);
  }
  s.selection = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(combo)) + 1, L'\0');
  GetWindowTextW(combo, &text[0], static_cast<int>(text.size()));
  s.comboText = text.c_str();
  std::wstring formula(static_cast<size_t>(GetWindowTextLengthW(GetDlgItem(dialog, 1000))) + 1, L'\0');
  GetWindowTextW(GetDlgItem(dialog, 1000), &formula[0], static_cast<int>(formula.size()));
  s.formulaText = formula.c_str();
  HWND focus = GetFocus();
  // In a combo box with an edit field the focus sits in that child window, so it is reported under
  // the combo's id.
  if (focus && GetParent(focus) == combo) focus = combo;
  s.focusId = focus ? GetDlgCtrlID(focus) : 0;
  return s;
}

Driver::Step Capture(State *out) {
  return Then([out](Driver &d) { *out = Read(d.Main()); });
}

}  // namespace dialogtest
