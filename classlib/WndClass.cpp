// Window classes of the class library, registered for the module on first use.
#include "WndClass.h"

void RegisterModuleClass(HINSTANCE hModule, LPCWSTR name, WNDPROC proc, UINT style, HBRUSH background) {
  WNDCLASSW wc = {};
  if (GetClassInfoW(hModule, name, &wc)) return;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = hModule;
  wc.lpszClassName = name;
  wc.hbrBackground = background;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&wc);
}
