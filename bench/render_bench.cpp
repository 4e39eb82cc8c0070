// What drawing and storing cost: Show against the hosted object's own Draw, and a save-load cycle of large embedded
// pictures against a plain stream copy.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "contenttest.h"
#include "qkengine.h"
#include "extloader.h"
#include "hostutil.h"
#include "qkown.h"
#include "qkstream.h"
#include "surface.h"

using Microsoft::WRL::ComPtr;

namespace {

// A picture document of width x height cells in a spread of colours.
std::string PictureText(int width, int height) {
  contenttest::PictureSpec picture = {width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.cells.push_back(RGB(x * 255 / width, y * 255 / height, (x + y) * 8 % 256));
  return contenttest::PictureText(picture);
}

// The sample server of the build, registered for the run; false when it cannot be.
bool Ready(const contenttest::SampleServer &server) {
  if (server.Loaded() && SUCCEEDED(server.Register())) return true;
  std::printf("  cannot register qksample.dll\n");
  return false;
}

ComPtr<IQkXObject> BoundObject(const ExtensionModule &module, qkengine::Engine &engine) {
  ComPtr<IQkXInterface> root;
  ComPtr<IQkXObject> object;
  LONG got = 0;
  if (SUCCEEDED(module.Root(&root))) NextObject(root.Get(), &object, &got);
  if (object) BindObject(object.Get(), nullptr, 1, engine.Base(), engine.ObjectSink());
  return object;
}

// The hosted object's serialisation: signature, draw aspect, byte count, then a compound file of
// the sample picture class holding a small picture and a padding stream, so that the whole
// object takes `bytes`. (The sample server reads pictures of at most 1024 x 1024 cells, about
// 7 MiB of text; the padding stands for the rest of a large document and goes along with every
// save, since the server rewrites only its own stream.)
std::string LargeSerialisation(const CLSID &clsid, size_t bytes) {
  ComPtr<ILockBytes> lockBytes;
  ComPtr<IStorage> storage;
  ComPtr<IStream> picture, padding;
  std::string text = PictureText(16, 16);
  std::vector<char> fill(bytes, 'p');
  ULONG written = 0;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &lockBytes)) ||
      FAILED(StgCreateDocfileOnILockBytes(lockBytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                          &storage)) ||
      FAILED(WriteClassStg(storage.Get(), clsid)) ||
      FAILED(storage->CreateStream(L"QkPicture", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &picture)) ||
      FAILED(picture->Write(text.data(), static_cast<ULONG>(text.size()), &written)) ||
      FAILED(storage->CreateStream(L"QkPadding", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &padding)))
    return {};
  ULARGE_INTEGER size;
  size.QuadPart = fill.size();
  padding->SetSize(size);
  if (!fill.empty() && FAILED(padding->Write(fill.data(), static_cast<ULONG>(fill.size()), &written))) return {};
  picture.Reset();
  padding.Reset();
  if (FAILED(storage->Commit(STGC_DEFAULT))) return {};
  storage.Reset();
  return SerialisationOf(lockBytes.Get());
}

LONGLONG StreamSize(IStream *s) {
  STATSTG st = {};
  return SUCCEEDED(s->Stat(&st, STATFLAG_NONAME)) ? static_cast<LONGLONG>(st.cbSize.QuadPart) : -1;
}

}  // namespace

