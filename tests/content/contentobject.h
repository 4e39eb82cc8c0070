// Fixture of the report object tests: qkoc.qkx loaded as the engine loads it, the engine stand-in and the sample
// server.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "contenttest.h"
#include "interf.h"
#include "qkengine.h"
#include "qkmodule.h"

namespace contenttest {

// The two-cell pictures (kRedGreen, kBlueYellow) have an extent (1000 x 500) of the ratio of the 80 x 40
// frames the tests draw into, so each cell fills one half of the frame.
constexpr int kFrameWidth = 80, kFrameHeight = 40;
// The colours an 80 x 40 drawing of a two-cell picture shows at the middles of its halves.
std::vector<COLORREF> Halves(const std::vector<COLORREF> &pixels);
std::vector<COLORREF> HalvesOf(const PictureSpec &picture);

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new object bound to the engine (job 7, its IQkBase and its notification sink).
  Microsoft::WRL::ComPtr<IQkXObject> NewObject();
  std::string Saved(IQkXObject *object);
  HRESULT Load(IQkXObject *object, const std::string &bytes);
  // What Show(destination) draws into a white 80 x 40 (or w x h) surface; *result gets Show's result.
  std::vector<COLORREF> Drawn(IQkXObject *object, LONG destination = 1, HRESULT *result = nullptr,
                              int width = kFrameWidth, int height = kFrameHeight);
  // Writes the picture into the test's folder and gives its path.
  std::wstring Picture(const std::wstring &name, const PictureSpec &picture);
  // A stream of file content naming path (layout version 2, nothing after the block).
  static std::string FileStream(const std::wstring &path);
  // The hosted object's serialisation saved by an object with file content of the picture.
  std::string SerialisedPicture(const PictureSpec &picture);
  // A stream of embedded content (version 2, content provided) with that serialisation.
  static std::string EmbeddedStream(const std::string &serialisation);

  SampleServer server;  // first in, last out: OLE may still hold its objects while the module goes
  QkModule module;
  qkengine::Engine engine;
  TempDir dir;
  ULONG liveAtStart = 0;
};

}  // namespace contenttest
