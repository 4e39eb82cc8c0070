// qkhost: loads the extension module as the engine does, creates an OLE container object, reports on it and renders it
// to a PNG file.
#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "args.h"
#include "dialogjob.h"
#include "extloader.h"
#include "hostutil.h"
#include "interf.h"
#include "pngfile.h"
#include "qkengine.h"
#include "qkown.h"
#include "surface.h"

using Microsoft::WRL::ComPtr;

namespace {

// The job options (--save: the stream is loaded into a second object, whose drawing must match), and:
struct Options : JobOptions {
  std::wstring stream;             // a saved object stream to load instead of a document (optional)
  LONG destination = 1;            // Show's destination: 0 work area, 1 and 2 output
  LONG width = 400, height = 300;  // the frame Show draws into, in pixels
  bool sample = false;             // the sample run: the file is the program's own choice
};

// The picture has this much room around the frame, so that the frame's edges show.
constexpr int kMargin = 10;
constexpr int kMaxSide = 8192;

void Usage(FILE *out) {
  Print(out,
        L"usage: qkhost [options]\n"
        L"Loads the OLE container extension module as the engine does, creates one object,\n"
        L"binds it to a job and prints what the object reports. It then gives the object\n"
        L"content from a document (or a saved object stream), has it draw itself into a frame\n"
        L"and writes the picture as a PNG file. Without --file and --stream it draws the\n"
        L"sample picture sample.qkpic through the sample server qksample.dll (both beside\n"
        L"qkhost.exe) and writes render.png two folders up (build/render.png).\n\n"
        L"  --module PATH    the extension module (default: qkoc.qkx beside qkhost.exe)\n"
        L"  --langres PATH   the language resource library to hand the object (SetOption 7;\n"
        L"                   default: tsqk24ru.dll beside qkhost.exe or in the build tree)\n"
        L"  --job N          the engine job handle (default 1)\n"
        L"  --server PATH    an in-process OLE server to register for the run (DllRegisterServer,\n"
        L"                   DllUnregisterServer at the end; default: qksample.dll beside\n"
        L"                   qkhost.exe; none: register nothing)\n"
        L"  --file PATH      create the object's content from this document (file content)\n"
        L"  --stream PATH    load the object from a saved object stream (as --save writes it)\n"
        L"  --save PATH      save the object's stream to PATH, load it into a second object and\n"
        L"                   compare what the two draw\n"
        L"  --png PATH       write what the object (the second one with --save) draws as PNG\n"
        L"  --destination N  Show's destination: 0 the designer's placeholder, 1 and 2 output\n"
        L"                   (default 1)\n"
        L"  --size WxH       the frame in pixels, each side 1 to 8192 (default 400x300); the\n"
        L"                   picture has a margin of 10 pixels around it\n"
        L"  --dialog ...     (first) open an object's properties dialog for a person; the options\n"
        L"                   are those of qkdialog.exe --help\n"
        L"  --help           this text\n"
        L"Exit codes: 0 done, 1 a step failed, 2 a wrong command line.\n");
}

// "WxH" (or "W,H") with each side 1 to kMaxSide.
bool ParseSize(const std::wstring &text, LONG *width, LONG *height) {
  wchar_t *end = nullptr;
  long w = wcstol(text.c_str(), &end, 10);
  if (end == text.c_str() || (*end != L'x' && *end != L'X' && *end != L',')) return false;
  const wchar_t *rest = end + 1;
  long h = wcstol(rest, &end, 10);
  if (end == rest || *end || !iswdigit(text[0]) || !iswdigit(*rest)) return false;
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  *width = w;
  *height = h;
  return true;
}

bool ParseArgs(int argc, wchar_t **argv, Options *o, int *exitCode) {
  o->module = ExeDir() + L"\\qkoc.qkx";
  o->langres = DefaultLangres();
  ArgCursor args(L"qkhost", argc, argv);
  while (args.Next()) {
    const std::wstring &a = args.Current();
    if (TakeJobOption(args, o) || args.Text({{L"--stream", &o->stream}})) continue;
    if (a == L"--help" || a == L"-h") {
      Usage(stdout);
      *exitCode = 0;
      return false;
    }
    if (a == L"--destination") {
      args.Number(&o->destination);
    } else if (a == L"--size") {
      std::wstring v;
      if (args.Value(&v) && !ParseSize(v, &o->width, &o->height))
        args.Fail(L"--size needs WIDTHxHEIGHT with each side 1 to %d, not '%ls'", kMaxSide, v.c_str());
    } else {
      args.Unknown();
    }
  }
  *exitCode = 2;
  if (args.Failed()) return false;
  if (!o->file.empty() && !o->stream.empty()) return args.Fail(L"give --file or --stream, not both");
  if (o->server == L"none")
    o->server.clear();
  else if (o->server.empty() && FileExists(ExeDir() + L"\\qksample.dll"))
    o->server = ExeDir() + L"\\qksample.dll";
  if (o->file.empty() && o->stream.empty()) {  // the sample run
    o->file = ExeDir() + L"\\sample.qkpic";
    o->sample = true;
    if (o->png.empty()) o->png = ExeDir() + L"\\..\\..\\render.png";
  }
  for (const std::wstring *input : {&o->file, &o->stream, &o->server}) {
    if (!input->empty() && !FileExists(*input)) {
      Print(stderr, L"qkhost: no such file: %ls\n", input->c_str());
      return *exitCode = 1, false;
    }
  }
  return true;
}

// ---- the content job: an object from a document, saved, loaded into a second object, drawn ----

// What Show draws for the chosen destination into a frame of the chosen size: a 32-bit picture,
// BGRA top row first, the frame white inside a light grey margin.
struct Drawn {
  int width = 0, height = 0;
  std::vector<DWORD> pixels;
};
constexpr COLORREF kMarginColour = RGB(0xE4, 0xE4, 0xE4), kFrameColour = RGB(0xFF, 0xFF, 0xFF);
// A colour as the opaque BGRA value the drawn pixels hold.
constexpr DWORD Opaque(COLORREF c) { return 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

Drawn Drawing(IQkXObject *object, const Options &o, HRESULT *shown) {
  Drawn out;
  out.width = o.width + 2 * kMargin;
  out.height = o.height + 2 * kMargin;
  Surface surface(out.width, out.height, kMarginColour);
  *shown = E_OUTOFMEMORY;
  if (surface.Ok()) {
    RECT frame = {kMargin, kMargin, kMargin + o.width, kMargin + o.height};
    FillRect(surface.Dc(), &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    *shown = object->Show(surface.Dc(), &frame, 0, nullptr, 0, o.destination, 0);
    out.pixels = surface.Bgra();
  }
  return out;
}

// Gives the first object its content from the document or the stored stream, saves and reloads
// it as asked and draws. 0 when every step worked and the two objects draw the same.
int ContentJob(const Options &o, IQkXObject *first, const std::function<ComPtr<IQkXObject>()> &newObject) {
  std::wstring document = FullPath(o.stream.empty() ? o.file : o.stream);
  std::string source;
  if (o.stream.empty()) {
    // The parameter block holds the name in the ANSI code page: a name it cannot hold would be stored mangled.
    std::wstring refusal = AnsiRefusal(document);
    if (!refusal.empty() && o.sample) {
      // The sample's place is the program's choice, not the user's: the short form of its folder serves where the
      // code page holds it (the file keeps its long name, whose extension names the sample server's type).
      const size_t cut = document.find_last_of(L'\\');
      std::wstring folder = cut == std::wstring::npos ? std::wstring() : ShortPath(document.substr(0, cut));
      std::wstring shortForm = folder.empty() ? std::wstring() : folder + document.substr(cut);
      if (!shortForm.empty() && AnsiRefusal(shortForm).empty()) {
        Print(stdout, L"sample file           by its short name %ls: %ls\n", shortForm.c_str(), refusal.c_str());
        document = shortForm;
        refusal.clear();
      }
    }
    if (!refusal.empty()) {
      Print(stderr, L"qkhost: cannot give the object the file: %ls\n", refusal.c_str());
      return 1;
    }
    source = FileContentBlock(document);
  } else if (!ReadBytes(document, &source)) {
    Print(stderr, L"qkhost: cannot read %ls (%ls)\n", document.c_str(), LastErrorExplained().c_str());
    return 1;
  }
  ComPtr<IStream> block = StreamOf(source);
  HRESULT hr = block ? first->SetParameters(block.Get()) : E_OUTOFMEMORY;
  ComPtr<IStream> saved = StreamOf("");
  if (saved) first->GetParameters(saved.Get());
  std::string bytes = saved ? BytesOf(saved.Get()) : std::string();
  size_t blockEnd = bytes.find('\0');
  bool provided = bytes.size() > 2 && bytes.compare(0, 4,
                                                    "2\x17"
                                                    "1\x17") == 0;
  Print(stdout, o.stream.empty() ? L"content file          %ls\n" : L"stream file           %ls\n", document.c_str());
  Print(stdout, L"SetParameters         %ls\n", HrText(hr));
  Print(stdout, L"content provided      %ls\n", provided ? L"yes" : L"no");
  // Why the object has nothing to draw, asked only when it shows: the container's steps tried one by one.
  auto whyNothing = [&]() {
    std::wstring why = o.stream.empty() ? WhyNoObjectFromFile(document) : WhyNoObjectFromStream(source);
    return why.empty() ? std::wstring(L"each of the container's steps works when tried on its own") : why;
  };
  size_t objectBytes = blockEnd == std::string::npos ? 0 : bytes.size() - blockEnd - 1;
  // A failed load of a stored object still marks the content as provided: the object then saves no hosted object.
  // A block that says "content provided" without a hosted object behind it has nothing to draw either.
  if (!provided || objectBytes == 0) {
    Print(stderr, L"qkhost: %ls from %ls: %ls (SetParameters %ls, the object's error code %ld)\n",
          provided ? L"no hosted object" : L"no content", document.c_str(), whyNothing().c_str(), HrText(hr),
          first->GetErrorcode());
    return 1;
  }
  Print(stdout, L"stream                %zu bytes (hosted object %zu bytes)\n", bytes.size(), objectBytes);
  HRESULT shown = E_FAIL;
  Drawn drawnFirst = Drawing(first, o, &shown);
  Print(stdout, L"Show                  %ls (destination %ld, frame %ld x %ld)\n", HrText(shown), o.destination,
        o.width, o.height);
  // An object whose server is missing loads through the system's default handler and draws nothing.
  const bool output = o.destination == 1 || o.destination == 2;
  if (output && std::all_of(drawnFirst.pixels.begin(), drawnFirst.pixels.end(),
                            [](DWORD v) { return v == Opaque(kMarginColour) || v == Opaque(kFrameColour); })) {
    Print(stderr, L"qkhost: the object from %ls draws nothing: %ls (Show %ls, the object's error code %ld)\n",
          document.c_str(), whyNothing().c_str(), HrText(shown), first->GetErrorcode());
    return 1;
  }

  ComPtr<IQkXObject> second;
  int rc = 0;
  if (!o.save.empty()) {
    std::string reread;
    if (!WriteBytes(o.save, bytes) || !ReadBytes(o.save, &reread) || reread != bytes) {
      Print(stderr, L"qkhost: cannot write and read back %ls (%ls)\n", o.save.c_str(), LastErrorExplained().c_str());
      return 1;
    }
    Print(stdout, L"stream saved          %ls\n", o.save.c_str());
    second = newObject();
    ComPtr<IStream> in = StreamOf(reread);
    hr = second && in ? second->SetParameters(in.Get()) : E_FAIL;
    Print(stdout, L"second object loaded  %ls\n", HrText(hr));
    if (!second) return 1;
    Drawn drawnSecond = Drawing(second.Get(), o, &shown);
    const std::vector<DWORD> &a = drawnFirst.pixels, &b = drawnSecond.pixels;
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
    // Blank: nothing but the margin and the empty frame (destination 3 draws nothing at all).
    bool blank = o.destination != 3 && std::all_of(b.begin(), b.end(), [](DWORD v) {
                   return v == Opaque(kMarginColour) || v == Opaque(kFrameColour);
                 });
    if (b.size() != a.size() || differing || blank) {
      Print(stdout, L"drawings              differ (%zu pixels%ls)\n", differing, blank ? L", second blank" : L"");
      rc = 1;
    } else {
      Print(stdout, L"drawings              identical (%d x %d)\n", drawnSecond.width, drawnSecond.height);
    }
    drawnFirst = drawnSecond;  // the picture shows what the loaded object draws
  }
  if (!o.png.empty()) {
    std::wstring png = FullPath(o.png);
    hr = drawnFirst.pixels.empty()
             ? E_FAIL
             : SavePng(png, static_cast<UINT>(drawnFirst.width), static_cast<UINT>(drawnFirst.height),
                       reinterpret_cast<const BYTE *>(drawnFirst.pixels.data()));
    if (SUCCEEDED(hr))
      Print(stdout, L"picture written       %ls (%d x %d)\n", png.c_str(), drawnFirst.width, drawnFirst.height);
    else
      Print(stderr, L"qkhost: cannot write the picture %ls (%ls)\n", png.c_str(), HrExplained(hr).c_str());
    if (FAILED(hr)) rc = 1;
  } else {
    Print(stdout, L"picture               not written (give --png PATH to write what the object draws)\n");
  }
  return rc;
}

int Run(const Options &o) {
  ExtensionModule module;
  qk::UniqueModule langres;
  std::wstring why;
  if (!LoadForJob(o.module, o.langres, &module, &langres, &why)) {
    Print(stderr, L"qkhost: %ls\n", why.c_str());
    return 1;
  }

  ServerRegistration server(o.server);
  if (FAILED(server.Result())) {
    Print(stderr, L"qkhost: cannot register the OLE server %ls (%ls)\n", o.server.c_str(),
          HrExplained(server.Result()).c_str());
    return 1;
  }

  int rc = 0;
  Print(stdout, L"module                %ls\n", o.module.c_str());
  Print(stdout, L"language library      %ls\n", o.langres.empty() ? L"(none)" : o.langres.c_str());
  Print(stdout, L"DllCanUnloadNow       %ls (before)\n", HrText(module.CanUnloadNow()));
  {
    qkengine::Engine engine;
    ComPtr<IQkXInterface> root;
    ComPtr<IQkXObject> object;
    HRESULT hr = S_OK;
    LONG done = 0;
    if (!module.FirstObject(&root, &object, &hr, &done)) {
      Print(stderr, L"qkhost: the module handed out no object (%ls, count %ld)\n", HrExplained(hr).c_str(), done);
      rc = 1;
    } else {
      Print(stdout, L"objects handed out    %ld\n", done);
      Print(stdout, L"DllCanUnloadNow       %ls (while held)\n", HrText(module.CanUnloadNow()));
      HRESULT bound = BindObject(object.Get(), langres.get(), o.job, engine.Base(), engine.ObjectSink());
      Print(stdout, L"SetQKJob              %ls (job %ld)\n", HrText(bound), o.job);
      qk::UniqueBstr name, descr, tooltip;
      object->GetName(name.put());
      object->GetDescr(descr.put());
      object->GetOptionString(qk::UniqueBstr(SysAllocString(L"TooltipDescr")).get(), tooltip.put());
      HICON icon = nullptr;
      object->GetIcon(&icon);
      Print(stdout, L"name                  %ls\n", name ? name.get() : L"");
      Print(stdout, L"description           %ls\n", descr ? descr.get() : L"");
      Print(stdout, L"tooltip               %ls\n", tooltip ? tooltip.get() : L"");
      Print(stdout, L"icon                  %ls\n", icon ? L"loaded (16 x 16, shared)" : L"none");
      const LONG types[] = {0, 1, 2, 4, 8};
      std::wstring supported;
      for (LONG t : types) {
        QKBOOL8 yes = 0;
        object->IsProjectSupported(t, &yes);
        supported += std::to_wstring(t) + (yes ? L":yes " : L":no ");
      }
      Print(stdout, L"project types         %ls\n", supported.c_str());
      Print(stdout, L"error code            %ld\n", object->GetErrorcode());
      auto newObject = [&]() {
        ComPtr<IQkXObject> next;
        LONG got = 0;
        NextObject(root.Get(), &next, &got);
        if (next) BindObject(next.Get(), langres.get(), o.job, engine.Base(), engine.ObjectSink());
        return next;
      };
      rc = ContentJob(o, object.Get(), newObject);
    }
    object.Reset();
    root.Reset();
  }
  Print(stdout, L"DllCanUnloadNow       %ls (after release)\n", HrText(module.CanUnloadNow()));
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc > 1 && std::wstring(argv[1]) == L"--dialog") {  // the dialog job takes the rest of the line
    OleInitialize(nullptr);
    int rc = RunDialogJob(ExeDir() + L"\\qkoc.qkx", DefaultLangres(), std::vector<std::wstring>(argv + 2, argv + argc));
    OleUninitialize();
    return rc;
  }
  Options o;
  int exitCode = 0;
  if (!ParseArgs(argc, argv, &o, &exitCode)) return exitCode;
  OleInitialize(nullptr);
  int rc = Run(o);
  OleUninitialize();
  return rc;
}
