// qksheet's fit findings: a caption too wide for its control and a clipped picture become findings and red frames.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "qkown.h"
#include "qkpaths.h"
#include "qkdlgbuild.h"
#include "sheet.h"
#include "sheetcheck.h"

namespace {

// A classic template in memory: a pop-up with a label too narrow for its text and one wide enough.
std::vector<DWORD> NarrowLabelTemplate() {
  return qktest::BuildDialogTemplate(L"Проба", 200, 60,
                                     {{L"tsvnSTATIC24", L"Разрешение изображений:", SS_LEFT, 10, 10, 60, 8, 100},
                                      {L"tsvnSTATIC24", L"Разрешение изображений:", SS_LEFT, 10, 30, 150, 8, 101}});
}

TEST(SheetFitFindings, NameTheCaptionThatDoesNotFitAndFrameItInRed) {
  qk::UniqueModule controls(LoadLibraryW(QK_BIN_DIR L"\\TSCT24.dll"));
  ASSERT_NE(nullptr, controls.get());
  ASSERT_TRUE(qksheet::EnsureTahoma());
  std::vector<DWORD> data = NarrowLabelTemplate();
  qksheet::Rendered r;
  ASSERT_TRUE(qksheet::RenderTemplate(GetModuleHandleW(nullptr), data.data(), data.size() * 4, &r));
  ASSERT_EQ(1u, r.warnings.size());
  EXPECT_NE(std::wstring::npos, r.warnings[0].find(L"control 100"));
  EXPECT_NE(std::wstring::npos, r.warnings[0].find(L"caption needs"));
  size_t red = 0;
  for (DWORD p : r.picture.pixels) red += p == 0xFFE01010;
  EXPECT_GT(red, 100u) << "a frame of two pixels around the label";
}

}  // namespace
