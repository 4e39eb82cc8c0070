// The host program's render job: its command line, exit codes and the PNG pictures it writes, run as a child process.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "qkchild.h"
#include "qkown.h"
#include "qkpaths.h"

using Microsoft::WRL::ComPtr;

namespace {

struct HostRun {
  // The preset matches none of the exit codes the tests expect (0, 1 and 2), so a result that was
  // never filled in cannot pass for a real one.
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together
};

// Runs a program of the build (qkhost.exe unless named) with the arguments, in its own folder; waits at most a
// minute.
HostRun Host(const std::wstring &args, const wchar_t *program = L"qkhost.exe") {
  qktest::ChildRun run = qktest::RunChild(program, args);
  return {run.exitCode, run.out};
}

// Holds width * height pixels, row after row without padding. A 0 x 0 picture with no pixels is
// how ReadPng reports failure.
struct Picture {
  UINT width = 0, height = 0;
  std::vector<DWORD> pixels;  // BGRA, top row first
  // There is no range check, so compare the size with the expected one before asking for a pixel.
  // Read as a little-endian DWORD, BGRA bytes become 0xAARRGGBB: opaque red is 0xFFFF0000, which
  // turns into RGB(255, 0, 0), or 0x000000FF. Alpha is dropped.
  COLORREF At(UINT x, UINT y) const {
    DWORD v = pixels[static_cast<size_t>(y) * width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};

// Needs COM on the calling thread, which main sets up. Failure at any step gives the empty
// Picture, so a test that asserts the width stops there instead of indexing an empty vector.
Picture ReadPng(const std::wstring &path) {
  Picture p;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // The order matters: each step uses the pointer that an earlier one filled in, and || stops at
  // the first failure. Converting to 32bppBGRA gives At one fixed layout, whatever pixel format
  // the PNG was stored in.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
      FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&p.width, &p.height)))
    return {};
  // The buffer is sized in pixels but CopyPixels counts bytes: 420 x 320 gives a stride of 1680
  // and a buffer of 537600 bytes.
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  if (FAILED(converter->CopyPixels(nullptr, p.width * 4, static_cast<UINT>(p.pixels.size() * 4),
                                   reinterpret_cast<BYTE *>(p.pixels.data()))))
    return {};
  return p;
}

// Builds a name without creating the file. The process id keeps test processes that run at the
// same time apart: process 1234 gets qkrender-1234-sample.png in the temp folder. GetTempPathW
// ends the folder with a backslash, so none is added.
std::wstring TempPath(const wchar_t *name) {
  wchar_t dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir, n) + L"qkrender-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

// Cuts each character down to one byte, which is right for ASCII only. Arguments that may hold a
// temp path go through Utf8 instead.
std::string Narrow(const std::wstring &s) { return std::string(s.begin(), s.end()); }

const COLORREF kMarginGrey = RGB(0xE4, 0xE4, 0xE4), kWhite = RGB(255, 255, 255);

