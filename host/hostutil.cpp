// Small pieces the host programs share.
#include "hostutil.h"

#include "CompoundFile.h"
#include "qkown.h"
#include "stparam.h"
#include "sttools.h"

#include <windows.h>

#include <ole2.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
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
    // The formatter uses up the argument list it is given, so each attempt works on a fresh copy
    // and args stays usable for the next one.
    va_copy(copy, args);
    int n = vsnwprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), static_cast<size_t>(n));
    // A text of 3000 characters asks for 3001, one more for the terminator. A negative result
    // names no length, so the buffer doubles from 1024 to 2048 and onward.
    size_t next = n >= 0 ? static_cast<size_t>(n) + 1 : buffer.size() * 2;
    if (next > kMaxPrintChars) {
      // The formatter need not terminate a text that did not fit. A format that keeps failing also
      // ends here, once doubling passes kMaxPrintChars, so the loop is finite.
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
  // The first call only measures and the second fills the string. Empty text measures 0 bytes, so
  // the second call is skipped and nothing is written.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), n, &utf8[0], bytes, nullptr, nullptr);
  fwrite(utf8.data(), 1, utf8.size(), out);
  // Flushing at each call keeps lines sent to stdout and stderr in the order in which they were
  // printed.
  fflush(out);
}

std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  size_t cut = s.find_last_of(L"\\/");
  // C:\tools\qkhost.exe gives C:\tools, without a trailing separator, so callers add their own
  // backslash before a file name.
  return cut == std::wstring::npos ? L"." : s.substr(0, cut);
}

bool FileExists(const std::wstring &path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  // A directory of that name does not count as a file, and neither does a path whose attributes
  // cannot be read.
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DefaultLangres() {
  std::wstring beside = ExeDir() + L"\\tsqk24ru.dll";
  if (FileExists(beside)) return beside;
  // Two folders up from the program: for C:\b\x\y this is C:\b\win64\bin. When neither place has
  // the file the result is empty, which LoadForJob takes as no language library.
  std::wstring built = ExeDir() + L"\\..\\..\\win64\\bin\\tsqk24ru.dll";
  return FileExists(built) ? built : std::wstring();
}

// Returns string literals, so nothing is to be freed and the pointer stays valid. HrExplained
// compares against the text "(other)", so the two must change together.
const wchar_t *HrText(HRESULT hr) {
  switch (hr) {
    case S_OK: return L"S_OK";
    case S_FALSE: return L"S_FALSE";
    case E_FAIL: return L"E_FAIL";
    case E_NOTIMPL: return L"E_NOTIMPL";
    case E_NOINTERFACE: return L"E_NOINTERFACE";
    case E_OUTOFMEMORY: return L"E_OUTOFMEMORY";
    case E_INVALIDARG: return L"E_INVALIDARG";
    case E_ACCESSDENIED: return L"E_ACCESSDENIED";
    case E_UNEXPECTED: return L"E_UNEXPECTED";
    case REGDB_E_CLASSNOTREG: return L"REGDB_E_CLASSNOTREG";
    case CO_E_DLLNOTFOUND: return L"CO_E_DLLNOTFOUND";
    case CO_E_ERRORINDLL: return L"CO_E_ERRORINDLL";
    case CLASS_E_CLASSNOTAVAILABLE: return L"CLASS_E_CLASSNOTAVAILABLE";
    case MK_E_INVALIDEXTENSION: return L"MK_E_INVALIDEXTENSION";
    case MK_E_CANTOPENFILE: return L"MK_E_CANTOPENFILE";
    case OLE_E_BLANK: return L"OLE_E_BLANK";
    case OLE_E_STATIC: return L"OLE_E_STATIC";
    case STG_E_FILENOTFOUND: return L"STG_E_FILENOTFOUND";
    case STG_E_PATHNOTFOUND: return L"STG_E_PATHNOTFOUND";
    case STG_E_ACCESSDENIED: return L"STG_E_ACCESSDENIED";
    case STG_E_INVALIDHEADER: return L"STG_E_INVALIDHEADER";
    case STG_E_FILEALREADYEXISTS: return L"STG_E_FILEALREADYEXISTS";
    case STG_E_READFAULT: return L"STG_E_READFAULT";
    case STG_E_DOCFILECORRUPT: return L"STG_E_DOCFILECORRUPT";
    case STG_E_INVALIDNAME: return L"STG_E_INVALIDNAME";
    case STG_E_SHAREVIOLATION: return L"STG_E_SHAREVIOLATION";
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): return L"ERROR_FILE_NOT_FOUND";
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND): return L"ERROR_PATH_NOT_FOUND";
    case HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT): return L"ERROR_BAD_EXE_FORMAT";
    case HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND): return L"ERROR_MOD_NOT_FOUND";
    case HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND): return L"ERROR_PROC_NOT_FOUND";
    default: return L"(other)";
  }
}

