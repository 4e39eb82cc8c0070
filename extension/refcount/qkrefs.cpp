// The module-wide reference count and the module's path.
#include "qkrefs.h"

#include "qkimage.h"

volatile LONG g_nObjects = 0;

const wchar_t *QkModulePath() {
  static wchar_t path[MAX_PATH + 1];
  if (!path[0]) GetModuleFileNameW(qk::ThisModule(), path, MAX_PATH);
  return path;
}
