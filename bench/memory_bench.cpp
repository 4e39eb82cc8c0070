// What the memory routing costs: a create-bind-save-release cycle with the routed module and with the default
// allocator.
#include <cstdio>
#include <string>

#include "bench.h"
#include "qkengine.h"
#include "extloader.h"
#include "hostutil.h"

using Microsoft::WRL::ComPtr;

namespace {

// Times the same object cycle in two builds of the module, so that the difference shows what their
// allocators cost. Each call loads one module, runs the cycles once untimed and then takes the
// median of five timed runs. A module that cannot be loaded gives 0 seconds.
double CycleSeconds(const std::wstring &path, int cycles) {
  ExtensionModule module;
  if (module.Load(path) != ExtensionModule::Loaded::Yes) {
    std::printf("  cannot load %ls\n", path.c_str());
    return 0;
  }
  qkengine::Engine engine;
  ComPtr<IQkXInterface> root;
  module.Root(&root);
  // Five entries, each ended by 0x17. The literals are split so that a digit after \x17 is not
  // read as part of the escape, and the closing NUL is added apart because the constructor from a
  // C string stops at the first NUL.
  const std::string stored = std::string(
                                 "2\x17"
                                 "0\x17"
                                 "1\x17"
                                 "1\x17"
                                 "c:\\no such file.bmp\x17") +
                             '\0';
  auto cycle = [&] {
    for (int i = 0; i < cycles; ++i) {
      ComPtr<IQkXEnumObjects> e;
      EnumeratorOf(root.Get(), &e);
      ComPtr<IQkXObject> object;
      e->Next(1, object.GetAddressOf(), nullptr);
      BindObject(object.Get(), nullptr, 1, engine.Base(), engine.ObjectSink());
      auto in = StreamOf(stored);
      object->SetParameters(in.Get());
      auto out = StreamOf("");
      object->GetParameters(out.Get());
    }
  };
  cycle();  // warm-up
  double t = QkMedianSeconds(5, cycle);
  root.Reset();
  return t;
}

}  // namespace

QK_BENCH(memory_routing) {
  const int cycles = 5000;
  double routed = CycleSeconds(ExeDir() + L"\\qkoc.qkx", cycles);
  double plain = CycleSeconds(ExeDir() + L"\\qkoc_plain.qkx", cycles);
  std::printf("  create-bind-load-save-release cycle, %d cycles, median of 5 runs\n", cycles);
  std::printf("  routed into tsQKOCHeap   %8.2f us per cycle\n", routed / cycles * 1e6);
  std::printf("  default allocator        %8.2f us per cycle\n", plain / cycles * 1e6);
  // A plain time of 0 means that module did not load, and there is nothing to divide by.
  if (plain > 0) std::printf("  ratio routed / default   %8.3f\n", routed / plain);
}
