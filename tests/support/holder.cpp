// A message-only window with a message loop, kept running for the whole test run so that
// Wine's desktop process starts once and does not hold each GUI test's output open.
#include <windows.h>

#include <cstring>

// With "--once" it only brings Wine's desktop and service processes up and ends, so that they
// start with the caller's (redirected) output rather than a test's.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"qkholder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  if (cmdLine && strstr(cmdLine, "--once")) {
    HWND top =
        CreateWindowExW(0, L"STATIC", L"qkholder", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (top) DestroyWindow(top);
    DestroyWindow(hwnd);
    return 0;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
