// Helpers of the framework tests, and the test program's entry with its process watchdog.
#include "uitest.h"

#include <gtest/gtest.h>

#include "qkwatchdog.h"

#include <cstdarg>
#include <cstdio>

namespace uitest {

// Formats through a 512-byte stack buffer, so longer text is cut to 511 characters and still ends
// in a null.
std::string Format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

int PumpMessages() {
  int quits = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      ++quits;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return quits;
}

bool TakeQuitMessage() {
  MSG m;
  // The filter runs from WM_QUIT to WM_QUIT, so ordinary messages stay in the queue for a later
  // pump.
  return PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

PlainWindow::PlainWindow(HWND parent, int id, const wchar_t *text, DWORD style, int x, int y, int w, int h)
    : hwnd_(CreateWindowExW(0, L"STATIC", text, style | (parent ? WS_CHILD : 0), x, y, w, h, parent,
                            parent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr,
                            GetModuleHandleW(nullptr), nullptr)) {}

PlainWindow::~PlainWindow() {
  // The handle may already be dead here, for instance because destroying a parent window took its
  // children along.
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

ModalDriver *ModalDriver::current_ = nullptr;

ModalDriver::ModalDriver(std::vector<Step> steps, UINT watchdogMs) : steps_(std::move(steps)), watchdogMs_(watchdogMs) {
  // Hook and timer callbacks receive no user pointer, so they find the driver through this static.
  // That allows one live driver at a time.
  current_ = this;
  hook_ = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

ModalDriver::~ModalDriver() {
  Stop();
  if (hook_) UnhookWindowsHookEx(hook_);
  current_ = nullptr;
}

void ModalDriver::Stop() {
  if (stepTimer_) KillTimer(nullptr, stepTimer_);
  if (watchdogTimer_) KillTimer(nullptr, watchdogTimer_);
  stepTimer_ = watchdogTimer_ = 0;
}

LRESULT CALLBACK ModalDriver::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  ModalDriver *self = current_;
  // Once dialog_ is set, later dialogs are ignored, so a dialog opened by a step doesn't restart
  // the timers or redirect the steps.
  if (self && code == HCBT_CREATEWND && !self->dialog_) {
    // lpszClass holds either a string or an atom in its low word. Reading an atom as a string
    // would dereference a bad address, hence the two tests.
    const CREATESTRUCTW *cs = reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
    const bool dialogClass = IS_INTRESOURCE(cs->lpszClass) ? LOWORD(reinterpret_cast<UINT_PTR>(cs->lpszClass)) == 32770
                                                           : lstrcmpiW(cs->lpszClass, L"#32770") == 0;
    if (dialogClass) {
      self->dialog_ = reinterpret_cast<HWND>(wParam);
      self->stepTimer_ = SetTimer(nullptr, 0, 10, StepTimer);
      self->watchdogTimer_ = SetTimer(nullptr, 0, self->watchdogMs_, WatchdogTimer);
    }
  }
  return CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
}

void CALLBACK ModalDriver::StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ModalDriver *self = current_;
  // KillTimer doesn't remove a WM_TIMER already posted, so a late tick must be recognised by its
  // id.
  if (!self || id != self->stepTimer_) return;
  if (self->next_ >= self->steps_.size()) {
    KillTimer(nullptr, self->stepTimer_);
    self->stepTimer_ = 0;
    return;
  }
  // A step may run a nested loop; the next tick must not enter the same step again.
  const size_t step = self->next_++;
  self->steps_[step](self->dialog_);
}

void CALLBACK ModalDriver::WatchdogTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ModalDriver *self = current_;
  if (!self || id != self->watchdogTimer_) return;
  ADD_FAILURE() << "watchdog: the dialog was still up after " << self->watchdogMs_ << " ms";
  // Both timers stop first, so no further step runs against a dialog that is ending.
  self->Stop();
  EndDialog(self->dialog_, kWatchdogResult);
}

// Posting lets the calling step return before the click is handled, even when the click ends the
// dialog.
void Click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

}  // namespace uitest

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  return RunAllTestsWithWatchdog(90);
}
