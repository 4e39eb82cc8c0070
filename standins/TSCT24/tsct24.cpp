// TSCT24 stand-in: version, dialog-box mode, the file dialog, dialog look; the control classes are in controls.cpp.
#include <windows.h>
#include <commdlg.h>

#include <cwchar>
#include <mutex>
#include <string>

#include "controls.h"
#include "pictures.h"
#include "tsct24_test.h"

namespace {

HINSTANCE g_hInstance;
LONG g_nDialogboxMode = 0;
// Guards the three answer fields below, which must change together. Set and chosen gives a name,
// set but not chosen a cancelled dialog, and not set the real dialog.
std::mutex g_lock;
QkCallLog g_log;
bool g_bAnswerSet = false;
bool g_bAnswerChosen = false;
std::wstring g_sAnswer;

void logLine(const std::wstring &line) { g_log.Add(line); }

// A null pointer must not reach the wstring constructor, so it is logged as a word.
std::wstring str(LPCWSTR p) { return p ? std::wstring(p) : std::wstring(L"(null)"); }

// "Text|*.txt|All|*.*||" as the NUL-separated list of OPENFILENAME.
std::wstring filterList(LPCWSTR pszFilter) {
  // The dialog reads the list up to two NULs in a row. "Text|*.txt" without closing bars still
  // ends properly because of the two added here, and a null filter gives an empty list.
  std::wstring f = pszFilter ? pszFilter : L"";
  for (wchar_t &ch : f)
    if (ch == L'|') ch = 0;
  f.push_back(0);
  f.push_back(0);
  return f;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    g_hInstance = hInstance;
    DisableThreadLibraryCalls(hInstance);
    qkctl::RegisterClasses(hInstance);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    // Windows does not remove a DLL's window classes when it unloads, so without this they would
    // keep pointing at window procedures that are gone.
    qkctl::UnregisterClasses(hInstance);
  }
  return TRUE;
}

LONG WINAPI CtlGetVersion(LONG nWhich) {
  logLine(L"CtlGetVersion " + std::to_wstring(nWhich));
  return 24;
}

LONG WINAPI CtlGetDialogboxMode() {
  logLine(L"CtlGetDialogboxMode");
  return g_nDialogboxMode;
}

BOOL WINAPI CtlGetNameDlgW(HWND hOwner, LPCWSTR pszTitle, LONG nUnused1, LPCWSTR pszUnused2, LPVOID pfnHook,
                           LONG nUnused3, LPCWSTR pszFilter, LPCWSTR pszDefExt, LONG nUnused4, DWORD dwFlags,
                           LPWSTR pszBuffer, LONG nCapacity) {
  // Logged before the arguments are checked, so that refused calls show up too.
  logLine(L"CtlGetNameDlgW title=" + str(pszTitle) + L" filter=" + str(pszFilter) + L" flags=" +
          std::to_wstring(dwFlags) + L" capacity=" + std::to_wstring(nCapacity) + L" start=" + str(pszBuffer) +
          L" args=" + std::to_wstring(nUnused1) + L"," + str(pszUnused2) + L"," + (pfnHook ? L"hook" : L"nohook") +
          L"," + std::to_wstring(nUnused3) + L"," + str(pszDefExt) + L"," + std::to_wstring(nUnused4));
  if (!pszBuffer || nCapacity <= 0) return FALSE;
  bool answerSet, chosen;
  std::wstring answer;
  {
    // The answer is copied out so that the lock is not held while the real dialog runs, which can
    // last as long as the user likes.
    std::lock_guard<std::mutex> g(g_lock);
    answerSet = g_bAnswerSet;
    chosen = g_bAnswerChosen;
    answer = g_sAnswer;
  }
  if (answerSet) {
    if (!chosen) return FALSE;
    size_t n = answer.size() < static_cast<size_t>(nCapacity) ? answer.size() : static_cast<size_t>(nCapacity);
    wmemcpy(pszBuffer, answer.data(), n);
    pszBuffer[n] = 0;
    return TRUE;
  }
  // This string must live until GetOpenFileNameW returns, as the structure only points into it.
  std::wstring filter = filterList(pszFilter);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = hOwner;
  ofn.lpstrFilter = filter.c_str();
  // The buffer works both ways: the text it holds on entry is the dialog's starting name, and the
  // chosen path replaces it.
  ofn.lpstrFile = pszBuffer;
  ofn.nMaxFile = static_cast<DWORD>(nCapacity);
  ofn.lpstrTitle = pszTitle;
  ofn.lpstrDefExt = (pszDefExt && *pszDefExt) ? pszDefExt : nullptr;
  // The dialog gets this fixed set of flags; the caller's dwFlags and hook only go to the log.
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  return GetOpenFileNameW(&ofn);
}

BOOL WINAPI CtlAddCtlSupportAlike(HWND hDialog, HWND hParent, LONG nFlags) {
  logLine(L"CtlAddCtlSupportAlike " + std::wstring(hDialog ? L"dialog" : L"null") + L" " +
          std::wstring(hParent ? L"parent" : L"null") + L" " + std::to_wstring(nFlags));
  return hDialog != nullptr;
}

void WINAPI CtlTestSetDialogboxMode(LONG nMode) { g_nDialogboxMode = nMode; }

void WINAPI CtlTestSetNameDlgAnswer(BOOL bEnabled, LPCWSTR pszName) {
  std::lock_guard<std::mutex> g(g_lock);
  // A null name with bEnabled set means cancelled, which an empty name does not, so whether a name
  // was given is kept apart from the text.
  g_bAnswerSet = bEnabled != FALSE;
  g_bAnswerChosen = pszName != nullptr;
  g_sAnswer = pszName ? pszName : L"";
}

LONG WINAPI CtlTestGetLog(LPWSTR pszBuffer, LONG nCapacity) { return g_log.CopyTo(pszBuffer, nCapacity); }

void WINAPI CtlTestClearLog() { g_log.Clear(); }

UINT WINAPI CtlTestButtonPicture(HMODULE hResources, UINT nControlId, LPWSTR pszHow, LONG nCapacity) {
  std::wstring how;
  UINT picture = qkpic::ButtonPicture(hResources, nControlId, &how);
  // lstrcpynW cuts the text to the capacity and ends it with a NUL, so a short buffer loses the
  // tail.
  if (pszHow && nCapacity > 0) lstrcpynW(pszHow, how.c_str(), nCapacity);
  return picture;
}

}  // extern "C"
