// Test-only entry points of the TSCT24 stand-in: the dialog-box mode, automatic file dialog answers, call log.
#pragma once
#include <windows.h>

#include <string>

#include "../calllog.h"

extern "C" {
void WINAPI CtlTestSetDialogboxMode(LONG nMode);
// bEnabled FALSE: CtlGetNameDlgW shows the real dialog again. Otherwise it answers at once:
// with pszName (TRUE, the name in the caller's buffer) or, when pszName is null, as cancelled.
void WINAPI CtlTestSetNameDlgAnswer(BOOL bEnabled, LPCWSTR pszName);
// The call log: one line per call, ended by '\n'; returns the full length in characters.
LONG WINAPI CtlTestGetLog(LPWSTR pszBuffer, LONG nCapacity);
void WINAPI CtlTestClearLog();
// The bitmap number an image button with this control id shows when its dialog comes from hResources (0: none, it
// shows a neutral glyph); pszHow says how it was chosen.
UINT WINAPI CtlTestButtonPicture(HMODULE hResources, UINT nControlId, LPWSTR pszHow, LONG nCapacity);
}

// The whole call log.
inline std::wstring CtlTestLog() { return QkReadWholeLog(CtlTestGetLog); }
