// Module entry, class factory, extension root and enumerator, tested through the exports as the engine uses them.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qkmodule.h"
#include "qkown.h"
#include "tsct24_test.h"
#include "tsut24_test.h"

using Microsoft::WRL::ComPtr;

namespace {

// Drives the module through its exports and follows the chain from class factory to extension
// root, enumerator and object. The fixture gives each test its own QkModule, and the references a
// test takes must be gone before that module is. Two observations recur: reference counts, and
// CanUnloadNow, which answers S_FALSE while something is still held. Output slots are often preset
// to 0xdeadbeef to tell a slot that was set to null from one left untouched. The last test does
// without the fixture, because it has to observe loading and unloading themselves.
class ModuleTest : public ::testing::Test {
 protected:
  QkModule module;
};

TEST_F(ModuleTest, ExportsUnderPlainNames) {
  ASSERT_NE(nullptr, module.Handle());
  EXPECT_NE(nullptr, GetProcAddress(module.Handle(), "DllGetClassObject"));
  EXPECT_NE(nullptr, GetProcAddress(module.Handle(), "DllCanUnloadNow"));
  EXPECT_EQ(nullptr, GetProcAddress(module.Handle(), "DllRegisterServer"));
}

TEST_F(ModuleTest, WrongClassIdentifierFails) {
  IID other = CLSID_QkXOleContainer;
  // Only the first field differs from the real identifier, so a comparison that left it out would
  // accept this one.
  other.Data1 = 0x3CBAE4E1;
  void *p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_FAIL, module.GetClassObject(other, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_FAIL, module.GetClassObject(IID_IUnknown, IID_IUnknown, &p));
  EXPECT_EQ(nullptr, p);
}

TEST_F(ModuleTest, ClassObjectAnswersOnlyUnknownAndClassFactory) {
  void *p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_NOINTERFACE, module.GetClassObject(CLSID_QkXOleContainer, IID_IQkXObject, &p));
  EXPECT_EQ(nullptr, p);
  // A refused request must not leave a factory behind that would keep the module loaded.
  EXPECT_EQ(S_OK, module.CanUnloadNow());
  for (const IID *iid : {&IID_IUnknown, &IID_IClassFactory}) {
    IUnknown *unk = nullptr;
    ASSERT_EQ(S_OK, module.GetClassObject(CLSID_QkXOleContainer, *iid, reinterpret_cast<void **>(&unk)));
    EXPECT_EQ(S_FALSE, module.CanUnloadNow());
    // Release returning 0 shows that the caller held the sole reference.
    EXPECT_EQ(0u, unk->Release());
    EXPECT_EQ(S_OK, module.CanUnloadNow());
  }
}

TEST_F(ModuleTest, EveryCallMakesANewFactory) {
  ComPtr<IClassFactory> a = module.Factory(), b = module.Factory();
  ASSERT_TRUE(a && b);
  // Both factories are alive at this point, so different addresses do mean different objects.
  EXPECT_NE(a.Get(), b.Get());
}

TEST_F(ModuleTest, CreateInstanceRefusesAggregationAndOtherInterfaces) {
  ComPtr<IClassFactory> f = module.Factory();
  ASSERT_TRUE(f);
  // The rows fix the order of the checks: an outer object together with IID_IUnknown gives
  // E_NOINTERFACE, so the interface is judged before aggregation. Even IUnknown is refused without
  // an outer object; IQkXInterface is the one identifier accepted here.
  struct {
    bool outer;
    const IID *iid;
    HRESULT expected;
  } cases[] = {
      {false, &IID_IUnknown, E_NOINTERFACE}, {true, &IID_IQkXInterface, CLASS_E_NOAGGREGATION},
      {true, &IID_IUnknown, E_NOINTERFACE},  {false, &IID_IQkXEnumObjects, E_NOINTERFACE},
      {false, &IID_IQkXInterface, S_OK},
  };
  // Any valid non-null pointer will do as the outer object, so the factory stands in for one.
  IUnknown *outer = f.Get();
  for (auto &c : cases) {
    void *p = reinterpret_cast<void *>(0xdeadbeef);
    EXPECT_EQ(c.expected, f->CreateInstance(c.outer ? outer : nullptr, *c.iid, &p));
    if (c.expected == S_OK) {
      ASSERT_NE(nullptr, p);
      static_cast<IUnknown *>(p)->Release();
    } else {
      EXPECT_EQ(nullptr, p);
    }
  }
}

