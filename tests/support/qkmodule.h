// Test support: loads qkoc.qkx the way the engine does and hands out its class object, root, enumerator and objects.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "extloader.h"
#include "interf.h"
#include "qkown.h"
#include "qkpaths.h"

class QkModule {
 public:
  QkModule() { Load(); }
  QkModule(const QkModule &) = delete;
  QkModule &operator=(const QkModule &) = delete;

  static std::wstring Path() { return std::wstring(QK_BIN_DIR) + L"\\qkoc.qkx"; }

  bool Load() { return module_ || module_.Load(Path()) == ExtensionModule::Loaded::Yes; }
  void Unload() { module_.Unload(); }
  HMODULE Handle() const { return module_.Handle(); }

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void **ppv) const {
    return module_.GetClassObject(clsid, iid, ppv);
  }
  HRESULT CanUnloadNow() const { return module_.CanUnloadNow(); }

  Microsoft::WRL::ComPtr<IClassFactory> Factory() const {
    Microsoft::WRL::ComPtr<IClassFactory> f;
    module_.Factory(&f);
    return f;
  }
  Microsoft::WRL::ComPtr<IQkXInterface> Root() const {
    Microsoft::WRL::ComPtr<IQkXInterface> root;
    module_.Root(&root);
    return root;
  }
  Microsoft::WRL::ComPtr<IQkXEnumObjects> Enumerator() const {
    Microsoft::WRL::ComPtr<IQkXEnumObjects> e;
    EnumeratorOf(Root().Get(), &e);
    return e;
  }
  // A new report object, as the engine takes it from a fresh enumerator.
  Microsoft::WRL::ComPtr<IQkXObject> NewObject() const {
    Microsoft::WRL::ComPtr<IQkXObject> object;
    LONG done = 0;
    NextObject(Root().Get(), &object, &done);
    return object;
  }

 private:
  ExtensionModule module_;
};

// The text of a BSTR, which is freed.
inline std::wstring TakeBstr(BSTR s) {
  qk::UniqueBstr owned(s);
  return s ? std::wstring(s, SysStringLen(s)) : std::wstring();
}

// What the object answers for its description and, through the option string "TooltipDescr", its tooltip.
inline std::wstring DescriptionOf(IQkXObject *o, HRESULT *hr = nullptr) {
  BSTR s = nullptr;
  HRESULT r = o->GetDescr(&s);
  if (hr) *hr = r;
  return TakeBstr(s);
}
inline std::wstring TooltipOf(IQkXObject *o, HRESULT *hr = nullptr) {
  qk::UniqueBstr option(SysAllocString(L"TooltipDescr"));
  BSTR s = nullptr;
  HRESULT r = o->GetOptionString(option.get(), &s);
  if (hr) *hr = r;
  return TakeBstr(s);
}

// The reference count an interface pointer currently carries (AddRef then Release).
inline ULONG RefCountOf(IUnknown *p) {
  p->AddRef();
  return p->Release();
}
