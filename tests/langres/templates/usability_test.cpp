// The dialog templates of tsqk24ru as a Russian user meets them: access keys unique in each dialog, every caption
// fitting its control in the control's own font, every picture whole.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dlgtemplate.h"
#include "qkdlgbuild.h"
#include "qkown.h"
#include "qkpaths.h"
#include "sheetcheck.h"

namespace {

std::string Narrow(const std::wstring &w) {
  std::string s;
  for (wchar_t c : w) {
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    } else {
      s += char(0xE0 | (c >> 12));
      s += char(0x80 | ((c >> 6) & 0x3F));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// The access key a caption gives its control (lower case), or 0. For the control library's buttons only the
// label before the first colon counts; "{&S}:..." gives an image button its key.
wchar_t AccessKey(const std::wstring &windowClass, const std::wstring &caption) {
  std::wstring label = caption;
  if (!label.empty() && label[0] == L'{') {
    label = label.substr(1, label.find(L'}') == std::wstring::npos ? 0 : label.find(L'}') - 1);
  } else {
    label = qksheet::ShownCaption(windowClass, caption);
  }
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != L'&') continue;
    if (label[i + 1] == L'&') {
      ++i;
      continue;
    }
    wchar_t key = label[i + 1];
    CharLowerBuffW(&key, 1);
    return key;
  }
  return 0;
}

struct Template {
  std::wstring key;
  std::vector<DWORD> data;  // DWORD-aligned copy, as the dialog manager wants it
  qkdlg::DialogTemplate t;
};

BOOL CALLBACK Collect(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  auto *out = reinterpret_cast<std::vector<Template> *>(param);
  HRSRC res = FindResourceW(module, name, type);
  if (!res) return TRUE;
  const void *p = LockResource(LoadResource(module, res));
  DWORD size = SizeofResource(module, res);
  Template e;
  e.key = IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<UINT_PTR>(name)) : std::wstring(name);
  e.data.resize((size + 3) / 4);
  std::memcpy(e.data.data(), p, size);
  std::string error;
  if (qkdlg::ReadDialogTemplate(p, size, e.t, error)) out->push_back(std::move(e));
  return TRUE;
}

INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

class UsableTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_.reset(LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    controls_.reset(LoadLibraryW(QK_BIN_DIR L"\\TSCT24.dll"));
    richEdit_.reset(LoadLibraryW(L"riched20.dll"));
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    tahoma_ = qksheet::EnsureTahoma();
    parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    if (library_) EnumResourceNamesW(library_.get(), RT_DIALOG, Collect, reinterpret_cast<LONG_PTR>(&templates_));
  }
  static void TearDownTestSuite() {
    if (parent_) DestroyWindow(parent_);
    richEdit_.reset();
    controls_.reset();
    library_.reset();
    templates_.clear();
  }
  void SetUp() override {
    ASSERT_NE(nullptr, library_.get()) << "cannot load " << Narrow(QK_LANGRES_DLL);
    ASSERT_NE(nullptr, controls_.get()) << "cannot load TSCT24.dll";
    ASSERT_TRUE(tahoma_) << "the dialogs' font Tahoma is missing: captions would be measured in a substitute";
    ASSERT_EQ(213u, templates_.size());
  }

  // Creates the template as a dialog that is never shown; child templates get a hidden parent.
  static HWND Create(Template &e) {
    DWORD style = e.t.style & ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(reinterpret_cast<BYTE *>(e.data.data()) + (e.t.extended ? 12 : 0), &style, sizeof(style));
    return CreateDialogIndirectParamW(library_.get(), reinterpret_cast<LPCDLGTEMPLATEW>(e.data.data()),
                                      (style & WS_CHILD) ? parent_ : nullptr, Quiet, 0);
  }

  static qk::UniqueModule library_, controls_, richEdit_;
  static HWND parent_;
  static bool tahoma_;
  static std::vector<Template> templates_;
};
qk::UniqueModule UsableTemplates::library_;
qk::UniqueModule UsableTemplates::controls_;
qk::UniqueModule UsableTemplates::richEdit_;
HWND UsableTemplates::parent_ = nullptr;
bool UsableTemplates::tahoma_ = false;
std::vector<Template> UsableTemplates::templates_;

TEST_F(UsableTemplates, GiveEachAccessKeyToOneControlOfADialog) {
  for (const Template &e : templates_) {
    std::map<wchar_t, std::wstring> owner;
    for (const qkdlg::DialogItem &item : e.t.items) {
      wchar_t key = AccessKey(item.windowClass, item.text);
      if (!key) continue;
      auto placed = owner.emplace(key, item.text);
      EXPECT_TRUE(placed.second) << Narrow(e.key) << ": \"" << Narrow(item.text) << "\" and \""
                                 << Narrow(placed.first->second) << "\" share the access key "
                                 << Narrow(std::wstring(1, key));
    }
  }
}

