// qksheet's fit findings: a caption too wide for its control and a clipped picture become findings and red frames.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "qkpaths.h"
#include "sheet.h"
#include "sheetcheck.h"

namespace {

// A classic template in memory: a pop-up with a label too narrow for its text and one wide enough.
std::vector<DWORD> NarrowLabelTemplate() {
  std::vector<WORD> w;
  auto dword = [&w](DWORD v) {
    w.push_back(LOWORD(v));
    w.push_back(HIWORD(v));
  };
  auto text = [&w](const wchar_t *s) {
    for (; *s; ++s) w.push_back(static_cast<WORD>(*s));
    w.push_back(0);
  };
  dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
  dword(0);
  w.insert(w.end(), {2, 0, 0, 200, 60, 0, 0});
  text(L"Проба");
  w.push_back(8);
  text(L"MS Shell Dlg");
  const short widths[] = {60, 150};
  for (int i = 0; i < 2; ++i) {
    if (w.size() % 2) w.push_back(0);
    dword(WS_CHILD | WS_VISIBLE | SS_LEFT);
    dword(0);
    w.insert(w.end(),
             {10, static_cast<WORD>(10 + 20 * i), static_cast<WORD>(widths[i]), 8, static_cast<WORD>(100 + i)});
    text(L"tsvnSTATIC24");
    text(L"Разрешение изображений:");
    w.push_back(0);
  }
  std::vector<DWORD> out((w.size() + 1) / 2);
  std::memcpy(out.data(), w.data(), w.size() * sizeof(WORD));
  return out;
}

TEST(SheetFitFindings, NameTheCaptionThatDoesNotFitAndFrameItInRed) {
  HMODULE controls = LoadLibraryW(QK_BIN_DIR L"\\TSCT24.dll");
  ASSERT_NE(nullptr, controls);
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
  FreeLibrary(controls);
}

}  // namespace
