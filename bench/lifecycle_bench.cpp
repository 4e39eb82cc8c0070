// Long sessions: 20,000 objects of each kind created and released, with the windows, heap blocks and hosted objects
// the process holds before and after.
#include <cstdio>

#include "bench.h"
#include "objectkinds.h"

using namespace contenttest;

QK_BENCH(object_lifecycle) {
  constexpr int kObjects = 20000;
  SampleServer server;
  if (!server.Loaded() || FAILED(server.Register())) {
    std::printf("  cannot load and register qksample.dll\n");
    return;
  }
  TempDir dir;
  QkModule module;
  qkengine::Engine engine;
  ObjectKinds kinds(module, engine, dir);
  if (!module.Handle() || !kinds.Ok()) {
    std::printf("  cannot load qkoc.qkx or write the sample documents\n");
    return;
  }
  Microsoft::WRL::ComPtr<IClassFactory> factory = module.Factory();  // the module stays in use throughout
  std::printf("  %d objects of each kind, each created, bound, given its content and released\n", kObjects);
  for (const ObjectKind &kind : kinds.All()) {
    kind.make().Reset();
    const LifeCounts start = CountsNow(server);
    LONG live = 0;  // windows while one object of the kind lives, seen every 1000 objects
    double seconds = QkMedianSeconds(1, [&] {
      for (int i = 0; i < kObjects; ++i) {
        Microsoft::WRL::ComPtr<IQkXObject> object = kind.make();
        if (i % 1000 == 0) live = std::max(live, ThreadWindows());
      }
    });
    const LifeCounts end = CountsNow(server);
    std::printf("  %-38s %7.3f ms each\n    start: %s\n    end:   %s\n    windows while one lives: %ld\n",
                kind.name.c_str(), seconds * 1000.0 / kObjects, Describe(start).c_str(), Describe(end).c_str(), live);
  }
  factory.Reset();
  std::printf("  DllCanUnloadNow after the run: %s\n", module.CanUnloadNow() == S_OK ? "S_OK" : "S_FALSE");
  server.Unregister();
}
