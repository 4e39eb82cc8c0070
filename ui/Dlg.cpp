// CKDialog: modal and modeless runs, adoption of the dialog window, standard buttons and control helpers.
#include "Dlg.h"

#include "qkresult.h"

// Runs a dialog template as a CKWindow. Execute or ShowModeless passes the object to the dialog
// manager, which hands it back at WM_INITDIALOG; there this procedure stores it in the dialog's
// user slot and subclasses the window. From then on a message goes through Dispatch first, and
// what the handlers pass on to WndProc reaches the dialog manager, which calls this procedure
// again and so DlgDispatch. The helpers that take an id find their control through the cached
// GetDlgItem.
INT_PTR CALLBACK Dialog_DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  CKDialog *dialog = nullptr;
  if (msg == WM_INITDIALOG) {
    dialog = reinterpret_cast<CKDialog *>(lParam);
    if (dialog) {
      dialog->hWindow = hDlg;
      ::SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
      dialog->Subclass(hDlg);
    }
  } else {
    dialog = reinterpret_cast<CKDialog *>(::GetWindowLongPtrW(hDlg, DWLP_USER));
  }
  // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find an empty slot and are left
  // to the dialog manager.
  if (!dialog) return 0;

  TMessage m{msg, wParam, lParam, 0};
  // No exception may travel through the dialog manager's frames.
  qk::NoThrow([&] { dialog->DlgDispatch(m); });
  return m.Result;
}

INT_PTR ExecuteDialog(CKPtr<CKDialog> Dialog) {
  if (!Dialog) return -1;
  return Dialog->Execute();  // the dialog is freed on return
}

CKDialog::CKDialog(CKInterfaceObject *AParent) : CKWindow(AParent, nullptr), szClassName(L"CKDialog") {
  AddControlHandler(IDOK, &CKDialog::StandardOk);
  AddControlHandler(IDCANCEL, &CKDialog::StandardCancel);
  bIsDialog = true;
  pfnDlgProc = Dialog_DlgProc;
}

void CKDialog::Debug_WhoIsIt() { Debug_WhoAmI(szClassName); }

void CKDialog::OnClose(TMessage &) { CloseWindow(); }

bool CKDialog::Register() { return false; }

void CKDialog::CreateWindow() {}

// Unlike Ok and Cancel, this path does not ask CanClose.
void CKDialog::CloseWindow() { EndDlg(-1); }

INT_PTR CKDialog::Execute() {
  return ::DialogBoxParamW(hLibrary, GetTemplate(), hParent, pfnDlgProc, reinterpret_cast<LPARAM>(this));
}

void CKDialog::ShowModeless() {
  HWND h = ::CreateDialogParamW(hLibrary, GetTemplate(), hParent, pfnDlgProc, reinterpret_cast<LPARAM>(this));
  // WM_INITDIALOG has already set hWindow by now; the assignment matters when creation failed and
  // h is null.
  hWindow = h;
}

// EndDialog only marks a modal dialog as finished; Execute returns after the current message has
// been handled.
void CKDialog::EndDlg(INT_PTR nResult) { ::EndDialog(hWindow, nResult); }

bool CKDialog::IsDialogMessage(MSG &Msg) { return ::IsDialogMessageW(hWindow, &Msg) != FALSE; }

void CKDialog::Ok(TMessage &) {
  if (CanClose()) EndDlg(IDOK);
}

void CKDialog::Cancel(TMessage &) {
  if (CanClose()) {
    ::SetFocus(hWindow);
    // The focus went to the dialog first, so the control that had it gets its WM_KILLFOCUS while
    // the dialog is still running.
    EndDlg(IDCANCEL);
  }
}

void CKDialog::StandardOk(TMessage &Msg) { CKDialog::Ok(Msg); }

void CKDialog::StandardCancel(TMessage &Msg) { CKDialog::Cancel(Msg); }

void CKDialog::DlgProc(TMessage &Msg) { Msg.Result = 0; }

LRESULT CKDialog::SendControlID(int32_t nID, UINT wMsg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(nID);
  return h ? ::SendMessageW(h, wMsg, wParam, lParam) : 0;
}

void CKDialog::DlgDispatch(TMessage &Msg) {
  if (Msg.Msg == WM_INITDIALOG)
    OnInitDialog(Msg);
  else
    DlgProc(Msg);
}

bool CKDialog::PostControlID(int32_t nID, UINT wMsg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(nID);
  return h && ::PostMessageW(h, wMsg, wParam, lParam);
}

void CKDialog::EnableControlHWND(HWND hCtl, bool bEnable) {
  if (hCtl) ::EnableWindow(hCtl, bEnable);
}

void CKDialog::EnableControlID(int32_t nID, bool bEnable) { EnableControlHWND(GetDlgItem(nID), bEnable); }

void CKDialog::ShowControlHWND(HWND hCtl, bool bShow) {
  if (hCtl) ::ShowWindow(hCtl, bShow ? SW_SHOW : SW_HIDE);
}

void CKDialog::ShowControlID(int32_t nID, bool bShow) { ShowControlHWND(GetDlgItem(nID), bShow); }

void CKDialog::UpdateControlHWND(HWND hCtl) {
  if (hCtl) ::UpdateWindow(hCtl);
}

void CKDialog::UpdateControlID(int32_t nID) { UpdateControlHWND(GetDlgItem(nID)); }

void CKDialog::SetFocusHWND(HWND hCtl) { ::SetFocus(hCtl); }

void CKDialog::SetFocusID(int32_t nID) { ::SetFocus(GetDlgItem(nID)); }

void CKDialog::SetTextHWND(HWND hCtl, const wchar_t *pszText) { ::SetWindowTextW(hCtl, pszText); }

void CKDialog::SetTextID(int32_t nID, const wchar_t *pszText) { ::SetWindowTextW(GetDlgItem(nID), pszText); }

void CKDialog::GetTextHWND(HWND hCtl, wchar_t *pszText, uint32_t nLen) {
  // A length above the int range would turn negative in the cast, so 0xFFFFFFFF is cut to
  // 0x7FFFFFFF. The count includes the terminating null.
  const int capacity = nLen > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(nLen);
  ::GetWindowTextW(hCtl, pszText, capacity);
}

void CKDialog::GetTextID(int32_t nID, wchar_t *pszText, uint32_t nLen) { GetTextHWND(GetDlgItem(nID), pszText, nLen); }

// The message carries the control's handle, so OnCommand looks in ControlList. Without such a
// control the handle is null and, BN_CLICKED being 0, the id is looked up in MenuList instead.
void CKDialog::SimulateButton(int32_t nID) {
  ::PostMessageW(hWindow, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(nID)));
}