TEST_F(ModuleTest, LockServerChangesNothing) {
  {
    ComPtr<IClassFactory> f = module.Factory();
    EXPECT_EQ(S_OK, f->LockServer(TRUE));
    // Two locks are left without an unlock, yet the module reports itself free once the factory is
    // released: locks do not count as references.
    EXPECT_EQ(S_OK, f->LockServer(TRUE));
  }
  EXPECT_EQ(S_OK, module.CanUnloadNow());
}

TEST_F(ModuleTest, CanUnloadNowFollowsEveryKindOfReference) {
  EXPECT_EQ(S_OK, module.CanUnloadNow());
  ComPtr<IClassFactory> f = module.Factory();
  ComPtr<IQkXInterface> root = module.Root();
  ComPtr<IQkXEnumObjects> e = module.Enumerator();
  ComPtr<IQkXObject> object = module.NewObject();
  ASSERT_TRUE(f && root && e && object);
  int held = 4;
  // The check comes before the release, so each kind is tested with fewer others beside it; when
  // the object's turn comes it is the only one left holding the module.
  auto release = [&](auto &p) {
    EXPECT_EQ(S_FALSE, module.CanUnloadNow()) << held << " kinds held";
    p.Reset();
    --held;
  };
  release(f);
  release(root);
  release(e);
  release(object);
  EXPECT_EQ(S_OK, module.CanUnloadNow());
}

TEST_F(ModuleTest, RootAnswersItsIdentityAndANewEnumeratorEachTime) {
  ComPtr<IQkXInterface> root = module.Root();
  ASSERT_TRUE(root);
  ComPtr<IUnknown> unk;
  ASSERT_EQ(S_OK, root->QueryInterface(IID_PPV_ARGS(unk.GetAddressOf())));
  // COM identity: asking one object for IUnknown must give the same pointer each time, because
  // callers compare these pointers to tell objects apart.
  EXPECT_EQ(static_cast<IUnknown *>(root.Get()), unk.Get());
  void *p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_NOINTERFACE, root->QueryInterface(IID_IDispatch, &p));
  EXPECT_EQ(nullptr, p);

  ComPtr<IQkXEnumObjects> a, b;
  ASSERT_EQ(S_OK, root->QueryInterface(IID_PPV_ARGS(a.GetAddressOf())));
  ASSERT_EQ(S_OK, root->QueryInterface(IID_PPV_ARGS(b.GetAddressOf())));
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(1u, RefCountOf(a.Get()));  // the caller holds the only reference
  ComPtr<IQkXObject> oa, ob;
  LONG na = 0, nb = 0;
  // Each enumerator keeps its own position: taking the object from a does not use up the one b has
  // to offer.
  EXPECT_EQ(S_OK, a->Next(1, oa.GetAddressOf(), &na));
  EXPECT_EQ(S_OK, b->Next(1, ob.GetAddressOf(), &nb));
  EXPECT_EQ(1, na);
  EXPECT_EQ(1, nb);
  EXPECT_TRUE(oa && ob);
  EXPECT_NE(oa.Get(), ob.Get());
}

