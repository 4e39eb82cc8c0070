// Binary form stream reader, TForm1 and the application window.
#include "Forms.h"

#include <cstdlib>
#include <cwchar>

#include "WndClass.h"
#include "qkimage.h"

namespace {

// Turns a binary component stream into a tree of TFormComponent nodes with text values, and makes
// two unshown windows: one laid out from such a tree, one an empty tool window. ReadFormStream
// checks the signature, then a single recursive pass fills the tree. TForm1 feeds it a resource of
// the module and takes caption, colour and bounds through Text and Integer, whose fallbacks cover
// what the stream did not supply. The tool window's handle is a global, tested with IsWindow
// before use because the window can go without this code being told.
const wchar_t kApplicationClass[] = L"TApplication";
const wchar_t kFormClass[] = L"TForm1";
HWND g_hApplication = nullptr;

// Reader of the binary form stream: short strings, typed values, nested components.
class FormReader {
 public:
  FormReader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

  // Order in the stream: optional flags, class name, name, properties up to an empty name,
  // children up to a zero byte. The root is depth 0 and depth 33 is refused, which bounds the
  // recursion over nested children.
  bool Component(TFormComponent *c, int depth) {
    if (depth > 32 || !more()) return false;
    // The flags byte is optional and shares its place with the class name's length, so a length of
    // 0xF0 or more is taken for flags. 0xF2, for example, has bit 0x02 set and is followed by a
    // position, read only to step past it.
    if ((*p_ & 0xF0) == 0xF0) {  // flags byte: inherited, child position, inline
      uint8_t flags = *p_++;
      if (flags & 0x02) {  // child position follows as a typed integer
        std::wstring ignored;
        if (!Value(&ignored)) return false;
      }
    }
    if (!ShortString(&c->ClassName) || !ShortString(&c->Name)) return false;
    for (;;) {
      std::wstring prop;
      if (!ShortString(&prop)) return false;
      if (prop.empty()) break;
      std::wstring value;
      if (!Value(&value)) return false;
      // A repeated property name overwrites the earlier value.
      c->Properties[prop] = value;
    }
    for (;;) {
      if (!more()) return false;
      // Only peeked at: a nonzero byte belongs to the child, which reads it as its flags or name
      // length.
      if (*p_ == 0) {
        ++p_;
        break;
      }
      TFormComponent child;
      if (!Component(&child, depth + 1)) return false;
      c->Children.push_back(child);
    }
    return true;
  }

  bool Signature() {
    if (end_ - p_ < 4 || memcmp(p_, "TPF0", 4) != 0) return false;
    p_ += 4;
    return true;
  }

 private:
  bool more() const { return p_ < end_; }
  // Compares with the bytes left instead of advancing the pointer first, so a huge n cannot carry
  // p_ past end_.
  bool take(size_t n) const { return static_cast<size_t>(end_ - p_) >= n; }

  // One length byte, then up to 255 characters. A zero length succeeds with an empty string, which
  // callers use as the end of a list.
  bool ShortString(std::wstring *out) {
    if (!take(1)) return false;
    size_t n = *p_++;
    if (!take(n)) return false;
    out->assign(p_, p_ + n);  // single-byte characters
    p_ += n;
    return true;
  }
  // Little-endian, for 1 to 8 bytes. With two bytes FE FF, u is 0xFFFE and shift is 48; moving up
  // and arithmetically back down gives -2.
  bool Int(size_t bytes, int64_t *v) {
    if (!take(bytes)) return false;
    uint64_t u = 0;
    for (size_t i = 0; i < bytes; ++i) u |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += bytes;
    int shift = static_cast<int>(64 - 8 * bytes);
    *v = static_cast<int64_t>(u << shift) >> shift;  // sign-extend
    return true;
  }
  // Reads a type byte and its payload as text. Even unused values must be consumed exactly, since
  // the next name starts right behind them.
  bool Value(std::wstring *out) {
    if (!take(1)) return false;
    uint8_t type = *p_++;
    int64_t v = 0;
    switch (type) {
      case 0: *out = L""; return true;  // null
      case 2:
        if (!Int(1, &v)) return false;
        *out = std::to_wstring(v);
        return true;
      case 3:
        if (!Int(2, &v)) return false;
        *out = std::to_wstring(v);
        return true;
      case 4:
        if (!Int(4, &v)) return false;
        *out = std::to_wstring(v);
        return true;
      case 19:
        if (!Int(8, &v)) return false;
        *out = std::to_wstring(v);
        return true;
      // Floating-point payloads are stepped over and leave a fixed placeholder.
      case 5:
        if (!take(10)) return false;
        p_ += 10;
        *out = L"(extended)";
        return true;
      case 15:
        if (!take(4)) return false;
        p_ += 4;
        *out = L"(single)";
        return true;
      case 16:
      case 17:
        if (!take(8)) return false;
        p_ += 8;
        *out = L"(double)";
        return true;
      case 6:
      case 7: return ShortString(out);  // string, identifier
      case 8: *out = L"False"; return true;
      case 9: *out = L"True"; return true;
      case 13: *out = L"nil"; return true;
      case 10:
      case 12:
      case 20: {  // binary, long string, UTF-8
        // The sign is tested before the cast, as a negative length would become a huge size_t.
        if (!Int(4, &v) || v < 0 || !take(static_cast<size_t>(v))) return false;
        if (type == 20) {
          int n = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(p_), static_cast<int>(v), nullptr, 0);
          out->assign(static_cast<size_t>(n > 0 ? n : 0), L'\0');
          if (n > 0)
            MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(p_), static_cast<int>(v), &(*out)[0], n);
        } else {
          out->assign(p_, p_ + v);
        }
        p_ += v;
        return true;
      }
      case 18: {  // wide string
        // The length counts two-byte characters. The largest, 0x7FFFFFFF, doubles to 0xFFFFFFFE,
        // which still fits a 32-bit size_t.
        if (!Int(4, &v) || v < 0 || !take(static_cast<size_t>(v) * 2)) return false;
        out->clear();
        for (int64_t i = 0; i < v; ++i) out->push_back(static_cast<wchar_t>(p_[2 * i] | (p_[2 * i + 1] << 8)));
        p_ += 2 * v;
        return true;
      }
      case 11: {  // set
        std::wstring set = L"[";
        for (bool first = true;; first = false) {
          std::wstring name;
          if (!ShortString(&name)) return false;
          if (name.empty()) break;
          if (!first) set += L",";
          set += name;
        }
        *out = set + L"]";
        return true;
      }
      // Items follow until a zero byte, each with a space after it: 1 and 2 give "(1 2 )".
      case 1: {  // list
        std::wstring list = L"(";
        for (;;) {
          if (!take(1)) return false;
          if (*p_ == 0) {
            ++p_;
            break;
          }
          std::wstring item;
          if (!Value(&item)) return false;
          list += item + L" ";
        }
        *out = list + L")";
        return true;
      }
      // Without a known type the payload's length is unknown, so the whole parse fails.
      default: return false;  // collections and unknown types are not used by the module's forms
    }
  }

  const uint8_t *p_;
  const uint8_t *end_;
};

