// The kinds of report object whose whole life a lifecycle run repeats, and the counts such a life must leave as found.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

#include "contenttest.h"
#include "interf.h"
#include "qkengine.h"
#include "qkmodule.h"
#include "qkown.h"
#include "qkstream.h"
#include "tsut24_test.h"

namespace contenttest {

// What objects of the module leave in the process: windows of the calling thread (top-level and child), blocks
// of the module's heap, hosted objects of the sample server.
struct LifeCounts {
  LONG windows = 0;
  LONG blocks = 0;
  ULONG hosted = 0;
  bool operator==(const LifeCounts &o) const {
    return windows == o.windows && blocks == o.blocks && hosted == o.hosted;
  }
};

// True for the window classes of the module: its hidden parent window, its application window, its containers.
inline bool IsModuleWindow(HWND hwnd) {
  wchar_t name[64] = L"";
  GetClassNameW(hwnd, name, 64);
  const std::wstring cls = name;
  return cls == L"TForm1" || cls == L"TApplication" || cls == L"TOleContainer";
}

// Windows of the calling thread, top-level and child; with moduleOnly those of the module's classes alone (the
// system adds windows of its own, such as the thread's input method window, while the thread has any).
inline LONG ThreadWindows(bool moduleOnly = false) {
  struct Counter {
    LONG n = 0;
    bool moduleOnly;
    void Count(HWND hwnd) { n += !moduleOnly || IsModuleWindow(hwnd); }
    static BOOL CALLBACK Child(HWND hwnd, LPARAM p) {
      reinterpret_cast<Counter *>(p)->Count(hwnd);
      return TRUE;
    }
    static BOOL CALLBACK Top(HWND hwnd, LPARAM p) {
      reinterpret_cast<Counter *>(p)->Count(hwnd);
      EnumChildWindows(hwnd, Child, p);
      return TRUE;
    }
  };
  Counter counter;
  counter.moduleOnly = moduleOnly;
  EnumThreadWindows(GetCurrentThreadId(), Counter::Top, reinterpret_cast<LPARAM>(&counter));
  return counter.n;
}

inline LONG ModuleHeapBlocks() {
  LONG blocks = -1;
  UtilTestGetHeapStats(UtilTestFindHeap(L"tsQKOCHeap"), &blocks, nullptr);
  return blocks;
}

inline LifeCounts CountsNow(const SampleServer &server) {
  return LifeCounts{ThreadWindows(), ModuleHeapBlocks(), server.LiveObjects()};
}

inline std::string Describe(const LifeCounts &c) {
  return "windows " + std::to_string(c.windows) + ", heap blocks " + std::to_string(c.blocks) + ", hosted objects " +
         std::to_string(c.hosted);
}

// One kind of object: how the engine would make it, and what one live object of the kind holds beyond the
// module's start (its container window, and a hosted object or none).
struct ObjectKind {
  std::string name;
  std::function<Microsoft::WRL::ComPtr<IQkXObject>()> make;
  LONG windows;
  ULONG hosted;
};

// The files the kinds draw on, written into dir: a sample picture, the same document of the type without view
// interfaces, and the serialisation an object of the picture saves.
class ObjectKinds {
 public:
  ObjectKinds(const QkModule &module, qkengine::Engine &engine, const TempDir &dir) : module_(module), engine_(engine) {
    picture_ = dir.File(L"life.qkpic");
    noView_ = dir.File(L"life.qkpnv");
    ok_ = WritePicture(picture_, kRedGreen) && WritePicture(noView_, kBlueYellow);
    if (ok_) {
      Microsoft::WRL::ComPtr<IQkXObject> source = Bound();
      auto in = StreamOf(FileContentBlock(picture_));
      auto out = StreamOf("");
      ok_ = source && in && out && SUCCEEDED(source->SetParameters(in.Get())) &&
            SUCCEEDED(source->GetParameters(out.Get()));
      if (ok_) serialisation_ = AfterBlock(BytesOf(out.Get()));
      ok_ = ok_ && serialisation_.size() > 12;
    }
  }
  bool Ok() const { return ok_; }

  std::vector<ObjectKind> All() {
    const std::string embedded = Block({"2", "1", "1", "0", ""});
    std::string damaged = serialisation_;
    damaged.resize(12 + 512, '\0');  // a byte count and bytes that are no compound file
    PutU32(&damaged, 8, 512);
    return {
        {"file content, advise connection", [=] { return Loaded(FileContentBlock(picture_)); }, 1, 1},
        {"embedded object, advise connection", [=] { return Loaded(embedded + serialisation_); }, 1, 1},
        {"clone of an object with content",
         [=] {
           Microsoft::WRL::ComPtr<IQkXObject> source = Loaded(FileContentBlock(picture_)), clone;
           if (source) source->Clone(&clone);
           return clone;
         },
         1, 1},
        {"hosted object without view interfaces", [=] { return Loaded(FileContentBlock(noView_)); }, 1, 1},
        {"failed load", [=] { return Loaded(embedded + damaged); }, 1, 0},
        {"ProjectPath set",
         [=] {
           Microsoft::WRL::ComPtr<IQkXObject> object = Bound();
           qk::UniqueBstr option(SysAllocString(L"ProjectPath"));
           qk::UniqueBstr path(SysAllocString(L"C:\\\x041E\x0442\x0447\x0451\x0442\x044B\\life.qkp"));
           if (object) object->SetOptionString(option.get(), path.get());
           return object;
         },
         1, 0},
    };
  }

 private:
  // A new object bound to the engine as the engine binds it.
  Microsoft::WRL::ComPtr<IQkXObject> Bound() const {
    Microsoft::WRL::ComPtr<IQkXObject> object = module_.NewObject();
    if (object) {
      object->SetQKJob(7, engine_.Base());
      object->SetNtfySink(engine_.ObjectSink());
    }
    return object;
  }
  Microsoft::WRL::ComPtr<IQkXObject> Loaded(const std::string &stream) const {
    Microsoft::WRL::ComPtr<IQkXObject> object = Bound();
    auto in = StreamOf(stream);
    if (object && in) object->SetParameters(in.Get());
    return object;
  }

  const QkModule &module_;
  qkengine::Engine &engine_;
  std::wstring picture_, noView_;
  std::string serialisation_;
  bool ok_ = false;
};

}  // namespace contenttest
