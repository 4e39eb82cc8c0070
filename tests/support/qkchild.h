// A program of the build run as a child process, its standard output and error collected, as the tests read them.
#pragma once

#include <windows.h>

#include <string>

#include "qkown.h"
#include "qkpaths.h"

namespace qktest {

struct ChildRun {
  DWORD exitCode = 0xFFFFFFFF;  // stays so when the program could not start or did not end in time
  std::string out;              // standard output, and standard error too unless asked apart
  std::string err;              // standard error when asked apart
};

// Runs program (a file name in the build's bin folder) with args, in dir (the bin folder unless named; null: this
// process's current folder); waits at most a minute and ends
// a program that runs longer. With separateErr, standard error goes to its own pipe (64 KiB: enough for the
// messages of the programs tested, which are read after standard output).
inline ChildRun RunChild(const std::wstring &program, const std::wstring &args, bool separateErr = false,
                         const wchar_t *dir = QK_BIN_DIR) {
  ChildRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return run;
  qk::UniqueHandle outReader(outRead), outWriter(outWrite), errReader, errWriter;
  if (separateErr) {
    if (!CreatePipe(&errRead, &errWrite, &inherit, 1 << 16)) return run;
    errReader.reset(errRead);
    errWriter.reset(errWrite);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = outWrite;
  si.hStdError = separateErr ? errWrite : outWrite;
  const std::wstring exe = std::wstring(QK_BIN_DIR) + L"\\" + program;
  std::wstring line = L"\"" + exe + L"\" " + args;
  PROCESS_INFORMATION pi = {};
  const BOOL started = CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, dir, &si, &pi);
  outWriter.reset();
  errWriter.reset();
  if (!started) return run;
  qk::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(outRead, buf, sizeof buf, &got, nullptr) && got) run.out.append(buf, got);
  if (separateErr)
    while (ReadFile(errRead, buf, sizeof buf, &got, nullptr) && got) run.err.append(buf, got);
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0)
    TerminateProcess(pi.hProcess, 0xFFFFFFFF);
  else
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
  return run;
}

}  // namespace qktest