TEST(HostCommandLine, AnswersWithTheRightExitCodeAndSaysWhy) {
  // Code 2 goes with a command line that is refused, code 1 with a well-formed one whose file or
  // library fails. The numbers sit around the limits of a 32-bit int: 4294967297 is 2^32 + 1 and
  // would become 1 if its upper bits were cut off, and -2147483649 is one below the minimum. 12abc
  // and 10x10x start well, so they check that trailing characters are noticed.
  struct Case {
    const wchar_t *args;
    DWORD exitCode;
    const char *says;
  } cases[] = {
      {L"--help", 0, "usage: qkhost"},
      {L"--bogus", 2, "unknown option '--bogus'"},
      {L"--job", 2, "--job needs a value"},
      {L"--size 0x5", 2, "--size needs WIDTHxHEIGHT"},
      {L"--size 40", 2, "--size needs WIDTHxHEIGHT"},
      {L"--size 10x10x", 2, "--size needs WIDTHxHEIGHT"},
      {L"--size 9000x10", 2, "--size needs WIDTHxHEIGHT"},
      {L"--destination two", 2, "--destination needs a number"},
      {L"--job 99999999999", 2, "--job needs a number from -2147483648 to 2147483647, not '99999999999'"},
      {L"--destination 4294967297", 2, "--destination needs a number from -2147483648 to 2147483647"},
      {L"--job -2147483649", 2, "--job needs a number from"},
      {L"--job 12abc", 2, "--job needs a number, not '12abc'"},
      {L"--dialog --job 99999999999", 2, "dialog job: --job needs a number from -2147483648 to 2147483647"},
      {L"--dialog --auto-ok", 2, "dialog job: --auto-ok needs a value"},
      {L"--file sample.qkpic --stream sample.qkpic", 2, "not both"},
      {L"--file nothere.qkpic", 1, "no such file: nothere.qkpic"},
      {L"--stream nothere.qkx", 1, "no such file: nothere.qkx"},
      {L"--module nothere.qkx", 1, "qkhost: cannot load nothere.qkx (error "},
      {L"--module TSUT24.dll", 1, "qkhost: TSUT24.dll does not export DllGetClassObject and DllCanUnloadNow"},
      {L"--langres nothere.dll", 1, "qkhost: cannot load the language library nothere.dll (error "},
      {L"--dialog --auto-close 1 --langres nothere.dll", 1,
       "dialog job: cannot load the language library nothere.dll (error "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.args));
    HostRun run = Host(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
    // The text is searched for as a fragment, so a row can stop before a part that varies, such as
    // the system error number.
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
  }
}

TEST(HostRender, SampleRunWritesThePictureFittedIntoItsFrame) {
  std::wstring png = TempPath(L"sample.png");
  HostRun run = Host(L"--png \"" + png + L"\"");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("picture written")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("name                  OLECONT")) << "the report stays";
  Picture p = ReadPng(png);
  // Deleted before the size checks, because a failing ASSERT leaves the test at once and would
  // keep the file in the temp folder.
  DeleteFileW(png.c_str());
  // The margin of 10 on each side gives 400 + 20 by 300 + 20. These asserts also keep the spots
  // below within the pixel vector.
  ASSERT_EQ(420u, p.width);
  ASSERT_EQ(320u, p.height);
  // The 400 x 300 frame starts at (10, 10); the 4 x 2 cell picture (2:1) becomes 400 x 200,
  // moved down 50: cells of 100 x 100 from y 60 to 260.
  struct Spot {
    UINT x, y;
    COLORREF colour;
  } spots[] = {
      {5, 5, kMarginGrey},          {200, 30, kWhite},           {60, 110, RGB(255, 0, 0)}, {160, 110, RGB(0, 255, 0)},
      {360, 110, RGB(255, 255, 0)}, {60, 210, RGB(0, 255, 255)}, {260, 210, RGB(0, 0, 0)},  {200, 290, kWhite},
      {415, 160, kMarginGrey},      {10, 60, RGB(255, 0, 0)},    {10, 59, kWhite},          {409, 259, kWhite},
  };
  for (const Spot &s : spots) EXPECT_EQ(s.colour, p.At(s.x, s.y)) << "at (" << s.x << ", " << s.y << ")";
}

