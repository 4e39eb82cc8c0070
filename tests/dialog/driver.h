// Drives the properties dialog and the dialogs nested in it from inside their modal loops, and reads the dialog's
// state.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace dialogtest {

// A WH_CBT hook keeps the stack of top-level dialog windows (the properties dialog, then Insert
// Object and message boxes above it); a thread timer runs the steps in order, from whichever modal
// loop is running. A step returns false to be tried again at the next tick (waiting for a nested
// dialog to come up or go away). A watchdog ends the topmost dialog, one per tick, once the run
// has taken longer than the limit, so that a broken case fails instead of hanging.
class Driver {
 public:
  using Step = std::function<bool(Driver &)>;

  explicit Driver(std::vector<Step> steps, DWORD limitMs = 8000);
  ~Driver();
  Driver(const Driver &) = delete;
  Driver &operator=(const Driver &) = delete;

  HWND Main() const { return main_; }  // the first dialog seen; null before it comes up
  HWND Top() const { return stack_.empty() ? nullptr : stack_.back(); }
  size_t Depth() const { return stack_.size(); }
  size_t StepsRun() const { return next_; }
  bool TimedOut() const { return timedOut_; }
  // Message boxes answered by AnswerMessageBox, as "caption|text".
  std::vector<std::wstring> messages;

 private:
  static LRESULT CALLBACK Cbt(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);

  std::vector<Step> steps_;
  DWORD limitMs_;
  DWORD started_ = 0;
  HHOOK hook_ = nullptr;
  UINT_PTR timer_ = 0;
  HWND main_ = nullptr;
  std::vector<HWND> stack_;
  size_t next_ = 0;
  bool running_ = false;
  bool timedOut_ = false;
  static Driver *current_;
};

// ---- steps ----
// Posts BM_CLICK to the control of that id in the properties dialog.
Driver::Step Press(int id);
// Closes the properties dialog with its close box.
Driver::Step CloseBox();
// Sets the text of a control of the properties dialog (the combo box: its edit field).
Driver::Step Type(int id, const std::wstring &text);
// Waits for a message box above the properties dialog, records it and presses its OK.
Driver::Step AnswerMessageBox();
// Waits for Insert Object above the properties dialog, chooses the class and presses OK.
Driver::Step InsertNew(const wchar_t *userType);
// Waits until only the properties dialog is up, then runs f.
Driver::Step Then(std::function<void(Driver &)> f);

// What the properties dialog shows.
struct State {
  bool fileOn, embeddedOn, formulaOn;
  bool comboEnabled, openEnabled, addEnabled, editEnabled, formulaEnabled, formulaBtnEnabled;
  std::vector<std::wstring> list;
  int selection;
  std::wstring comboText, formulaText;
  int focusId;  // id of the control holding the focus (the combo box for its edit field)
};
State Read(HWND dialog);
// A step that stores the state in *out.
Driver::Step Capture(State *out);

}  // namespace dialogtest
