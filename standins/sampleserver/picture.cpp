// The sample picture document: parsing, formatting and drawing.
#include "picture.h"

#include <cstdio>

#include "qksample.h"
#include "qkown.h"

namespace qksample {

namespace {

// A fixed set of characters, so the format does not depend on the locale and bytes above 127 count
// as part of a token.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Cuts whitespace-separated tokens out of a buffer that need not end with NUL.
class Tokens {
 public:
  // The buffer is not copied and must outlive this object.
  Tokens(const char *data, size_t size) : p_(data), end_(data + size) {}
  bool Next(std::string *token) {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    // Nothing but whitespace was left; the caller's token keeps its old content.
    if (p_ == end_) return false;
    const char *start = p_;
    while (p_ < end_ && !IsSpace(*p_)) ++p_;
    token->assign(start, p_);
    return true;
  }
  // Skipping whitespace here loses nothing, because Next would skip it too.
  bool AtEnd() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    return p_ == end_;
  }

 private:
  const char *p_;
  const char *end_;
};

bool ParseCount(const std::string &token, LONG *value) {
  // Seven digits at most, so the sum below cannot overflow a LONG. Leading zeros count towards the
  // limit.
  if (token.empty() || token.size() > 7) return false;
  LONG v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > kQkSampleMaxCells) return false;
  *value = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text has red first, while COLORREF keeps red in the lowest byte: ff8000 becomes RGB(255,
// 128, 0), which is 0x000080FF.
bool ParseColour(const std::string &token, COLORREF *colour) {
  if (token.size() != 6) return false;
  DWORD rgb = 0;
  for (char c : token) {
    int d = HexDigit(c);
    if (d < 0) return false;
    rgb = rgb << 4 | static_cast<DWORD>(d);
  }
  *colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  return true;
}

// Edge i of n equal parts, multiplied in 64 bits before dividing. Splitting 0 to 10 into 3 gives
// 0, 3, 6, 10, so neighbours share an edge and leave no gap.
LONG Share(LONG from, LONG to, LONG i, LONG n) {
  return from + static_cast<LONG>(static_cast<LONGLONG>(to - from) * i / n);
}

void Fill(HDC hdc, LONG left, LONG top, LONG right, LONG bottom, COLORREF colour) {
  // Tests for equality, not order, because top may exceed bottom in mapping modes where y grows
  // upwards.
  if (left == right || top == bottom) return;
  RECT r = {left, top, right, bottom};
  qk::UniqueBrush brush(CreateSolidBrush(colour));
  if (brush) FillRect(hdc, &r, brush.get());
}

}  // namespace

Picture DefaultPicture() {
  Picture p;
  p.Width = 2;
  p.Height = 2;
  p.Cells = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  return p;
}

// Reads into a local picture and moves it out at the end, so a failure leaves the caller's picture
// unchanged.
bool ParsePicture(const char *data, size_t size, Picture *out) {
  if (!data && size) return false;
  Tokens tokens(data, size);
  std::string t;
  if (!tokens.Next(&t) || t != "QKPICTURE") return false;
  if (!tokens.Next(&t) || t != "1") return false;
  Picture p;
  if (!tokens.Next(&t) || !ParseCount(t, &p.Width)) return false;
  if (!tokens.Next(&t) || !ParseCount(t, &p.Height)) return false;
  // At most 1024 x 1024, which fits size_t. The limit below adds 1 because the last colour may
  // lack trailing whitespace; a 30-byte file may claim 5 cells at most.
  size_t count = static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height);
  // Every colour takes at least 7 bytes: refuse sizes the data cannot hold before allocating.
  if (count > size / 7 + 1) return false;
  p.Cells.resize(count);
  for (size_t i = 0; i < count; ++i)
    if (!tokens.Next(&t) || !ParseColour(t, &p.Cells[i])) return false;
  if (!tokens.AtEnd()) return false;
  *out = std::move(p);
  return true;
}

std::string FormatPicture(const Picture &picture) {
  std::string text = "QKPICTURE 1\n" + std::to_string(picture.Width) + " " + std::to_string(picture.Height) + "\n";
  // Six digits and one separator for each cell.
  text.reserve(text.size() + picture.Cells.size() * 7);
  char cell[8];
  for (LONG y = 0; y < picture.Height; ++y) {
    for (LONG x = 0; x < picture.Width; ++x) {
      COLORREF c = picture.At(x, y);
      std::snprintf(cell, sizeof cell, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
      text += cell;
      // A space within the row, a line break after its last cell.
      text += x + 1 < picture.Width ? ' ' : '\n';
    }
  }
  return text;
}

void DrawPicture(HDC hdc, const RECTL &b, const Picture &picture) {
  // Also keeps Share from dividing by zero.
  if (picture.Width <= 0 || picture.Height <= 0) return;
  for (LONG y = 0; y < picture.Height; ++y) {
    LONG top = Share(b.top, b.bottom, y, picture.Height);
    LONG bottom = Share(b.top, b.bottom, y + 1, picture.Height);
    LONG x = 0;
    // Extends each run while the colour repeats: red, red, blue across 30 units gives two fills, 0
    // to 20 and 20 to 30.
    while (x < picture.Width) {
      LONG run = x + 1;
      while (run < picture.Width && picture.At(run, y) == picture.At(x, y)) ++run;
      Fill(hdc, Share(b.left, b.right, x, picture.Width), top, Share(b.left, b.right, run, picture.Width), bottom,
           picture.At(x, y));
      x = run;
    }
  }
}

void DrawIcon(HDC hdc, const RECTL &b, const Picture &picture) {
  COLORREF frame = picture.Cells.empty() ? RGB(0, 0, 0) : picture.Cells[0];
  // The whole area is filled first and the grey centre painted over it, leaving the frame. In a 40
  // x 40 area the grey covers 10 to 30 each way.
  Fill(hdc, b.left, b.top, b.right, b.bottom, frame);
  LONG w = b.right - b.left, h = b.bottom - b.top;
  Fill(hdc, b.left + w / 4, b.top + h / 4, b.right - w / 4, b.bottom - h / 4, RGB(128, 128, 128));
}

}  // namespace qksample
