// The dialog job: one object's properties dialog for a person at a display, then what was chosen, saved or drawn.
#include "dialogjob.h"

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "args.h"
#include "extloader.h"
#include "hostutil.h"
#include "interf.h"
#include "qkengine.h"
#include "qkown.h"
#include "surface.h"

using Microsoft::WRL::ComPtr;

namespace {

// Runs one object's properties dialog and reports the outcome as text and an exit code.
// RunDialogJob parses the options, loads the module, registers the optional server and obtains the
// object; DialogRun then fills it from a file or stream, opens the modal dialog and, after S_OK,
// prints, saves and draws the result. While the dialog blocks that call, DialogWatch works from a
// thread timer to take the screenshot and press buttons. What the object holds is learned by
// having it save itself and splitting the parameter block of that stream.
constexpr DWORD kNever = 0xFFFFFFFFu;
constexpr int kMargin = 10;  // room around the frame in --png pictures
constexpr LONG kPngWidth = 400, kPngHeight = 300;
constexpr DWORD kTickMs = 100;
constexpr DWORD kPaintedAfterMs = 700;  // a new dialog has drawn itself by then
constexpr DWORD kMaxAutoMs = 3600u * 1000u;

// The job options, and:
struct Options : JobOptions {
  std::wstring load, screenshot;
  bool edit = false;   // Edit instead of FirstCreation
  bool owner = false;  // a window of our own stands for the designer window
  DWORD autoOkMs = kNever, autoCloseMs = kNever;
};

// Seconds as given on the command line ("2", "0.5"), 0 to an hour.
bool ParseSeconds(const std::wstring &text, DWORD *ms) {
  wchar_t *end = nullptr;
  double s = wcstod(text.c_str(), &end);
  // wcstod stops at the first character it cannot use, so *end is not zero for "2x". Writing the
  // test as !(s >= 0) also turns away NaN, which fails every comparison. The upper bound keeps the
  // product within a DWORD; "0.5" becomes 500.
  if (text.empty() || *end || !(s >= 0) || s * 1000 > kMaxAutoMs) return false;
  *ms = static_cast<DWORD>(s * 1000 + 0.5);
  return true;
}

// Returns false when the job should stop, with *exitCode 0 after the help text, 2 for a wrong
// command line and 1 for an input file that does not exist. On true the caller must not use
// *exitCode, which then still holds 2.
bool ParseArgs(const std::vector<std::wstring> &line, Options *o, int *exitCode) {
  ArgCursor args(L"dialog job", line);
  while (args.Next()) {
    const std::wstring &a = args.Current();
    if (TakeJobOption(args, o) || args.Text({{L"--load", &o->load}, {L"--screenshot", &o->screenshot}})) continue;
    if (a == L"--help" || a == L"-h") {
      DialogJobUsage(stdout);
      return *exitCode = 0, false;
    }
    if (a == L"--edit") {
      o->edit = true;
    } else if (a == L"--owner") {
      o->owner = true;
    } else if (a == L"--auto-ok" || a == L"--auto-close") {
      std::wstring v;
      DWORD *ms = a == L"--auto-ok" ? &o->autoOkMs : &o->autoCloseMs;
      // Value has already reported a missing value, so ParseSeconds sees only a text that was
      // there. The reference a still names the option in the message, because Value leaves the
      // cursor's current argument alone.
      if (args.Value(&v) && !ParseSeconds(v, ms))
        args.Fail(L"%ls needs seconds from 0 to 3600, not '%ls'", a.c_str(), v.c_str());
    } else {
      args.Unknown();
    }
  }
  *exitCode = 2;
  if (args.Failed()) return false;
  if (!o->file.empty() && !o->load.empty()) return args.Fail(L"give --file or --load, not both");
  if (o->autoOkMs != kNever && o->autoCloseMs != kNever) return args.Fail(L"give --auto-ok or --auto-close, not both");
  // The default is taken only when its file exists, so the check below does not stop a run over a
  // server nobody asked for.
  if (o->server.empty() && FileExists(ExeDir() + L"\\qksample.dll")) o->server = ExeDir() + L"\\qksample.dll";
  // An empty path means the input was not given and is passed over. The language library is not
  // among the paths checked here.
  for (const std::wstring *input : {&o->module, &o->file, &o->load, &o->server}) {
    if (!input->empty() && !FileExists(*input)) {
      Print(stderr, L"dialog job: no such file: %ls\n", input->c_str());
      return *exitCode = 1, false;
    }
  }
  return true;
}

// ---- the object's stream ----

std::wstring Wide(const std::string &text) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted,
  // and an empty text gives 0 and an empty result.
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

// The entries of the parameter block at the start of a saved stream; *end gets the offset after its NUL
// (npos when the block is not closed).
std::vector<std::string> BlockEntries(const std::string &bytes, size_t *end) {
  *end = bytes.find('\0');
  // Without a NUL *end is npos, and substr then takes all the bytes as the block.
  std::string block = bytes.substr(0, *end);
  std::vector<std::string> entries;
  size_t at = 0;
  // Empty entries are kept, since ContentOf picks entries by position: "a", two separators and "b"
  // give "a", "" and "b". A separator at the very end adds no empty entry after it.
  for (size_t sep; (sep = block.find('\x17', at)) != std::string::npos; at = sep + 1)
    entries.push_back(block.substr(at, sep - at));
  if (at < block.size()) entries.push_back(block.substr(at));
  if (*end != std::string::npos) ++*end;
  return entries;
}

// Has the object write itself into a new stream and returns the bytes. A stream that cannot be
// made and a failed GetParameters both come back as an empty string, which callers treat as a
// failure.
std::string Saved(IQkXObject *object) {
  Microsoft::WRL::ComPtr<IStream> stream = StreamOf("");
  if (!stream || FAILED(object->GetParameters(stream.Get()))) return {};
  return BytesOf(stream.Get());
}

// What the object holds, as its saved stream tells it.
struct Content {
  bool read = false;
  int type = -1;
  std::wstring text;
  bool provided = false;
  size_t bytes = 0, hosted = 0;
};

Content ContentOf(IQkXObject *object) {
  Content c;
  std::string bytes = Saved(object);
  size_t end = 0;
  std::vector<std::string> entries = BlockEntries(bytes, &end);
  // Index 4 is the highest one used below, hence at least five entries. Without the closing NUL
  // there is no offset from which to count the hosted bytes. In both cases read stays false and
  // PrintContent says so.
  if (entries.size() < 5 || end == std::string::npos) return c;
  c.read = true;
  c.provided = entries[1] == "1";
  c.type = atoi(entries[3].c_str());
  c.text = Wide(entries[4]);
  c.bytes = bytes.size();
  // end already lies past the NUL, so this counts what follows the block: with 100 bytes and the
  // NUL at offset 39, end is 40 and 60 bytes are hosted.
  c.hosted = bytes.size() - end;
  return c;
}

const wchar_t *TypeName(int type) {
  switch (type) {
    case 0: return L"ctObject, embedded";
    case 1: return L"ctFile, from a named file";
    case 2: return L"ctFormula, from the file a formula names";
    default: return L"not one of the three";
  }
}

void PrintContent(const Content &c) {
  if (!c.read) {
    Print(stdout, L"content               (the object's stream could not be read)\n");
    return;
  }
  Print(stdout, L"content type          %d (%ls)\n", c.type, TypeName(c.type));
  Print(stdout, L"string content        %ls\n", c.text.empty() ? L"(empty)" : c.text.c_str());
  Print(stdout, L"content provided      %ls\n", c.provided ? L"yes" : L"no");
  Print(stdout, L"stream                %zu bytes (hosted object %zu bytes)\n", c.bytes, c.hosted);
}

// ---- pictures ----

// What the object draws for the output (destination 1) in a white frame with a grey margin.
HRESULT DrawToPng(IQkXObject *object, const std::wstring &path) {
  // The margin is added on both sides, so the picture is 420 x 320 pixels around a frame of 400 x
  // 300.
  Surface surface(kPngWidth + 2 * kMargin, kPngHeight + 2 * kMargin, RGB(0xE4, 0xE4, 0xE4));
  if (!surface.Ok()) return E_OUTOFMEMORY;
  RECT frame = {kMargin, kMargin, kMargin + kPngWidth, kMargin + kPngHeight};
  // Whatever Show leaves unpainted inside the frame stays white and so stands out from the grey
  // margin.
  FillRect(surface.Dc(), &frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HRESULT hr = object->Show(surface.Dc(), &frame, 0, nullptr, 0, 1, 0);
  if (FAILED(hr)) return hr;
  return surface.Save(path);
}

// The window as it shows on the screen, frame and caption included.
HRESULT CaptureWindow(HWND window, const std::wstring &path, RECT *at) {
  GetWindowRect(window, at);
  const int width = at->right - at->left, height = at->bottom - at->top;
  if (width <= 0 || height <= 0) return E_FAIL;
  Surface surface(width, height);
  if (!surface.Ok()) return E_OUTOFMEMORY;
  qk::WindowDc screen(nullptr);
  // The rectangle from GetWindowRect is in screen coordinates and serves directly as the source
  // origin in the screen's device context. CAPTUREBLT brings layered windows into the copy.
  BOOL ok = screen && BitBlt(surface.Dc(), 0, 0, width, height, screen.get(), at->left, at->top, SRCCOPY | CAPTUREBLT);
  return ok ? surface.Save(path) : E_FAIL;
}

// ---- watching the dialog from inside its modal loop ----

// A thread timer runs in every modal loop of this thread (the properties dialog's and those nested in
// it). It finds the properties dialog, takes the screenshot once it has drawn itself, and after the
// chosen time presses OK or the close box; nested dialogs (message boxes, Insert Object, the file
// dialog) are closed first, one per tick.
class DialogWatch {
 public:
  DialogWatch(const Options &o) : o_(o) {
    current_ = this;
    // A timer without a window passes no pointer of ours to its callback, so Tick finds the
    // watcher through the static current_. That allows one watcher at a time, created on the
    // thread that will run the dialog, because the timer's messages go to that thread.
    timer_ = SetTimer(nullptr, 0, kTickMs, Tick);
  }
  ~DialogWatch() {
    // The timer is stopped before current_ is cleared; Tick tests current_ as well, so a late call
    // does nothing.
    if (timer_) KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  DialogWatch(const DialogWatch &) = delete;
  DialogWatch &operator=(const DialogWatch &) = delete;
  bool Seen() const { return dialog_ != nullptr; }
  HRESULT Shot() const { return shot_; }
  const RECT &ShotAt() const { return shotAt_; }

 private:
  // The properties dialog: a visible top-level window of this thread with the three option buttons.
  static BOOL CALLBACK FindDialog(HWND w, LPARAM found) {
    // GetDlgItem returns null for an id the window lacks, so only a window with all three controls
    // matches. Returning FALSE ends the enumeration at the first match.
    if (IsWindowVisible(w) && GetDlgItem(w, 1001) && GetDlgItem(w, 1020) && GetDlgItem(w, 1021)) {
      *reinterpret_cast<HWND *>(found) = w;
      return FALSE;
    }
    return TRUE;
  }
  struct Nested {
    HWND owner, found;
  };
  static BOOL CALLBACK FindNested(HWND w, LPARAM p) {
    auto *n = reinterpret_cast<Nested *>(p);
    // Looks for a window owned directly by the dialog that is visible and accepts input. The
    // dialog itself is left out.
    if (w != n->owner && IsWindowVisible(w) && IsWindowEnabled(w) && GetWindow(w, GW_OWNER) == n->owner) {
      n->found = w;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_) current_->OnTick();
  }
  // One step of the watch. An early return loses nothing, because the next tick, about 100 ms
  // later, looks at the state afresh.
  void OnTick() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    if (!found) return;
    // A new handle restarts the clock, so the delays count from the tick that first saw this
    // dialog. dialog_ is not cleared when the dialog goes, which is why Seen can still answer
    // afterwards.
    if (found != dialog_) {
      dialog_ = found;
      seenAt_ = GetTickCount();
    }
    // Unsigned subtraction stays right when the tick count wraps: first seen at 0xFFFFFFF0 and now
    // at 0x10 gives 0x20, that is 32 ms.
    const DWORD up = GetTickCount() - seenAt_;
    // A disabled dialog has a nested one in front of it, so the picture waits until it is enabled
    // again.
    if (!o_.screenshot.empty() && shot_ == S_FALSE && up >= kPaintedAfterMs && IsWindowEnabled(dialog_)) {
      // RDW_UPDATENOW has the window and its children paint before the call returns, so the copy
      // below does not catch a half-drawn dialog.
      RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
      shot_ = CaptureWindow(dialog_, FullPath(o_.screenshot), &shotAt_);
    }
    // ParseArgs refuses both options together, so at most one of the two differs from kNever; with
    // neither given, after is kNever and nothing gets pressed.
    const DWORD after = o_.autoOkMs != kNever ? o_.autoOkMs : o_.autoCloseMs;
    // A requested screenshot holds the press back until it has been tried: with --auto-ok 0 the
    // dialog still stays up for at least 700 ms. A capture that ends in an error code replaces
    // S_FALSE too, so it does not block the press.
    if (done_ || after == kNever || up < after || (!o_.screenshot.empty() && shot_ == S_FALSE)) return;
    if (!IsWindowEnabled(dialog_)) {  // a nested dialog is up
      Nested n = {dialog_, nullptr};
      EnumThreadWindows(GetCurrentThreadId(), FindNested, reinterpret_cast<LPARAM>(&n));
      if (n.found) PostMessageW(n.found, WM_CLOSE, 0, 0);
      // done_ stays false here, so later ticks close further nested dialogs and press the dialog's
      // own button once it is enabled again.
      return;
    }
    // Posting lets this callback return before the dialog reacts. Sending BM_CLICK would run the
    // OK handler, with any message box it opens, inside the tick.
    if (o_.autoOkMs != kNever)
      PostMessageW(GetDlgItem(dialog_, IDOK), BM_CLICK, 0, 0);
    else
      PostMessageW(dialog_, WM_CLOSE, 0, 0);
    done_ = true;
  }

  const Options &o_;
  UINT_PTR timer_ = 0;
  HWND dialog_ = nullptr;
  DWORD seenAt_ = 0;
  bool done_ = false;       // OK or the close box pressed
  HRESULT shot_ = S_FALSE;  // S_FALSE: not taken yet
  RECT shotAt_ = {};
  static DialogWatch *current_;
};
DialogWatch *DialogWatch::current_ = nullptr;

// A plain window that stands for the designer window owning the dialog.
class OwnerWindow {
 public:
  OwnerWindow() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is accepted in place of a brush handle, so there is no brush
    // to free.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = L"QkDialogJobOwner";
    RegisterClassExW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"qkdialog: designer window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                              40, 720, 480, nullptr, nullptr, wc.hInstance, nullptr);
  }
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  ~OwnerWindow() {
    if (window_) DestroyWindow(window_);
    UnregisterClassW(L"QkDialogJobOwner", GetModuleHandleW(nullptr));
  }
  OwnerWindow(const OwnerWindow &) = delete;
  OwnerWindow &operator=(const OwnerWindow &) = delete;
  HWND Get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Gives the object its start, runs the dialog and reports. The object is bound already.
int DialogRun(const Options &o, IQkXObject *object, qkengine::Engine &engine) {
  // Without --load and --file the object goes into the dialog as it was bound, with no
  // SetParameters call.
  if (!o.load.empty() || !o.file.empty()) {
    std::string source;
    const std::wstring path = FullPath(o.load.empty() ? o.file : o.load);
    if (o.load.empty()) {
      // The parameter block holds the name in the ANSI code page: a name it cannot hold would be stored mangled.
      std::wstring refusal = AnsiRefusal(path);
      if (!refusal.empty()) {
        Print(stderr, L"dialog job: cannot give the object the file: %ls\n", refusal.c_str());
        return 1;
      }
      source = FileContentBlock(path);
    } else if (!ReadBytes(path, &source)) {
      Print(stderr, L"dialog job: cannot read %ls (%ls)\n", path.c_str(), LastErrorExplained().c_str());
      return 1;
    }
    ComPtr<IStream> in = StreamOf(source);
    HRESULT hr = in ? object->SetParameters(in.Get()) : E_OUTOFMEMORY;
    Print(stdout, o.load.empty() ? L"start file            %ls\n" : L"start stream          %ls\n", path.c_str());
    Print(stdout, L"SetParameters         %ls\n", HrText(hr));
    if (FAILED(hr)) return 1;
    Content start = ContentOf(object);
    // A failed load of a stored object still marks the content as provided: the object then saves no hosted object.
    if (!start.provided || start.hosted == 0) {
      std::wstring why = o.load.empty() ? WhyNoObjectFromFile(path) : WhyNoObjectFromStream(source);
      if (why.empty()) why = L"each of the container's steps works when tried on its own";
      Print(stderr, L"dialog job: %ls gave the object no content: %ls (the object's error code %ld)\n", path.c_str(),
            why.c_str(), object->GetErrorcode());
    }
  }

  // Declared at function level so that the owner window outlives the dialog and is destroyed on
  // whichever return is taken.
  std::unique_ptr<OwnerWindow> owner;
  if (o.owner) {
    owner.reset(new OwnerWindow());
    if (!owner->Get()) {
      Print(stderr, L"dialog job: cannot create the owner window (error %lu)\n", GetLastError());
      return 1;
    }
  }
  const HWND hWnd = owner ? owner->Get() : nullptr;
  // Calls logged up to here, such as those made while the start content was set, stay out of the
  // report below.
  const size_t callsBefore = engine.Calls().size();
  HRESULT hr;
  bool seen;
  {
    // The watch has to exist before the modal call, which returns only after the dialog has
    // closed. The enclosing block ends the timer before the message queue is examined.
    DialogWatch watch(o);
    hr = o.edit ? object->Edit(hWnd, POINT{0, 0}) : object->FirstCreation(hWnd);
    seen = watch.Seen();
    if (!o.screenshot.empty()) {
      // r refers into watch, so the report has to be printed inside this block.
      const RECT &r = watch.ShotAt();
      if (watch.Shot() == S_OK)
        Print(stdout, L"screenshot written    %ls (%ld x %ld at %ld, %ld)\n", FullPath(o.screenshot).c_str(),
              r.right - r.left, r.bottom - r.top, r.left, r.top);
      else
        Print(stderr, L"dialog job: no screenshot taken (%ls)\n",
              watch.Shot() == S_FALSE ? L"the dialog was not up long enough" : L"capture failed");
    }
  }
  // A dialog without an owner must not end the thread's message loop; take away a stray quit.
  MSG stray;
  if (PeekMessageW(&stray, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    Print(stderr, L"dialog job: the dialog posted a quit message (taken away)\n");

  for (size_t i = callsBefore; i < engine.Calls().size(); ++i) {
    const std::wstring &call = engine.Calls()[i];
    if (call.find(L"InvokeHelp") != std::wstring::npos || call.find(L"fnQkDlgEditLineExW") != std::wstring::npos)
      Print(stdout, L"engine call           %ls\n", call.c_str());
  }
  Print(stdout, L"%-21ls %ls (%ls)\n", o.edit ? L"Edit" : L"FirstCreation", HrText(hr),
        hr == S_OK ? L"confirmed with OK"
        : seen     ? L"cancelled or closed"
                   : L"the dialog did not come up");
  // Anything but S_OK ends the job without saving or drawing. Whether the watch saw the dialog
  // separates a cancelled one (3) from one that never came up (1).
  if (hr != S_OK) return seen ? 3 : 1;

  PrintContent(ContentOf(object));
  // From here on a failure only sets rc, so a stream that cannot be saved does not keep the
  // picture from being written.
  int rc = 0;
  if (!o.save.empty()) {
    const std::wstring path = FullPath(o.save);
    std::string bytes = Saved(object);
    if (!bytes.empty() && WriteBytes(path, bytes)) {
      Print(stdout, L"stream saved          %ls\n", path.c_str());
    } else {
      Print(stderr, L"dialog job: cannot save the object's stream to %ls (%ls)\n", path.c_str(),
            LastErrorExplained().c_str());
      rc = 1;
    }
  }
  if (!o.png.empty()) {
    const std::wstring path = FullPath(o.png);
    HRESULT drawn = DrawToPng(object, path);
    if (SUCCEEDED(drawn)) {
      Print(stdout, L"picture written       %ls (%ld x %ld)\n", path.c_str(), kPngWidth + 2 * kMargin,
            kPngHeight + 2 * kMargin);
    } else {
      Print(stderr, L"dialog job: cannot draw the object into %ls (%ls)\n", path.c_str(), HrExplained(drawn).c_str());
      rc = 1;
    }
  }
  return rc;
}

}  // namespace

// Option names, defaults, limits and exit codes are spelled out by hand, so a change to the
// parsing or to the return values has to be repeated in this text.
void DialogJobUsage(FILE *out) {
  Print(out,
        L"usage: qkdialog [options]   (or: qkhost --dialog [options])\n"
        L"Loads the OLE container extension module as the engine does, binds one new object and\n"
        L"opens its properties dialog for a person at a display. After OK it prints the content\n"
        L"type, the string content and whether the object has content, and saves or draws the\n"
        L"object as asked.\n\n"
        L"  --module PATH         the extension module (default: qkoc.qkx beside the program)\n"
        L"  --langres PATH        the language resource library (SetOption 7; default: tsqk24ru.dll\n"
        L"                        beside the program or in the build tree)\n"
        L"  --server PATH         an in-process OLE server registered for the run, for Insert Object\n"
        L"                        and files of its type (default: qksample.dll beside the program)\n"
        L"  --file PATH           start with content from this file (type ctFile)\n"
        L"  --load PATH           start from a saved object stream (as --save writes it)\n"
        L"  --job N               the engine job handle (default 1)\n"
        L"  --edit                open the dialog through Edit instead of FirstCreation\n"
        L"  --owner               show a window standing for the designer window as the dialog's\n"
        L"                        owner (default: no owner window)\n"
        L"  --save PATH           after OK, save the object's stream to PATH\n"
        L"  --png PATH            after OK, write what the object draws for the output as PNG\n"
        L"  --screenshot PATH     once the dialog has drawn itself, write it as it shows on the\n"
        L"                        screen as PNG (needs a real display driver)\n"
        L"  --auto-ok SECONDS     press OK this long after the dialog came up\n"
        L"  --auto-close SECONDS  press the close box this long after the dialog came up\n"
        L"                        (nested dialogs are closed first)\n"
        L"  --help                this text\n"
        L"Exit codes: 0 confirmed with OK, 1 a step failed, 2 a wrong command line, 3 cancelled or\n"
        L"closed.\n");
}

int RunDialogJob(const std::wstring &module, const std::wstring &langres, const std::vector<std::wstring> &args) {
  Options o;
  o.module = module;
  o.langres = langres;
  int exitCode = 0;
  // The defaults are already in o at this point, so --module and --langres simply overwrite them.
  if (!ParseArgs(args, &o, &exitCode)) return exitCode;
  std::wstring noDisplay;
  // With an automatic press no person is needed, so the display is not even asked about.
  if (o.autoOkMs == kNever && o.autoCloseMs == kNever && !DisplayAvailable(&noDisplay)) {
    // Nobody could answer the dialog: it would wait for ever.
    Print(stderr,
          L"dialog job: no display to show the dialog on (%ls); give --auto-ok SECONDS or --auto-close SECONDS, "
          L"or run scripts/dialog.sh, which opens a display\n",
          noDisplay.c_str());
    return 1;
  }

  ExtensionModule extension;
  qk::UniqueModule library;
  std::wstring why;
  if (!LoadForJob(o.module, o.langres, &extension, &library, &why)) {
    Print(stderr, L"dialog job: %ls\n", why.c_str());
    return 1;
  }
  ServerRegistration server(o.server);  // after the module: unregistered before it goes
  if (FAILED(server.Result())) {
    Print(stderr, L"dialog job: cannot register the OLE server %ls (%ls)\n", o.server.c_str(),
          HrExplained(server.Result()).c_str());
    return 1;
  }
  Print(stdout, L"module                %ls\n", o.module.c_str());
  Print(stdout, L"language library      %ls\n", o.langres.empty() ? L"(none)" : o.langres.c_str());
  Print(stdout, L"OLE server            %ls\n", o.server.empty() ? L"(none)" : o.server.c_str());

  // rc stays 1 unless DialogRun replaces it, which covers a module that hands out no object.
  int rc = 1;
  {
    // Leaving this block releases object, then root, and destroys the engine last, so the engine
    // outlives the object bound to it. It also makes the CanUnloadNow question below meaningful,
    // as our own references are gone by then.
    qkengine::Engine engine;
    ComPtr<IQkXInterface> root;
    ComPtr<IQkXObject> object;
    HRESULT hr = S_OK;
    LONG got = 0;
    if (!extension.FirstObject(&root, &object, &hr, &got)) {
      Print(stderr, L"dialog job: the module handed out no object (%ls, count %ld)\n", HrExplained(hr).c_str(), got);
    } else {
      BindObject(object.Get(), library.get(), o.job, engine.Base(), engine.ObjectSink());
      rc = DialogRun(o, object.Get(), engine);
    }
  }
  // References still held are only reported; the exit code remains that of the dialog run.
  if (extension.CanUnloadNow() != S_OK) Print(stderr, L"dialog job: the module still holds references at the end\n");
  return rc;
}
