// Helpers of the content tests: the sample OLE server, picture files and parameter blocks (surfaces from the host's
// Surface).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostutil.h"
#include "qkown.h"
#include "qksample.h"
#include "surface.h"

namespace contenttest {

// The sample server DLL of the build, loaded into the test process (the same module that OLE
// loads through the registry) and registered for the run.
class SampleServer {
 public:
  // Registers the classes for the program's run, unless the test run holds a registration for all
  // its programs (QK_SAMPLE_REGISTERED=1, a ctest fixture): then registration is left to the run.
  SampleServer();
  ~SampleServer();  // unregisters the classes again (unless the run holds them)
  SampleServer(const SampleServer &) = delete;
  SampleServer &operator=(const SampleServer &) = delete;

  static std::wstring Path();
  bool Loaded() const { return module_.is_valid(); }
  HRESULT Register() const;
  HRESULT Unregister() const;  // under the run's registration the classes stay
  // Removes the classes even under the run's registration (a test of an unregistered server, run alone).
  HRESULT Withdraw() const;
  static bool RunHoldsRegistration();
  ULONG LiveObjects() const;
  // The live picture object at index (creation order) behind its private interface.
  Microsoft::WRL::ComPtr<IQkSamplePicture> Object(ULONG index) const;
  // The newest live picture object.
  Microsoft::WRL::ComPtr<IQkSamplePicture> Newest() const;
  // The call log since the last take, one entry per line.
  std::vector<std::wstring> TakeLog() const;

 private:
  qk::UniqueModule module_;
  QkSampleLiveObjectsFn liveObjects_ = nullptr;
  QkSampleGetObjectFn getObject_ = nullptr;
  QkSampleTakeLogFn takeLog_ = nullptr;
};

// True when the log holds the entry.
bool Contains(const std::vector<std::wstring> &log, const std::wstring &entry);

// A picture document of the sample server: width x height cells, colours as COLORREF row by row.
struct PictureSpec {
  LONG width;
  LONG height;
  std::vector<COLORREF> cells;
};
std::string PictureText(const PictureSpec &picture);
// Two cells side by side.
const PictureSpec kRedGreen = {2, 1, {RGB(255, 0, 0), RGB(0, 255, 0)}};
const PictureSpec kBlueYellow = {2, 1, {RGB(0, 0, 255), RGB(255, 255, 0)}};

// A folder of its own under the system's temporary folder, removed with what it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::wstring &Path() const { return path_; }
  std::wstring File(const std::wstring &name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

bool WritePicture(const std::wstring &path, const PictureSpec &picture);

// A parameter block of the object's stream: each entry followed by 0x17, then one NUL.
std::string Block(const std::vector<std::string> &entries);
// The entries of a block at the start of bytes (up to its NUL), split at 0x17.
std::vector<std::string> EntriesOf(const std::string &bytes);
// The bytes of the stream after the first NUL (the hosted object's serialisation).
std::string AfterBlock(const std::string &bytes);
// Where the sample picture's content came from ("new", "file <name>" or "storage"); "(none)" when it cannot say.
std::wstring OriginOf(IQkSamplePicture *picture);
// Wine's Insert Object dialog has control ids of its own: its controls are found by class and text (any text
// when text is null), a class is chosen by its user type (the list index, -1 when it is not offered) and a button
// pressed by its text. The texts follow the process's language (Russian under code page 1251): OK and Cancel
// are pressed by their ids, and the choice between "Create New" and "Create From File" is radio button 0 or 1.
HWND FindControl(HWND dialog, const wchar_t *cls, const wchar_t *text);
LRESULT ChooseClass(HWND dialog, const wchar_t *userType);
void Press(HWND dialog, const wchar_t *text);
// The dialog's visible radio button n (0 the first in the order of its children); none when there are fewer.
HWND RadioButton(HWND dialog, int n);
// A little-endian 32-bit field of stored bytes at a byte offset; 0 (reading) or nothing written past their end.
uint32_t U32(const std::string &bytes, size_t at);
void PutU32(std::string *bytes, size_t at, uint32_t v);

}  // namespace contenttest