TEST(HostRender, SavedStreamDrawsAgainInAnotherFrame) {
  std::wstring saved = TempPath(L"object.qkx"), png = TempPath(L"stream.png");
  HostRun first = Host(L"--size 80x40 --save \"" + saved + L"\" --png \"" + png + L"\"");
  ASSERT_EQ(0u, first.exitCode) << first.output;
  // This run gets the stream and no --file, so the picture has to come from what the first run
  // saved. It writes over the first run's PNG.
  HostRun second = Host(L"--stream \"" + saved + L"\" --size 100x200 --png \"" + png + L"\"");
  DeleteFileW(saved.c_str());
  ASSERT_EQ(0u, second.exitCode) << second.output;
  Picture p = ReadPng(png);
  DeleteFileW(png.c_str());
  // 100 + 20 by 200 + 20. The first run's picture would be 100 x 60, so the size also shows that
  // the second run replaced it.
  ASSERT_EQ(120u, p.width);
  ASSERT_EQ(220u, p.height);
  // 2:1 into 100 x 200: 100 x 50, moved down 75, so from y 85 to 135.
  EXPECT_EQ(kWhite, p.At(20, 84));
  // Cells are 25 x 25 here, so x 20 lies in column 0: red from y 85 to 109, cyan from 110 to 134.
  // Rows 84 and 135 are the white ones next to the picture.
  EXPECT_EQ(RGB(255, 0, 0), p.At(20, 85));
  EXPECT_EQ(RGB(0, 255, 255), p.At(20, 134));
  EXPECT_EQ(kWhite, p.At(20, 135));
}

TEST(HostRender, WorkAreaShowsThePlaceholderInsideTheFrame) {
  std::wstring png = TempPath(L"placeholder.png");
  HostRun run = Host(L"--destination 0 --size 200x60 --png \"" + png + L"\"");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  Picture p = ReadPng(png);
  DeleteFileW(png.c_str());
  ASSERT_EQ(220u, p.width);
  size_t inside = 0, outside = 0;
  for (UINT y = 0; y < p.height; ++y)
    for (UINT x = 0; x < p.width; ++x) {
      COLORREF c = p.At(x, y);
      // The 200 x 60 frame covers x 10 to 209 and y 10 to 69. The upper bounds are exclusive.
      bool inFrame = x >= 10 && x < 210 && y >= 10 && y < 70;
      // Counts pixels that differ from their zone's background, white in the frame and grey around
      // it. Counting avoids comparing exact glyph pixels, which depend on fonts and smoothing.
      if (inFrame ? c != kWhite : c != kMarginGrey) ++(inFrame ? inside : outside);
    }
  EXPECT_GT(inside, 0u) << "the text was drawn";
  EXPECT_EQ(0u, outside) << "nothing outside the frame";
}

// ---- failures that say why, and paths in and outside the ANSI code page ----

std::string Utf8(const std::wstring &s) {
  // The first call measures and the second converts. Passing the length keeps the terminator out
  // of the count. An empty string makes the call return 0, which gives an empty result.
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// CREATE_ALWAYS replaces a leftover of the same name. A short write counts as failure, and the
// handle is closed by the time the caller starts a child that opens the file.
bool Write(const std::wstring &path, const std::string &bytes) {
  qk::UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!f) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  f.reset();
  return ok && written == bytes.size();
}

// A file that cannot be opened reads as empty, just like an empty one, so a search in the result
// then fails. The loop ends at a read error or at the end of the file, where ReadFile succeeds
// with 0 bytes.
std::string Read(const std::wstring &path) {
  std::string bytes;
  qk::UniqueFile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  return bytes;
}

bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Quotes keep a path with spaces, which the temp folder may well have, as one argument.
std::wstring Q(const std::wstring &path) { return L"\"" + path + L"\""; }

// A letter that this process's ANSI code page cannot hold: Cyrillic outside 1252, Thai outside 1251 and 932.
wchar_t OutsideAnsi() {
  for (wchar_t ch : {L'\x0416', L'\x0E01'}) {
    char bytes[8];
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a similar-looking letter could be substituted and the character
    // would seem to fit. Under 1252 the Cyrillic letter needs the default character and is chosen;
    // under 1251 it converts, so the loop goes on to the Thai one.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &ch, 1, bytes, sizeof bytes, nullptr, &usedDefault);
    if (usedDefault) return ch;
  }
  // No candidate was reported as unconvertible. The caller asserts against 0.
  return 0;
}

