// qksheet's core: rendering dialog templates into pictures without a display, and laying them out as sheets.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "dlgtemplate.h"

namespace qksheet {

// A 32-bit picture, top row first, one 0xAARRGGBB value per pixel (BGRA bytes in memory, as SavePng wants).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;

  DWORD At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Layout faults that the template itself shows: visible controls reaching beyond the dialog (in dialog units;
// a combo box's height includes its drop-down list, so only its width counts).
std::vector<std::wstring> LayoutFindings(const qkdlg::DialogTemplate &info);

// What became of one template.
struct Rendered {
  bool created = false;
  DWORD error = 0;                     // GetLastError of the failed creation, or what the template shows
  std::wstring reason;                 // the failure in words, e.g. which window class is not registered
  Picture picture;                     // the whole window, frame and caption included
  int controls = 0;                    // direct child windows the dialog manager made
  std::vector<std::wstring> warnings;  // LayoutFindings of the template, and what went wrong with the picture
};

// Creates the template as a modeless dialog that is never shown (WS_VISIBLE is cleared in a copy of it), with
// `resources` as the instance that controls load icons and bitmaps from; child templates get a hidden parent.
// Prints the dialog and each of its child windows, in paint order, into one picture, then destroys it.
// Returns `out->created`. Wine does not keep the error of a failed dialog creation; then a window class of the
// template that no one registered is named as the reason.
bool RenderTemplate(HINSTANCE resources, const void *data, size_t size, Rendered *out);

// One picture of a sheet with its caption lines (the first drawn bold). A cell without a picture is drawn as a
// marked box of `failedWidth` × `failedHeight` with `failure` inside.
struct Cell {
  std::wstring title;
  std::wstring detail;
  const Picture *picture = nullptr;
  std::wstring failure;
  int failedWidth = 0;
  int failedHeight = 0;
};

// Lays the cells out in rows, in order, on as many pages as needed so that no page grows beyond `maxSide`
// pixels on either side (a cell larger than that gets a page of its own). `heading` is written at the top of
// each page with " (page i of n)" added when there are several. Every pixel of every page is opaque.
std::vector<Picture> LayOutSheets(const std::vector<Cell> &cells, const std::wstring &heading, int maxSide);

// The sheet's background colour (0xAARRGGBB): neither a dialog's face nor the white and dark grey of its
// frame's edges, so that each picture's outline shows.
constexpr DWORD kSheetBackground = 0xFFB4BCC4;

// The platform's text for a Win32 error code, without the trailing line break.
std::wstring ErrorText(DWORD error);

}  // namespace qksheet
