// Memory routing into the TSUT24 heap "tsQKOCHeap": MyGetMem, MyFreeMem, MyReallocMem and the global allocation
// operators.
#include "MMUtil.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "tsvnUT24.h"

namespace {

HANDLE hModule = nullptr;  // the utility job opened for the module
HANDLE hHeap = nullptr;    // the module's heap inside that job

void *CrtGetMem(ptrdiff_t Size) { return Size < 0 ? nullptr : std::malloc(Size ? static_cast<size_t>(Size) : 1); }
int CrtFreeMem(void *P) {
  std::free(P);
  return 0;
}
void *CrtReallocMem(void *P, ptrdiff_t Size) { return Size < 0 ? nullptr : std::realloc(P, static_cast<size_t>(Size)); }

TMemoryManager OldMemMgr = {CrtGetMem, CrtFreeMem, CrtReallocMem};
TMemoryManager g_MemMgr = {CrtGetMem, CrtFreeMem, CrtReallocMem};

// Installs the routing before any other static object of the module is constructed and
// removes it after every other one is destroyed, so no block crosses between the routines.
struct TRoutingInstaller {
  TRoutingInstaller() { InstallMemoryManager(); }
  ~TRoutingInstaller() { RemoveMemoryManager(); }
};
TRoutingInstaller g_RoutingInstaller __attribute__((init_priority(101)));

}  // namespace

void *MyGetMem(ptrdiff_t Size) { return UtilHeapObjectAlloc(hHeap, Size, 1); }

int MyFreeMem(void *P) {
  UtilHeapObjectFree(hHeap, P);
  return 0;
}

void *MyReallocMem(void *P, ptrdiff_t Size) {
  ptrdiff_t oldSize = P ? UtilHeapObjectSize(hHeap, P) : 0;
  if (P && oldSize >= Size) return P;  // never shrunk, never moved to become smaller
  void *block = UtilHeapObjectAlloc(hHeap, Size, 5);
  if (!block) return nullptr;  // P stays as it was
  if (P) {
    std::memcpy(block, P, static_cast<size_t>(oldSize));
    MyFreeMem(P);
  }
  return block;
}

void InstallMemoryManager() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  hModule = UtilJobOpen(L"tsqk24oc.qkx", 0);
  hHeap = UtilHeapCreate(hModule, L"tsQKOCHeap", 384);
  OldMemMgr = g_MemMgr;
  g_MemMgr = TMemoryManager{MyGetMem, MyFreeMem, MyReallocMem};
}

void RemoveMemoryManager() {
  static bool removed = false;
  if (removed) return;
  removed = true;
  g_MemMgr = OldMemMgr;
  UtilHeapDelete(hHeap);
  UtilJobClose(hModule);
  hHeap = nullptr;
  hModule = nullptr;
}

const TMemoryManager &CurrentMemoryManager() { return g_MemMgr; }

// ---- global allocation operators: the module's own objects, strings, containers, buffers ----
// (QK_PLAIN_ALLOCATOR builds the module without them, to measure what the routing costs.)
#ifndef QK_PLAIN_ALLOCATOR

namespace {

void *Allocate(std::size_t size) {
  void *p = g_MemMgr.GetMem(static_cast<ptrdiff_t>(size ? size : 1));
  if (!p) throw std::bad_alloc();
  return p;
}

void Release(void *p) {
  if (p) g_MemMgr.FreeMem(p);
}

// Over-aligned blocks keep the address of the underlying block just before the aligned one.
void *AllocateAligned(std::size_t size, std::align_val_t al) {
  std::size_t align = static_cast<std::size_t>(al);
  if (align < sizeof(void *)) align = sizeof(void *);
  void *raw = Allocate(size + align + sizeof(void *));
  uintptr_t base = reinterpret_cast<uintptr_t>(raw) + sizeof(void *);
  uintptr_t aligned = (base + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  reinterpret_cast<void **>(aligned)[-1] = raw;
  return reinterpret_cast<void *>(aligned);
}

void ReleaseAligned(void *p) {
  if (p) Release(reinterpret_cast<void **>(p)[-1]);
}

}  // namespace

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return g_MemMgr.GetMem(static_cast<ptrdiff_t>(size ? size : 1));
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return g_MemMgr.GetMem(static_cast<ptrdiff_t>(size ? size : 1));
}
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, std::size_t) noexcept { Release(p); }
void operator delete[](void *p, std::size_t) noexcept { Release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { Release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { Release(p); }

void *operator new(std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void *operator new[](std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void operator delete(void *p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void *p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { ReleaseAligned(p); }

#endif  // QK_PLAIN_ALLOCATOR
