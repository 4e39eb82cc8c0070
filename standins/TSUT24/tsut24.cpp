// TSUT24 stand-in: utility jobs, named heaps on the Win32 heap API, module registration, and accounting.
#include <windows.h>

#include <atomic>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "tsut24_test.h"

namespace {

struct Job {
  std::wstring name;
};

// Each named heap owns a Win32 heap of its own. The counters change only when an allocation or a
// free has succeeded.
struct Heap {
  std::wstring name;
  HANDLE win32 = nullptr;
  std::atomic<LONG> blocks{0};
  std::atomic<LONGLONG> bytes{0};
};

// The registry of jobs and heaps; the per-block paths only read it under the lock's protection
// of the map, the counters themselves are atomic.
struct State {
  std::mutex lock;
  // Only the keys matter in both maps: a handle is the object's address and is valid as long as it
  // is listed here. The stored 1 is not read.
  std::map<Job *, int> jobs;
  std::map<Heap *, int> heaps;
  QkCallLog log;
  // Allocations still allowed: -1 for no limit, 0 when the next one is to fail.
  std::atomic<LONG> allocLimit{-1};
};

State &state() {
  static State *s = new State;  // lives until process end: heaps may be used during static teardown
  return *s;
}

void logLine(const std::wstring &line) { state().log.Add(line); }

// Compares the address only and does not follow it, so null or a foreign handle is refused without
// being read.
bool isHeap(Heap *h) {
  std::lock_guard<std::mutex> g(state().lock);
  return state().heaps.count(h) != 0;
}

bool takeAllocation() {
  LONG cur = state().allocLimit.load();
  while (cur >= 0) {
    if (cur == 0) return false;
    // A failed exchange loads the current value into cur and the loop tests it again, so threads
    // cannot share one allowance. With a limit of 2, two calls succeed and later ones fail while
    // the limit stays at 0.
    if (state().allocLimit.compare_exchange_weak(cur, cur - 1)) return true;
  }
  return true;
}

}  // namespace

