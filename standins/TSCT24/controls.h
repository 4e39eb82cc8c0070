// The control window classes of the TSCT24 stand-in and how each draws itself.
#pragma once

#include <windows.h>

#include <string>

namespace qkctl {

// Registers (and takes back) the global window classes that the engine's dialog templates name.
void RegisterClasses(HINSTANCE instance);
void UnregisterClasses(HINSTANCE instance);

// An image button's caption taken apart: the visible text before the colon (braces and what they hold dropped),
// the access key of a braced mnemonic, and the description after the colon. False when the caption has no colon
// that parts a description off (none, or only one at its end).
struct ButtonCaption {
  std::wstring visible;
  wchar_t accessKey = 0;
  std::wstring description;
};
bool SplitButtonCaption(const std::wstring &caption, ButtonCaption *out);

}  // namespace qkctl
