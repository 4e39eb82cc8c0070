// Small pieces the host programs share.
#include "hostutil.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>

void Print(FILE *out, const wchar_t *format, ...) {
  wchar_t buffer[4096];
  va_list args;
  va_start(args, format);
  int n = vsnwprintf(buffer, sizeof(buffer) / sizeof(buffer[0]) - 1, format, args);
  va_end(args);
  if (n < 0) n = static_cast<int>(wcslen(buffer));
  buffer[n] = 0;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, buffer, n, &utf8[0], bytes, nullptr, nullptr);
  fwrite(utf8.data(), 1, utf8.size(), out);
  fflush(out);
}

std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  size_t cut = s.find_last_of(L"\\/");
  return cut == std::wstring::npos ? L"." : s.substr(0, cut);
}

bool FileExists(const std::wstring &path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DefaultLangres() {
  std::wstring beside = ExeDir() + L"\\tsqk24ru.dll";
  if (FileExists(beside)) return beside;
  std::wstring built = ExeDir() + L"\\..\\..\\win64\\bin\\tsqk24ru.dll";
  return FileExists(built) ? built : std::wstring();
}

const wchar_t *HrText(HRESULT hr) {
  switch (hr) {
    case S_OK: return L"S_OK";
    case S_FALSE: return L"S_FALSE";
    case E_FAIL: return L"E_FAIL";
    case E_NOTIMPL: return L"E_NOTIMPL";
    case E_NOINTERFACE: return L"E_NOINTERFACE";
    case E_OUTOFMEMORY: return L"E_OUTOFMEMORY";
    default: return L"(other)";
  }
}

ServerRegistration::ServerRegistration(const std::wstring &path) {
  if (path.empty()) return;
  module_.reset(LoadLibraryW(path.c_str()));
  EntryFn reg = Entry("DllRegisterServer");
  result_ = reg ? reg() : E_FAIL;
}

ServerRegistration::~ServerRegistration() {
  EntryFn unreg = Entry("DllUnregisterServer");
  if (SUCCEEDED(result_) && unreg) unreg();
}

ServerRegistration::EntryFn ServerRegistration::Entry(const char *name) const {
  return module_ ? reinterpret_cast<EntryFn>(reinterpret_cast<void *>(GetProcAddress(module_.get(), name))) : nullptr;
}
