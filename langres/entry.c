/* Entry point of the language resource library: it only reports success; the library keeps no state. */
#include <windows.h>

/* Linked without the C run-time, which the library does not need: there is nothing to initialise. Thread
   notifications are switched off since nothing here keeps per-thread state. Nothing depends on this running:
   clients that map the file for its resources alone get everything. */
BOOL WINAPI QkLangResEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