TEST_F(UsableTemplates, FitEveryCaptionAndPictureIntoItsControl) {
  size_t measured = 0;
  for (Template &e : templates_) {
    HWND dialog = Create(e);
    ASSERT_NE(nullptr, dialog) << Narrow(e.key);
    for (const qksheet::FitFinding &f : qksheet::CheckFit(dialog, e.t))
      ADD_FAILURE() << Narrow(e.key) << ": " << Narrow(f.text);
    ++measured;
    DestroyWindow(dialog);
  }
  EXPECT_EQ(templates_.size(), measured);
}

// The glossary's replaced variants (langres/glossary.md) appear in no caption but the quoted one of the OLE container
// object's dialog.
TEST_F(UsableTemplates, CaptionsUseTheGlossarysTerms) {
  const wchar_t *const variants[] = {
      L"етализаци", L"грегирован",        L"грегаци", L"еременная суммы", L"ользовательская переменная",
      L"торичн",    L"тчетный контейнер", L"Править", L"Жирный",          L"Правая клавиша"};
  for (const Template &e : templates_)
    for (const qkdlg::DialogItem &item : e.t.items) {
      if (e.key == L"EDITOLEDLG" && item.text == L":Править вложенный объект") continue;  // quoted as it is
      for (const wchar_t *v : variants)
        EXPECT_EQ(std::wstring::npos, item.text.find(v))
            << Narrow(e.key) << ": \"" << Narrow(item.text) << "\" holds \"" << Narrow(v) << "\"";
    }
}

// A small template that shows what the check sees: a label one word too narrow, the same label wide enough, a
// two-line label, a check box whose box eats its room, and an icon of 32 pixels in a control of 12 units.
struct Probe {
  const wchar_t *cls;
  const wchar_t *text;
  DWORD style;
  short cx, cy;
  bool fits;
};

std::vector<DWORD> BuildTemplate(const std::vector<Probe> &probes) {
  std::vector<qktest::TemplateItem> items;
  short y = 4;
  for (const Probe &p : probes) {
    items.push_back({p.cls, p.text, p.style, 4, y, p.cx, p.cy, 0xFFFF});
    y = static_cast<short>(y + p.cy + 4);
  }
  return qktest::BuildDialogTemplate(L"Проба", 300, 200, items);
}

TEST_F(UsableTemplates, CheckReportsWhatDoesNotFitAndNothingElse) {
  const std::vector<Probe> probes = {
      {L"tsvnSTATIC24", L"Р&азрешение изображений:", SS_LEFT, 90, 8, false},
      {L"tsvnSTATIC24", L"Р&азрешение изображений:", SS_LEFT, 110, 8, true},
      {L"tsvnSTATIC24", L"Флажок в среднем положении оставляет начертание без изменений.", SS_LEFT, 180, 16, true},
      {L"tsvnSTATIC24", L"Флажок в среднем положении оставляет начертание без изменений.", SS_LEFT, 90, 16, false},
      {L"tsvnBUTTON24", L"По колонкам с&низу", BS_AUTORADIOBUTTON, 76, 10, false},
      {L"tsvnBUTTON24", L"По колонкам с&низу:подсказка не в счет", BS_AUTORADIOBUTTON, 90, 10, true},
      {L"tsvnGROUP24", L"Расстояние между этикетками, мм", BS_GROUPBOX, 136, 40, false},
      {L"tsvnBUTTON24", L":Удалить выбранную переменную", BS_PUSHBUTTON, 16, 14, true},
      {L"Static", L"QK_DELTA", SS_ICON | SS_CENTERIMAGE, 12, 12, false},
      {L"Static", L"QK_DELTA", SS_ICON | SS_CENTERIMAGE, 22, 22, true},
  };
  std::vector<DWORD> data = BuildTemplate(probes);
  qkdlg::DialogTemplate t;
  std::string error;
  ASSERT_TRUE(qkdlg::ReadDialogTemplate(data.data(), data.size() * 4, t, error)) << error;
  HWND dialog =
      CreateDialogIndirectParamW(library_.get(), reinterpret_cast<LPCDLGTEMPLATEW>(data.data()), nullptr, Quiet, 0);
  ASSERT_NE(nullptr, dialog);
  std::vector<qksheet::FitFinding> findings = qksheet::CheckFit(dialog, t);
  std::vector<std::wstring> expected;
  for (const Probe &p : probes)
    if (!p.fits) expected.push_back(p.text);
  std::string all;
  for (const qksheet::FitFinding &f : findings) all += Narrow(f.text) + "\n";
  ASSERT_EQ(expected.size(), findings.size()) << all;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(std::wstring::npos, findings[i].text.find(L"\"" + expected[i] + L"\"")) << Narrow(findings[i].text);
  // Each finding names its control's place in the window, for the sheet to mark it.
  for (const qksheet::FitFinding &f : findings) EXPECT_LT(f.where.left, f.where.right);
  DestroyWindow(dialog);
}

}  // namespace
