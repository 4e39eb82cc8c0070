// Tests of CKDialog and the control wrappers on the tests' own template: modal runs, standard buttons, helpers.
#include "Dlg.h"
#include "rclasses.h"
#include "uitest.h"
#include "uitest_res.h"

#include <gtest/gtest.h>

using uitest::Click;
using uitest::Log;
using uitest::ModalDriver;
using uitest::PlainWindow;

namespace {

// Runs dialogs built on CKDialog for real, modal and modeless, and checks their results, their
// window links and the control wrappers. Execute does not return until the dialog ends, so a
// ModalDriver is given its steps beforehand and carries them out from inside the modal loop.
// Dialogs and handlers append to a log owned by the fixture, which shows what ran and in which
// order. Modeless tests share one dialog that SetUp opens and TearDown frees.
const wchar_t kTemplate[] = L"UITESTDLG";

class TestDialog : public CKDialog {
 public:
  TestDialog(CKInterfaceObject *parent, Log &log, const wchar_t *name = kTemplate)
      : CKDialog(parent), log_(log), template_(name) {}

  const wchar_t *GetTemplate() override { return template_; }

 protected:
  void OnInitDialog(TMessage &m) override {
    // Logged before the base class does its work, so an empty log means that the dialog never got
    // as far as WM_INITDIALOG.
    log_.push_back("InitDialog");
    CKDialog::OnInitDialog(m);
  }

  // A reference to the fixture's log, so the fixture has to outlive the dialog.
  Log &log_;
  const wchar_t *template_;
};

// A parent object standing for an owner window, with the test program as resource module.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_.hWindow = ownerWindow_.get();
    // Templates are looked up in the module the parent names; here that is the test program, which
    // carries the test template.
    owner_.hLibrary = GetModuleHandleW(nullptr);
    windowless_.hLibrary = GetModuleHandleW(nullptr);
    // Empties the queue before the test body, so that the check in TearDown is not upset by
    // messages from before the test.
    uitest::PumpMessages();
  }
  void TearDown() override { EXPECT_EQ(0, uitest::PumpMessages()) << "no quit message was left behind"; }

  Log log_;
  PlainWindow ownerWindow_{nullptr, 0, L"owner", WS_OVERLAPPED | WS_CAPTION};
  CKInterfaceObject owner_;
  CKInterfaceObject windowless_;
};

// ---- Modal runs and the standard buttons ----

struct EndCase {
  const char *name;
  // Acts from within the running dialog. The buttons, keys and close requests it triggers are then
  // handled by the dialog's own loop.
  void (*action)(HWND dialog);
  INT_PTR expected;
};

// Closing the window gives -1, unlike Cancel and Escape, which give IDCANCEL. The keys are posted
// to the edit control because the modal loop turns them into OK or Cancel as it takes them from
// the queue. In their lParam the low word is the repeat count 1 and the next byte the scan code, 1
// for Escape and 0x1C for Enter.
const EndCase kEndCases[] = {
    {"ok_button", [](HWND d) { Click(d, IDOK); }, IDOK},
    {"cancel_button", [](HWND d) { Click(d, IDCANCEL); }, IDCANCEL},
    {"close_box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, -1},
    {"wm_close", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, -1},
    {"escape_key", [](HWND d) { PostMessageW(GetDlgItem(d, IDC_TEST_EDIT), WM_KEYDOWN, VK_ESCAPE, 0x00010001); },
     IDCANCEL},
    {"enter_key", [](HWND d) { PostMessageW(GetDlgItem(d, IDC_TEST_EDIT), WM_KEYDOWN, VK_RETURN, 0x001C0001); }, IDOK},
};

class DialogEndTest : public DialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEndTest, EndsWithTheButtonsResult) {
  ModalDriver driver({GetParam().action});
  EXPECT_EQ(GetParam().expected, CKNew<TestDialog>(&owner_, log_)->Execute());
  // Confirms that the dialog was ended by the step and not before it could run.
  EXPECT_EQ(1u, driver.StepsRun());
}

