// qkdump.exe: prints what a stored OLE container object's stream holds, and where and why a damaged one stops
// being readable.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostutil.h"
#include "streamdump.h"

namespace {

void Usage(FILE *out) {
  Print(out,
        L"usage: qkdump [--json] FILE\n"
        L"Reads an OLE container object's stream as the engine stores it (qkhost --save and qkdialog --save\n"
        L"write such files) and prints, without loading any OLE server:\n"
        L"  - the parameter entries with their offsets, as the object reads them (ANSI code page of this process),\n"
        L"  - the serialisation's header (signature, aspect, byte count),\n"
        L"  - the compound file's storages and streams with class ids, sizes and times, once it has passed the\n"
        L"    module's own structural check,\n"
        L"  - whether the stream is readable, or the offset where reading stops and why.\n\n"
        L"  --json   one JSON object instead of the text\n"
        L"  --help   this text\n"
        L"Exit codes: 0 readable, 1 not readable or the file cannot be read, 2 a wrong command line.\n");
}

}  // namespace

// Arguments are checked first, then the whole file is read into memory, and only then does COM
// start. Inspect does the analysis once; --json only chooses how the same report is written, and
// its readable flag becomes the exit code.
int wmain(int argc, wchar_t **argv) {
  bool json = false;
  std::wstring path;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    // Help ends the loop at once, so arguments after it are not checked.
    if (a == L"--help" || a == L"-h") {
      Usage(stdout);
      return 0;
    } else if (a == L"--json") {
      json = true;
    } else if (!a.empty() && a[0] != L'-' && path.empty()) {
      path = a;
    } else {
      Print(stderr, L"qkdump: unexpected argument '%ls' (try --help)\n", a.c_str());
      return 2;
    }
  }
  if (path.empty()) {
    Usage(stderr);
    return 2;
  }
  std::string bytes;
  if (!ReadBytes(path, &bytes)) {
    Print(stderr, L"qkdump: cannot read %ls (error %lu)\n", path.c_str(), GetLastError());
    return 1;
  }
  // COM starts after the early returns, so none of them has to balance it with CoUninitialize.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    Print(stderr, L"qkdump: COM cannot start\n");
    return 1;
  }
  int rc = 0;
  {
    // The inner block destroys the report before CoUninitialize runs.
    const streamdump::Report report = streamdump::Inspect(bytes);
    if (json) {
      const std::string text = streamdump::Json(report, path);
      // Written by length, without passing through a format string.
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      // The text is an argument and not the format, so a percent sign in it prints as itself.
      Print(stdout, L"%ls", streamdump::Text(report, path).c_str());
    }
    rc = report.readable ? 0 : 1;
  }
  CoUninitialize();
  return rc;
}
