// Module-wide state of the extension: the reference counter, the module handle and the deferred start-up.
#pragma once

#include <windows.h>

// Outstanding interface references on all of the module's COM objects.
extern volatile LONG g_nObjects;

// The module's own instance handle and full file path.
HINSTANCE QkModuleInstance();
const wchar_t *QkModulePath();

// Runs the start-up steps that cannot run inside the entry point under the loader lock
// (OLE initialisation, window creation) the first time the module is entered; idempotent.
void QkEnsureStarted();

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
