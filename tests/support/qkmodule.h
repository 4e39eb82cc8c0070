// Test support: loads qkoc.qkx the way the engine does and hands out its class object, root, enumerator and objects.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "interf.h"
#include "qkpaths.h"

class QkModule {
 public:
  typedef HRESULT(STDAPICALLTYPE *DllGetClassObjectFn)(REFCLSID, REFIID, void **);
  typedef HRESULT(STDAPICALLTYPE *DllCanUnloadNowFn)();

  QkModule() { Load(); }
  ~QkModule() { Unload(); }
  QkModule(const QkModule &) = delete;
  QkModule &operator=(const QkModule &) = delete;

  static std::wstring Path() { return std::wstring(QK_BIN_DIR) + L"\\qkoc.qkx"; }

  bool Load() {
    if (handle_) return true;
    handle_ = LoadLibraryW(Path().c_str());
    if (!handle_) return false;
    getClassObject_ =
        reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void *>(GetProcAddress(handle_, "DllGetClassObject")));
    canUnloadNow_ =
        reinterpret_cast<DllCanUnloadNowFn>(reinterpret_cast<void *>(GetProcAddress(handle_, "DllCanUnloadNow")));
    return getClassObject_ && canUnloadNow_;
  }
  void Unload() {
    if (handle_) FreeLibrary(handle_);
    handle_ = nullptr;
    getClassObject_ = nullptr;
    canUnloadNow_ = nullptr;
  }
  HMODULE Handle() const { return handle_; }

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void **ppv) const { return getClassObject_(clsid, iid, ppv); }
  HRESULT CanUnloadNow() const { return canUnloadNow_(); }

  Microsoft::WRL::ComPtr<IClassFactory> Factory() const {
    Microsoft::WRL::ComPtr<IClassFactory> f;
    getClassObject_(CLSID_QkXOleContainer, IID_IClassFactory, reinterpret_cast<void **>(f.GetAddressOf()));
    return f;
  }
  Microsoft::WRL::ComPtr<IQkXInterface> Root() const {
    Microsoft::WRL::ComPtr<IQkXInterface> root;
    auto f = Factory();
    if (f) f->CreateInstance(nullptr, IID_IQkXInterface, reinterpret_cast<void **>(root.GetAddressOf()));
    return root;
  }
  Microsoft::WRL::ComPtr<IQkXEnumObjects> Enumerator() const {
    Microsoft::WRL::ComPtr<IQkXEnumObjects> e;
    auto root = Root();
    if (root) root->QueryInterface(IID_IQkXEnumObjects, reinterpret_cast<void **>(e.GetAddressOf()));
    return e;
  }
  // A new report object, as the engine takes it from a fresh enumerator.
  Microsoft::WRL::ComPtr<IQkXObject> NewObject() const {
    Microsoft::WRL::ComPtr<IQkXObject> object;
    auto e = Enumerator();
    LONG done = 0;
    if (e) e->Next(1, object.GetAddressOf(), &done);
    return object;
  }

 private:
  HMODULE handle_ = nullptr;
  DllGetClassObjectFn getClassObject_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

// The text of a BSTR, which is freed.
inline std::wstring TakeBstr(BSTR s) {
  std::wstring text = s ? std::wstring(s, SysStringLen(s)) : std::wstring();
  SysFreeString(s);
  return text;
}

// What the object answers for its description and, through the option string "TooltipDescr", its tooltip.
inline std::wstring DescriptionOf(IQkXObject *o, HRESULT *hr = nullptr) {
  BSTR s = nullptr;
  HRESULT r = o->GetDescr(&s);
  if (hr) *hr = r;
  return TakeBstr(s);
}
inline std::wstring TooltipOf(IQkXObject *o, HRESULT *hr = nullptr) {
  BSTR option = SysAllocString(L"TooltipDescr"), s = nullptr;
  HRESULT r = o->GetOptionString(option, &s);
  SysFreeString(option);
  if (hr) *hr = r;
  return TakeBstr(s);
}

// The reference count an interface pointer currently carries (AddRef then Release).
inline ULONG RefCountOf(IUnknown *p) {
  p->AddRef();
  return p->Release();
}