TEST_F(ModuleTest, EnumeratorHandsOutOneObjectUntilReset) {
  ComPtr<IQkXEnumObjects> e = module.Enumerator();
  ASSERT_TRUE(e);
  ComPtr<IQkXObject> first, second, third;
  LONG n = -1;
  EXPECT_EQ(S_OK, e->Next(1, first.GetAddressOf(), &n));
  EXPECT_EQ(1, n);
  ASSERT_TRUE(first);
  EXPECT_EQ(1u, RefCountOf(first.Get()));
  n = -1;
  // An exhausted enumerator still answers S_OK, even when asked for five. A caller has to look at
  // the count or the slot to learn that nothing came; presetting n to -1 shows that the 0 was
  // really written.
  EXPECT_EQ(S_OK, e->Next(5, second.GetAddressOf(), &n));
  EXPECT_EQ(0, n);
  EXPECT_FALSE(second);
  EXPECT_EQ(S_OK, e->Next(1, second.GetAddressOf(), nullptr));  // no count slot
  EXPECT_FALSE(second);
  EXPECT_EQ(S_OK, e->Reset());
  EXPECT_EQ(S_OK, e->Next(1, third.GetAddressOf(), &n));
  EXPECT_EQ(1, n);
  ASSERT_TRUE(third);
  // The first object is still held, so a different address proves that the reset enumerator made a
  // new one.
  EXPECT_NE(first.Get(), third.Get());
}

TEST_F(ModuleTest, NextReleasesWhatTheSlotHeld) {
  ComPtr<IQkXObject> held = module.NewObject();
  ASSERT_TRUE(held);
  IQkXObject *slot = held.Get();
  // Gives the slot a reference of its own, making two. Next drops that one when it stores the new
  // object, which brings the count back to 1. The slot must therefore hold null or an owned
  // reference on entry; an uninitialised pointer would be released too.
  slot->AddRef();
  EXPECT_EQ(2u, RefCountOf(held.Get()));
  ComPtr<IQkXEnumObjects> e = module.Enumerator();
  ASSERT_EQ(S_OK, e->Next(1, &slot, nullptr));
  EXPECT_NE(held.Get(), slot);
  EXPECT_EQ(1u, RefCountOf(held.Get()));
  slot->Release();
}

TEST_F(ModuleTest, SkipSucceedsOnlyWhenItLeavesTheStart) {
  ComPtr<IQkXEnumObjects> e = module.Enumerator();
  // Position 0 is the start. Skip(0) stays there and succeeds; Skip(1) would leave it, so it fails
  // and goes back to 0.
  EXPECT_EQ(S_OK, e->Skip(0));
  EXPECT_EQ(E_FAIL, e->Skip(1));
  ComPtr<IQkXObject> o;
  LONG n = 0;
  EXPECT_EQ(S_OK, e->Next(1, o.GetAddressOf(), &n));
  EXPECT_EQ(1, n);                        // the failed skip rewound the enumerator
  EXPECT_EQ(S_OK, e->Skip(0xFFFFFFFFu));  // 1 + (-1) is the start again
  o.Reset();
  EXPECT_EQ(S_OK, e->Next(1, o.GetAddressOf(), &n));
  EXPECT_EQ(1, n);
  // The position is 1 after the last Next, so this aims at 3 and fails. It also rewinds, which is
  // why Skip(0) succeeds afterwards.
  EXPECT_EQ(E_FAIL, e->Skip(2));
  EXPECT_EQ(S_OK, e->Skip(0));
}

TEST_F(ModuleTest, EnumeratorCloneIsNotOffered) {
  ComPtr<IQkXEnumObjects> e = module.Enumerator();
  IQkXEnumObjects *slot = reinterpret_cast<IQkXEnumObjects *>(0xdeadbeef);
  EXPECT_EQ(E_NOTIMPL, e->Clone(&slot));
  // Unlike QueryInterface below, Clone leaves the caller's slot untouched when it refuses.
  EXPECT_EQ(reinterpret_cast<IQkXEnumObjects *>(0xdeadbeef), slot);
  void *p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(IID_IQkXInterface, &p));
  EXPECT_EQ(nullptr, p);
}

