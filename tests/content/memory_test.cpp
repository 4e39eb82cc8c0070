// The module's heap over a full object life with an embedded object: nothing of the module's memory is left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include "contenttest.h"
#include "qkengine.h"
#include "qkmodule.h"
#include "qkstream.h"
#include "tsut24_test.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

LONG LiveBlocks() {
  LONG blocks = -1;
  UtilTestGetHeapStats(UtilTestFindHeap(L"tsQKOCHeap"), &blocks, nullptr);
  return blocks;
}

TEST(ModuleMemoryWithContent, CreateBindLoadDrawSaveCloneReleaseLeavesNoBlock) {
  SampleServer server;
  ASSERT_TRUE(server.Loaded());
  ASSERT_EQ(S_OK, server.Register());
  TempDir dir;
  std::wstring picture = dir.File(L"memory.qkpic");
  ASSERT_TRUE(WritePicture(picture, PictureSpec{2, 1, {RGB(255, 0, 0), RGB(0, 0, 255)}}));
  {
    QkModule module;
    qkengine::Engine engine;
    // A first object with content makes the hidden window's list of containers, which lives until unload.
    {
      ComPtr<IQkXObject> first = module.NewObject();
      auto in = StreamOf(FileContentBlock(picture));
      first->SetParameters(in.Get());
    }
    LONG before = LiveBlocks();
    std::string saved;
    {
      ComPtr<IQkXObject> object = module.NewObject();
      ASSERT_TRUE(object);
      object->SetQKJob(1, engine.Base());
      object->SetNtfySink(engine.ObjectSink());
      auto in = StreamOf(FileContentBlock(picture));
      ASSERT_EQ(S_OK, object->SetParameters(in.Get()));
      Surface surface(60, 30);
      RECT frame = {0, 0, 60, 30};
      EXPECT_EQ(S_OK, object->Show(surface.Dc(), &frame, 0, nullptr, 0, 1, 0));
      EXPECT_EQ(RGB(255, 0, 0), surface.Pixel(10, 15)) << "the embedded picture was drawn";
      auto out = StreamOf("");
      ASSERT_EQ(S_OK, object->GetParameters(out.Get()));
      saved = BytesOf(out.Get());
      IQkXObject *clone = nullptr;
      ASSERT_EQ(S_OK, object->Clone(&clone));
      clone->Release();
      // Loaded into a second object from the saved stream, with an embedded copy.
      ComPtr<IQkXObject> second = module.NewObject();
      auto back = StreamOf(saved);
      EXPECT_EQ(S_OK, second->SetParameters(back.Get()));
    }
    EXPECT_GT(saved.size(), 100u);
    EXPECT_EQ(before, LiveBlocks()) << "objects, containers, lists and buffers all returned";
    EXPECT_EQ(S_OK, module.CanUnloadNow());
  }
  EXPECT_EQ(nullptr, UtilTestFindHeap(L"tsQKOCHeap")) << "the heap goes at unload";
  server.Unregister();
}

}  // namespace