LRESULT CALLBACK HiddenWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterHiddenClass(HINSTANCE hModule, LPCWSTR name, HBRUSH background) {
  RegisterModuleClass(hModule, name, HiddenWndProc, 0, background);
}

}  // namespace

// The whole text must be a decimal number: "12" gives 12, while "12px", "True" and an empty value
// give the fallback.
int TFormComponent::Integer(const std::wstring &prop, int fallback) const {
  auto it = Properties.find(prop);
  if (it == Properties.end() || it->second.empty()) return fallback;
  wchar_t *end = nullptr;
  long v = wcstol(it->second.c_str(), &end, 10);
  return (end && *end == 0) ? static_cast<int>(v) : fallback;
}

// Unlike Integer, a property that is present but empty is returned empty, not replaced by the
// fallback.
std::wstring TFormComponent::Text(const std::wstring &prop, const std::wstring &fallback) const {
  auto it = Properties.find(prop);
  return it == Properties.end() ? fallback : it->second;
}

// The root is cleared before parsing; after a failure it keeps what was read up to that point.
bool ReadFormStream(const uint8_t *data, size_t size, TFormComponent *root) {
  if (!data || !root) return false;
  FormReader reader(data, size);
  *root = TFormComponent();
  return reader.Signature() && reader.Component(root, 0);
}

HWND TApplication::Handle() {
  if (g_hApplication && IsWindow(g_hApplication)) return g_hApplication;
  HINSTANCE hModule = qk::ThisModule();
  RegisterHiddenClass(hModule, kApplicationClass, nullptr);
  g_hApplication = CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   hModule, nullptr);
  return g_hApplication;
}

bool TApplication::Exists() { return g_hApplication && IsWindow(g_hApplication); }

// The window goes first, because a class cannot be unregistered while a window of it exists.
void TApplication::Destroy() {
  if (g_hApplication && IsWindow(g_hApplication)) DestroyWindow(g_hApplication);
  g_hApplication = nullptr;
  UnregisterClassW(kApplicationClass, qk::ThisModule());
}

TForm1::TForm1(HINSTANCE hModule, HWND hOwner) {
  HRSRC res = FindResourceW(hModule, L"TFORM1", reinterpret_cast<LPCWSTR>(RT_RCDATA));
  HGLOBAL data = res ? LoadResource(hModule, res) : nullptr;
  const uint8_t *bytes = data ? static_cast<const uint8_t *>(LockResource(data)) : nullptr;
  // Without the resource m_Form stays empty, and the window gets no caption and zero bounds.
  if (bytes) ReadFormStream(bytes, SizeofResource(hModule, res), &m_Form);

  // Stock brushes belong to the system and need no deleting.
  HBRUSH background =
      static_cast<HBRUSH>(GetStockObject(m_Form.Text(L"Color", L"") == L"clWhite" ? WHITE_BRUSH : LTGRAY_BRUSH));
  RegisterHiddenClass(hModule, kFormClass, background);
  m_hWnd = CreateWindowExW(0, kFormClass, m_Form.Text(L"Caption", L"").c_str(),
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, m_Form.Integer(L"Left", 0),
                           m_Form.Integer(L"Top", 0), m_Form.Integer(L"Width", 0), m_Form.Integer(L"Height", 0), hOwner,
                           nullptr, hModule, nullptr);
}

TForm1::~TForm1() {
  // The window may already be gone, since destroying an owner destroys the windows it owns.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);  // takes every child control with it
  m_hWnd = nullptr;
}

// Takes effect only once every window of the class is destroyed.
void TForm1::UnregisterWindowClass(HINSTANCE hModule) { UnregisterClassW(kFormClass, hModule); }
