// Small pieces the host programs share: UTF-8 output, where the program lives, the default language library.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

#include "qkown.h"

// Writes UTF-8 whatever the console's code page (the texts are Russian).
void Print(FILE *out, const wchar_t *format, ...);

// The folder of the running program.
std::wstring ExeDir();

// An existing file (not a folder).
bool FileExists(const std::wstring &path);

// The language library beside the program, else the one of the build tree's win64 side; empty when neither exists.
std::wstring DefaultLangres();

// The name of a result the programs print (S_OK, E_FAIL, STG_E_FILENOTFOUND, ...; "(other)" for the rest).
const wchar_t *HrText(HRESULT hr);
// A failed result for a person: its name where it has one, its value and the system's message for it, as in
// "STG_E_FILENOTFOUND 0x80030002: Could not find the file".
std::wstring HrExplained(HRESULT hr);
// The thread's last error the same way ("no system error given" when there is none).
std::wstring LastErrorExplained();

// The first character of text that the process's ANSI code page cannot hold; 0 when it holds them all.
wchar_t FirstOutsideAnsi(const std::wstring &text);
// Why path cannot be stored in the object's ANSI parameter block (naming the code page and the character), or
// empty when it can.
std::wstring AnsiRefusal(const std::wstring &path);

// Why a document gives the object no hosted object, found by taking the container's steps one by one (read the
// file, find its OLE class, reach the class's server, create the object from the file): "server not registered
// for .qkpic (...)", "no OLE server handles .txt files (...)", "the document could not be read (...)". Empty when
// every step works.
std::wstring WhyNoObjectFromFile(const std::wstring &path);
// The same for a saved object stream: its parameter block, the serialisation after it, the compound file, the
// stored class's server and the load.
std::wstring WhyNoObjectFromStream(const std::string &bytes);

// Whether a dialog can be shown to a person: false (and why) under Wine's null display driver or on a window
// station that is not visible.
bool DisplayAvailable(std::wstring *why);

// An OLE server DLL registered while a program runs (DllRegisterServer, DllUnregisterServer at the end), so that
// Insert Object offers its class and files of its type become objects. An empty path registers nothing.
class ServerRegistration {
 public:
  explicit ServerRegistration(const std::wstring &path);
  ~ServerRegistration();
  ServerRegistration(const ServerRegistration &) = delete;
  ServerRegistration &operator=(const ServerRegistration &) = delete;
  HRESULT Result() const { return result_; }

 private:
  typedef HRESULT(STDAPICALLTYPE *EntryFn)();
  EntryFn Entry(const char *name) const;
  qk::UniqueModule module_;
  HRESULT result_ = S_OK;
};

// The full form of a path (the path itself when it has none).
std::wstring FullPath(const std::wstring &path);
// The short (8.3) form of an existing path; empty when the system has none for it.
std::wstring ShortPath(const std::wstring &path);

// Text in the process's ANSI code page.
std::string Ansi(const std::wstring &text);

// The object's parameter block for file content naming path: layout 2, no content yet, fitted, type 1, the name;
// each entry in the ANSI code page followed by 23, then a NUL.
std::string FileContentBlock(const std::wstring &path);

// What an object starts from: the parameter block for file content naming path, or (savedStream) a saved object
// stream read whole from path; false when that cannot be read.
bool StartBytes(const std::wstring &path, bool savedStream, std::string *bytes);

// A memory stream holding bytes, positioned at its start (none when it cannot be made or filled).
Microsoft::WRL::ComPtr<IStream> StreamOf(const std::string &bytes);
// Every byte of a stream, read from its start.
std::string BytesOf(IStream *stream);

// A whole file in and out.
bool ReadBytes(const std::wstring &path, std::string *bytes);
bool WriteBytes(const std::wstring &path, const std::string &bytes);
