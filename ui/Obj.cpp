// CKInterfaceObject: the cached child lookup and the forwarders to the window API.
#include "Obj.h"

// Stands for one window handle and passes calls on to the window API with it, so hWindow must be
// set before these calls have a target. The module handle is copied from the parent once, at
// construction. GetDlgItem keeps its last answer between calls, and ResetDlgItemCache drops it
// when the object takes another window.
CKInterfaceObject::CKInterfaceObject(CKInterfaceObject *AParent) : szClassName(L"CKInterfaceObject"), Parent(AParent) {
  if (AParent) hLibrary = AParent->hLibrary;
}

void CKInterfaceObject::Debug_WhoAmI(const wchar_t *) {}

void CKInterfaceObject::Debug_WhoIsIt() { Debug_WhoAmI(szClassName); }

HWND CKInterfaceObject::GetDlgItem(int32_t nID) {
  // A null answer is kept like a found one, so asking for the same id again does not look a second
  // time. Before the first query the pair is id 0 and null, so id 0 gives null without a lookup.
  if (nID != nLastID) {
    nLastID = nID;
    hLastHWND = ::GetDlgItem(hWindow, nID);
  }
  return hLastHWND;
}

HWND CKInterfaceObject::GetActiveWindow() { return ::GetForegroundWindow(); }

void CKInterfaceObject::SetActiveWindow(HWND hwnd) { ::SetForegroundWindow(hwnd); }

void CKInterfaceObject::Enable(bool bEnable) { ::EnableWindow(hWindow, bEnable); }

void CKInterfaceObject::Show(bool bShow) { ShowWnd(bShow ? SW_SHOW : SW_HIDE); }

void CKInterfaceObject::ShowWnd(int32_t nShow) { ::ShowWindow(hWindow, nShow); }

LRESULT CKInterfaceObject::Send(UINT wMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(hWindow, wMsg, wParam, lParam);
}

bool CKInterfaceObject::Post(UINT wMsg, WPARAM wParam, LPARAM lParam) {
  // True means that the message was queued, not that it was handled.
  return ::PostMessageW(hWindow, wMsg, wParam, lParam) != FALSE;
}

void CKInterfaceObject::SetText(const wchar_t *pszTitle) { ::SetWindowTextW(hWindow, pszTitle); }

void CKInterfaceObject::Invalidate(bool bRedraw) { ::InvalidateRect(hWindow, nullptr, bRedraw); }

void CKInterfaceObject::Update() { ::UpdateWindow(hWindow); }

void CKInterfaceObject::GetWindowRect(RECT &rc) { ::GetWindowRect(hWindow, &rc); }

void CKInterfaceObject::GetClientRect(RECT &rc) { ::GetClientRect(hWindow, &rc); }

void CKInterfaceObject::ClientToScreenRect(RECT &rc) {
  POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ::ClientToScreen(hWindow, &corners[0]);
  ::ClientToScreen(hWindow, &corners[1]);
  // With the client origin at screen (100, 50), {0, 0, 200, 80} becomes {100, 50, 300, 130}.
  rc = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CKInterfaceObject::ScreenToClientRect(RECT &rc) {
  POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ::ScreenToClient(hWindow, &corners[0]);
  ::ScreenToClient(hWindow, &corners[1]);
  rc = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CKInterfaceObject::SetID(uint32_t nID) { ::SetWindowLongW(hWindow, GWL_ID, static_cast<LONG>(nID)); }

uint32_t CKInterfaceObject::GetID() { return static_cast<uint32_t>(::GetWindowLongW(hWindow, GWL_ID)); }

void CKInterfaceObject::ResetDlgItemCache() {
  nLastID = 0;
  hLastHWND = nullptr;
}