// The case names become part of the test names, so they may contain just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, DialogEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase> &i) { return std::string(i.param.name); });

TEST_F(DialogTest, MissingTemplateGivesMinusOne) {
  auto d = CKNew<TestDialog>(&owner_, log_, L"NO_SUCH_TEMPLATE");
  EXPECT_EQ(-1, d->Execute());
  // The window was never created: OnInitDialog did not run, and the -1 is not the one that closing
  // a dialog gives.
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(nullptr, d->hWindow);
}

TEST_F(DialogTest, DialogWindowIsAdoptedAtInitDialogAndGivenBackAtTheEnd) {
  auto d = CKNew<TestDialog>(&owner_, log_);
  EXPECT_TRUE(d->bIsDialog);
  EXPECT_EQ(0, d->Status);
  WNDCLASSW wc;
  EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), L"CKNixOWLWindow", &wc)) << "a dialog registers no class";
  EXPECT_EQ(ownerWindow_.get(), d->hParent);
  HWND seen = nullptr;
  ModalDriver driver({[&](HWND dlg) {
    seen = dlg;
    EXPECT_EQ(dlg, d->hWindow);
    EXPECT_EQ(d.get(), GetWindowSelf(dlg));
    // The cast to CKDialog comes first because the window stores a pointer to that class; the
    // number must be formed from the same type to be comparable.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<CKDialog *>(d.get())), GetWindowLongPtrW(dlg, DWLP_USER));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(Window_WndProc), GetWindowLongPtrW(dlg, GWLP_WNDPROC));
    EXPECT_NE(nullptr, d->pfnOldWndProc);
    EXPECT_EQ(ownerWindow_.get(), GetWindow(dlg, GW_OWNER));
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == dlg || IsChild(dlg, focus)) << "the focus is in the dialog";
    Click(dlg, IDOK);
  }});
  EXPECT_EQ(IDOK, d->Execute());
  // The expectations inside the step count for nothing if it never ran, so this makes sure that it
  // did.
  EXPECT_NE(nullptr, seen);
  EXPECT_EQ(Log{"InitDialog"}, log_);
  EXPECT_EQ(nullptr, d->hWindow);
  // Both links are cleared when the modal run ends, so the object does not keep the handle of a
  // destroyed window.
  EXPECT_EQ(nullptr, d->pfnOldWndProc);
}

TEST_F(DialogTest, DialogWithoutOwnerWindowDoesNotEndTheHostLoop) {
  auto d = CKNew<TestDialog>(&windowless_, log_);
  EXPECT_EQ(nullptr, d->hParent);
  ModalDriver driver({[](HWND dlg) { Click(dlg, IDOK); }});
  EXPECT_EQ(IDOK, d->Execute());
  // A window without a parent could be mistaken for the program's main window, whose end posts a
  // quit message. That message would stop the host's loop.
  EXPECT_FALSE(uitest::TakeQuitMessage());
}

class CountingOkDialog : public TestDialog {
 public:
  using TestDialog::TestDialog;

 protected:
  // Would leave a second log entry if the OK button reached it. The test expects that entry to be
  // missing.
  void Ok(TMessage &m) override {
    log_.push_back("overridden Ok");
    CKDialog::Ok(m);
  }
};

TEST_F(DialogTest, OverridingOkAloneDoesNotChangeTheOkButton) {
  ModalDriver driver({[](HWND dlg) { Click(dlg, IDOK); }});
  EXPECT_EQ(IDOK, CKNew<CountingOkDialog>(&owner_, log_)->Execute());
  EXPECT_EQ(Log{"InitDialog"}, log_) << "the table entry runs the Ok of CKDialog";
}

// Registers its own id-1 handler, which does not end the dialog.
class OwnOkDialog : public TestDialog {
 public:
  OwnOkDialog(CKInterfaceObject *parent, Log &log, bool endOnOk) : TestDialog(parent, log), endOnOk_(endOnOk) {
    // The base constructor has already entered its own handler for this id, so this registration
    // replaces it.
    AddControlHandler(IDOK, &OwnOkDialog::OnOwnOk);
  }

