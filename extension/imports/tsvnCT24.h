// Imports of the maker's control library TSCT24: version, dialog-box mode, file dialog, dialog look.
#pragma once

#include <windows.h>

extern "C" {
__declspec(dllimport) LONG WINAPI CtlGetVersion(LONG nWhich);
__declspec(dllimport) LONG WINAPI CtlGetDialogboxMode();
__declspec(dllimport) BOOL WINAPI CtlGetNameDlgW(HWND hOwner, LPCWSTR pszTitle, LONG nUnused1, LPCWSTR pszUnused2,
                                                 LPVOID pfnHook, LONG nUnused3, LPCWSTR pszFilter, LPCWSTR pszDefExt,
                                                 LONG nUnused4, DWORD dwFlags, LPWSTR pszBuffer, LONG nCapacity);
__declspec(dllimport) BOOL WINAPI CtlAddCtlSupportAlike(HWND hDialog, HWND hParent, LONG nFlags);
}
