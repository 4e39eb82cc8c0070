// Window classes of the class library, registered for the module on first use.
#pragma once

#include <windows.h>

// Registers the class name of hModule with proc, style, background and the arrow cursor; nothing when the
// module has it already.
void RegisterModuleClass(HINSTANCE hModule, LPCWSTR name, WNDPROC proc, UINT style = 0, HBRUSH background = nullptr);
