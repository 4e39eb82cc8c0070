// Small pieces the host programs share: UTF-8 output, where the program lives, the default language library.
#pragma once

#include <cstdio>
#include <string>

// Writes UTF-8 whatever the console's code page (the texts are Russian).
void Print(FILE *out, const wchar_t *format, ...);

// The folder of the running program.
std::wstring ExeDir();

// An existing file (not a folder).
bool FileExists(const std::wstring &path);

// The language library beside the program, else the one of the build tree's win64 side; empty when neither exists.
std::wstring DefaultLangres();
