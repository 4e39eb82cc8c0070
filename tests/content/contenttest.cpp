// Helpers of the content tests: sample server, picture files and parameter blocks.
#include "contenttest.h"

#include <cstdio>
#include <cstring>

#include "qkpaths.h"

using Microsoft::WRL::ComPtr;

namespace contenttest {

// Supplies the content tests with a sample OLE server, picture files, parameter blocks and ways to
// operate a dialog. The server's DLL is loaded and its three entry points are looked up together:
// if one is missing the module is dropped, and Loaded reports false. Registration follows unless
// the test run already holds it, and the log is then emptied so that tests start without earlier
// lines. Block writes the layout that EntriesOf and AfterBlock take apart again at its first NUL.
SampleServer::SampleServer() {
  module_.reset(LoadLibraryW(Path().c_str()));
  if (!module_) return;
  liveObjects_ = reinterpret_cast<QkSampleLiveObjectsFn>(
      reinterpret_cast<void *>(GetProcAddress(module_.get(), "QkSampleLiveObjects")));
  getObject_ = reinterpret_cast<QkSampleGetObjectFn>(
      reinterpret_cast<void *>(GetProcAddress(module_.get(), "QkSampleGetObject")));
  takeLog_ =
      reinterpret_cast<QkSampleTakeLogFn>(reinterpret_cast<void *>(GetProcAddress(module_.get(), "QkSampleTakeLog")));
  if (!liveObjects_ || !getObject_ || !takeLog_) {
    module_.reset();
    return;
  }
  if (!RunHoldsRegistration()) Register();
  TakeLog();
}

SampleServer::~SampleServer() {
  // Mirrors the constructor: a registration held by the run is left for the run's other programs.
  if (module_ && !RunHoldsRegistration()) Unregister();
}

bool SampleServer::RunHoldsRegistration() {
  // Two characters hold "1" and its terminator. An unset variable returns 0 and counts as not
  // held.
  wchar_t held[2] = L"";
  return GetEnvironmentVariableW(L"QK_SAMPLE_REGISTERED", held, 2) && held[0] == L'1';
}

HRESULT SampleServer::Withdraw() const {
  const bool held = RunHoldsRegistration();
  // Unregister leaves the classes alone while the variable is set, so it is removed for the call
  // and put back afterwards, whatever the result.
  if (held) SetEnvironmentVariableW(L"QK_SAMPLE_REGISTERED", nullptr);
  HRESULT hr = Unregister();
  if (held) SetEnvironmentVariableW(L"QK_SAMPLE_REGISTERED", L"1");
  return hr;
}

std::wstring SampleServer::Path() { return std::wstring(QK_BIN_DIR) + L"\\qksample.dll"; }

HRESULT SampleServer::Register() const {
  auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
      reinterpret_cast<void *>(GetProcAddress(module_.get(), "DllRegisterServer")));
  // A missing export gives E_FAIL instead of a call through null.
  return fn ? fn() : E_FAIL;
}

HRESULT SampleServer::Unregister() const {
  auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(
      reinterpret_cast<void *>(GetProcAddress(module_.get(), "DllUnregisterServer")));
  return fn ? fn() : E_FAIL;
}

ULONG SampleServer::LiveObjects() const { return liveObjects_ ? liveObjects_() : 0; }

ComPtr<IQkSamplePicture> SampleServer::Object(ULONG index) const {
  ComPtr<IQkSamplePicture> p;
  if (getObject_) getObject_(index, IID_PPV_ARGS(p.GetAddressOf()));
  return p;
}

ComPtr<IQkSamplePicture> SampleServer::Newest() const {
  ULONG n = LiveObjects();
  // Indexes follow creation order, so the last is the newest. With no objects, n - 1 would wrap
  // round to the largest ULONG.
  return n ? Object(n - 1) : nullptr;
}

std::vector<std::wstring> SampleServer::TakeLog() const {
  std::vector<std::wstring> lines;
  qk::UniqueBstr log;
  if (!takeLog_ || FAILED(takeLog_(log.put())) || !log) return lines;
  std::wstring all(log.get(), SysStringLen(log.get()));
  size_t start = 0;
  // A line counts once its newline is found: "a\nb\n" gives "a" and "b", with no empty entry after
  // the last newline.
  for (size_t nl; (nl = all.find(L'\n', start)) != std::wstring::npos; start = nl + 1)
    lines.push_back(all.substr(start, nl - start));
  return lines;
}

bool Contains(const std::vector<std::wstring> &log, const std::wstring &entry) {
  for (const auto &line : log)
    if (line == entry) return true;
  return false;
}