std::wstring HrExplained(HRESULT hr) {
  wchar_t value[16];
  swprintf(value, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  std::wstring out = HrText(hr);
  // A known code reads as its name and value, such as "E_FAIL 0x80004005"; an unknown one as the
  // value alone.
  out = out == L"(other)" ? std::wstring(value) : out + L" " + value;
  wchar_t text[512];
  // System messages can contain placeholders such as %1. No arguments are passed here, so inserts
  // must be ignored. A failure returns 0 and leaves the message empty.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr),
                           0, text, sizeof text / sizeof text[0], nullptr);
  std::wstring message(text, n);
  while (!message.empty() && (iswspace(message.back()) || message.back() == L'.')) message.pop_back();
  return message.empty() ? out : out + L": " + message;
}

std::wstring LastErrorExplained() {
  // Taken before any string is built, and callers must likewise make no other system call between
  // the failure and this one. An error of 0 gets its own wording, as it would otherwise read as
  // success.
  const DWORD error = GetLastError();
  return error ? HrExplained(HRESULT_FROM_WIN32(error)) : std::wstring(L"no system error given");
}

// Returns the first character that the process's ANSI code page cannot hold, or 0 when the whole
// text fits.
wchar_t FirstOutsideAnsi(const std::wstring &text) {
  for (wchar_t ch : text) {
    if (ch < 0x80) continue;
    char bytes[8];
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS the system may put in a similar-looking character and report no
    // loss, and the converted name would then mean another file.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &ch, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return ch;
  }
  return 0;
}

std::wstring AnsiRefusal(const std::wstring &path) {
  const wchar_t ch = FirstOutsideAnsi(path);
  // An empty result means the path can be stored; callers test for that and print anything else as
  // the reason.
  if (!ch) return {};
  wchar_t text[160];
  swprintf(text, 160, L"the ANSI code page %u of this process cannot hold the character '%lc' (U+%04X)", GetACP(), ch,
           static_cast<unsigned>(ch));
  return std::wstring(text) + L" of " + path + L", and the object stores file names in that code page";
}

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t &c : s) c = towlower(c);
  return s;
}

// The extension of a path with its dot (".qkpic"), lowercase; empty when it has none.
std::wstring Extension(const std::wstring &path) {
  // A dot counts only after the last separator: C:\a.b\file has no extension, while
  // C:\a.b\file.QKPIC gives ".qkpic".
  size_t slash = path.find_last_of(L"\\/:"), dot = path.rfind(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return Lower(path.substr(dot));
}

bool ClassesKeyExists(const std::wstring &key) {
  qk::UniqueHKey h;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, h.put()) == ERROR_SUCCESS;
}

std::wstring GuidText(REFGUID g) {
  // The braced form of a GUID takes 38 characters and a terminator, so 40 are enough.
  wchar_t text[40] = L"";
  StringFromGUID2(g, text, 40);
  return text;
}