// A stored object stream without its file: layout 2, content provided, type ctObject, then what follows.
std::string StoredObject(const std::string &after) {
  // Each \x17 ends an entry and the zero byte ends the block. The literal is split because a hex
  // escape takes in all hex digits that follow: "\x171" would be one escape, not \x17 and a 1. The
  // count of 9 is four entries of two bytes and an empty one of one.
  return std::string(
             "2\x17"
             "1\x17"
             "1\x17"
             "0\x17"
             "\x17",
             9) +
         '\0' + after;
}

// Withdraws the run's registration of the sample server for a moment (its ctest entry runs alone).
TEST(HostFailuresWithoutServer, SayTheServerIsNotRegistered) {
  ASSERT_EQ(0u, Host(L"unregister", L"qksamplereg.exe").exitCode);
  const struct {
    std::wstring args;
    const char *says;
  } cases[] = {
      {L"--server none", "no content from "},
      {L"--server none", ": server not registered for .qkpic (GetClassFile: MK_E_INVALIDEXTENSION 0x800401E6"},
  };
  // The checks in this loop are EXPECTs so that the registration below is reached even after a
  // failure. An ASSERT would leave the test with the server still withdrawn.
  for (const auto &c : cases) {
    SCOPED_TRACE(Utf8(c.args));
    HostRun run = Host(c.args);
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
  }
  EXPECT_EQ(0u, Host(L"register", L"qksamplereg.exe").exitCode);
}

TEST(HostFailures, SayWhichStepFailedAndWhy) {
  const std::wstring text = TempPath(L"note.txt"), damaged = TempPath(L"damaged.qkpic");
  const std::wstring unclosed = TempPath(L"unclosed.qkx"), unsigned_ = TempPath(L"unsigned.qkx"),
                     broken = TempPath(L"broken.qkx");
  const std::wstring sample = TempPath(L"sample.qkpic");  // a folder every code page can name
  ASSERT_TRUE(CopyFileW((std::wstring(QK_BIN_DIR) + L"\\sample.qkpic").c_str(), sample.c_str(), FALSE));
  ASSERT_TRUE(Write(text, "just text"));
  ASSERT_TRUE(Write(damaged, "QKPIC but not a picture"));
  ASSERT_TRUE(Write(unclosed,
                    "2\x17"
                    "1\x17"));
  // Explicit lengths are needed because the data holds zero bytes, at which a plain C string would
  // end. The fields are signature, draw aspect 1 and byte count 4, then the 4 bytes abcd. XXXX
  // reads as 0x58585858. In the broken file the count 0x10 matches its 16 bytes of z, so the
  // length agrees and the content is what fails.
  ASSERT_TRUE(Write(unsigned_, StoredObject(std::string("XXXX\1\0\0\0\4\0\0\0abcd", 16))));
  ASSERT_TRUE(Write(broken, StoredObject(std::string("BDOC\1\0\0\0\x10\0\0\0", 12) + std::string(16, 'z'))));
  struct Case {
    std::wstring args;
    DWORD exitCode;
    const char *says;
  } cases[] = {
      {L"--file " + Q(text), 1, ": no OLE server handles .txt files (GetClassFile: MK_E_INVALIDEXTENSION"},
      {L"--file " + Q(damaged), 1, ": the document could not be read (STG_E_INVALIDHEADER 0x800300FB"},
      {L"--file " + Q(damaged), 1, "the object's error code 0)"},
      {L"--stream " + Q(unclosed), 1, "the stream holds no complete parameter block"},
      {L"--stream " + Q(unsigned_), 1, "the stored object has no container signature (0x58585858"},
      {L"--stream " + Q(broken), 1, "the stored object could not be read (STG_E_"},
      {L"--server " + Q(text), 1, "cannot register the OLE server"},
      {L"--file " + Q(sample), 0, "picture               not written (give --png PATH"},
      {L"--dialog", 1, "dialog job: no display to show the dialog on"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.args));
    HostRun run = Host(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
  }
  for (const std::wstring &f : {sample, text, damaged, unclosed, unsigned_, broken}) DeleteFileW(f.c_str());
}

