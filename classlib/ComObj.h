// COM helpers of the class library layer: taking over a reference without counting it again.
#pragma once

#include <wrl/client.h>

// mingw-w64's ComPtr::Attach adds a reference of its own (unlike the documented behaviour), so a
// reference that is already counted (from QueryInterface, a factory, an out slot) is adopted here.
template <class T>
Microsoft::WRL::ComPtr<T> QkAdopt(T *p) {
  Microsoft::WRL::ComPtr<T> owner;
  *owner.GetAddressOf() = p;
  return owner;
}