// Show against the hosted object's own Draw of the same rectangle, for a picture that is cheap
// to draw (the module's share shows) and one of many cells (a more usual drawing). The two are
// measured in alternation so that drift of the machine touches both alike.
QK_BENCH(render_show) {
  contenttest::SampleServer server;
  if (!Ready(server)) return;
  ExtensionModule module;
  module.Load(ExeDir() + L"\\qkoc.qkx");
  qkengine::Engine engine;
  const int width = 400, height = 300, frames = 400, runs = 7;
  std::printf("  %d x %d frame, %d frames a run, median of %d runs\n", width, height, frames, runs);
  std::printf("  %12s %14s %14s %8s %16s\n", "picture", "Show", "Draw", "ratio", "module's share");
  contenttest::TempDir dir;
  const std::wstring path = dir.File(L"render.qkpic");
  // Both pictures are 4:3 like the frame, so Show draws into the whole frame, as Draw does here.
  for (const SIZE cells : {SIZE{4, 3}, SIZE{32, 24}}) {
    if (!WriteBytes(path, PictureText(cells.cx, cells.cy))) {
      std::printf("  cannot write %ls\n", path.c_str());
      return;
    }
    ComPtr<IQkXObject> object = BoundObject(module, engine);
    auto in = StreamOf(FileContentBlock(path));
    object->SetParameters(in.Get());
    ComPtr<IViewObject> view;
    if (auto picture = server.Newest()) picture.As(&view);
    if (!view) {
      std::printf("  the object got no hosted picture\n");
      break;
    }
    Surface surface(width, height);
    RECT frame = {0, 0, width, height};
    RECTL bounds = {0, 0, width, height};
    auto show = [&] {
      for (int i = 0; i < frames; ++i) object->Show(surface.Dc(), &frame, 0, nullptr, 0, 1, 0);
    };
    auto draw = [&] {
      for (int i = 0; i < frames; ++i)
        view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, surface.Dc(), surface.Dc(), &bounds, nullptr, nullptr, 0);
    };
    show();
    draw();
    std::vector<double> tShow, tDraw;
    for (int r = 0; r < runs; ++r) {
      tShow.push_back(QkMedianSeconds(1, show) / frames);
      tDraw.push_back(QkMedianSeconds(1, draw) / frames);
    }
    std::sort(tShow.begin(), tShow.end());
    std::sort(tDraw.begin(), tDraw.end());
    double s = tShow[runs / 2], d = tDraw[runs / 2];
    char name[32];
    std::snprintf(name, sizeof name, "%ld x %ld", cells.cx, cells.cy);
    std::printf("  %12s %11.2f us %11.2f us %8.3f %13.2f us\n", name, s * 1e6, d * 1e6, d > 0 ? s / d : 0.0,
                (s - d) * 1e6);
  }
}

// The best a container can do on this platform with the same object, measured beside the module: save =
// OleSave into the object's own storage, SaveCompleted, Commit, one Write of the storage's bytes into a stream
// sized first; load = one Read into a fresh HGLOBAL, lock bytes and StgOpenStorageOnILockBytes on it, OleLoad.
class ContainerFloor {
 public:
  explicit ContainerFloor(const std::string &file) : file_(file) { Load(); }
  bool Ready() const { return object_ != nullptr; }
  void Save() {
    ComPtr<IPersistStorage> persist;
    if (FAILED(object_.As(&persist))) return;
    OleSave(persist.Get(), storage_.Get(), TRUE);
    persist->SaveCompleted(nullptr);
    storage_->Commit(STGC_DEFAULT);
    STATSTG stat = {};
    HGLOBAL global = nullptr;
    lockBytes_->Stat(&stat, STATFLAG_NONAME);
    GetHGlobalFromILockBytes(lockBytes_.Get(), &global);
    out_ = StreamOf("");
    out_->SetSize(stat.cbSize);
    ULONG done = 0;
    qk::GlobalLockGuard bytes(global);
    out_->Write(bytes.get(), static_cast<ULONG>(stat.cbSize.QuadPart), &done);
  }
  void Load() {
    if (!in_) in_ = StreamOf(file_);
    LARGE_INTEGER zero = {};
    in_->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (object_) object_->Close(OLECLOSE_NOSAVE);
    object_.Reset();
    storage_.Reset();
    lockBytes_.Reset();
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, file_.size());
    ULONG done = 0;
    {
      qk::GlobalLockGuard bytes(global);
      in_->Read(bytes.get(), static_cast<ULONG>(file_.size()), &done);
    }
    if (FAILED(CreateILockBytesOnHGlobal(global, TRUE, &lockBytes_)) ||
        FAILED(StgOpenStorageOnILockBytes(lockBytes_.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          &storage_)))
      return;
    OleLoad(storage_.Get(), IID_IOleObject, nullptr, IID_PPV_ARGS_Helper(object_.GetAddressOf()));
  }
  ~ContainerFloor() {
    if (object_) object_->Close(OLECLOSE_NOSAVE);
  }

 private:
  std::string file_;
  ComPtr<IStream> in_, out_;
  ComPtr<ILockBytes> lockBytes_;
  ComPtr<IStorage> storage_;
  ComPtr<IOleObject> object_;
};

