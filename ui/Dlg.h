// CKDialog: a dialog template of the resource module run as a framework window, and ExecuteDialog.
#pragma once

#include "Win.h"

#undef IsDialogMessage

// Runs a template of hLibrary modally (Execute) or modelessly (ShowModeless) through the dialog
// manager. The dialog window is adopted at WM_INITDIALOG (its user slot and "@@self" point to the
// object and the object subclasses it), after which every message goes through Dispatch first.
// Ids 1 (IDOK) and 2 (IDCANCEL) start with the standard handlers Ok and Cancel of this class.
class CKDialog : public CKWindow {
 public:
  DLGPROC pfnDlgProc = nullptr;  // always Dialog_DlgProc
  const wchar_t *szClassName;    // this level's own name

  // A dialog owned by the window of AParent (none when AParent or its window is null), whose
  // template comes from the hLibrary of AParent.
  explicit CKDialog(CKInterfaceObject *AParent);

  // ---- Overridden operations of CKWindow ----
  void Debug_WhoIsIt() override;
  // Every concrete dialog names its template; the pointer must stay valid while the dialog runs.
  const wchar_t *GetTemplate() override = 0;

 protected:
  void OnClose(TMessage &Msg) override;  // CloseWindow

 public:
  bool Register() override;      // registers nothing; false
  void CreateWindow() override;  // nothing: the window comes from Execute or ShowModeless
  void CloseWindow() override;   // EndDlg(-1)

  // ---- Operations added by CKDialog ----
  // Runs the dialog modally; the value given to EndDlg, or -1 when the dialog cannot be created.
  virtual INT_PTR Execute();
  // Creates the dialog modelessly; hWindow stays null when that fails.
  virtual void ShowModeless();
  virtual void EndDlg(INT_PTR nResult);
  // For the loop that pumps a modeless dialog; true when the message was a dialog message.
  virtual bool IsDialogMessage(MSG &Msg);

 protected:
  // Standard button behaviour, meant to be overridden by a dialog that registers its own handler
  // for the id and calls these when it is done. Overriding alone changes nothing: the table entries
  // of ids 1 and 2 always run the versions of this class.
  virtual void Ok(TMessage &Msg);      // EndDlg(1) when CanClose agrees
  virtual void Cancel(TMessage &Msg);  // focus to the dialog, EndDlg(2) when CanClose agrees
  // Messages of the dialog-procedure path other than WM_INITDIALOG; Result 0 leaves them to the
  // dialog manager.
  virtual void DlgProc(TMessage &Msg);

 public:
  // Sends to the control of that id; 0 without sending when the dialog has no such control.
  virtual LRESULT SendControlID(int32_t nID, UINT wMsg, WPARAM wParam, LPARAM lParam);

  // ---- Non-virtual operations ----
  // The dialog-procedure path: WM_INITDIALOG to OnInitDialog, everything else to DlgProc.
  void DlgDispatch(TMessage &Msg);

  // Posts to the control of that id; false when it is missing or the post fails.
  bool PostControlID(int32_t nID, UINT wMsg, WPARAM wParam, LPARAM lParam);
  // The ...HWND forms do nothing for a null handle, except SetFocusHWND, SetTextHWND and
  // GetTextHWND, which hand it to the window API.
  void EnableControlHWND(HWND hCtl, bool bEnable);
  void EnableControlID(int32_t nID, bool bEnable);
  void ShowControlHWND(HWND hCtl, bool bShow);
  void ShowControlID(int32_t nID, bool bShow);
  void UpdateControlHWND(HWND hCtl);
  void UpdateControlID(int32_t nID);
  void SetFocusHWND(HWND hCtl);
  void SetFocusID(int32_t nID);
  void SetTextHWND(HWND hCtl, const wchar_t *pszText);
  void SetTextID(int32_t nID, const wchar_t *pszText);
  // GetWindowTextW into the caller's buffer of nLen characters.
  void GetTextHWND(HWND hCtl, wchar_t *pszText, uint32_t nLen);
  void GetTextID(int32_t nID, wchar_t *pszText, uint32_t nLen);
  // Posts the BN_CLICKED command of the control, as a click of it would.
  void SimulateButton(int32_t nID);

 private:
  // Entries of the standard buttons: the operations of this class, not the overrides.
  void StandardOk(TMessage &Msg);
  void StandardCancel(TMessage &Msg);
};

// Dialog procedure of every CKDialog.
INT_PTR CALLBACK Dialog_DlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally, frees it and returns the result of Execute (-1 for a null dialog).
INT_PTR ExecuteDialog(CKPtr<CKDialog> Dialog);
