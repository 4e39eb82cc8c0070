// qkhost: loads the extension module as the engine does, creates an OLE container object and reports on it.
#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "interf.h"
#include "qkengine.h"

using Microsoft::WRL::ComPtr;

namespace {

typedef HRESULT(STDAPICALLTYPE *DllGetClassObjectFn)(REFCLSID, REFIID, void **);
typedef HRESULT(STDAPICALLTYPE *DllCanUnloadNowFn)();

struct Options {
  std::wstring module;   // path of qkoc.qkx
  std::wstring langres;  // path of the language resource library (optional)
  LONG job = 1;
};

std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  size_t cut = s.find_last_of(L"\\/");
  return cut == std::wstring::npos ? L"." : s.substr(0, cut);
}

void Usage(FILE *out) {
  fwprintf(out,
           L"usage: qkhost [options]\n"
           L"Loads the OLE container extension module as the engine does, creates one object,\n"
           L"binds it to a job and prints what the object reports.\n\n"
           L"  --module PATH    the extension module (default: qkoc.qkx beside qkhost.exe)\n"
           L"  --langres PATH   the language resource library to hand the object (SetOption 7)\n"
           L"  --job N          the engine job handle (default 1)\n"
           L"  --help           this text\n");
}

bool ParseArgs(int argc, wchar_t **argv, Options *o, int *exitCode) {
  o->module = ExeDir() + L"\\qkoc.qkx";
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    auto value = [&](std::wstring *out) {
      if (i + 1 >= argc) {
        fwprintf(stderr, L"qkhost: %ls needs a value\n", a.c_str());
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (a == L"--help" || a == L"-h") {
      Usage(stdout);
      *exitCode = 0;
      return false;
    } else if (a == L"--module") {
      if (!value(&o->module)) return *exitCode = 2, false;
    } else if (a == L"--langres") {
      if (!value(&o->langres)) return *exitCode = 2, false;
    } else if (a == L"--job") {
      std::wstring v;
      if (!value(&v)) return *exitCode = 2, false;
      wchar_t *end = nullptr;
      long n = wcstol(v.c_str(), &end, 10);
      if (v.empty() || *end) {
        fwprintf(stderr, L"qkhost: --job needs a number, not '%ls'\n", v.c_str());
        return *exitCode = 2, false;
      }
      o->job = n;
    } else {
      fwprintf(stderr, L"qkhost: unknown option '%ls' (try --help)\n", a.c_str());
      return *exitCode = 2, false;
    }
  }
  return true;
}

const wchar_t *HrText(HRESULT hr) {
  switch (hr) {
    case S_OK: return L"S_OK";
    case S_FALSE: return L"S_FALSE";
    case E_FAIL: return L"E_FAIL";
    case E_NOTIMPL: return L"E_NOTIMPL";
    case E_NOINTERFACE: return L"E_NOINTERFACE";
    case E_OUTOFMEMORY: return L"E_OUTOFMEMORY";
    default: return L"(other)";
  }
}

int Run(const Options &o) {
  HMODULE module = LoadLibraryW(o.module.c_str());
  if (!module) {
    fwprintf(stderr, L"qkhost: cannot load %ls (error %lu)\n", o.module.c_str(), GetLastError());
    return 1;
  }
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
  if (!getClassObject || !canUnloadNow) {
    fwprintf(stderr, L"qkhost: %ls does not export DllGetClassObject and DllCanUnloadNow\n", o.module.c_str());
    FreeLibrary(module);
    return 1;
  }
  HMODULE langres = nullptr;
  if (!o.langres.empty()) {
    langres = LoadLibraryExW(o.langres.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!langres) {
      fwprintf(stderr, L"qkhost: cannot load the language library %ls (error %lu)\n", o.langres.c_str(),
               GetLastError());
      FreeLibrary(module);
      return 1;
    }
  }

  int rc = 0;
  wprintf(L"module                %ls\n", o.module.c_str());
  wprintf(L"DllCanUnloadNow       %ls (before)\n", HrText(canUnloadNow()));
  {
    qkengine::Engine engine;
    ComPtr<IClassFactory> factory;
    ComPtr<IQkXInterface> root;
    ComPtr<IQkXEnumObjects> enumerator;
    ComPtr<IQkXObject> object;
    HRESULT hr = getClassObject(CLSID_QkXOleContainer, IID_IClassFactory,
                                reinterpret_cast<void **>(factory.GetAddressOf()));
    if (SUCCEEDED(hr))
      hr = factory->CreateInstance(nullptr, IID_IQkXInterface, reinterpret_cast<void **>(root.GetAddressOf()));
    if (SUCCEEDED(hr)) hr = root->QueryInterface(IID_IQkXEnumObjects, reinterpret_cast<void **>(enumerator.GetAddressOf()));
    LONG done = 0;
    if (SUCCEEDED(hr)) hr = enumerator->Next(1, object.GetAddressOf(), &done);
    if (FAILED(hr) || done != 1 || !object) {
      fwprintf(stderr, L"qkhost: the module handed out no object (%ls, count %ld)\n", HrText(hr), done);
      rc = 1;
    } else {
      wprintf(L"objects handed out    %ld\n", done);
      wprintf(L"DllCanUnloadNow       %ls (while held)\n", HrText(canUnloadNow()));
      if (langres) object->SetOption(7, reinterpret_cast<INT_PTR>(langres));
      HRESULT bound = object->SetQKJob(o.job, engine.Base());
      object->SetNtfySink(engine.ObjectSink());
      wprintf(L"SetQKJob              %ls (job %ld)\n", HrText(bound), o.job);
      BSTR name = nullptr, descr = nullptr, tooltip = nullptr;
      object->GetName(&name);
      object->GetDescr(&descr);
      BSTR option = SysAllocString(L"TooltipDescr");
      object->GetOptionString(option, &tooltip);
      SysFreeString(option);
      HICON icon = nullptr;
      object->GetIcon(&icon);
      wprintf(L"name                  %ls\n", name ? name : L"");
      wprintf(L"description           %ls\n", descr ? descr : L"");
      wprintf(L"tooltip               %ls\n", tooltip ? tooltip : L"");
      wprintf(L"icon                  %ls\n", icon ? L"loaded (16 x 16, shared)" : L"none");
      SysFreeString(name);
      SysFreeString(descr);
      SysFreeString(tooltip);
      const LONG types[] = {0, 1, 2, 4, 8};
      std::wstring supported;
      for (LONG t : types) {
        QKBOOL8 yes = 0;
        object->IsProjectSupported(t, &yes);
        supported += std::to_wstring(t) + (yes ? L":yes " : L":no ");
      }
      wprintf(L"project types         %ls\n", supported.c_str());
      wprintf(L"error code            %ld\n", object->GetErrorcode());
    }
    object.Reset();
    enumerator.Reset();
    root.Reset();
    factory.Reset();
  }
  wprintf(L"DllCanUnloadNow       %ls (after release)\n", HrText(canUnloadNow()));
  if (langres) FreeLibrary(langres);
  FreeLibrary(module);
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  Options o;
  int exitCode = 0;
  if (!ParseArgs(argc, argv, &o, &exitCode)) return exitCode;
  OleInitialize(nullptr);
  int rc = Run(o);
  OleUninitialize();
  return rc;
}
