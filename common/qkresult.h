// Return-on-failure macros and the one boundary that keeps C++ exceptions from crossing a COM method.
#pragma once

#include <windows.h>

#include <new>

// Return the HRESULT of expr when it failed.
#define RETURN_IF_FAILED(expr)         \
  do {                                 \
    const HRESULT qk_hr_ = (expr);     \
    if (FAILED(qk_hr_)) return qk_hr_; \
  } while (0)

// Return hr when cond holds.
#define RETURN_HR_IF(hr, cond) \
  do {                         \
    if (cond) return (hr);     \
  } while (0)

// Return hr when ptr is null.
#define RETURN_HR_IF_NULL(hr, ptr)     \
  do {                                 \
    if ((ptr) == nullptr) return (hr); \
  } while (0)

// Return the last error as an HRESULT when cond holds (E_FAIL when the last error is 0).
#define RETURN_LAST_ERROR_IF(cond)            \
  do {                                        \
    if (cond) return ::qk::LastErrorResult(); \
  } while (0)

namespace qk {

inline HRESULT LastErrorResult() noexcept {
  const DWORD error = ::GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Runs body (returning HRESULT) and turns what it throws into the answer the method must give: onBadAlloc for
// std::bad_alloc, onOther for anything else.
template <class Body>
HRESULT ComBoundary(Body &&body, HRESULT onBadAlloc = E_OUTOFMEMORY, HRESULT onOther = E_UNEXPECTED) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return onBadAlloc;
  } catch (...) {
    return onOther;
  }
}

// The same for a body with no result of its own (an engine callback that must not throw); false when it threw.
template <class Body>
bool NoThrow(Body &&body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qk
