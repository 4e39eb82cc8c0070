// qkdialog: the properties dialog of one OLE container object for a person at a display (the dialog job on its own).
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "dialogjob.h"
#include "hostutil.h"

int wmain(int argc, wchar_t **argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (FAILED(OleInitialize(nullptr))) {
    Print(stderr, L"qkdialog: OLE could not be initialised\n");
    return 1;
  }
  int rc = RunDialogJob(ExeDir() + L"\\qkoc.qkx", DefaultLangres(), args);
  OleUninitialize();
  return rc;
}
