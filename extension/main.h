// The class factory of the extension.
#pragma once

#include <windows.h>
#include <unknwn.h>

// Hands COM a new QkXInterface root from CreateInstance; the factory starts with zero references,
// gains its first in QueryInterface and deletes itself at the last Release.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *unkOuter, REFIID iid, void **obj) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

 private:
  volatile LONG m_nRef = 0;
};
