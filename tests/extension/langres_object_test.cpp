// The report object with the real language library, handed over by SetOption 7 as the engine does.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "qkmodule.h"
#include "qkown.h"
#include "tsct24_test.h"

using Microsoft::WRL::ComPtr;

namespace {

// The pixels of an icon's colour and mask parts, as 32-bit rows: icons are told apart by content,
// since Wine hands out a new handle for each load of a shared icon from a data-file module.
std::vector<DWORD> IconPixels(HICON icon) {
  std::vector<DWORD> pixels;
  ICONINFO info = {};
  // An empty result means the icon could not be read; the icon test asserts against it, since two
  // failed reads would otherwise compare as equal.
  if (!GetIconInfo(icon, &info)) return pixels;
  qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
  HDC dc = memory.get();
  // GetIconInfo creates both bitmaps for the caller, who must delete them. Each is therefore taken
  // into ownership before the null check; the colour part is null for a black-and-white icon.
  for (HBITMAP part : {info.hbmColor, info.hbmMask}) {
    qk::UniqueBitmap owned(part);
    if (!part) continue;
    BITMAP bm = {};
    GetObjectW(part, sizeof(bm), &bm);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // At 32 bits per pixel a row is a multiple of four bytes by itself and needs no padding, so
    // width times height DWORDs fit exactly: 256 for a 16 by 16 part.
    std::vector<DWORD> rows(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
    GetDIBits(dc, part, 0, static_cast<UINT>(bm.bmHeight), rows.data(), &bi, DIB_RGB_COLORS);
    // The dimensions go in ahead of the pixels so that parts with the same number of pixels but
    // another shape, say 8 by 32 and 16 by 16, cannot compare as equal.
    pixels.push_back(static_cast<DWORD>(bm.bmWidth));
    pixels.push_back(static_cast<DWORD>(bm.bmHeight));
    pixels.insert(pixels.end(), rows.begin(), rows.end());
  }
  return pixels;
}

// Gives each test an object that has already received the library's handle. The handle is passed
// as a plain integer, so the fixture keeps the library loaded for as long as the object may use
// it.
class WithLanguageLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 32-bit engine maps the 64-bit library for its resources only.
    library.reset(LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_NE(nullptr, library.get()) << "error " << GetLastError();
    object = module.NewObject();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetOption(7, reinterpret_cast<INT_PTR>(library.get())));
  }
  void TearDown() override {
    // The dialog box mode is state outside the fixture and would carry over into the next test.
    // The object is then released before the library whose handle it was given.
    CtlTestSetDialogboxMode(0);
    object.Reset();
    library.reset();
  }
  // Declared first and therefore destroyed last, after the object whose code lives in this module.
  QkModule module;
  qk::UniqueModule library;
  ComPtr<IQkXObject> object;
};

TEST_F(WithLanguageLibrary, DescriptionAndTooltip) {
  // Both results start as failures, so S_OK below can only come from the helpers having stored it.
  HRESULT hrDescr = E_FAIL, hrTip = E_FAIL;
  EXPECT_EQ(L"OLE Контейнер", DescriptionOf(object.Get(), &hrDescr));
  EXPECT_EQ(L"Вставить объект контейнера OLE, который может отображать содержимое из других приложений.",
            TooltipOf(object.Get(), &hrTip));
  EXPECT_EQ(S_OK, hrDescr);
  EXPECT_EQ(S_OK, hrTip);
}

TEST_F(WithLanguageLibrary, IconFollowsTheDialogBoxMode) {
  // LR_SHARED leaves the icons' lifetime to the system, so nothing here destroys them.
  const UINT flags = LR_SHARED | LR_CREATEDIBSECTION;
  auto normal =
      IconPixels(static_cast<HICON>(LoadImageW(library.get(), L"OLE_CONT_OBJICON", IMAGE_ICON, 16, 16, flags)));
  auto alternative =
      IconPixels(static_cast<HICON>(LoadImageW(library.get(), L"OLE_CONT_SAPOBJICON", IMAGE_ICON, 16, 16, flags)));
  ASSERT_FALSE(normal.empty());
  ASSERT_FALSE(alternative.empty());
  // If the two icons looked alike, the mode table below would prove nothing.
  ASSERT_NE(normal, alternative);
  // The alternative icon belongs to modes whose bits 16 to 19, taken as one number, equal 1.
  // 0x00110000 qualifies because bit 20 lies outside that field, and 0x0001FFFF because the low
  // word does not count. 0x00030000 gives 3 and 0x000F0000 gives 15, so both show the normal icon
  // although bit 16 is set in them: testing that single bit would be wrong.
  struct {
    LONG mode;
    const std::vector<DWORD> &expected;
  } cases[] = {{0x00010005, alternative}, {0x00010000, alternative}, {0x00020000, normal}, {0, normal},
               {0x00110000, alternative}, {0x0001FFFF, alternative}, {0x00030000, normal}, {0x000F0000, normal}};
  for (auto &c : cases) {
    CtlTestSetDialogboxMode(c.mode);
    HICON icon = nullptr;
    EXPECT_EQ(S_OK, object->GetIcon(&icon));
    ASSERT_NE(nullptr, icon);
    EXPECT_TRUE(c.expected == IconPixels(icon)) << std::hex << "mode 0x" << c.mode;
  }
}

TEST_F(WithLanguageLibrary, RibbonBitmaps) {
  struct {
    LONG option;
    LONG size;
  } cases[] = {{38, 16}, {39, 32}};
  for (auto &c : cases) {
    INT_PTR value = 0;
    EXPECT_EQ(S_OK, object->GetOption(c.option, &value));
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(value);
    ASSERT_NE(nullptr, bitmap) << "option " << c.option;
    DIBSECTION dib = {};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
    // returns the smaller size of a BITMAP.
    ASSERT_EQ(static_cast<int>(sizeof(dib)), GetObjectW(bitmap, sizeof(dib), &dib)) << "a DIB section";
    EXPECT_EQ(c.size, dib.dsBm.bmWidth);
    EXPECT_EQ(c.size, dib.dsBm.bmHeight);
    EXPECT_EQ(32, dib.dsBm.bmBitsPixel);
  }
}

TEST_F(WithLanguageLibrary, TheHandleGivenLastCounts) {
  // Switching away and back shows that the description follows the current handle and is not kept
  // from an earlier one.
  ASSERT_EQ(S_OK, object->SetOption(7, 0));  // 0 stands for the process's executable
  EXPECT_EQ(L"Test description", DescriptionOf(object.Get()));
  ASSERT_EQ(S_OK, object->SetOption(7, reinterpret_cast<INT_PTR>(library.get())));
  EXPECT_EQ(L"OLE Контейнер", DescriptionOf(object.Get()));
}

TEST_F(WithLanguageLibrary, CloneKeepsTheLibrary) {
  IQkXObject *clone = nullptr;
  ASSERT_EQ(S_OK, object->Clone(&clone));
  // The clone never received option 7 itself, so the text proves that the handle was copied from
  // the original. It is a plain pointer, so the test must release it by hand.
  EXPECT_EQ(L"OLE Контейнер", DescriptionOf(clone));
  clone->Release();
}

}  // namespace
