// qksamplereg: registers (or unregisters) the sample OLE server for a whole test run, the ctest fixture's two ends.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qkown.h"

int main(int argc, char **argv) {
  const bool add = argc == 2 && std::strcmp(argv[1], "register") == 0;
  if (!add && !(argc == 2 && std::strcmp(argv[1], "unregister") == 0)) {
    std::fprintf(stderr, "usage: qksamplereg register|unregister\n");
    return 2;
  }
  wchar_t exe[MAX_PATH + 1] = L"";
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n < MAX_PATH ? n : 0);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"qksample.dll";
  SetEnvironmentVariableW(L"QK_SAMPLE_REGISTERED", nullptr);  // this program is the one that acts
  qk::UniqueModule module(LoadLibraryW(path.c_str()));
  if (!module) {
    std::fprintf(stderr, "qksamplereg: cannot load %ls\n", path.c_str());
    return 1;
  }
  using Entry = HRESULT(STDAPICALLTYPE *)();
  auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<void *>(GetProcAddress(module.get(), add ? "DllRegisterServer" : "DllUnregisterServer")));
  HRESULT hr = entry ? entry() : E_FAIL;
  module.reset();
  std::printf("qksamplereg: %s 0x%08lx\n", add ? "registered" : "unregistered", static_cast<unsigned long>(hr));
  return SUCCEEDED(hr) ? 0 : 1;
}
