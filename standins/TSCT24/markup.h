// The engine's text markup of static captions: items separated by tildes, each a full stop and a code, read into runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qkmarkup {

// One piece of the result, in reading order.
struct Run {
  enum Kind { kText, kBreak, kPicture } kind = kText;
  std::wstring text;              // kText: the text as shown; kPicture: the picture's name (WIN_WARNING, ...)
  bool bold = false;              // from .f's weight or .sb:
  int sizeStep = 0;               // points added to the control's font, from .f
  COLORREF colour = CLR_INVALID;  // from .tc; CLR_INVALID is the control's text colour
  bool problem = false;           // kText: a note about a fault of the markup, shown as such
};

struct Result {
  std::vector<Run> runs;
  std::vector<std::wstring> problems;  // each fault in words: an unknown code, a missing row, text after the end
  bool wrap = false;                   // .xIf: the text is broken into lines to fit the control
  bool ended = false;                  // .xI or .xIf closed the markup
};

// Reads a row of the string catalogue; false when the library has no such row (or it is empty).
using RowReader = std::function<bool(UINT number, std::wstring *text)>;

// A caption is markup when it begins with a full stop followed by one of the codes.
bool IsMarkup(const std::wstring &caption);

// The codes: .fS,W font (S points more, W 1 bold), .b:NAME a standard picture, .tcR,G,B text colour, .t:TEXT text
// as written, .s:TEXT and .sb:TEXT text (bold for .sb:) where #N is row N of the catalogue, .l a line break, .xI and
// .xIf the end (.xIf: fit the text to the control). In texts "~~" stands for a tilde and in .s: texts "##" for a
// leading "#". A row taken by .s: that is itself markup is read in turn (four levels at most, loops reported).
Result Interpret(const std::wstring &markup, const RowReader &rows);

// The standard pictures that .b: names, as the platform's icons (IDI_*); null for an unknown name.
LPCWSTR StandardPicture(const std::wstring &name);

}  // namespace qkmarkup
