// qkhost: loads the extension module as the engine does, creates an OLE container object and reports on it.
#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cstdarg>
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

// Writes UTF-8 whatever the console's code page: the descriptions are Russian.
void Print(FILE *out, const wchar_t *format, ...) {
  wchar_t buffer[4096];
  va_list args;
  va_start(args, format);
  int n = vsnwprintf(buffer, sizeof(buffer) / sizeof(buffer[0]) - 1, format, args);
  va_end(args);
  if (n < 0) n = static_cast<int>(wcslen(buffer));
  buffer[n] = 0;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, buffer, n, &utf8[0], bytes, nullptr, nullptr);
  fwrite(utf8.data(), 1, utf8.size(), out);
  fflush(out);
}

void Usage(FILE *out) {
  Print(out,
           L"usage: qkhost [options]\n"
           L"Loads the OLE container extension module as the engine does, creates one object,\n"
           L"binds it to a job and prints what the object reports.\n\n"
           L"  --module PATH    the extension module (default: qkoc.qkx beside qkhost.exe)\n"
           L"  --langres PATH   the language resource library to hand the object (SetOption 7;\n"
           L"                   default: tsqk24ru.dll beside qkhost.exe or in the build tree)\n"
           L"  --job N          the engine job handle (default 1)\n"
           L"  --help           this text\n");
}

bool FileExists(const std::wstring &path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The language library beside the host program, else the one of the build tree's win64 side.
std::wstring DefaultLangres() {
  std::wstring beside = ExeDir() + L"\\tsqk24ru.dll";
  if (FileExists(beside)) return beside;
  std::wstring built = ExeDir() + L"\\..\\..\\win64\\bin\\tsqk24ru.dll";
  return FileExists(built) ? built : std::wstring();
}

bool ParseArgs(int argc, wchar_t **argv, Options *o, int *exitCode) {
  o->module = ExeDir() + L"\\qkoc.qkx";
  o->langres = DefaultLangres();
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    auto value = [&](std::wstring *out) {
      if (i + 1 >= argc) {
        Print(stderr, L"qkhost: %ls needs a value\n", a.c_str());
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
        Print(stderr, L"qkhost: --job needs a number, not '%ls'\n", v.c_str());
        return *exitCode = 2, false;
      }
      o->job = n;
    } else {
      Print(stderr, L"qkhost: unknown option '%ls' (try --help)\n", a.c_str());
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
    Print(stderr, L"qkhost: cannot load %ls (error %lu)\n", o.module.c_str(), GetLastError());
    return 1;
  }
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
  if (!getClassObject || !canUnloadNow) {
    Print(stderr, L"qkhost: %ls does not export DllGetClassObject and DllCanUnloadNow\n", o.module.c_str());
    FreeLibrary(module);
    return 1;
  }
  HMODULE langres = nullptr;
  if (!o.langres.empty()) {
    langres = LoadLibraryExW(o.langres.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!langres) {
      Print(stderr, L"qkhost: cannot load the language library %ls (error %lu)\n", o.langres.c_str(),
               GetLastError());
      FreeLibrary(module);
      return 1;
    }
  }

  int rc = 0;
  Print(stdout, L"module                %ls\n", o.module.c_str());
  Print(stdout, L"language library      %ls\n", o.langres.empty() ? L"(none)" : o.langres.c_str());
  Print(stdout, L"DllCanUnloadNow       %ls (before)\n", HrText(canUnloadNow()));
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
      Print(stderr, L"qkhost: the module handed out no object (%ls, count %ld)\n", HrText(hr), done);
      rc = 1;
    } else {
      Print(stdout, L"objects handed out    %ld\n", done);
      Print(stdout, L"DllCanUnloadNow       %ls (while held)\n", HrText(canUnloadNow()));
      if (langres) object->SetOption(7, reinterpret_cast<INT_PTR>(langres));
      HRESULT bound = object->SetQKJob(o.job, engine.Base());
      object->SetNtfySink(engine.ObjectSink());
      Print(stdout, L"SetQKJob              %ls (job %ld)\n", HrText(bound), o.job);
      BSTR name = nullptr, descr = nullptr, tooltip = nullptr;
      object->GetName(&name);
      object->GetDescr(&descr);
      BSTR option = SysAllocString(L"TooltipDescr");
      object->GetOptionString(option, &tooltip);
      SysFreeString(option);
      HICON icon = nullptr;
      object->GetIcon(&icon);
      Print(stdout, L"name                  %ls\n", name ? name : L"");
      Print(stdout, L"description           %ls\n", descr ? descr : L"");
      Print(stdout, L"tooltip               %ls\n", tooltip ? tooltip : L"");
      Print(stdout, L"icon                  %ls\n", icon ? L"loaded (16 x 16, shared)" : L"none");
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
      Print(stdout, L"project types         %ls\n", supported.c_str());
      Print(stdout, L"error code            %ld\n", object->GetErrorcode());
    }
    object.Reset();
    enumerator.Reset();
    root.Reset();
    factory.Reset();
  }
  Print(stdout, L"DllCanUnloadNow       %ls (after release)\n", HrText(canUnloadNow()));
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
