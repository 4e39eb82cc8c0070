// Exports DllGetClassObject and DllCanUnloadNow, and the class factory.
#include "main.h"

#include <new>

#include "interf.h"
#include "lxbase.h"
#include "qkoc.h"
#include "stbase.h"

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!QkIsEqualIID(riid, IID_IUnknown) && !QkIsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory *>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() { return static_cast<ULONG>(QkAddRef(m_nRef)); }

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
  LONG n = QkRelease(m_nRef);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown *unkOuter, REFIID iid, void **obj) {
  if (!obj) return E_POINTER;
  *obj = nullptr;
  if (unkOuter && !QkIsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  if (!QkIsEqualIID(iid, IID_IQkXInterface)) return E_NOINTERFACE;
  QkXInterface *root = new (std::nothrow) QkXInterface;
  if (!root) return E_OUTOFMEMORY;
  HRESULT hr = root->QueryInterface(iid, obj);
  if (FAILED(hr)) delete root;
  return hr;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL) { return S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!QkIsEqualIID(rclsid, CLSID_QkXOleContainer)) return E_FAIL;
  QkEnsureStarted();
  ClassFactory *factory = new (std::nothrow) ClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  if (FAILED(hr)) delete factory;
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (g_nObjects > 0) return S_FALSE;
  // Nothing of the module is in use: its windows go now, on their thread, so that the unload that may follow on
  // any thread finds none (elsewhere they stay, and keep the module loaded).
  StbaseReleaseWindows();
  return S_OK;
}