 private:
  void OnOwnOk(TMessage &m) {
    // Compares the control handle carried by the command with the real button, so the log shows
    // whether a simulated click looks like a genuine one.
    const bool fromButton = GetCommandHCTL(m) == ::GetDlgItem(hWindow, IDOK);
    log_.push_back(uitest::Format("own ok code %d from button %d", GetCommandCode(m), fromButton));
    if (endOnOk_) CKDialog::Ok(m);
  }
  bool endOnOk_;
};

TEST_F(DialogTest, DerivedIdOneHandlerReplacesTheStandardOne) {
  auto d = CKNew<OwnOkDialog>(&owner_, log_, false);
  EXPECT_EQ(2, d->ControlList.Count()) << "the entry of id 1 was replaced, not added";
  // OK has to leave the dialog open here, otherwise the second step would find no dialog to
  // cancel. Code 0 in the log is BN_CLICKED.
  ModalDriver driver({[](HWND dlg) { Click(dlg, IDOK); }, [](HWND dlg) { Click(dlg, IDCANCEL); }});
  EXPECT_EQ(IDCANCEL, d->Execute());
  EXPECT_EQ((Log{"InitDialog", "own ok code 0 from button 1"}), log_);
}

TEST_F(DialogTest, SimulateButtonRunsTheHandlerWhenTheLoopDeliversIt) {
  auto d = CKNew<OwnOkDialog>(&owner_, log_, true);
  ModalDriver driver({[&](HWND) {
    d->SimulateButton(IDOK);
    // Still inside the step, so the loop has not yet had a chance to deliver the command; the
    // handler's entry appears after Execute returns.
    EXPECT_EQ(Log{"InitDialog"}, log_) << "posted, not sent";
  }});
  EXPECT_EQ(IDOK, d->Execute());
  EXPECT_EQ((Log{"InitDialog", "own ok code 0 from button 1"}), log_);
}

TEST_F(DialogTest, CanCloseFalseKeepsTheDialogOpen) {
  class Reluctant : public TestDialog {
   public:
    using TestDialog::TestDialog;
    bool allow = false;
    // Asked for OK and Cancel alike: both clicks are refused until the third step allows closing.
    bool CanClose() override { return allow; }
  };
  auto d = CKNew<Reluctant>(&owner_, log_);
  ModalDriver driver({[](HWND dlg) { Click(dlg, IDOK); }, [](HWND dlg) { Click(dlg, IDCANCEL); },
                      [&](HWND dlg) {
                        EXPECT_TRUE(IsWindow(dlg)) << "still open after OK and Cancel";
                        d->allow = true;
                        Click(dlg, IDCANCEL);
                      }});
  EXPECT_EQ(IDCANCEL, d->Execute());
  EXPECT_EQ(3u, driver.StepsRun());
}

TEST_F(DialogTest, ExecuteDialogRunsAndFreesTheDialog) {
  class Tracked : public TestDialog {
   public:
    Tracked(CKInterfaceObject *parent, Log &log, bool &freed) : TestDialog(parent, log), freed_(freed) {}
    // Sets a flag outside the object, since the object itself can no longer be examined once it
    // has been freed.
    ~Tracked() override { freed_ = true; }

   private:
    bool &freed_;
  };
  bool freed = false;
  ModalDriver driver({[](HWND dlg) { Click(dlg, IDCANCEL); }});
  EXPECT_EQ(IDCANCEL, ExecuteDialog(CKNew<Tracked>(&owner_, log_, freed)));
  EXPECT_TRUE(freed);
  // Without a dialog the result is -1, the same value as for a missing template.
  EXPECT_EQ(-1, ExecuteDialog(nullptr));
}

// ---- Id- and handle-based helpers, on a modeless dialog ----

class ModelessTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dialog_ = CKNew<TestDialog>(&owner_, log_);
    dialog_->ShowModeless();
    // The tests below use this window without checking it again, so they must not start without
    // one.
    ASSERT_NE(nullptr, dialog_->hWindow);
  }
  void TearDown() override {
    // Freed before the base class pumps messages, so a quit message caused by destroying the
    // dialog would be caught there.
    dialog_.reset();
    DialogTest::TearDown();
  }
  HWND Control(int id) { return ::GetDlgItem(dialog_->hWindow, id); }

  CKPtr<TestDialog> dialog_;
};

TEST_F(ModelessTest, ShowModelessAdoptsTheWindowAndFreeingDestroysIt) {
  HWND h = dialog_->hWindow;
  EXPECT_EQ(dialog_.get(), GetWindowSelf(h));
  EXPECT_EQ(Log{"InitDialog"}, log_);
  dialog_.reset();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(DialogTest, ShowModelessWithMissingTemplateLeavesNoWindow) {
  auto d = CKNew<TestDialog>(&owner_, log_, L"NO_SUCH_TEMPLATE");
  d->ShowModeless();
  EXPECT_EQ(nullptr, d->hWindow);
}

TEST_F(ModelessTest, SendAndPostControlIdNeedAControl) {
  // With no such control there is no window to send to; the send answers 0 and the post answers
  // false.
  EXPECT_EQ(0, dialog_->SendControlID(999, WM_GETTEXTLENGTH, 0, 0));
  EXPECT_FALSE(dialog_->PostControlID(999, WM_SETTEXT, 0, 0));
  dialog_->SetTextID(IDC_TEST_EDIT, L"hello");
  EXPECT_EQ(5, dialog_->SendControlID(IDC_TEST_EDIT, WM_GETTEXTLENGTH, 0, 0));
  EXPECT_TRUE(dialog_->PostControlID(IDC_TEST_EDIT, WM_USER, 0, 0));
}

TEST_F(ModelessTest, IdHelpersActOnTheControl) {
  HWND edit = Control(IDC_TEST_EDIT);
  dialog_->EnableControlID(IDC_TEST_EDIT, false);
  EXPECT_FALSE(IsWindowEnabled(edit));
  dialog_->EnableControlHWND(edit, true);
  EXPECT_TRUE(IsWindowEnabled(edit));
  dialog_->ShowControlID(IDC_TEST_EDIT, false);
  // Reads the control's own style bit. IsWindowVisible would also depend on whether the dialog
  // itself is shown.
  EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE);
  dialog_->ShowControlHWND(edit, true);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE);

  dialog_->SetTextID(IDC_TEST_EDIT, L"abcdef");
  // Filled with marks and no terminating null, so the comparison below also proves that GetTextID
  // writes the null. Capacity 4 leaves room for three of the six characters.
  wchar_t small[4] = {L'#', L'#', L'#', L'#'};
  dialog_->GetTextID(IDC_TEST_EDIT, small, 4);
  EXPECT_STREQ(L"abc", small) << "the capacity counts the terminating null";

  // Missing ids do nothing and do not crash.
  dialog_->EnableControlID(999, false);
  dialog_->ShowControlID(999, false);
  dialog_->UpdateControlID(999);
  EXPECT_TRUE(IsWindowEnabled(edit));
}

// ---- Control wrappers ----

TEST_F(ModelessTest, EditGivesBackAtMost32785Characters) {
  TRCEdit edit(IDC_TEST_EDIT, dialog_->hWindow);
  std::wstring text(40000, L'a');
  // A repeating alphabet makes a shifted or doubled piece visible, which 40000 equal letters would
  // not. The last character expected, at index 32784, is 'y', since 32784 % 26 is 24.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(L'a' + i % 26);
  // A limit of 0 asks for the largest the control supports, not for an empty one.
  SendMessageW(edit.hControl, EM_SETLIMITTEXT, 0, 0);
  edit.SetText(text);
  ASSERT_EQ(40000, GetWindowTextLengthW(edit.hControl)) << "the edit holds the whole text";
  EXPECT_EQ(text.substr(0, 32785), edit.GetText());
}

