// Writing a 32-bit top-down BGRA picture as a PNG file through the platform's imaging codecs (WIC).
#pragma once

#include <windows.h>

#include <string>

// pixels: width * height BGRA values, top row first. Returns S_OK or the failing codec call's result.
HRESULT SavePng(const std::wstring &path, UINT width, UINT height, const BYTE *pixels);