TEST(HostFailures, APathTheCodePageCannotHoldIsRefusedBeforeAnythingIsStored) {
  const wchar_t letter = OutsideAnsi();
  ASSERT_NE(0, letter);
  const std::wstring picture = TempPath((std::wstring(L"pic") + letter + L".qkpic").c_str());
  const std::wstring saved = TempPath(L"refused.qkx"), png = TempPath(L"refused.png");
  ASSERT_TRUE(CopyFileW((std::wstring(QK_BIN_DIR) + L"\\sample.qkpic").c_str(), picture.c_str(), FALSE));
  // Both outputs are asked for, so their absence below shows that the refusal came before either
  // was written.
  HostRun run = Host(L"--file " + Q(picture) + L" --save " + Q(saved) + L" --png " + Q(png));
  DeleteFileW(picture.c_str());
  EXPECT_EQ(1u, run.exitCode) << run.output;
  wchar_t says[96];
  // Builds the expected message from this process's own code page, so the child must run under the
  // same one. Under 1252 it names code page 1252 and U+0416.
  swprintf(says, 96, L"the ANSI code page %u of this process cannot hold the character '%lc' (U+%04X)", GetACP(),
           letter, static_cast<unsigned>(letter));
  EXPECT_NE(std::string::npos, run.output.find(Utf8(says))) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("SetParameters")) << "refused before the object saw it";
  EXPECT_FALSE(Exists(saved));
  EXPECT_FALSE(Exists(png));
}

// A Russian user's folders: the names reach the object in code page 1251 and every file is written where asked.
TEST(HostPaths, CyrillicPathsWorkEndToEndUnderTheRussianCodePage) {
  if (GetACP() != 1251) GTEST_SKIP() << "needs code page 1251, this process has " << GetACP();
  const std::wstring dir = TempPath(L"\x041E\x0442\x0447\x0451\x0442\x044B");  // "Отчёты"
  // A folder left by an earlier run with the same process id is accepted.
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  // In each name the first two backslashes make the path separator and the third starts the hex
  // escape.
  const std::wstring picture = dir + L"\\\x0440\x0438\x0441.qkpic", saved = dir + L"\\\x043E\x0431.qkx",
                     png = dir + L"\\\x0440\x0438\x0441.png", again = dir + L"\\\x0441\x043D\x043E\x0432\x0430.png";
  ASSERT_TRUE(CopyFileW((std::wstring(QK_BIN_DIR) + L"\\sample.qkpic").c_str(), picture.c_str(), FALSE));
  HostRun first = Host(L"--file " + Q(picture) + L" --save " + Q(saved) + L" --png " + Q(png));
  EXPECT_EQ(0u, first.exitCode) << first.output;
  EXPECT_NE(std::string::npos, first.output.find("drawings              identical")) << first.output;
  std::string stored = Read(saved);
  // Entry 4 holds the name in code page 1251: "рис" is F0 E8 F1.
  EXPECT_NE(std::string::npos, stored.find("\\\xF0\xE8\xF1.qkpic\x17")) << "the name in the ANSI code page";
  EXPECT_EQ(420u, ReadPng(png).width);
  DeleteFileW(picture.c_str());  // the stored object must serve now
  HostRun second = Host(L"--stream " + Q(saved) + L" --png " + Q(again));
  EXPECT_EQ(0u, second.exitCode) << second.output;
  // Without --size this is the same spot as in the sample test, in the red first cell.
  EXPECT_EQ(RGB(255, 0, 0), ReadPng(again).At(60, 110));
  for (const std::wstring &f : {saved, png, again}) DeleteFileW(f.c_str());
  // Removes an empty folder only, so it has to follow the deletion of the files.
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  // ReadPng creates COM objects on this thread, so COM must be up before the tests run. Its
  // pointers are local and gone again before CoUninitialize.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  CoUninitialize();
  return rc;
}
