// Text tools: GetString, MyLoadStr and the ANSI code page conversions.
#include "sttools.h"

// Cuts fields out of U+0017-separated text, reads integers from parameter entries, loads resource
// strings and converts between UTF-16 and the ANSI code page. The functions share no changing
// state, and failures come back as an empty string, 0 or the literal below.
const wchar_t kParamEOF[] = L"<@EOF@>";

std::wstring GetString(const std::wstring &S, int N) {
  if (S.empty()) return kParamEOF;
  size_t start = 0;
  // Each pass steps over one separator: with fields a, b, c and N = 3, start goes 0, 2, 4, and the
  // rest is "c".
  for (int passed = 1; passed < N; ++passed) {
    size_t sep = S.find(L'\x17', start);
    if (sep == std::wstring::npos) return kParamEOF;
    start = sep + 1;
  }
  size_t end = S.find(L'\x17', start);
  return S.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring MyLoadStr(HINSTANCE hInst, int id) {
  wchar_t buffer[256];
  buffer[0] = 0;
  int n = LoadStringW(hInst, static_cast<UINT>(id), buffer, 256);
  if (n <= 0) return std::wstring();
  return std::wstring(buffer, static_cast<size_t>(n));
}

std::string ToAnsi(const std::wstring &s) {
  if (s.empty()) return std::string();
  // The first call only measures; the explicit length keeps embedded NULs and adds no terminator.
  int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring FromAnsi(const char *p, size_t n) {
  if (n == 0) return std::wstring();
  int w = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), nullptr, 0);
  std::wstring out(static_cast<size_t>(w > 0 ? w : 0), L'\0');
  if (w > 0) MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), &out[0], w);
  return out;
}

LONG ParamInt(const std::wstring &s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
  long long v = 0;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
    v = v * 10 + (s[i] - L'0');
    // Clamping at every digit keeps a long digit run from overflowing v; a negative value stops at
    // -2147483647.
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  }
  return static_cast<LONG>(negative ? -v : v);
}
