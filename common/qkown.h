// Owners named after what they release: handles, modules, keys, GDI objects, DCs, HGLOBAL locks, BSTR, VARIANT.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace qk {

// One owned value of type T, released by Traits::Close unless it equals Traits::Invalid(). Movable, not copyable.
template <class Traits>
class UniqueAny {
 public:
  using pointer = typename Traits::Type;

  UniqueAny() noexcept : value_(Traits::Invalid()) {}
  explicit UniqueAny(pointer value) noexcept : value_(value) {}
  UniqueAny(UniqueAny &&other) noexcept : value_(other.release()) {}
  UniqueAny &operator=(UniqueAny &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueAny(const UniqueAny &) = delete;
  UniqueAny &operator=(const UniqueAny &) = delete;
  ~UniqueAny() { reset(); }

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }
  bool is_valid() const noexcept { return value_ != Traits::Invalid(); }

  void reset(pointer value = Traits::Invalid()) noexcept {
    pointer old = value_;
    value_ = value;
    if (old != Traits::Invalid()) Traits::Close(old);
  }
  pointer release() noexcept {
    pointer old = value_;
    value_ = Traits::Invalid();
    return old;
  }
  // Releases what is held and hands out the slot for a function that fills it.
  pointer *put() noexcept {
    reset();
    return &value_;
  }
  // The slot itself, for an in/out argument that may replace what is held (and then releases the old value).
  pointer *addressof() noexcept { return &value_; }

 private:
  pointer value_;
};

template <class T, T InvalidValue, class Closer>
struct SimpleTraits {
  using Type = T;
  static constexpr T Invalid() noexcept { return InvalidValue; }
  static void Close(T value) noexcept { Closer()(value); }
};

template <class T>
struct NullTraits {
  using Type = T;
  static constexpr T Invalid() noexcept { return nullptr; }
};

#define QK_DEFINE_OWNER(Name, T, call)            \
  struct Name##Traits : ::qk::NullTraits<T> {     \
    static void Close(T value) noexcept { call; } \
  };                                              \
  using Name = ::qk::UniqueAny<Name##Traits>

QK_DEFINE_OWNER(UniqueHandle, HANDLE, ::CloseHandle(value));
QK_DEFINE_OWNER(UniqueModule, HMODULE, ::FreeLibrary(value));
QK_DEFINE_OWNER(UniqueHKey, HKEY, ::RegCloseKey(value));
QK_DEFINE_OWNER(UniqueHdc, HDC, ::DeleteDC(value));
QK_DEFINE_OWNER(UniqueHGlobal, HGLOBAL, ::GlobalFree(value));
QK_DEFINE_OWNER(UniqueHwnd, HWND, ::DestroyWindow(value));
QK_DEFINE_OWNER(UniqueIcon, HICON, ::DestroyIcon(value));
QK_DEFINE_OWNER(UniqueMenu, HMENU, ::DestroyMenu(value));
QK_DEFINE_OWNER(UniqueAccel, HACCEL, ::DestroyAcceleratorTable(value));
QK_DEFINE_OWNER(UniqueBstr, BSTR, ::SysFreeString(value));
QK_DEFINE_OWNER(UniqueCoTaskMem, void *, ::CoTaskMemFree(value));
QK_DEFINE_OWNER(UniqueHook, HHOOK, ::UnhookWindowsHookEx(value));
#undef QK_DEFINE_OWNER

// A file handle, whose "none" is INVALID_HANDLE_VALUE.
struct UniqueFileTraits {
  using Type = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE value) noexcept { ::CloseHandle(value); }
};
using UniqueFile = UniqueAny<UniqueFileTraits>;

// A FindFirstFile search, closed with FindClose; its "none" is INVALID_HANDLE_VALUE too.
struct UniqueFindFileTraits {
  using Type = HANDLE;
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE value) noexcept { ::FindClose(value); }
};
using UniqueFindFile = UniqueAny<UniqueFindFileTraits>;

// A GDI object (pen, brush, font, bitmap, region), deleted with DeleteObject.
template <class T>
struct GdiTraits : NullTraits<T> {
  static void Close(T value) noexcept { ::DeleteObject(value); }
};
template <class T>
using UniqueGdi = UniqueAny<GdiTraits<T>>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueRgn = UniqueGdi<HRGN>;

// A window's DC from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc &) = delete;
  WindowDc &operator=(const WindowDc &) = delete;
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// SaveDC now, RestoreDC at the end of the scope.
class SavedDc {
 public:
  explicit SavedDc(HDC dc) noexcept : dc_(dc), saved_(dc ? ::SaveDC(dc) : 0) {}
  ~SavedDc() {
    if (saved_) ::RestoreDC(dc_, saved_);
  }
  SavedDc(const SavedDc &) = delete;
  SavedDc &operator=(const SavedDc &) = delete;
  explicit operator bool() const noexcept { return saved_ != 0; }

 private:
  HDC dc_;
  int saved_;
};

// An object selected into a DC for the scope; the previous one goes back at the end.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), old_(dc && object ? ::SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject &) = delete;
  SelectedObject &operator=(const SelectedObject &) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The bytes of a movable HGLOBAL, locked for the scope.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL block) noexcept : block_(block), data_(block ? ::GlobalLock(block) : nullptr) {}
  ~GlobalLockGuard() {
    if (data_) ::GlobalUnlock(block_);
  }
  GlobalLockGuard(const GlobalLockGuard &) = delete;
  GlobalLockGuard &operator=(const GlobalLockGuard &) = delete;
  void *get() const noexcept { return data_; }
  BYTE *bytes() const noexcept { return static_cast<BYTE *>(data_); }
  SIZE_T size() const noexcept { return data_ ? ::GlobalSize(block_) : 0; }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  HGLOBAL block_;
  void *data_;
};

// A VARIANT cleared at the end of the scope.
class UniqueVariant {
 public:
  UniqueVariant() noexcept { ::VariantInit(&value_); }
  ~UniqueVariant() { ::VariantClear(&value_); }
  UniqueVariant(const UniqueVariant &) = delete;
  UniqueVariant &operator=(const UniqueVariant &) = delete;
  VARIANT *get() noexcept { return &value_; }
  const VARIANT *get() const noexcept { return &value_; }
  VARIANT *operator&() noexcept { return &value_; }
  VARIANT *operator->() noexcept { return &value_; }
  // Clears what is held and hands out the VARIANT for a function that fills it.
  VARIANT *put() noexcept {
    ::VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

// Runs a callable at the end of the scope (for the rare release that has no owner type of its own).
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
  ~ScopeExit() {
    if (armed_) f_();
  }
  ScopeExit(const ScopeExit &) = delete;
  ScopeExit &operator=(const ScopeExit &) = delete;
  void dismiss() noexcept { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace qk
