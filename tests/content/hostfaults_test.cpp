// The host programs' output of any length, and a host run whose stream names content it does not carry.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "contenttest.h"
#include "hostutil.h"
#include "qkchild.h"
#include "qkpaths.h"

using namespace contenttest;

namespace {

std::string Utf8(const std::wstring &text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// Texts around and far beyond any fixed buffer, Cyrillic among them: Print writes each whole, in UTF-8.
TEST(HostPrint, WritesTextOfAnyLengthWhole) {
  TempDir dir;
  const std::wstring file = dir.File(L"print.txt");
  for (size_t length : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(5000), size_t(100000)}) {
    SCOPED_TRACE(length);
    std::wstring text;
    for (size_t i = 0; i < length; ++i) text += i % 3 ? L'a' : L'\x0416';
    FILE *out = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(nullptr, out);
    Print(out, L"[%ls] %d\n", text.c_str(), 42);
    fclose(out);
    std::string written;
    ASSERT_TRUE(ReadBytes(file, &written));
    EXPECT_EQ(Utf8(L"[" + text + L"] 42\n"), written);
  }
}

struct HostRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together
};

// qkhost.exe of the build with the arguments, run in its own folder; at most a minute.
HostRun Host(const std::wstring &args) {
  qktest::ChildRun run = qktest::RunChild(L"qkhost.exe", args);
  return {run.exitCode, run.out};
}

TEST(HostRun, AMessageNamingAVeryLongPathIsWrittenWhole) {
  std::wstring path = L"C:\\";
  while (path.size() < 5000) path += L"folder\\";
  path += L"missing.qkpic";
  HostRun run = Host(L"--file \"" + path + L"\"");
  EXPECT_EQ(1u, run.exitCode) << run.output.substr(0, 200);
  EXPECT_NE(std::string::npos, run.output.find("no such file: " + Utf8(path) + "\r\n"))
      << "the whole path, then the line's end";
}

// A block that says "content provided" with nothing but a signature behind it, or no hosted object at all: the
// run fails and writes no picture.
TEST(HostRun, AStreamThatGivesNoHostedObjectFailsWithoutAPicture) {
  TempDir dir;
  const std::string provided = Block({"2", "1", "1", "0", ""});
  const struct {
    const char *name;
    std::string stream;
  } cases[] = {
      {"signature only", provided + "BDOC"},
      {"nothing after the block", provided},
      {"a byte count beyond the end", provided + std::string("BDOC\x01\0\0\0\xff\xff\0\0", 12)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring stream = dir.File(L"nocontent.qkx"), png = dir.File(L"nocontent.png");
    ASSERT_TRUE(WriteBytes(stream, c.stream));
    DeleteFileW(png.c_str());
    HostRun run = Host(L"--stream \"" + stream + L"\" --png \"" + png + L"\"");
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("no hosted object")) << run.output;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(png.c_str())) << "no blank picture";
  }
}

}  // namespace
