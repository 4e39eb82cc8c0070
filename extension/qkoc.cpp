// The module's entry point: the load and unload sequences.
#include <windows.h>
#include <ole2.h>

#include "qkoc.h"
#include "Forms.h"
#include "Win.h"
#include "stbase.h"
#include "tsvnCT24.h"

namespace {

bool g_bStarted = false;
bool g_bOleInitialized = false;
DWORD g_nStartThread = 0;

}  // namespace

// Load sequence. The memory routing is installed before this runs (it is the first static
// object of the module). OLE initialisation and creating the hidden parent window are not
// safe under the loader lock, so the steps after the routing run, in their order, the first
// time the engine enters the module, on that thread.
void QkEnsureStarted() {
  if (g_bStarted) return;
  g_bStarted = true;
  g_nStartThread = GetCurrentThreadId();
  // The class library starts up: its OLE container component initialises OLE for the thread.
  HRESULT hr = OleInitialize(nullptr);
  g_bOleInitialized = SUCCEEDED(hr);
  // Unit interf.
  CtlGetVersion(1);
  // Unit main.
  g_nObjects = 0;
  // Unit stbase: module registration and the hidden parent window.
  StbaseModuleAttach();
  CKWindow::SetApplicationWindow(TApplication::Handle());
}

static void QkShutdown(bool bProcessExit) {
  if (!g_bStarted) return;
  g_bStarted = false;
  // An unload may run on any thread. The module's windows are gone by now: while they lived the module held
  // itself loaded, and let go only after destroying them on their own thread. The OLE apartment belongs to the
  // starting thread, so only that thread ends it; at process exit the system takes everything down itself.
  StbaseModuleDetach(bProcessExit);
  if (!bProcessExit && GetCurrentThreadId() == g_nStartThread && g_bOleInitialized) OleUninitialize();
  g_bOleInitialized = false;
  // The memory routing is removed by the last static destructor of the module.
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH: DisableThreadLibraryCalls(hInstance); break;
    case DLL_PROCESS_DETACH: QkShutdown(lpReserved != nullptr); break;
    default: break;
  }
  return TRUE;
}
