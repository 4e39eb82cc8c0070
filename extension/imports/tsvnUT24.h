// Imports of the maker's utility library TSUT24: jobs, heaps and module registration.
#pragma once

#include <windows.h>

extern "C" {
__declspec(dllimport) HANDLE WINAPI UtilJobOpen(LPCWSTR pszName, INT_PTR nFlags);
__declspec(dllimport) BOOL WINAPI UtilJobClose(HANDLE hJob);
__declspec(dllimport) HANDLE WINAPI UtilHeapCreate(HANDLE hJob, LPCWSTR pszName, INT_PTR nParam);
// RemoveMemoryManager calls this before UtilJobClose, because the heap was created inside that
// job.
__declspec(dllimport) BOOL WINAPI UtilHeapDelete(HANDLE hHeap);
__declspec(dllimport) void *WINAPI UtilHeapObjectAlloc(HANDLE hHeap, INT_PTR nSize, LONG nFlags);
__declspec(dllimport) BOOL WINAPI UtilHeapObjectFree(HANDLE hHeap, void *p);
// MyReallocMem keeps the block when this is at least the requested size; otherwise it copies
// exactly this many bytes, which fit because the new block is larger.
__declspec(dllimport) INT_PTR WINAPI UtilHeapObjectSize(HANDLE hHeap, void *p);
__declspec(dllimport) void WINAPI UtilModuleOnAttach(LPCWSTR pszPath);
__declspec(dllimport) void WINAPI UtilModuleOnDetach(LPCWSTR pszPath);
}
