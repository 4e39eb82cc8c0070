// TMemoryStream: IStream on a growable buffer.
#include "Classes.h"

#include <cstring>
#include <new>
#include <utility>

#include "qkresult.h"

// Implements a reference-counted IStream over a byte vector and one position. Reading, writing and
// copying start at the position and advance it, while resizing leaves it alone, so it may lie past
// the end. Allocation failures are turned into HRESULTs, as exceptions must not cross a COM call.
TMemoryStream *TMemoryStream::Create() {
  TMemoryStream *stream = nullptr;
  qk::NoThrow([&] { stream = new TMemoryStream; });
  return stream;
}

void TMemoryStream::Assign(std::vector<BYTE> &&data) {
  m_Data = std::move(data);
  m_nPosition = 0;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IStream) && !IsEqualIID(riid, IID_ISequentialStream))
    return E_NOINTERFACE;
  *ppv = static_cast<IStream *>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TMemoryStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nRef)); }

ULONG STDMETHODCALLTYPE TMemoryStream::Release() {
  // The decremented value is kept in a local because the member is gone after the delete.
  LONG n = InterlockedDecrement(&m_nRef);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE TMemoryStream::Read(void *pv, ULONG cb, ULONG *pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  // A position past the end gives 0 here; a plain subtraction would wrap to a huge count.
  size_t available = m_nPosition < m_Data.size() ? m_Data.size() - m_nPosition : 0;
  size_t n = cb < available ? cb : available;
  if (n) std::memcpy(pv, m_Data.data() + m_nPosition, n);
  m_nPosition += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  // A short read still delivers its bytes: with 10 bytes and position 8, a read of 4 copies 2 and
  // returns S_FALSE.
  return n < cb ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::Write(const void *pv, ULONG cb, ULONG *pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  try {
    // Writing past the end fills the gap with zeros: 5 bytes at position 15 of a 10-byte stream
    // make it 20 long, with bytes 10 to 14 zero.
    if (m_nPosition + cb > m_Data.size()) m_Data.resize(m_nPosition + cb);  // the vector grows geometrically
  } catch (const std::bad_alloc &) {
    return STG_E_MEDIUMFULL;
  }
  if (cb) std::memcpy(m_Data.data() + m_nPosition, pv, cb);
  m_nPosition += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) {
  LONGLONG base;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_nPosition); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_Data.size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  LONGLONG pos = base + dlibMove.QuadPart;
  // Refused before the position changes, so a failed seek leaves the stream where it was. A target
  // beyond the end is accepted.
  if (pos < 0) return STG_E_INVALIDFUNCTION;
  m_nPosition = static_cast<size_t>(pos);
  if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(pos);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
  try {
    m_Data.resize(static_cast<size_t>(libNewSize.QuadPart));
  } catch (const std::bad_alloc &) {
    return STG_E_MEDIUMFULL;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                                                ULARGE_INTEGER *pcbWritten) {
  if (!pstm) return STG_E_INVALIDPOINTER;
  // Copies at most what is left, so a cb larger than the rest means up to the end.
  size_t available = m_nPosition < m_Data.size() ? m_Data.size() - m_nPosition : 0;
  size_t n = cb.QuadPart < available ? static_cast<size_t>(cb.QuadPart) : available;
  ULONG written = 0;
  HRESULT hr = n ? pstm->Write(m_Data.data() + m_nPosition, static_cast<ULONG>(n), &written) : S_OK;
  m_nPosition += n;
  if (pcbRead) pcbRead->QuadPart = n;
  if (pcbWritten) pcbWritten->QuadPart = written;
  return hr;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::Stat(STATSTG *pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  // Clearing leaves pwcsName null whatever the flag asks for, so the caller has no name to free.
  std::memset(pstatstg, 0, sizeof(*pstatstg));
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = m_Data.size();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TMemoryStream::Clone(IStream **ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  TMemoryStream *copy = Create();
  if (!copy) return E_OUTOFMEMORY;
  try {
    // The bytes are copied, so later writes to either stream do not show in the other.
    copy->m_Data = m_Data;
  } catch (const std::bad_alloc &) {
    // Drops the only reference, which deletes the half-made copy.
    copy->Release();
    return E_OUTOFMEMORY;
  }
  copy->m_nPosition = m_nPosition;
  *ppstm = copy;
  return S_OK;
}
