// Surface: the DIB section, its pixels and its PNG file.
#include "surface.h"

#include "pngfile.h"

// If either GDI creation fails, previous_ stays null and Ok() reports false; the constructor
// itself raises no error.
Surface::Surface(int width, int height, COLORREF fill) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory, so y * width_ + x addresses a pixel
  // directly.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  bits_ = static_cast<DWORD *>(bits);
  dc_.reset(CreateCompatibleDC(nullptr));
  if (dc_ && bitmap_) previous_ = SelectObject(dc_.get(), bitmap_.get());
  if (fill != kBlank) Fill(fill);
}

Surface::~Surface() {
  // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back before
  // the members free both handles.
  if (dc_ && previous_) SelectObject(dc_.get(), previous_);
}

void Surface::Fill(COLORREF colour) {
  if (!bits_) return;
  // GDI batches drawing calls; without the flush, earlier ones could land on top of these direct
  // writes.
  GdiFlush();
  // COLORREF keeps red in the low byte, the DIB keeps blue there: RGB(255, 0, 0), 0x000000FF, is
  // stored as 0x00FF0000.
  DWORD v = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (size_t i = 0, n = Count(); i < n; ++i) bits_[i] = v;
}

COLORREF Surface::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  GdiFlush();
  DWORD v = bits_[static_cast<size_t>(y) * width_ + x];
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Without a bitmap the result still has Count() entries, each CLR_INVALID.
std::vector<COLORREF> Surface::Pixels() const {
  std::vector<COLORREF> out;
  out.reserve(Count());
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.push_back(Pixel(x, y));
  return out;
}

std::vector<DWORD> Surface::Bgra() const {
  if (!Ok()) return {};
  GdiFlush();
  std::vector<DWORD> out(bits_, bits_ + Count());
  for (DWORD &v : out) v |= 0xFF000000u;
  return out;
}

HRESULT Surface::Save(const std::wstring &path) const {
  std::vector<DWORD> pixels = Bgra();
  if (pixels.empty()) return E_FAIL;
  return SavePng(path, static_cast<UINT>(width_), static_cast<UINT>(height_),
                 reinterpret_cast<const BYTE *>(pixels.data()));
}
