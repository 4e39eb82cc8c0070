// The object-type enumerator QkXEnumObjects.
#include "stenum.h"

#include <new>

#include "qkoc.h"
#include "stbase.h"

// Hands out a single new container object: Next creates it while the shared index is 0, and a
// further call succeeds with a count of zero until that index goes back to 0. The count, not the
// return value, therefore tells the caller whether an object came. The reference count starts at
// 0, so the creator has to take the first reference, and the Release that brings it back to 0
// deletes the enumerator.
HRESULT STDMETHODCALLTYPE QkXEnumObjects::QueryInterface(REFIID IID, void **Obj) {
  if (!Obj) return E_POINTER;
  *Obj = nullptr;
  if (!QkIsEqualIID(IID, IID_IUnknown) && !QkIsEqualIID(IID, IID_IQkXEnumObjects)) return E_NOINTERFACE;
  *Obj = static_cast<IQkXEnumObjects *>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE QkXEnumObjects::AddRef() { return static_cast<ULONG>(QkAddRef(m_nRef)); }

ULONG STDMETHODCALLTYPE QkXEnumObjects::Release() {
  LONG n = QkRelease(m_nRef);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE QkXEnumObjects::Next(ULONG, IQkXObject **Obj, LONG *pnDone) {
  if (pnDone) *pnDone = 0;
  if (m_nIndex > 0) return S_OK;
  if (!Obj) return S_OK;
  QkXOleContainerObject *object = QkXOleContainerObject::CreateNew();
  if (!object) return E_OUTOFMEMORY;  // construction ran out of memory: nothing handed out
  // *Obj is read as well as written: a pointer already there is released once the new one is
  // stored, so the caller must pass null or a reference it owns.
  IQkXObject *previous = *Obj;
  *Obj = object->AsQkXObject();
  (*Obj)->AddRef();
  if (previous) previous->Release();
  ++m_nIndex;
  if (pnDone) *pnDone = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXEnumObjects::Skip(ULONG nCount) {
  m_nIndex = static_cast<LONG>(static_cast<ULONG>(m_nIndex) + nCount);
  if (m_nIndex != 0) {
    m_nIndex = 0;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXEnumObjects::Reset() {
  m_nIndex = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXEnumObjects::Clone(IQkXEnumObjects **) { return E_NOTIMPL; }