extern "C" {

HANDLE WINAPI UtilJobOpen(LPCWSTR pszName, INT_PTR nFlags) {
  Job *job = new Job{pszName ? pszName : L""};
  {
    std::lock_guard<std::mutex> g(state().lock);
    state().jobs[job] = 1;
  }
  logLine(L"UtilJobOpen " + job->name + L" " + std::to_wstring(nFlags));
  return job;
}

BOOL WINAPI UtilJobClose(HANDLE hJob) {
  Job *job = static_cast<Job *>(hJob);
  std::wstring name;
  {
    std::lock_guard<std::mutex> g(state().lock);
    // Erasing decides who owns the job: of two closes of the same handle only one finds it and
    // goes on to the delete.
    if (!state().jobs.erase(job)) return FALSE;
    name = job->name;
  }
  delete job;
  logLine(L"UtilJobClose " + name);
  return TRUE;
}

HANDLE WINAPI UtilHeapCreate(HANDLE hJob, LPCWSTR pszName, INT_PTR nParam) {
  {
    std::lock_guard<std::mutex> g(state().lock);
    // The job only has to be open at this point. The heap keeps no link to it, and closing the job
    // leaves its heaps alone.
    if (!state().jobs.count(static_cast<Job *>(hJob))) return nullptr;
  }
  // No options and a maximum of 0 give a heap that serialises its own calls and can grow.
  HANDLE win32 = HeapCreate(0, 0, 0);
  if (!win32) return nullptr;
  Heap *heap = new Heap;
  heap->name = pszName ? pszName : L"";
  heap->win32 = win32;
  {
    std::lock_guard<std::mutex> g(state().lock);
    state().heaps[heap] = 1;
  }
  logLine(L"UtilHeapCreate " + static_cast<Job *>(hJob)->name + L" " + heap->name + L" " + std::to_wstring(nParam));
  return heap;
}

BOOL WINAPI UtilHeapDelete(HANDLE hHeap) {
  Heap *heap = static_cast<Heap *>(hHeap);
  std::wstring name;
  {
    std::lock_guard<std::mutex> g(state().lock);
    if (!state().heaps.erase(heap)) return FALSE;
    name = heap->name;
  }
  // Destroying the Win32 heap also releases the blocks still in it, so they need not be freed one
  // by one. The handle is taken off the list first, so new calls with it are refused.
  HeapDestroy(heap->win32);
  delete heap;
  logLine(L"UtilHeapDelete " + name);
  return TRUE;
}

// nFlags: 1 for a new block, 5 for the bigger block of a resize; neither zero-fills.
void *WINAPI UtilHeapObjectAlloc(HANDLE hHeap, INT_PTR nSize, LONG nFlags) {
  Heap *heap = static_cast<Heap *>(hHeap);
  // Checked before takeAllocation, so a refused call does not use up the test's limit.
  if (nSize < 0 || !isHeap(heap)) return nullptr;
  if (!takeAllocation()) return nullptr;
  // A request for 0 bytes becomes a block of 1, which the statistics and UtilHeapObjectSize then
  // report as 1.
  void *p = HeapAlloc(heap->win32, 0, nSize ? static_cast<SIZE_T>(nSize) : 1);
  if (!p) return nullptr;
  heap->blocks.fetch_add(1);
  heap->bytes.fetch_add(static_cast<LONGLONG>(HeapSize(heap->win32, 0, p)));
  return p;
}

BOOL WINAPI UtilHeapObjectFree(HANDLE hHeap, void *p) {
  Heap *heap = static_cast<Heap *>(hHeap);
  if (!p || !isHeap(heap)) return FALSE;
  // The size has to be asked before the block is freed. It comes from HeapSize, as in the
  // allocation, so the byte count returns to where it was.
  SIZE_T size = HeapSize(heap->win32, 0, p);
  if (size == static_cast<SIZE_T>(-1)) return FALSE;
  if (!HeapFree(heap->win32, 0, p)) return FALSE;
  heap->blocks.fetch_sub(1);
  heap->bytes.fetch_sub(static_cast<LONGLONG>(size));
  return TRUE;
}

INT_PTR WINAPI UtilHeapObjectSize(HANDLE hHeap, void *p) {
  Heap *heap = static_cast<Heap *>(hHeap);
  if (!p || !isHeap(heap)) return 0;
  SIZE_T size = HeapSize(heap->win32, 0, p);
  // HeapSize reports failure as the highest SIZE_T value, which would turn into -1 here; callers
  // get 0 instead.
  return size == static_cast<SIZE_T>(-1) ? 0 : static_cast<INT_PTR>(size);
}

void WINAPI UtilModuleOnAttach(LPCWSTR pszPath) {
  logLine(std::wstring(L"UtilModuleOnAttach ") + (pszPath ? pszPath : L""));
}

void WINAPI UtilModuleOnDetach(LPCWSTR pszPath) {
  logLine(std::wstring(L"UtilModuleOnDetach ") + (pszPath ? pszPath : L""));
}

void WINAPI UtilTestSetAllocLimit(LONG n) { state().allocLimit.store(n < 0 ? -1 : n); }

BOOL WINAPI UtilTestGetHeapStats(HANDLE hHeap, LONG *pnBlocks, LONGLONG *pnBytes) {
  Heap *heap = static_cast<Heap *>(hHeap);
  if (!isHeap(heap)) return FALSE;
  if (pnBlocks) *pnBlocks = heap->blocks.load();
  if (pnBytes) *pnBytes = heap->bytes.load();
  return TRUE;
}

HANDLE WINAPI UtilTestFindHeap(LPCWSTR pszName) {
  std::lock_guard<std::mutex> g(state().lock);
  // The map is ordered by address, so among heaps of the same name the one found need not be the
  // oldest. A null name finds a heap with an empty name.
  for (auto &entry : state().heaps)
    if (entry.first->name == (pszName ? pszName : L"")) return entry.first;
  return nullptr;
}

void WINAPI UtilTestGetCounts(LONG *pnJobs, LONG *pnHeaps) {
  std::lock_guard<std::mutex> g(state().lock);
  if (pnJobs) *pnJobs = static_cast<LONG>(state().jobs.size());
  if (pnHeaps) *pnHeaps = static_cast<LONG>(state().heaps.size());
}

LONG WINAPI UtilTestGetLog(LPWSTR pszBuffer, LONG nCapacity) { return state().log.CopyTo(pszBuffer, nCapacity); }

void WINAPI UtilTestClearLog() { state().log.Clear(); }

}  // extern "C"