// Whether the class's server can be reached (in process or local), and the result when it cannot.
HRESULT ReachServer(REFCLSID clsid) {
  Microsoft::WRL::ComPtr<IClassFactory> factory;
  // Asking for the class factory makes COM load or start the server without creating an object.
  // The factory is released on return, as only the result matters.
  return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr,
                          IID_PPV_ARGS(factory.GetAddressOf()));
}

HRESULT NewStorage(Microsoft::WRL::ComPtr<ILockBytes> *bytes, Microsoft::WRL::ComPtr<IStorage> *storage) {
  // TRUE ties the memory block to the ILockBytes, which frees it on its last release. The storage
  // therefore lives in memory alone and leaves no file behind.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes->GetAddressOf());
  if (SUCCEEDED(hr))
    hr = StgCreateDocfileOnILockBytes(bytes->Get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                      storage->GetAddressOf());
  return hr;
}

}  // namespace

// Goes through the steps of creating an object from a file, in order, and describes the first that
// fails: open the file, find its class, reach the server, make a storage, create the object. Empty
// means that every step worked.
std::wstring WhyNoObjectFromFile(const std::wstring &path) {
  {
    // Opened only to see whether it can be read. The enclosing block closes the handle again
    // before OLE opens the document itself.
    qk::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return L"the document could not be read (" + LastErrorExplained() + L")";
  }
  const std::wstring ext = Extension(path);
  const std::wstring type = ext.empty() ? std::wstring(L"files without an extension") : ext + L" files";
  CLSID clsid = CLSID_NULL;
  HRESULT hr = GetClassFile(path.c_str(), &clsid);
  if (FAILED(hr)) {
    const std::wstring step = L"GetClassFile: " + HrExplained(hr);
    // A type the registry knows but whose class leads nowhere has lost its server; an unknown type never had one.
    // The sample pictures belong to the sample server, which registers them only while it is registered.
    if (!ext.empty() && (ClassesKeyExists(ext) || ext == L".qkpic"))
      return L"server not registered for " + ext + L" (" + step +
             (ext == L".qkpic" ? L"; qksample.dll registers it, see --server)" : L")");
    return L"no OLE server handles " + type + L" (" + step + L")";
  }
  // GetClassFile can name a class whose server is gone, so the server is tried separately and its
  // failure gets its own message.
  hr = ReachServer(clsid);
  if (FAILED(hr))
    return L"server not registered for " + (ext.empty() ? type : ext) + L" (class " + GuidText(clsid) + L": " +
           HrExplained(hr) + L")";
  Microsoft::WRL::ComPtr<ILockBytes> bytes;
  Microsoft::WRL::ComPtr<IStorage> storage;
  hr = NewStorage(&bytes, &storage);
  if (FAILED(hr)) return L"no storage for the object (" + HrExplained(hr) + L")";
  Microsoft::WRL::ComPtr<IOleObject> object;
  hr = OleCreateFromFile(CLSID_NULL, path.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr, storage.Get(),
                         IID_PPV_ARGS_Helper(object.GetAddressOf()));
  // The object was only a trial, so it is closed without saving while its storage still exists.
  if (object) object->Close(OLECLOSE_NOSAVE);
  if (FAILED(hr)) return L"the document could not be read (" + HrExplained(hr) + L")";
  return {};
}

