// The object-type enumerator QkXEnumObjects: yields one new OLE container report object.
#pragma once

#include "interf.h"

class QkXEnumObjects final : public IQkXEnumObjects {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void **Obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG nCount, IQkXObject **Obj, LONG *pnDone) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG nCount) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IQkXEnumObjects **Obj) override;

 private:
  volatile LONG m_nRef = 0;
  LONG m_nIndex = 0;  // objects handed out since the start
};
