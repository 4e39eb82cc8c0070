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
      "  GetParameters then SetParameters of one object (the hosted object saved, then loaded\n"
      "  anew) against writing the same bytes into a memory stream and reading them back\n");
  std::printf("  %10s %10s %12s %12s %12s %8s\n", "object", "stream", "save", "load", "plain copy", "ratio");
  for (size_t mib : {1, 16, 64}) {
    std::string stored = contenttest::Block({"2", "1", "1", "0", ""}) + LargeSerialisation(clsid, mib << 20);
    if (stored.size() < (mib << 20)) {
      std::printf("  cannot make a %zu MiB object\n", mib);
      continue;
    }
    ComPtr<IQkXObject> object = BoundObject(module, engine);
    {
      auto in = StreamOf(stored);
      object->SetParameters(in.Get());
    }
    LONGLONG streamBytes = 0;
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
    std::vector<char> buffer(stored.size());
    auto copy = [&] {
      auto s = StreamOf("");
      ULONG done = 0;
      s->Write(stored.data(), static_cast<ULONG>(stored.size()), &done);
      LARGE_INTEGER zero = {};
      s->Seek(zero, STREAM_SEEK_SET, nullptr);
      s->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &done);
    };
    const int repeats = mib >= 64 ? 3 : 5;
    save();  // warm-up, and a check that the object survives its own round trip
    load();
    save();
    streamBytes = StreamSize(saved.Get());
    if (streamBytes < static_cast<LONGLONG>(mib << 20)) {
      std::printf("  %zu MiB: the object saved only %lld bytes (its hosted object was not loaded)\n", mib, streamBytes);
      continue;
    }
    double tSave = QkMedianSeconds(repeats, save), tLoad = QkMedianSeconds(repeats, load);
    double tCopy = QkMedianSeconds(repeats, copy);
    double ratio = tCopy > 0 ? (tSave + tLoad) / tCopy : 0;
    std::printf("  %6zu MiB %10lld %9.1f ms %9.1f ms %9.1f ms %8.1f\n", mib, streamBytes, tSave * 1e3, tLoad * 1e3,
                tCopy * 1e3, ratio);
    saved.Reset();
  }
  std::printf("  (median of 5 runs, 3 for 64 MiB; the plain copy is one Write and one Read of the bytes)\n");
}
