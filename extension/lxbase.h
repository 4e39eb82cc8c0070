// The extension root QkXInterface: hands out a new object-type enumerator for every request.
#pragma once

#include "interf.h"

class QkXInterface final : public IQkXInterface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void **Obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

 private:
  volatile LONG m_nRef = 0;
};
