// Fixture of the report object tests: binding, saving, loading and drawing through IQkXObject.
#include "contentobject.h"

#include "qkstream.h"

using Microsoft::WRL::ComPtr;

namespace contenttest {

// Turns the object's stream and drawing calls into strings and pixel vectors that a test can
// compare in one expression. Bytes enter through Load and leave through Saved, while Drawn paints
// a fresh surface and Halves reduces it to the pixels at (20, 20) and (60, 20). SetUp records the
// live-object count before a test creates anything, and TearDown checks that the references were
// given back.
std::vector<COLORREF> Halves(const std::vector<COLORREF> &pixels) {
  const int y = kFrameHeight / 2;
  // A drawing of another size gives an empty list, which fails a comparison with two colours
  // instead of reading wrong pixels.
  if (pixels.size() != static_cast<size_t>(kFrameWidth) * kFrameHeight) return {};
  return {pixels[static_cast<size_t>(y) * kFrameWidth + kFrameWidth / 4],
          pixels[static_cast<size_t>(y) * kFrameWidth + 3 * kFrameWidth / 4]};
}

std::vector<COLORREF> HalvesOf(const PictureSpec &picture) { return {picture.cells[0], picture.cells[1]}; }

void ContentTest::SetUp() {
  ASSERT_TRUE(server.Loaded()) << "qksample.dll beside the tests";
  ASSERT_NE(nullptr, module.Handle()) << "qkoc.qkx beside the tests";
  liveAtStart = server.LiveObjects();
}

void ContentTest::TearDown() {
  // Runs after the test body's local pointers are gone but before the fixture's members are
  // destroyed.
  EXPECT_EQ(S_OK, module.CanUnloadNow()) << "every reference on the module's objects returned";
  EXPECT_EQ(0, engine.OutstandingRefs()) << "every engine interface released";
}

ComPtr<IQkXObject> ContentTest::NewObject() {
  ComPtr<IQkXObject> object = module.NewObject();
  if (object) {
    object->SetQKJob(7, engine.Base());
    object->SetNtfySink(engine.ObjectSink());
  }
  return object;
}

std::string ContentTest::Saved(IQkXObject *object) {
  auto s = StreamOf("");
  // EXPECT because ASSERT returns without a value and cannot be used in a function that returns
  // one.
  EXPECT_EQ(S_OK, object->GetParameters(s.Get()));
  return BytesOf(s.Get());
}

HRESULT ContentTest::Load(IQkXObject *object, const std::string &bytes) {
  auto s = StreamOf(bytes);
  return object->SetParameters(s.Get());
}

std::vector<COLORREF> ContentTest::Drawn(IQkXObject *object, LONG destination, HRESULT *result, int width, int height) {
  Surface surface(width, height);
  RECT frame = {0, 0, width, height};
  HRESULT hr = object->Show(surface.Dc(), &frame, 0, nullptr, 0, destination, 0);
  if (result) *result = hr;
  return surface.Pixels();
}

std::wstring ContentTest::Picture(const std::wstring &name, const PictureSpec &picture) {
  std::wstring path = dir.File(name);
  EXPECT_TRUE(WritePicture(path, picture)) << "cannot write " << Ansi(path);
  return path;
}

std::string ContentTest::FileStream(const std::wstring &path) { return FileContentBlock(path); }

std::string ContentTest::SerialisedPicture(const PictureSpec &picture) {
  ComPtr<IQkXObject> object = NewObject();
  if (!object) return {};
  // Repeated calls overwrite the same file. The object is local, so its hosted object does not add
  // to later live counts.
  EXPECT_EQ(S_OK, Load(object.Get(), FileStream(Picture(L"serialised.qkpic", picture))));
  return AfterBlock(Saved(object.Get()));
}

std::string ContentTest::EmbeddedStream(const std::string &serialisation) {
  return Block({"2", "1", "1", "0", ""}) + serialisation;
}

}  // namespace contenttest
