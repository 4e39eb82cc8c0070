// Test support: memory streams from bytes and back.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <ole2.h>
#include <wrl/client.h>

#include <string>

inline Microsoft::WRL::ComPtr<IStream> StreamFromBytes(const std::string &bytes) {
  Microsoft::WRL::ComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, s.GetAddressOf());
  ULONG written = 0;
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero = {};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

inline std::string BytesOfStream(IStream *s) {
  STATSTG st = {};
  s->Stat(&st, STATFLAG_NONAME);
  std::string out(static_cast<size_t>(st.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero = {};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  if (!out.empty()) s->Read(&out[0], static_cast<ULONG>(out.size()), &got);
  out.resize(got);
  return out;
}

// The container's serialisation of a hosted object whose compound file lies in lockBytes: signature "BDOC",
// the content aspect, the byte count, then the file. Empty when the bytes cannot be had.
inline std::string SerialisationOf(ILockBytes *lockBytes) {
  STATSTG stat = {};
  HGLOBAL global = nullptr;
  if (FAILED(lockBytes->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromILockBytes(lockBytes, &global)))
    return {};
  const DWORD header[3] = {0x434F4442, DVASPECT_CONTENT, static_cast<DWORD>(stat.cbSize.QuadPart)};
  std::string out(reinterpret_cast<const char *>(header), sizeof header);
  const void *data = GlobalLock(global);
  if (!data) return {};
  out.append(static_cast<const char *>(data), header[2]);
  GlobalUnlock(global);
  return out;
}
