// The extension module loaded the way the engine loads it: DllGetClassObject, class factory, root, enumerator, Next.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "interf.h"
#include "qkown.h"
#include "qkresult.h"

class ExtensionModule {
 public:
  typedef HRESULT(STDAPICALLTYPE *DllGetClassObjectFn)(REFCLSID, REFIID, void **);
  typedef HRESULT(STDAPICALLTYPE *DllCanUnloadNowFn)();

  enum class Loaded { Yes, NotLoaded, NoExports };

  ExtensionModule() = default;
  ExtensionModule(const ExtensionModule &) = delete;
  ExtensionModule &operator=(const ExtensionModule &) = delete;

  // Loads the module at path (what was loaded before goes first). NotLoaded leaves GetLastError as LoadLibrary
  // left it; NoExports: it lacks DllGetClassObject or DllCanUnloadNow, and is let go again.
  Loaded Load(const std::wstring &path);
  void Unload();
  HMODULE Handle() const { return module_.get(); }
  explicit operator bool() const { return getClassObject_ != nullptr; }

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void **ppv) const;
  HRESULT CanUnloadNow() const;

  // The steps the engine takes; each one's result, with the pointer null when it failed.
  HRESULT Factory(Microsoft::WRL::ComPtr<IClassFactory> *factory) const;
  HRESULT Root(Microsoft::WRL::ComPtr<IQkXInterface> *root) const;
  // The root and one new object from a fresh enumerator of it, as a job takes its first object; false when the
  // module handed out none (*hr and *count: what it answered).
  bool FirstObject(Microsoft::WRL::ComPtr<IQkXInterface> *root, Microsoft::WRL::ComPtr<IQkXObject> *object, HRESULT *hr,
                   LONG *count) const;

 private:
  qk::UniqueModule module_;
  DllGetClassObjectFn getClassObject_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

// The module and, when a path is given, the language library (mapped as data) that a job hands its objects; false
// with the reason in *why when one of them cannot be had.
bool LoadForJob(const std::wstring &module, const std::wstring &langres, ExtensionModule *extension,
                qk::UniqueModule *library, std::wstring *why);

// A new enumerator from the root.
HRESULT EnumeratorOf(IQkXInterface *root, Microsoft::WRL::ComPtr<IQkXEnumObjects> *enumerator);
// One new object from a fresh enumerator of the root; *count is what Next said it handed out.
HRESULT NextObject(IQkXInterface *root, Microsoft::WRL::ComPtr<IQkXObject> *object, LONG *count);

// Binds an object as the engine does: the language library (SetOption 7, when there is one), the job, the sink.
// SetQKJob's answer.
HRESULT BindObject(IQkXObject *object, HMODULE langres, LONG job, IQkBase *base, IQkXObjectNtfySink *sink);
