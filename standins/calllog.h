// QkCallLog: the call log the stand-ins keep for tests, one line per call, and the reader of a whole log.
#pragma once

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>

class QkCallLog {
 public:
  void Add(const std::wstring &line) {
    std::lock_guard<std::mutex> g(lock_);
    text_ += line;
    text_ += L'\n';
  }
  // Copies as much as fits into the buffer, NUL-terminated; returns the full length in characters.
  LONG CopyTo(LPWSTR pszBuffer, LONG nCapacity) {
    std::lock_guard<std::mutex> g(lock_);
    if (pszBuffer && nCapacity > 0) {
      size_t n = text_.size() < static_cast<size_t>(nCapacity - 1) ? text_.size() : static_cast<size_t>(nCapacity - 1);
      wmemcpy(pszBuffer, text_.data(), n);
      pszBuffer[n] = 0;
    }
    return static_cast<LONG>(text_.size());
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    text_.clear();
  }

 private:
  std::mutex lock_;
  std::wstring text_;
};

// The whole log through a stand-in's test export: its length first, then the copy.
template <class GetLog>
std::wstring QkReadWholeLog(GetLog getLog) {
  LONG n = getLog(nullptr, 0);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  getLog(&s[0], n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}
