// What the extension module's entry gives the report object's unit, for test programs that link the unit itself.
#include <windows.h>

#include "qkoc.h"

volatile LONG g_nObjects = 0;

HINSTANCE QkModuleInstance() { return GetModuleHandleW(nullptr); }

const wchar_t *QkModulePath() {
  static wchar_t path[MAX_PATH + 1];
  if (!path[0]) GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

void QkEnsureStarted() {}
