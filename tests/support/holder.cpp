// A message-only window with a message loop, kept running for the whole test run so that
// Wine's desktop process starts once and does not hold each GUI test's output open.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"qkholder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