TEST_F(ModuleTest, CountsReturnExactlyAfterReferencesOnManyThreads) {
  ComPtr<IClassFactory> f = module.Factory();
  ComPtr<IQkXEnumObjects> e = module.Enumerator();
  ComPtr<IQkXObject> o = module.NewObject();
  ASSERT_TRUE(f && e && o);
  // The counts are compared with these starting values, read before any thread runs.
  ULONG startF = RefCountOf(f.Get()), startE = RefCountOf(e.Get()), startO = RefCountOf(o.Get());
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop variable t is captured by value because it changes while the threads start. Threads
    // 0, 3 and 6 work on the factory, 1, 4 and 7 on the enumerator, 2 and 5 on the object, so each
    // count is contended by at least two threads. A non-atomic increment would lose updates and
    // leave a count off at the end.
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      IUnknown *target = t % 3 == 0   ? static_cast<IUnknown *>(f.Get())
                         : t % 3 == 1 ? static_cast<IUnknown *>(e.Get())
                                      : static_cast<IUnknown *>(o.Get());
      for (int i = 0; i < 20000; ++i) {
        target->AddRef();
        target->AddRef();
        target->Release();
        target->Release();
      }
    });
  }
  // The threads spin until this is set, so they overlap rather than run one after another. They
  // must be joined before the counts are read.
  go = true;
  for (auto &t : threads) t.join();
  EXPECT_EQ(startF, RefCountOf(f.Get()));
  EXPECT_EQ(startE, RefCountOf(e.Get()));
  EXPECT_EQ(startO, RefCountOf(o.Get()));
  f.Reset();
  e.Reset();
  o.Reset();
  EXPECT_EQ(S_OK, module.CanUnloadNow());
}

// The load and unload sequences, seen in the calls the module makes on the maker's libraries.
TEST(ModuleLifecycle, LoadsServesAndUnloadsTwiceInOneProcess) {
  // The second cycle shows that the first unload left nothing behind that disturbs a new load.
  for (int cycle = 0; cycle < 2; ++cycle) {
    UtilTestClearLog();
    CtlTestClearLog();
    LONG jobs0 = 0, heaps0 = 0;
    // Later counts are compared with these, since other users in the process may have jobs and
    // heaps of their own.
    UtilTestGetCounts(&jobs0, &heaps0);
    {
      QkModule module;
      ASSERT_NE(nullptr, module.Handle()) << "cycle " << cycle;
      LONG jobs = 0, heaps = 0;
      UtilTestGetCounts(&jobs, &heaps);
      EXPECT_EQ(jobs0 + 1, jobs);
      EXPECT_EQ(heaps0 + 1, heaps);
      ComPtr<IQkXObject> o = module.NewObject();
      ASSERT_TRUE(o) << "cycle " << cycle;
      qk::UniqueBstr name;
      EXPECT_EQ(S_OK, o->GetName(name.put()));
      EXPECT_STREQ(L"OLECONT", name.get());
      // The object has to go before the block ends, because its code is in the module that is
      // unloaded there.
      o.Reset();
      EXPECT_EQ(S_OK, module.CanUnloadNow());
    }
    LONG jobs1 = 0, heaps1 = 0;
    UtilTestGetCounts(&jobs1, &heaps1);
    EXPECT_EQ(jobs0, jobs1) << "the job is closed at unload";
    EXPECT_EQ(heaps0, heaps1) << "the heap is deleted at unload";

    std::wstring path = QkModule::Path();
    // The order is part of the expectation: the job is opened before the heap, and at unload the
    // heap is deleted before the job is closed. The whole log is compared, so one extra or missing
    // call fails the test.
    std::wstring expected =
        L"UtilJobOpen tsqk24oc.qkx 0\n"
        L"UtilHeapCreate tsqk24oc.qkx tsQKOCHeap 384\n"
        L"UtilModuleOnAttach " +
        path +
        L"\n"
        L"UtilModuleOnDetach " +
        path +
        L"\n"
        L"UtilHeapDelete tsQKOCHeap\n"
        L"UtilJobClose tsqk24oc.qkx\n";
    EXPECT_EQ(expected, UtilTestLog()) << "cycle " << cycle;
    // The expected line is exactly 16 characters long with its newline, so only the first call is
    // compared and later ones are ignored.
    EXPECT_EQ(L"CtlGetVersion 1\n", CtlTestLog().substr(0, 16)) << "cycle " << cycle;
  }
}

}  // namespace
