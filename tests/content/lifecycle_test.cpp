// Objects created and released by the hundred: each takes its container (window, hosted object, storage) with it.
#include <gtest/gtest.h>
#include <windows.h>

#include "objectkinds.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Loaded()) << "qksample.dll beside the tests";
    ASSERT_NE(nullptr, module.Handle()) << "qkoc.qkx beside the tests";
    ASSERT_TRUE(kinds.Ok()) << "the sample documents and their serialisation";
    factory = module.Factory();  // keeps the module in use, so its windows stay for the run
    ASSERT_TRUE(factory);
  }
  void TearDown() override {
    factory.Reset();
    EXPECT_EQ(S_OK, module.CanUnloadNow());
    EXPECT_EQ(0, engine.OutstandingRefs()) << "every engine interface released";
  }

  SampleServer server;  // first in, last out
  QkModule module;
  qkengine::Engine engine;
  TempDir dir;
  ObjectKinds kinds{module, engine, dir};
  ComPtr<IClassFactory> factory;
};

constexpr int kObjects = 300;
constexpr int kBatch = 40;
// The two-cell pictures fill a frame of twice their height: the left half shows the first cell.
constexpr int kPictureWidth = 40, kPictureHeight = 20;

TEST_F(LifecycleTest, EachKindOfObjectTakesItsContainerAlong) {
  for (const ObjectKind &kind : kinds.All()) {
    SCOPED_TRACE(kind.name);
    kind.make().Reset();  // the first of a kind may load a server or grow the module's lists
    const LifeCounts start = CountsNow(server);
    {
      ComPtr<IQkXObject> one = kind.make();
      ASSERT_TRUE(one);
      LifeCounts live = CountsNow(server);
      EXPECT_EQ(start.windows + kind.windows, live.windows) << "a live object has its container window";
      EXPECT_EQ(start.hosted + kind.hosted, live.hosted);
      EXPECT_GT(live.blocks, start.blocks);
    }
    EXPECT_EQ(Describe(start), Describe(CountsNow(server))) << "after one";
    for (int i = 0; i < kObjects; ++i) kind.make().Reset();
    EXPECT_EQ(Describe(start), Describe(CountsNow(server))) << "after " << kObjects << " one after another";
  }
}

TEST_F(LifecycleTest, ObjectsReleasedInAnyOrderLeaveNothing) {
  for (const ObjectKind &kind : kinds.All()) {
    SCOPED_TRACE(kind.name);
    auto batch = [&](bool firstFirst) {
      std::vector<ComPtr<IQkXObject>> live;
      for (int i = 0; i < kBatch; ++i) live.push_back(kind.make());
      LifeCounts all = CountsNow(server);
      if (firstFirst) {
        for (auto &o : live) o.Reset();
      } else {
        for (auto it = live.rbegin(); it != live.rend(); ++it) it->Reset();
      }
      return all;
    };
    batch(true);  // the module's list of containers grows once to the batch's size
    const LifeCounts start = CountsNow(server);
    LifeCounts all = batch(true);
    EXPECT_EQ(start.windows + kBatch * kind.windows, all.windows);
    EXPECT_EQ(start.hosted + kBatch * kind.hosted, all.hosted);
    EXPECT_EQ(Describe(start), Describe(CountsNow(server))) << "released first to last";
    batch(false);
    EXPECT_EQ(Describe(start), Describe(CountsNow(server))) << "released last to first";
  }
}

// With nothing of the module in use its windows go, and come again when an object needs a container.
TEST_F(LifecycleTest, IdleModuleDropsItsWindowsAndMakesThemAgain) {
  factory.Reset();
  ASSERT_EQ(2, ThreadWindows(true)) << "the hidden parent window and the application window";
  ASSERT_EQ(S_OK, module.CanUnloadNow());
  EXPECT_EQ(0, ThreadWindows(true)) << "both gone";
  for (const ObjectKind &kind : kinds.All()) {
    SCOPED_TRACE(kind.name);
    ComPtr<IQkXObject> object = kind.make();
    ASSERT_TRUE(object);
    EXPECT_EQ(2 + kind.windows, ThreadWindows(true)) << "both windows made again, and the container";
    if (kind.hosted && kind.name.find("without view") == std::string::npos) {
      Surface surface(kPictureWidth, kPictureHeight);
      RECT frame = {0, 0, kPictureWidth, kPictureHeight};
      EXPECT_EQ(S_OK, object->Show(surface.Dc(), &frame, 0, nullptr, 0, 1, 0));
      EXPECT_EQ(RGB(255, 0, 0), surface.Pixel(10, 10)) << "the hosted object draws on the new windows";
    }
    object.Reset();
    EXPECT_EQ(2, ThreadWindows(true)) << "the object took its container along";
    EXPECT_EQ(S_OK, module.CanUnloadNow());
    EXPECT_EQ(0, ThreadWindows(true));
  }
  factory = module.Factory();
}

}  // namespace