// Takes the stream apart as a parameter block, a 0 byte, a 12-byte header and the stored compound
// file. Each check relies on those before it, so their order matters. The first failure is
// described; empty means none was found.
std::wstring WhyNoObjectFromStream(const std::string &bytes) {
  const size_t nul = bytes.find('\0');
  if (nul == std::string::npos) return L"the stream holds no complete parameter block (no terminating 0 byte)";
  // Entry 1 as the object reads it.
  TParamList list;
  LONGLONG blockEnd = 0;
  list.LoadFromBlock(bytes.substr(0, nul), 2, blockEnd);
  if (ParamInt(list.Get(1)) != 1) return L"the stream holds no object (its content flag, entry 1, is not 1)";
  const size_t at = nul + 1;
  // With the 0 byte at offset 20 the object starts at 21, so the stream needs at least 33 bytes.
  // This check also keeps the later subtraction of at and 12 from wrapping below zero.
  if (bytes.size() < at + 12)
    return L"the stored object is missing (" + std::to_wstring(bytes.size() - at) +
           L" bytes after the parameter block, a serialisation takes at least 12)";
  uint32_t header[3];
  // Copied rather than read through a cast pointer, because the parameter block's length can put
  // the header at an unaligned address.
  memcpy(header, bytes.data() + at, sizeof header);
  if (header[0] != 0x434F4442) {
    wchar_t text[120];
    swprintf(text, 120, L"the stored object has no container signature (0x%08lX instead of 0x434F4442)",
             static_cast<unsigned long>(header[0]));
    return text;
  }
  // In a stream of 100 bytes with the object at 21, 67 bytes follow the header: a size of 67
  // passes and 68 is refused. Bytes left over after the stored size are accepted.
  if (header[2] == 0 || header[2] > bytes.size() - at - 12)
    return L"the stored object's size " + std::to_wstring(header[2]) + L" does not fit the " +
           std::to_wstring(bytes.size() - at - 12) + L" bytes stored after its header";
  // The module's own check first: the system's storage never meets bytes the object would refuse.
  const BYTE *stored = reinterpret_cast<const BYTE *>(bytes.data()) + at + 12;
  CompoundFileFault fault;
  HRESULT hr = VerifyCompoundFile(stored, header[2], &fault);
  if (FAILED(hr))
    return L"the stored object could not be read (" + HrExplained(hr) + L"; " +
           std::wstring(fault.structure, fault.structure + std::strlen(fault.structure)) + L": " +
           std::wstring(fault.reason, fault.reason + std::strlen(fault.reason)) + L")";
  Microsoft::WRL::ComPtr<ILockBytes> lockBytes;
  hr = CreateILockBytesOnHGlobal(nullptr, TRUE, lockBytes.GetAddressOf());
  ULARGE_INTEGER zero = {};
  ULONG written = 0;
  // From here each step runs only if hr still holds success, so the single check below reports
  // whichever failed first.
  if (SUCCEEDED(hr)) hr = lockBytes->WriteAt(zero, stored, header[2], &written);
  Microsoft::WRL::ComPtr<IStorage> storage;
  if (SUCCEEDED(hr))
    hr = StgOpenStorageOnILockBytes(lockBytes.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    storage.GetAddressOf());
  if (FAILED(hr)) return L"the stored object could not be read (" + HrExplained(hr) + L")";
  STATSTG stat = {};
  // STATFLAG_NONAME leaves out the name, which would otherwise have to be freed. If Stat fails,
  // the null class goes on to ReachServer.
  CLSID clsid = SUCCEEDED(storage->Stat(&stat, STATFLAG_NONAME)) ? stat.clsid : CLSID_NULL;
  hr = ReachServer(clsid);
  if (FAILED(hr))
    return L"server not registered for the stored object's class " + GuidText(clsid) + L" (" + HrExplained(hr) + L")";
  return {};
}

// False needs positive evidence: if the window station cannot be queried, or Wine's driver setting
// is absent, a display is assumed. why may be null when the caller wants no reason.
bool DisplayAvailable(std::wstring *why) {
  USEROBJECTFLAGS flags = {};
  if (GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) &&
      !(flags.dwFlags & WSF_VISIBLE)) {
    if (why) *why = L"this process's window station is not visible";
    return false;
  }
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports wine_get_version and the one in Windows does not, so the registry value
  // is read only under Wine.
  if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
    wchar_t driver[64] = L"";
    DWORD size = sizeof driver;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", L"Graphics", RRF_RT_REG_SZ, nullptr, driver,
                     &size) == ERROR_SUCCESS &&
        _wcsicmp(driver, L"null") == 0) {
      if (why) *why = L"Wine runs with its null display driver here";
      return false;
    }
  }
  return true;
}