std::string PictureText(const PictureSpec &picture) {
  std::string text = "QKPICTURE 1\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
  char cell[8];
  for (size_t i = 0; i < picture.cells.size(); ++i) {
    COLORREF c = picture.cells[i];
    // Six hex digits and the terminator fit the eight characters. Red comes first, so kRedGreen
    // gives "ff0000 00ff00" as its row.
    std::snprintf(cell, sizeof cell, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    text += cell;
    // A space between cells and a newline after the last of a row: at width 2, i = 0 gives a space
    // and i = 1 a newline.
    text += (i + 1) % static_cast<size_t>(picture.width) ? ' ' : '\n';
  }
  return text;
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, base);
  std::wstring root(base, n);
  // GetTempPathW ends its result in a backslash, and one is added again below.
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  for (unsigned i = 0;; ++i) {
    // The process id separates programs running at the same time; the counter separates folders
    // within one process.
    path_ = root + L"\\qkcontent-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS || i > 1000) break;
  }
}

TempDir::~TempDir() {
  WIN32_FIND_DATAW found;
  // The search handle lives only inside this if, so it is closed before RemoveDirectoryW, which
  // also needs the folder to be empty.
  if (qk::UniqueFindFile h(FindFirstFileW((path_ + L"\\*").c_str(), &found)); h) {
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") DeleteFileW(File(name).c_str());
    } while (FindNextFileW(h.get(), &found));
  }
  RemoveDirectoryW(path_.c_str());
}

bool WritePicture(const std::wstring &path, const PictureSpec &picture) {
  return WriteBytes(path, PictureText(picture));
}

std::string Block(const std::vector<std::string> &entries) {
  std::string bytes;
  // Each entry, the last included, gets its separator: {"2", ""} becomes '2', 0x17, 0x17, NUL, so
  // the empty entry survives.
  for (const auto &e : entries) bytes += e + '\x17';
  return bytes + '\0';
}

std::vector<std::string> EntriesOf(const std::string &bytes) {
  std::vector<std::string> entries;
  size_t end = bytes.find('\0');
  std::string text = bytes.substr(0, end);
  size_t start = 0;
  for (size_t sep; (sep = text.find('\x17', start)) != std::string::npos; start = sep + 1)
    entries.push_back(text.substr(start, sep - start));
  // Text after the last separator still counts as an entry, but an empty rest does not, so a block
  // made by Block gives back exactly its entries.
  if (start < text.size()) entries.push_back(text.substr(start));
  return entries;
}

std::string AfterBlock(const std::string &bytes) {
  size_t end = bytes.find('\0');
  // Without a NUL there is no end of block, and nothing is taken as serialisation.
  return end == std::string::npos ? std::string() : bytes.substr(end + 1);
}

std::wstring OriginOf(IQkSamplePicture *picture) {
  qk::UniqueBstr origin;
  if (!picture || FAILED(picture->GetOrigin(origin.put()))) return L"(none)";
  return std::wstring(origin.get(), SysStringLen(origin.get()));
}

HWND FindControl(HWND dialog, const wchar_t *cls, const wchar_t *text) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t c[64] = L"", t[256] = L"";
    GetClassNameW(child, c, 64);
    GetWindowTextW(child, t, 256);
    // Class names are compared without regard to case, as Windows treats them; the text must match
    // exactly.
    if (_wcsicmp(c, cls) == 0 && (!text || std::wstring(t) == text)) return child;
  }
  return nullptr;
}

LRESULT ChooseClass(HWND dialog, const wchar_t *userType) {
  HWND list = FindControl(dialog, L"ListBox", nullptr);
  // The search starts at the top with -1. An absent entry gives LB_ERR, also -1, which then clears
  // the selection below and is returned.
  LRESULT i = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(userType));
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand for the
  // dialog to act on it.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return i;
}

HWND RadioButton(HWND dialog, int n) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t c[64] = L"";
    GetClassNameW(child, c, 64);
    const LONG style = GetWindowLongW(child, GWL_STYLE), type = style & BS_TYPEMASK;
    // n is the last condition, so it counts down only at visible radio buttons. For n = 1 the
    // first lowers it to 0 and the second is returned.
    if (_wcsicmp(c, L"Button") == 0 && (style & WS_VISIBLE) && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) &&
        n-- == 0)
      return child;
  }
  return nullptr;
}

void Press(HWND dialog, const wchar_t *text) {
  HWND button = std::wstring(text) == L"OK"       ? GetDlgItem(dialog, IDOK)
                : std::wstring(text) == L"Cancel" ? GetDlgItem(dialog, IDCANCEL)
                                                  : FindControl(dialog, L"Button", text);
  // Posted rather than sent, so the caller goes on without waiting for the dialog to handle the
  // click.
  PostMessageW(button, BM_CLICK, 0, 0);
}

uint32_t U32(const std::string &bytes, size_t at) {
  uint32_t v = 0;
  // Copied with memcpy because the offset need not be aligned. In 12 bytes, offset 8 is the last
  // that can be read whole.
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void PutU32(std::string *bytes, size_t at, uint32_t v) {
  if (at + 4 <= bytes->size()) std::memcpy(&(*bytes)[at], &v, 4);
}

}  // namespace contenttest
