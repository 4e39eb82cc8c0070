// Text tools: field n of a U+0017-separated text, and the module's string-resource loader.
#pragma once

#include <windows.h>

#include <string>

// The literal that stands for a field the text does not contain.
extern const wchar_t kParamEOF[];  // "<@EOF@>"

// Field N (1-based; 1 or less means the first) of S, fields separated by U+0017;
// "<@EOF@>" when S has fewer fields or is empty.
std::wstring GetString(const std::wstring &S, int N);

// String resource id of module hInst, at most 255 characters; "" when it does not exist.
std::wstring MyLoadStr(HINSTANCE hInst, int id);

// The integer value of a parameter entry as the object reads it: leading blanks skipped, an optional sign, then
// the digits up to the first other character (held at 2147483647); no digits give 0.
LONG ParamInt(const std::wstring &s);

// Conversions between UTF-16 and the process's ANSI code page.
std::string ToAnsi(const std::wstring &s);
std::wstring FromAnsi(const char *p, size_t n);
