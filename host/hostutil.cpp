// Small pieces the host programs share.
#include "hostutil.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// Longest text one Print writes, in characters; longer text is cut there.
constexpr size_t kMaxPrintChars = size_t(1) << 24;

// The formatted text, whatever its length. The buffer grows until the text fits: to the length the formatter
// asks for where it says one, else to twice its size.
std::wstring Format(const wchar_t *format, va_list args) {
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnwprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), static_cast<size_t>(n));
    size_t next = n >= 0 ? static_cast<size_t>(n) + 1 : buffer.size() * 2;
    if (next > kMaxPrintChars) {
      buffer.back() = 0;
      return std::wstring(buffer.data());
    }
    buffer.assign(next, L'\0');
  }
}

}  // namespace

void Print(FILE *out, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = Format(format, args);
  va_end(args);
  const int n = static_cast<int>(text.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), n, &utf8[0], bytes, nullptr, nullptr);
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

std::wstring FullPath(const std::wstring &path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (!n) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
  full.resize(n);
  return n ? full : path;
}

std::string Ansi(const std::wstring &text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::string FileContentBlock(const std::wstring &path) {
  return std::string(
             "2\x17"
             "0\x17"
             "1\x17"
             "1\x17") +
         Ansi(path) + "\x17" + '\0';
}

bool StartBytes(const std::wstring &path, bool savedStream, std::string *bytes) {
  if (savedStream) return ReadBytes(path, bytes);
  *bytes = FileContentBlock(path);
  return true;
}

Microsoft::WRL::ComPtr<IStream> StreamOf(const std::string &bytes) {
  Microsoft::WRL::ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()))) return nullptr;
  ULONG written = 0;
  if (!bytes.empty() &&
      (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size()))
    return nullptr;
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

std::string BytesOf(IStream *stream) {
  STATSTG stat = {};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  if (!bytes.empty()) stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &got);
  bytes.resize(got);
  return bytes;
}

bool ReadBytes(const std::wstring &path, std::string *bytes) {
  // A stored object's stream or a document for the sample server: far below this bound, which keeps a
  // 32-bit process able to hold the bytes and the stream made of them.
  constexpr LONGLONG kMaxFileBytes = 512ll << 20;
  qk::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxFileBytes) return false;
  std::string read;
  try {
    read.resize(static_cast<size_t>(size.QuadPart));
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (size_t done = 0; done < read.size();) {
    DWORD got = 0;
    if (!ReadFile(file.get(), &read[done], static_cast<DWORD>(read.size() - done), &got, nullptr) || got == 0)
      return false;
    done += got;
  }
  bytes->swap(read);
  return true;
}

bool WriteBytes(const std::wstring &path, const std::string &bytes) {
  qk::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}
