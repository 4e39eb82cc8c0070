// Helpers of the framework tests: a call log, message pumping, plain host windows and a modal-dialog driver.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// Entries such as "Move 65535 7", appended by the test doubles and compared once per case.
using Log = std::vector<std::string>;

std::string Format(const char *fmt, ...);

// Dispatches every message waiting in this thread's queue. WM_QUIT is removed and counted.
int PumpMessages();

// True (and removes it) when a WM_QUIT is waiting in this thread's queue.
bool TakeQuitMessage();

// A plain window of the system's STATIC class, owned by the test.
class PlainWindow {
 public:
  PlainWindow(HWND parent, int id, const wchar_t *text, DWORD style, int x = 0, int y = 0, int w = 0, int h = 0);
  ~PlainWindow();
  PlainWindow(const PlainWindow &) = delete;
  PlainWindow &operator=(const PlainWindow &) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// Drives a modal dialog from inside its own message loop: a WH_CBT hook notices the creation of the
// dialog window (class #32770) and arms a thread timer; each tick of that timer runs the next step
// with the dialog window. A watchdog timer ends a dialog that is still up after a few seconds with
// kWatchdogResult, so a broken case fails instead of hanging.
class ModalDriver {
 public:
  using Step = std::function<void(HWND dialog)>;
  static constexpr INT_PTR kWatchdogResult = -77;

  explicit ModalDriver(std::vector<Step> steps, UINT watchdogMs = 5000);
  ~ModalDriver();
  ModalDriver(const ModalDriver &) = delete;
  ModalDriver &operator=(const ModalDriver &) = delete;

  HWND Dialog() const { return dialog_; }
  size_t StepsRun() const { return next_; }

 private:
  static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD);
  static void CALLBACK WatchdogTimer(HWND, UINT, UINT_PTR id, DWORD);
  void Stop();

  std::vector<Step> steps_;
  UINT watchdogMs_;
  HHOOK hook_ = nullptr;
  HWND dialog_ = nullptr;
  UINT_PTR stepTimer_ = 0;
  UINT_PTR watchdogTimer_ = 0;
  size_t next_ = 0;
  static ModalDriver *current_;
};

// Posts a click to the control of that id.
void Click(HWND dialog, int id);

}  // namespace uitest