TEST_F(ModelessTest, SelectStringMatchesPrefixIgnoringCase) {
  TRCComboBox combo(IDC_TEST_COMBO, dialog_->hWindow);
  // The indices used below rely on the order of adding: 0 is "xyz", 1 is "ABx" and 2 is "abc". So
  // "ab" takes the first match at 1, while "abc" has to pass over it to 2.
  for (const wchar_t *item : {L"xyz", L"ABx", L"abc"}) combo.AddComboItem(item);
  EXPECT_EQ(3, combo.GetItemCount());
  EXPECT_EQ(-1, combo.GetComboSelection());
  combo.SelectString(L"ab");
  EXPECT_EQ(1, combo.GetComboSelection());
  combo.SelectString(L"abc");
  EXPECT_EQ(2, combo.GetComboSelection());
  combo.SelectString(L"zz");
  // CB_SELECTSTRING by itself leaves the selection unchanged when nothing matches, so the
  // wrapper's clearing is behaviour of its own.
  EXPECT_EQ(-1, combo.GetComboSelection()) << "no match clears the selection";
  combo.SetComboSelection(0);
  EXPECT_EQ(0, combo.GetComboSelection());
}

TEST_F(ModelessTest, GetComboItemReturnsWholeItemsOfAnyLength) {
  TRCComboBox combo(IDC_TEST_COMBO, dialog_->hWindow);
  // 303 characters with a distinct ending, so a cut at a fixed buffer size such as 256 would be
  // noticed.
  const std::wstring longItem = std::wstring(300, L'x') + L"end";
  combo.AddComboItem(L"short");
  combo.AddComboItem(longItem);
  EXPECT_EQ(L"short", combo.GetComboItem(0));
  EXPECT_EQ(longItem, combo.GetComboItem(1));
  // Index 2 is one past the last item and -1 lies before the first; both give an empty string.
  EXPECT_EQ(L"", combo.GetComboItem(2));
  EXPECT_EQ(L"", combo.GetComboItem(-1));
}

TEST_F(ModelessTest, GetCheckIsTrueForCheckedAndIndeterminate) {
  TRCCheckBox three(IDC_TEST_3STATE, dialog_->hWindow);
  TRCCheckBox radio(IDC_TEST_RADIO, dialog_->hWindow);
  EXPECT_FALSE(three.GetCheck());
  three.SetCheck(true);
  EXPECT_EQ(BST_CHECKED, SendMessageW(three.hControl, BM_GETCHECK, 0, 0));
  EXPECT_TRUE(three.GetCheck());
  // Sent directly because SetCheck takes a bool and cannot express the third state.
  SendMessageW(three.hControl, BM_SETCHECK, BST_INDETERMINATE, 0);
  ASSERT_EQ(BST_INDETERMINATE, SendMessageW(three.hControl, BM_GETCHECK, 0, 0));
  EXPECT_TRUE(three.GetCheck());
  three.SetCheck(false);
  EXPECT_FALSE(three.GetCheck());
  radio.SetCheck(true);
  EXPECT_TRUE(radio.GetCheck());
  radio.SetCheck(false);
  EXPECT_FALSE(radio.GetCheck());
}

TEST_F(ModelessTest, WrapperOfMissingControlHoldsNullAndDoesNothing) {
  TRCEdit edit(999, dialog_->hWindow);
  TRCComboBox combo(999, dialog_->hWindow);
  TRCCheckBox check(999, dialog_->hWindow);
  EXPECT_EQ(nullptr, edit.hControl);
  // The handle is null, so these calls must have no effect, and the getters below fall back to an
  // empty string or false.
  edit.SetText(L"x");
  edit.Enable(false);
  EXPECT_EQ(L"", edit.GetText());
  EXPECT_EQ(L"", combo.GetComboItem(0));
  EXPECT_FALSE(check.GetCheck());
}

}  // namespace