ServerRegistration::ServerRegistration(const std::wstring &path) {
  // An empty path registers nothing: module_ stays empty, so Entry gives the destructor null and
  // there is nothing to undo.
  if (path.empty()) return;
  module_.reset(LoadLibraryW(path.c_str()));
  if (!module_) {
    result_ = HRESULT_FROM_WIN32(GetLastError());
    return;
  }
  EntryFn reg = Entry("DllRegisterServer");
  result_ = reg ? reg() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

ServerRegistration::~ServerRegistration() {
  EntryFn unreg = Entry("DllUnregisterServer");
  // Undone only after a registration that succeeded. The module is still loaded here, since
  // members are destroyed after this body has run.
  if (SUCCEEDED(result_) && unreg) unreg();
}

ServerRegistration::EntryFn ServerRegistration::Entry(const char *name) const {
  return module_ ? reinterpret_cast<EntryFn>(reinterpret_cast<void *>(GetProcAddress(module_.get(), name))) : nullptr;
}

std::wstring FullPath(const std::wstring &path) {
  // The first call returns the size with the terminator and the second the length without it: 5
  // and then 4 for C:\a, hence the resize. On failure the path comes back as given.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (!n) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
  full.resize(n);
  return n ? full : path;
}

std::wstring ShortPath(const std::wstring &path) {
  DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  // Unlike FullPath, a failure gives an empty string, so the caller can tell that there is no
  // short form. The path must exist for the system to find one.
  if (!n) return {};
  std::wstring out(n, L'\0');
  n = GetShortPathNameW(path.c_str(), &out[0], n);
  out.resize(n);
  return out;
}

std::string Ansi(const std::wstring &text) { return ToAnsi(text); }

// The block names the document instead of carrying an object. Callers check the path with
// AnsiRefusal first, because the block holds it in the ANSI code page.
std::string FileContentBlock(const std::wstring &path) {
  TParamList list;
  for (const wchar_t *entry : {L"2", L"0", L"1", L"1"}) list.Add(entry);
  list.Add(path);
  return list.Block();
}

// Only a saved stream is read here. For a document the block is built from the path alone, so the
// result is true even if the file does not exist.
bool StartBytes(const std::wstring &path, bool savedStream, std::string *bytes) {
  if (savedStream) return ReadBytes(path, bytes);
  *bytes = FileContentBlock(path);
  return true;
}

Microsoft::WRL::ComPtr<IStream> StreamOf(const std::string &bytes) {
  Microsoft::WRL::ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()))) return nullptr;
  ULONG written = 0;
  // Empty input skips the write and gives an empty stream, which ContentJob uses as the target for
  // GetParameters. A short write counts as a failure.
  if (!bytes.empty() &&
      (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size()))
    return nullptr;
  LARGE_INTEGER zero = {};
  // Writing leaves the position at the end, where a reader would get nothing, so it goes back to
  // the start.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

std::string BytesOf(IStream *stream) {
  STATSTG stat = {};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero = {};
  // Reads from the start wherever the position was, so a stream just written to comes back whole.
  // Its position is moved by this.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  if (!bytes.empty()) stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &got);
  // Trims the string to what was really read, so a short or failed read leaves no padding zeros.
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
  // ReadFile may deliver less than asked, so the loop goes on from done. Getting 0 bytes early
  // means the file ended before its reported size, and the read fails.
  for (size_t done = 0; done < read.size();) {
    DWORD got = 0;
    if (!ReadFile(file.get(), &read[done], static_cast<DWORD>(read.size() - done), &got, nullptr) || got == 0)
      return false;
    done += got;
  }
  // The caller's string changes only here, once the whole file is in, so it keeps its old content
  // on failure.
  bytes->swap(read);
  return true;
}

bool WriteBytes(const std::wstring &path, const std::string &bytes) {
  // CREATE_ALWAYS empties an existing file before the write, so a failed write does not bring the
  // old content back. The handle closes on return, which lets ContentJob read the file back at
  // once.
  qk::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}
