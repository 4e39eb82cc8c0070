// The extension root QkXInterface.
#include "lxbase.h"

#include <new>

#include "qkoc.h"
#include "stenum.h"

HRESULT STDMETHODCALLTYPE QkXInterface::QueryInterface(REFIID IID, void **Obj) {
  if (!Obj) return E_POINTER;
  if (QkIsEqualIID(IID, IID_IUnknown) || QkIsEqualIID(IID, IID_IQkXInterface)) {
    *Obj = static_cast<IQkXInterface *>(this);
    AddRef();
    return S_OK;
  }
  if (QkIsEqualIID(IID, IID_IQkXEnumObjects)) {
    *Obj = nullptr;
    QkXEnumObjects *enumerator = new (std::nothrow) QkXEnumObjects;
    if (!enumerator) return E_OUTOFMEMORY;
    enumerator->AddRef();  // the temporary reference of this step
    HRESULT hr = enumerator->QueryInterface(IID, Obj);
    enumerator->Release();  // the caller now holds the only reference (or none: destroyed)
    return hr;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE QkXInterface::AddRef() { return static_cast<ULONG>(QkAddRef(m_nRef)); }

ULONG STDMETHODCALLTYPE QkXInterface::Release() {
  LONG n = QkRelease(m_nRef);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}
