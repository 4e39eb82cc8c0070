// The module's memory in its TSUT24 heap: accounting over an object's life, and exhaustion at each construction step.
#include <gtest/gtest.h>
#include <windows.h>

#include "qkengine.h"
#include "qkmodule.h"
#include "qkstream.h"
#include "tsut24_test.h"

using Microsoft::WRL::ComPtr;

namespace {

// Counts the live blocks of the module's named heap around a piece of work; equal counts before
// and after mean that nothing was left behind. The first test does this over an object's full use,
// the second while allocations are made to fail. The allocation limit is shared state outside the
// tests: it is set just before the call under test and lifted with -1 right after. A module must
// be loaded before the heap is looked up, and one object made and released before the first count.
// A count of -1 means that no statistics were stored.
LONG LiveBlocks() {
  HANDLE heap = UtilTestFindHeap(L"tsQKOCHeap");
  LONG blocks = -1;
  UtilTestGetHeapStats(heap, &blocks, nullptr);
  return blocks;
}

// Lifts the limit on every way out of the test, including the early return of a failed ASSERT.
struct LimitGuard {
  ~LimitGuard() { UtilTestSetAllocLimit(-1); }
};

TEST(ModuleMemory, AnObjectsLifeLeavesNoBlockBehind) {
  QkModule module;
  qkengine::Engine engine;
  ASSERT_NE(nullptr, UtilTestFindHeap(L"tsQKOCHeap"));
  // Warm up: the first object creates the hidden window's bookkeeping, which lives until unload.
  module.NewObject().Reset();
  LONG before = LiveBlocks();
  {
    // Declared in the inner block so that the object and both streams are released before the
    // final count.
    ComPtr<IQkXObject> object = module.NewObject();
    ASSERT_TRUE(object);
    EXPECT_GT(LiveBlocks(), before) << "the object itself lives in the module's heap";
    object->SetQKJob(3, engine.Base());
    object->SetNtfySink(engine.ObjectSink());
    // Five fields, each closed by the byte 0x17, and then one zero byte. The literals are split
    // because a hex escape takes in all hex digits that follow: "\x170" would be read as a single
    // character. The zero is appended separately since it would end a plain literal.
    auto in = StreamOf(std::string("2\x17"
                                   "0\x17"
                                   "0\x17"
                                   "2\x17"
                                   "Name\x17") +
                       '\0');
    object->SetParameters(in.Get());
    auto out = StreamOf("");
    object->GetParameters(out.Get());
    IQkXObject *clone = nullptr;
    ASSERT_EQ(S_OK, object->Clone(&clone));
    clone->Release();
  }
  EXPECT_EQ(before, LiveBlocks());
}

TEST(ModuleMemory, ExhaustedHeapGivesOutOfMemoryAtEachConstructionStep) {
  QkModule module;
  LimitGuard guard;
  // These are obtained while memory is available, so the failures below belong to the calls under
  // test.
  ComPtr<IClassFactory> factory = module.Factory();
  ComPtr<IQkXInterface> root = module.Root();
  ComPtr<IQkXEnumObjects> enumerator = module.Enumerator();
  ASSERT_TRUE(factory && root && enumerator);
  module.NewObject().Reset();  // warm-up as above
  LONG before = LiveBlocks();

  UtilTestSetAllocLimit(0);
  // The marker value shows that a failing call itself sets the result to null.
  void *p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_OUTOFMEMORY, module.GetClassObject(CLSID_QkXOleContainer, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_OUTOFMEMORY, factory->CreateInstance(nullptr, IID_IQkXInterface, &p));
  EXPECT_EQ(nullptr, p);
  p = reinterpret_cast<void *>(0xdeadbeef);
  EXPECT_EQ(E_OUTOFMEMORY, root->QueryInterface(IID_IQkXEnumObjects, &p));
  EXPECT_EQ(nullptr, p);
  UtilTestSetAllocLimit(-1);
  EXPECT_EQ(before, LiveBlocks());

  // The object takes several blocks: exhaust the heap after each of them in turn.
  for (LONG limit = 0; limit < 12; ++limit) {
    // The enumerator needs memory too, so a new one is made before the limit applies.
    ComPtr<IQkXEnumObjects> e = module.Enumerator();
    ComPtr<IQkXObject> object;
    LONG done = -1;
    UtilTestSetAllocLimit(limit);
    HRESULT hr = e->Next(1, object.GetAddressOf(), &done);
    UtilTestSetAllocLimit(-1);
    // A limit of 3, for example, lets three allocations through and fails the fourth. The number
    // of blocks an object needs is not fixed here: once the limit covers them the call must
    // succeed, and below that it must report the failure, a count of 0 and no object.
    if (hr == S_OK && done == 1) {
      EXPECT_TRUE(object) << "limit " << limit;
      object.Reset();
    } else {
      EXPECT_EQ(E_OUTOFMEMORY, hr) << "limit " << limit;
      EXPECT_EQ(0, done);
      EXPECT_FALSE(object);
    }
    e.Reset();
    EXPECT_EQ(before, LiveBlocks()) << "limit " << limit << ": nothing left allocated";
  }
  // These references alone would keep the module from reporting that it can be unloaded.
  factory.Reset();
  root.Reset();
  enumerator.Reset();
  EXPECT_EQ(S_OK, module.CanUnloadNow());
}

}  // namespace
