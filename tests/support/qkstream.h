// Test support: memory streams from bytes and back (the host programs' helpers), and the container's serialisation.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <ole2.h>
#include <wrl/client.h>

#include <string>

#include "hostutil.h"
#include "qkown.h"

// The container's serialisation of a hosted object whose compound file lies in lockBytes: signature "BDOC",
// the content aspect, the byte count, then the file. Empty when the bytes cannot be had.
inline std::string SerialisationOf(ILockBytes *lockBytes) {
  STATSTG stat = {};
  HGLOBAL global = nullptr;
  if (FAILED(lockBytes->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromILockBytes(lockBytes, &global)))
    return {};
  const DWORD header[3] = {0x434F4442, DVASPECT_CONTENT, static_cast<DWORD>(stat.cbSize.QuadPart)};
  std::string out(reinterpret_cast<const char *>(header), sizeof header);
  qk::GlobalLockGuard data(global);
  if (!data) return {};
  out.append(static_cast<const char *>(data.get()), header[2]);
  return out;
}
