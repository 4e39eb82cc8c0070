// The module served on one thread and unloaded on another: afterwards every window of the process still answers.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <string>
#include <thread>
#include <vector>

#include "objectkinds.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

bool ModuleMapped() { return GetModuleHandleW(QkModule::Path().c_str()) != nullptr; }

// Every window of the process: the top-level ones and all their children.
std::vector<HWND> ProcessWindows() {
  struct Collect {
    static BOOL CALLBACK Child(HWND hwnd, LPARAM p) {
      reinterpret_cast<std::vector<HWND> *>(p)->push_back(hwnd);
      return TRUE;
    }
    static BOOL CALLBACK Top(HWND hwnd, LPARAM p) {
      DWORD pid = 0;
      GetWindowThreadProcessId(hwnd, &pid);
      if (pid != GetCurrentProcessId()) return TRUE;
      reinterpret_cast<std::vector<HWND> *>(p)->push_back(hwnd);
      EnumChildWindows(hwnd, Child, p);
      return TRUE;
    }
  };
  std::vector<HWND> windows;
  EnumWindows(Collect::Top, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Windows of the module's own classes (the hidden parent window, the application window, containers).
int ModuleWindows() {
  int n = 0;
  for (HWND hwnd : ProcessWindows()) n += IsModuleWindow(hwnd);
  return n;
}

// Sends a round of ordinary messages to every window of the process, repaints them and dispatches what is queued:
// a window whose procedure lies in an unloaded module ends the process here. The number of windows reached.
int MessageEveryWindow() {
  std::vector<HWND> windows = ProcessWindows();
  for (HWND hwnd : windows) {
    wchar_t text[256];
    const UINT messages[] = {WM_NULL, WM_GETTEXTLENGTH, WM_SETTINGCHANGE, WM_TIMECHANGE, WM_SIZE, WM_PAINT};
    for (UINT msg : messages) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(hwnd, msg, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &result);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    PostMessageW(hwnd, WM_NULL, 0, 0);
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return static_cast<int>(windows.size());
}

// Objects used as the engine uses them and all released again: one with a hosted object (drawn), its clone and
// one with a project path.
void Serve(const QkModule &module, const TempDir &dir) {
  qkengine::Engine engine;
  ObjectKinds kinds(module, engine, dir);
  ASSERT_TRUE(kinds.Ok());
  for (const ObjectKind &kind : kinds.All()) {
    ComPtr<IQkXObject> object = kind.make();
    ASSERT_TRUE(object) << kind.name;
    Surface surface(40, 20);
    RECT frame = {0, 0, 40, 20};
    object->Show(surface.Dc(), &frame, 0, nullptr, 0, 1, 0);
  }
  EXPECT_EQ(0, engine.OutstandingRefs());
}

class UnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Loaded());
    ASSERT_FALSE(ModuleMapped()) << "every case starts without the module";
  }
  SampleServer server;
  TempDir dir;
};

TEST_F(UnloadTest, AskedOnItsThreadTheModuleDestroysItsWindowsAndUnloadsOnAnother) {
  QkModule module;
  Serve(module, dir);
  EXPECT_EQ(2, ModuleWindows()) << "the hidden parent window and the application window";
  EXPECT_EQ(S_OK, module.CanUnloadNow());
  EXPECT_EQ(0, ModuleWindows()) << "gone on their own thread";
  std::thread([&] { module.Unload(); }).join();
  EXPECT_FALSE(ModuleMapped());
  MessageEveryWindow();
  EXPECT_EQ(0, ModuleWindows());
}

// The engine asks on the second thread, or not at all, and frees the module there: the module cannot destroy
// windows of the first thread, so it stays loaded while they live, and goes once the engine has asked again on the
// thread that owns them.
TEST_F(UnloadTest, ReleasedOnAnotherThreadTheModuleStaysWhileItsWindowsLive) {
  for (bool askFirst : {true, false}) {
    SCOPED_TRACE(askFirst ? "asked on the second thread" : "never asked");
    QkModule module;
    Serve(module, dir);
    ASSERT_EQ(2, ModuleWindows());
    std::thread([&] {
      if (askFirst) {
        EXPECT_EQ(S_OK, module.CanUnloadNow()) << "no reference is outstanding";
      }
      module.Unload();
    }).join();
    EXPECT_TRUE(ModuleMapped()) << "its windows hold it";
    EXPECT_EQ(2, ModuleWindows());
    EXPECT_GE(MessageEveryWindow(), 2);
    EXPECT_EQ(2, ModuleWindows()) << "and they answered";

    QkModule again;
    ASSERT_NE(nullptr, again.Handle());
    EXPECT_EQ(S_OK, again.CanUnloadNow());
    EXPECT_EQ(0, ModuleWindows());
    again.Unload();
    EXPECT_FALSE(ModuleMapped()) << "nothing holds it any more";
    MessageEveryWindow();
  }
}

// Served entirely on a thread that has ended: the system took that thread's windows along, so the module may go
// from any thread.
TEST_F(UnloadTest, ServedOnAnEndedThreadTheModuleGoesFromAnyThread) {
  QkModule module;
  std::thread([&] {
    OleInitialize(nullptr);
    Serve(module, dir);
    EXPECT_EQ(2, ModuleWindows());
    OleUninitialize();
  }).join();
  EXPECT_EQ(0, ModuleWindows()) << "the thread's windows ended with it";
  MessageEveryWindow();
  EXPECT_EQ(S_OK, module.CanUnloadNow());
  module.Unload();
  EXPECT_FALSE(ModuleMapped());
  MessageEveryWindow();
}

}  // namespace
