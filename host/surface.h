// Surface: a 32-bit top-down drawing surface (DIB section in a memory DC) that the host programs draw objects into.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "qkown.h"

class Surface {
 public:
  // Every pixel starts as fill; kBlank leaves them 0 as the system makes them.
  static constexpr COLORREF kBlank = CLR_INVALID;
  Surface(int width, int height, COLORREF fill = RGB(255, 255, 255));
  ~Surface();
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  // The bitmap was made and is selected into the device context.
  bool Ok() const { return previous_ && bits_; }
  HDC Dc() const { return dc_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Fill(COLORREF colour);
  // The colour of a pixel; CLR_INVALID outside the surface.
  COLORREF Pixel(int x, int y) const;
  // Every pixel as COLORREF, row by row.
  std::vector<COLORREF> Pixels() const;
  // The pixels themselves, top row first, 0x00RRGGBB as GDI leaves them (GdiFlush before reading what it drew).
  DWORD *Bits() { return bits_; }
  const DWORD *Bits() const { return bits_; }
  // Every pixel as opaque BGRA (0xFFRRGGBB), row by row, as SavePng takes them; empty when not Ok.
  std::vector<DWORD> Bgra() const;
  // Writes the surface, opaque, as a PNG file.
  HRESULT Save(const std::wstring &path) const;

 private:
  size_t Count() const { return static_cast<size_t>(width_) * height_; }
  int width_, height_;
  qk::UniqueHdc dc_;  // the destructor selects the bitmap out of it before either goes
  qk::UniqueBitmap bitmap_;
  HGDIOBJ previous_ = nullptr;
  DWORD *bits_ = nullptr;
};
