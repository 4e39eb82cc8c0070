// The sample server's document: a picture of coloured cells, its text file format and its drawing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qksample {

// A picture of Width x Height cells, row by row from the top; colours as COLORREF.
struct Picture {
  LONG Width = 0;
  LONG Height = 0;
  std::vector<COLORREF> Cells;

  COLORREF At(LONG x, LONG y) const { return Cells[static_cast<size_t>(y) * Width + x]; }
  COLORREF &At(LONG x, LONG y) { return Cells[static_cast<size_t>(y) * Width + x]; }
};

// The picture a new object starts with: 2 x 2 cells, red, green / blue, white.
Picture DefaultPicture();

// The file format, plain text of whitespace-separated tokens:
//   QKPICTURE 1
//   <width> <height>
//   <width x height colours as RRGGBB in hexadecimal, row by row>
// Sizes run from 1 to kQkSampleMaxCells. Parse accepts exactly that (any whitespace between
// tokens, nothing after the last colour) and fails on anything else.
bool ParsePicture(const char *data, size_t size, Picture *out);
std::string FormatPicture(const Picture &picture);

// Fills bounds (logical units of hdc) with the cells, each cell taking its share of the
// rectangle; cells of one row with the same colour are filled together.
void DrawPicture(HDC hdc, const RECTL &bounds, const Picture &picture);
// What the object shows as an icon: a grey square with a frame in the first cell's colour.
void DrawIcon(HDC hdc, const RECTL &bounds, const Picture &picture);

}  // namespace qksample
