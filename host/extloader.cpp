// The extension module loaded the way the engine loads it.
#include "extloader.h"

using Microsoft::WRL::ComPtr;

namespace {

std::wstring WithError(const std::wstring &text, DWORD error) {
  return text + L" (error " + std::to_wstring(error) + L")";
}

// GetProcAddress gives null for a name the module does not export, and the casts keep it null, so
// Load can test the result.
template <class Fn>
Fn Entry(HMODULE module, const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

}  // namespace

ExtensionModule::Loaded ExtensionModule::Load(const std::wstring &path) {
  // Dropping the earlier module first means a failed load leaves the object empty, never with
  // pointers into the old module.
  Unload();
  module_.reset(LoadLibraryW(path.c_str()));
  if (!module_) return Loaded::NotLoaded;
  getClassObject_ = Entry<DllGetClassObjectFn>(module_.get(), "DllGetClassObject");
  canUnloadNow_ = Entry<DllCanUnloadNowFn>(module_.get(), "DllCanUnloadNow");
  if (getClassObject_ && canUnloadNow_) return Loaded::Yes;
  // The entries are kept as a pair: operator bool looks at getClassObject_ alone, so a module with
  // just that export must not stay.
  Unload();
  return Loaded::NoExports;
}

void ExtensionModule::Unload() {
  // The pointers lead into the module's code, so they are cleared before the module is let go.
  getClassObject_ = nullptr;
  canUnloadNow_ = nullptr;
  module_.reset();
}

HRESULT ExtensionModule::GetClassObject(REFCLSID clsid, REFIID iid, void **ppv) const {
  return getClassObject_ ? getClassObject_(clsid, iid, ppv) : E_UNEXPECTED;
}

HRESULT ExtensionModule::CanUnloadNow() const { return canUnloadNow_ ? canUnloadNow_() : E_UNEXPECTED; }

HRESULT ExtensionModule::Factory(ComPtr<IClassFactory> *factory) const {
  return GetClassObject(CLSID_QkXOleContainer, IID_PPV_ARGS(factory->ReleaseAndGetAddressOf()));
}

// The root is emptied before the factory is asked for, so a failure at either step leaves it null.
HRESULT ExtensionModule::Root(ComPtr<IQkXInterface> *root) const {
  root->Reset();
  ComPtr<IClassFactory> factory;
  RETURN_IF_FAILED(Factory(&factory));
  return factory->CreateInstance(nullptr, IID_PPV_ARGS(root->GetAddressOf()));
}

bool LoadForJob(const std::wstring &module, const std::wstring &langres, ExtensionModule *extension,
                qk::UniqueModule *library, std::wstring *why) {
  switch (extension->Load(module)) {
    case ExtensionModule::Loaded::NotLoaded: {
      // Read before the message is built, because the string work could replace the thread's last
      // error.
      const DWORD error = GetLastError();
      *why = WithError(L"cannot load " + module, error);
      return false;
    }
    case ExtensionModule::Loaded::NoExports:
      *why = module + L" does not export DllGetClassObject and DllCanUnloadNow";
      return false;
    default: break;
  }
  // Released even when langres is empty, so a library from an earlier call does not stay behind.
  library->reset();
  if (langres.empty()) return true;
  // Mapped as data, the library gives its resources without its DllMain running or its imports
  // being resolved.
  library->reset(LoadLibraryExW(langres.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (*library) return true;
  const DWORD error = GetLastError();
  *why = WithError(L"cannot load the language library " + langres, error);
  return false;
}

bool ExtensionModule::FirstObject(ComPtr<IQkXInterface> *root, ComPtr<IQkXObject> *object, HRESULT *hr,
                                  LONG *count) const {
  *count = 0;
  object->Reset();
  *hr = Root(root);
  if (SUCCEEDED(*hr)) *hr = NextObject(root->Get(), object, count);
  // S_FALSE passes SUCCEEDED, so the count and the pointer are tested too: S_FALSE with count 0
  // returns false and leaves S_FALSE in *hr.
  return SUCCEEDED(*hr) && *count == 1 && *object;
}

HRESULT EnumeratorOf(IQkXInterface *root, ComPtr<IQkXEnumObjects> *enumerator) {
  enumerator->Reset();
  return root ? root->QueryInterface(IID_PPV_ARGS(enumerator->GetAddressOf())) : E_POINTER;
}

HRESULT NextObject(IQkXInterface *root, ComPtr<IQkXObject> *object, LONG *count) {
  object->Reset();
  *count = 0;
  ComPtr<IQkXEnumObjects> enumerator;
  RETURN_IF_FAILED(EnumeratorOf(root, &enumerator));
  return enumerator->Next(1, object->GetAddressOf(), count);
}

HRESULT BindObject(IQkXObject *object, HMODULE langres, LONG job, IQkBase *base, IQkXObjectNtfySink *sink) {
  if (langres) object->SetOption(7, reinterpret_cast<INT_PTR>(langres));
  // The answer is held back until the sink is set, so the object gets its sink even when SetQKJob
  // fails.
  HRESULT bound = object->SetQKJob(job, base);
  object->SetNtfySink(sink);
  return bound;
}
