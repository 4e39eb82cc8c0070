// The module-wide count of interface references, the counting the module's COM classes share, the module's path.
#pragma once

#include <windows.h>

// Outstanding interface references on all of the module's COM objects.
extern volatile LONG g_nObjects;

// Reference counting shared by the module's COM classes: every AddRef and Release moves the
// object's own count and g_nObjects with atomic instructions.
inline LONG QkAddRef(volatile LONG &nRef) {
  InterlockedIncrement(&nRef);
  InterlockedIncrement(&g_nObjects);
  return nRef;
}
// The count left; the caller deletes the object at 0.
inline LONG QkRelease(volatile LONG &nRef) {
  InterlockedDecrement(&g_nObjects);
  return InterlockedDecrement(&nRef);
}

// The full file path of the module this unit is linked into.
const wchar_t *QkModulePath();
