// Test-only entry points of the TSUT24 stand-in: heap accounting, allocation limit and call log.
#pragma once
#include <windows.h>

#include <string>

#include "../calllog.h"

extern "C" {
// After n more successful block allocations (all heaps), every allocation fails; -1 lifts the limit.
void WINAPI UtilTestSetAllocLimit(LONG n);
// Live blocks and bytes of a heap; FALSE when the handle names no open heap.
BOOL WINAPI UtilTestGetHeapStats(HANDLE hHeap, LONG *pnBlocks, LONGLONG *pnBytes);
// The open heap of that name, or null.
HANDLE WINAPI UtilTestFindHeap(LPCWSTR pszName);
// Open jobs and open heaps in the process.
void WINAPI UtilTestGetCounts(LONG *pnJobs, LONG *pnHeaps);
// Copies the call log (one line per call of the job, heap and module functions, except the
// per-block calls) into the buffer as lines ended by '\n'; returns the full length in characters.
LONG WINAPI UtilTestGetLog(LPWSTR pszBuffer, LONG nCapacity);
void WINAPI UtilTestClearLog();
}

// The whole call log.
inline std::wstring UtilTestLog() { return QkReadWholeLog(UtilTestGetLog); }