QK_BENCH(render_store) {
  contenttest::SampleServer server;
  if (!Ready(server)) return;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"QkSample.Picture.1", &clsid))) {
    std::printf("  the sample picture class is not registered\n");
    return;
  }
  ExtensionModule module;
  module.Load(ExeDir() + L"\\qkoc.qkx");
  qkengine::Engine engine;
  std::printf(
      "  GetParameters (save) and SetParameters (load) of one object against the container floor: the same\n"
      "  object saved into its own storage and written with one Write, and read with one Read into a block that\n"
      "  the platform's storage opens and OleLoad loads; interleaved, medians\n");
  std::printf("  %8s %10s %9s %9s %9s %9s %7s %7s %9s %8s\n", "object", "stream", "save", "floor", "load", "floor",
              "save x", "load x", "load/MiB", "load/save");
  double perMib16 = 0;
  for (size_t mib : {1, 16, 64}) {
    std::string serialisation = LargeSerialisation(clsid, mib << 20);
    std::string stored = contenttest::Block({"2", "1", "1", "0", ""}) + serialisation;
    if (stored.size() < (mib << 20)) {
      std::printf("  cannot make a %zu MiB object\n", mib);
      continue;
    }
    ComPtr<IQkXObject> object = BoundObject(module, engine);
    {
      auto in = StreamOf(stored);
      object->SetParameters(in.Get());
    }
    ComPtr<IStream> saved;
    auto save = [&] {
      saved = StreamOf("");
      object->GetParameters(saved.Get());
    };
    auto load = [&] {
      LARGE_INTEGER zero = {};
      saved->Seek(zero, STREAM_SEEK_SET, nullptr);
      object->SetParameters(saved.Get());
    };
    ContainerFloor floor(serialisation.substr(12));
    if (!floor.Ready()) {
      std::printf("  %zu MiB: the floor's object did not load\n", mib);
      continue;
    }
    save();  // warm-up, and a check that the object survives its own round trip
    load();
    save();
    LONGLONG streamBytes = StreamSize(saved.Get());
    if (streamBytes < static_cast<LONGLONG>(mib << 20)) {
      std::printf("  %zu MiB: the object saved only %lld bytes (its hosted object was not loaded)\n", mib, streamBytes);
      continue;
    }
    const int runs = mib >= 64 ? 5 : 9;
    std::vector<double> tSave, tLoad, fSave, fLoad;
    for (int r = 0; r < runs; ++r) {
      tSave.push_back(QkMedianSeconds(1, save));
      fSave.push_back(QkMedianSeconds(1, [&] { floor.Save(); }));
      tLoad.push_back(QkMedianSeconds(1, load));
      fLoad.push_back(QkMedianSeconds(1, [&] { floor.Load(); }));
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    double s = median(tSave), fs = median(fSave), l = median(tLoad), fl = median(fLoad);
    double perMib = l * 1e3 / static_cast<double>(mib);
    if (mib == 16) perMib16 = perMib;
    std::printf("  %4zu MiB %10lld %6.1f ms %6.1f ms %6.1f ms %6.1f ms %7.2f %7.2f %6.2f ms %8.2f\n", mib, streamBytes,
                s * 1e3, fs * 1e3, l * 1e3, fl * 1e3, fs > 0 ? s / fs : 0.0, fl > 0 ? l / fl : 0.0, perMib,
                s > 0 ? l / s : 0.0);
    if (mib == 64 && perMib16 > 0) std::printf("  load per MiB at 64 MiB against 16 MiB: %.2f\n", perMib / perMib16);
    saved.Reset();
  }
  std::printf("  (targets: save x and load x at most 1.3, load/save at 64 MiB at most 1.5, per MiB at most 1.3)\n");
}
