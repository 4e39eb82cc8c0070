// qksheet: reading templates, layout findings, rendering a dialog off screen, laying out sheets, the program's exits.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qkchild.h"
#include "qkown.h"
#include "qkpaths.h"
#include "sheet.h"

using qkdlg::DialogTemplate;
using qksheet::Picture;
using qksheet::Rendered;

namespace {

// Builds classic and extended dialog templates in memory, as the resource compiler lays them out.
class TemplateBuilder {
 public:
  // The sizes are in dialog units. The extended flag only changes how Bytes() writes the fields,
  // so one set of controls can be read back through both formats.
  TemplateBuilder(DWORD style, short cx, short cy, const wchar_t *caption, bool extended = false)
      : style_(style), cx_(cx), cy_(cy), caption_(caption), extended_(extended) {}

  // `cls` is a class name, or null with `atom` one of the predefined classes (0x80 BUTTON ... 0x85 COMBOBOX).
  TemplateBuilder &Control(const wchar_t *cls, WORD atom, const wchar_t *text, DWORD id, DWORD style, short x, short y,
                           short cx, short cy) {
    // A null class is stored as an empty string, which Bytes() takes as the sign to write the atom
    // instead. WS_CHILD is added here, so a style read back from the template holds that bit even
    // though the caller did not pass it.
    items_.push_back(Item{cls ? cls : L"", atom, text, id, style | WS_CHILD, x, y, cx, cy});
    return *this;
  }

  // Writes the header, the optional font and then the items, strictly in the order the format
  // fixes, since a reader finds each field only by walking over those before it. The result is
  // plain bytes with no alignment promise; MakeReference copies them before giving them to
  // Windows.
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> b;
    if (extended_) {
      // The version 1 and the signature 0xFFFF mark the extended format. After them come the help
      // id, the extended style and the style.
      Word(&b, 1);
      Word(&b, 0xFFFF);
      Dword(&b, 0);
      Dword(&b, 0);
      Dword(&b, style_);
    } else {
      // The classic header starts with the style and puts the extended style after it, the reverse
      // of the extended header.
      Dword(&b, style_);
      Dword(&b, 0);
    }
    // The item count is 16 bits wide in both formats. The two zeros after it are the dialog's x
    // and y.
    Word(&b, static_cast<WORD>(items_.size()));
    Word(&b, 0);
    Word(&b, 0);
    Word(&b, static_cast<WORD>(cx_));
    Word(&b, static_cast<WORD>(cy_));
    Word(&b, 0);  // no menu
    Word(&b, 0);  // the dialog class
    Text(&b, caption_);
    // The font block may be there only when DS_SETFONT is set. Without the flag a reader would
    // take these words for the start of the first control. The extended format adds the weight, an
    // italic byte and a charset byte between the point size and the face name.
    if (style_ & DS_SETFONT) {
      Word(&b, 8);
      if (extended_) {
        Word(&b, FW_NORMAL);
        b.push_back(0);
        b.push_back(DEFAULT_CHARSET);
      }
      Text(&b, L"MS Shell Dlg");
    }
    // Each item starts at a multiple of four bytes from the start of the template. A header of 66
    // bytes gets two zero bytes, and the first item begins at 68. Nothing is padded after the last
    // item.
    for (const Item &i : items_) {
      while (b.size() % 4) b.push_back(0);
      if (extended_) {
        // The item fields follow the same rule as the header: help id, extended style, style here,
        // and style before extended style in the classic form.
        Dword(&b, 0);
        Dword(&b, 0);
        Dword(&b, i.style);
      } else {
        Dword(&b, i.style);
        Dword(&b, 0);
      }
      Word(&b, static_cast<WORD>(i.x));
      Word(&b, static_cast<WORD>(i.y));
      Word(&b, static_cast<WORD>(i.cx));
      Word(&b, static_cast<WORD>(i.cy));
      // The id takes 32 bits in the extended format and 16 in the classic one, so 65535 is the
      // largest id that comes through both unchanged.
      if (extended_)
        Dword(&b, i.id);
      else
        Word(&b, static_cast<WORD>(i.id));
      // The word 0xFFFF announces that a class atom follows. Any other first word is the start of
      // a zero-terminated class name.
      if (i.cls.empty()) {
        Word(&b, 0xFFFF);
        Word(&b, i.atom);
      } else {
        Text(&b, i.cls);
      }
      Text(&b, i.text);
      Word(&b, 0);  // no creation data
    }
    return b;
  }

 private:
  struct Item {
    std::wstring cls;
    WORD atom;
    std::wstring text;
    DWORD id, style;
    short x, y, cx, cy;
  };
  // Low byte first, as Windows stores numbers, whatever the alignment of the position reached.
  static void Word(std::vector<BYTE> *b, WORD w) {
    b->push_back(static_cast<BYTE>(w));
    b->push_back(static_cast<BYTE>(w >> 8));
  }
  // The low word goes first, so 0x12345678 is stored as 78 56 34 12.
  static void Dword(std::vector<BYTE> *b, DWORD d) {
    Word(b, static_cast<WORD>(d));
    Word(b, static_cast<WORD>(d >> 16));
  }
  // An empty string becomes the terminator alone, a single zero word, which the format also reads
  // as no text.
  static void Text(std::vector<BYTE> *b, const std::wstring &s) {
    for (wchar_t c : s) Word(b, static_cast<WORD>(c));
    Word(b, 0);
  }

  DWORD style_;
  short cx_, cy_;
  std::wstring caption_;
  bool extended_;
  std::vector<Item> items_;
};

const WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kCombo = 0x85;

// ---------------------------------------------------------------------------------------------------------------

TEST(ReadDialogTemplate, ReadsHeaderAndControlsOfBothFormats) {
  // Both formats must give the same DialogTemplate apart from its extended flag, so one set of
  // expectations serves both rounds.
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "classic");
    TemplateBuilder t(DS_SETFONT | WS_POPUP | WS_CAPTION, 314, 100, L"Свойства", extended);
    t.Control(L"tsvnGROUP24", 0, L"Источник", 65535, WS_VISIBLE | 3, 7, 6, 300, 68)
        .Control(nullptr, kCombo, L"FileComboBox", 1002, WS_VISIBLE | CBS_DROPDOWN, 92, 18, 187, 12)
        .Control(nullptr, kEdit, L"", 1000, WS_VISIBLE | WS_BORDER, 92, 54, 187, 12);
    std::vector<BYTE> bytes = t.Bytes();
    DialogTemplate info;
    std::string error;
    ASSERT_TRUE(qkdlg::ReadDialogTemplate(bytes.data(), bytes.size(), info, error)) << error;
    EXPECT_EQ(extended, info.extended);
    EXPECT_EQ(static_cast<DWORD>(DS_SETFONT | WS_POPUP | WS_CAPTION), info.style);
    EXPECT_EQ(314, info.cx);
    EXPECT_EQ(100, info.cy);
    ASSERT_EQ(3u, info.items.size());
    EXPECT_EQ(L"tsvnGROUP24", info.items[0].windowClass);
    // The id fills all 16 bits of the classic field and must come back as 65535, not as a negative
    // number.
    EXPECT_EQ(65535u, info.items[0].id);
    // Controls written with an atom must come back under the class name, so 0x85 reads as COMBOBOX
    // and 0x81 as EDIT.
    EXPECT_EQ(L"COMBOBOX", info.items[1].windowClass);
    EXPECT_EQ(1002u, info.items[1].id);
    EXPECT_EQ(92, info.items[1].x);
    EXPECT_EQ(187, info.items[1].cx);
    EXPECT_EQ(L"EDIT", info.items[2].windowClass);
    EXPECT_EQ(54, info.items[2].y);
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER), info.items[2].style);
  }
}

TEST(ReadDialogTemplate, RefusesTemplatesCutShort) {
  TemplateBuilder t(DS_SETFONT | WS_POPUP, 100, 50, L"Caption");
  t.Control(nullptr, kButton, L"OK", 1, WS_VISIBLE, 10, 10, 50, 14);
  // These bytes come to 98: 22 up to the caption, 16 of caption, 28 of font, 2 of padding and 30
  // of control. The last cut leaves 97 bytes, so only the second half of the creation data count
  // is missing, and even that must be refused. The full length is read first to show that the cuts
  // alone cause the failures.
  std::vector<BYTE> bytes = t.Bytes();
  DialogTemplate info;
  std::string error;
  ASSERT_TRUE(qkdlg::ReadDialogTemplate(bytes.data(), bytes.size(), info, error)) << error;
  // In the header, in the caption, in the font name, in the control, in its class.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{20}, size_t{30}, bytes.size() - 12, bytes.size() - 1}) {
    EXPECT_FALSE(qkdlg::ReadDialogTemplate(bytes.data(), cut, info, error))
        << "cut at " << cut << " of " << bytes.size();
  }
  // A null pointer is refused even when the size claims that there is data.
  EXPECT_FALSE(qkdlg::ReadDialogTemplate(nullptr, 100, info, error));
}

TEST(LayoutFindings, ReportsVisibleControlsBeyondTheDialog) {
  struct Row {
    const char *what;
    const wchar_t *cls;
    WORD atom;
    DWORD style;
    short x, y, cx, cy;
    const wchar_t *expected;  // a part of the one finding, or null for none
  };
  // The dialog is 200 by 100 units. A control at x 150 that is 60 wide ends at 210, hence 10
  // right; one at y 90 that is 14 high ends at 104, hence 4 down. A combo box's height includes
  // its dropped list, so 80 + 100 is no finding, yet its width is still checked. Touching an edge
  // exactly is allowed.
  const Row rows[] = {
      {"inside, flush with the edges", nullptr, kButton, WS_VISIBLE, 0, 0, 200, 100, nullptr},
      {"past the right edge", nullptr, kButton, WS_VISIBLE, 150, 10, 60, 14, L"by 10 DLU right"},
      {"below the bottom", nullptr, kEdit, WS_VISIBLE, 10, 90, 60, 14, L"by 4 DLU down"},
      {"left of the dialog", L"tsvnSTATIC24", 0, WS_VISIBLE, -3, 10, 60, 8, L"by 3 DLU left"},
      {"above and past the right", nullptr, kStatic, WS_VISIBLE, 190, -2, 20, 8, L"by 2 DLU up, 10 DLU right"},
      {"a combo box's list below", nullptr, kCombo, WS_VISIBLE | CBS_DROPDOWNLIST, 10, 80, 60, 100, nullptr},
      {"a colour combo box's list below", L"tsvnCOMBOCOLORCTL24", 0, WS_VISIBLE, 10, 80, 60, 100, nullptr},
      {"a combo box too wide", nullptr, kCombo, WS_VISIBLE | CBS_DROPDOWNLIST, 150, 80, 60, 100, L"by 10 DLU right"},
      {"hidden", nullptr, kButton, 0, 150, 10, 60, 14, nullptr},
      {"of no size", L"tsvnSTATIC24", 0, WS_VISIBLE, 250, 10, 0, 0, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    TemplateBuilder t(DS_SETFONT | WS_POPUP, 200, 100, L"");
    // Each row has the same id, 42, because the finding must name the control as well as the
    // distance.
    t.Control(row.cls, row.atom, L"", 42, row.style, row.x, row.y, row.cx, row.cy);
    std::vector<BYTE> bytes = t.Bytes();
    DialogTemplate info;
    std::string error;
    ASSERT_TRUE(qkdlg::ReadDialogTemplate(bytes.data(), bytes.size(), info, error)) << error;
    std::vector<std::wstring> findings = qksheet::LayoutFindings(info);
    if (!row.expected) {
      EXPECT_TRUE(findings.empty()) << (findings.empty() ? "" : std::string(findings[0].begin(), findings[0].end()));
      // Rows without a finding stop here, as the checks below index the first finding.
      continue;
    }
    // A control that sticks out on two sides must still give one finding that lists both
    // distances.
    ASSERT_EQ(1u, findings.size());
    EXPECT_NE(std::wstring::npos, findings[0].find(L"control 42"))
        << std::string(findings[0].begin(), findings[0].end());
    EXPECT_NE(std::wstring::npos, findings[0].find(row.expected))
        << std::string(findings[0].begin(), findings[0].end());
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Rendering. The control library's classes are registered by TSCT24.dll beside the test, as in qksheet.

class RenderTemplate : public testing::Test {
 protected:
  // The library is loaded once for the suite and must stay loaded while dialogs are made, because
  // the tsvn classes in the templates exist only after it has registered them. A failed load
  // leaves the handle null, which the first test asserts on.
  static void SetUpTestSuite() { controls_.reset(LoadLibraryW(L"TSCT24.dll")); }
  static void TearDownTestSuite() { controls_.reset(); }

  // A COLORREF holds blue in its high byte and red in its low one, while picture pixels are alpha,
  // red, green, blue from the top. A COLORREF of 0x00C8D0D4 therefore becomes 0xFFD4D0C8.
  static DWORD Face() {
    COLORREF c = GetSysColor(COLOR_BTNFACE);
    return 0xFF000000 | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }

  // The rectangle is clipped to the picture, with right and bottom exclusive. A rectangle wholly
  // outside counts 0, the same as one filled with the colour, so a result of 0 means something
  // only once the picture is known to have the expected size.
  static int CountNot(const Picture &p, const RECT &r, DWORD colour) {
    int n = 0;
    for (int y = std::max(0L, r.top); y < std::min<LONG>(p.height, r.bottom); ++y)
      for (int x = std::max(0L, r.left); x < std::min<LONG>(p.width, r.right); ++x)
        if (p.At(x, y) != colour) ++n;
    return n;
  }

  // The same template made by the test itself: where the window and each control end up, relative to the
  // window's top-left corner.
  struct Reference {
    // The size stays zero when the dialog cannot be created, so callers assert that the width is
    // above zero before they use the rest.
    SIZE window = {0, 0};
    RECT client = {0, 0, 0, 0};
    std::vector<std::pair<int, RECT>> controls;
  };
  static Reference MakeReference(const std::vector<BYTE> &bytes, HWND parent) {
    // Windows requires a dialog template to start on a DWORD boundary, which a byte vector does
    // not promise. The size is rounded up to whole DWORDs: 98 bytes need 25 of them.
    std::vector<DWORD> aligned((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    Reference ref;
    // The dialog is made modeless, so the call returns at once. A template with WS_VISIBLE would
    // be shown here, so callers that want nothing on the screen pass one without it.
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE *>(aligned.data()),
                                             parent, Quiet, 0);
    if (!dialog) return ref;
    RECT w;
    GetWindowRect(dialog, &w);
    ref.window = SIZE{w.right - w.left, w.bottom - w.top};
    GetClientRect(dialog, &ref.client);
    // Mapping two points turns the client rectangle into screen coordinates, and the offset then
    // makes it relative to the window's corner. With the window at 100,100 and its client area at
    // 103,126, the client rectangle starts at 3,26.
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT *>(&ref.client), 2);
    OffsetRect(&ref.client, -w.left, -w.top);
    // This walks the dialog's direct children only, so windows that a control creates inside
    // itself do not add to the count.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(c, &r);
      OffsetRect(&r, -w.left, -w.top);
      ref.controls.emplace_back(GetDlgCtrlID(c), r);
    }
    DestroyWindow(dialog);
    return ref;
  }

  // Returning FALSE for every message leaves the handling to the dialog manager's defaults, so the
  // reference shows what the template alone produces.
  static INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

  static qk::UniqueModule controls_;
};
qk::UniqueModule RenderTemplate::controls_;

// Watches this thread's window messages for anything being shown.
HHOOK g_hook;
// The count is a global because a hook procedure gets no pointer of the caller's. It must be reset
// before each use.
int g_shown;
// The hook sees messages sent to this thread's windows before their procedures do. A nonzero
// wParam means that the window is being shown. Child windows are left out, since controls inside a
// hidden dialog may be shown without anything reaching the screen. The code is tested first
// because lParam is to be read only for HC_ACTION.
LRESULT CALLBACK WatchShow(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT *m = reinterpret_cast<const CWPSTRUCT *>(lParam);
  if (code == HC_ACTION && m->message == WM_SHOWWINDOW && m->wParam && !(GetWindowLongW(m->hwnd, GWL_STYLE) & WS_CHILD))
    ++g_shown;
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(RenderTemplate, DrawsFrameCaptionAndEveryControlWithoutShowingTheDialog) {
  ASSERT_NE(nullptr, controls_.get()) << "TSCT24.dll beside the test";
  const DWORD style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // The same controls are built twice with different dialog styles: once with WS_VISIBLE for the
  // renderer and once without it for the reference dialog, which must stay hidden.
  auto build = [](DWORD s) {
    TemplateBuilder t(s, 200, 100, L"Проба");
    t.Control(nullptr, kStatic, L"Надпись слева", 10, WS_VISIBLE | SS_LEFT, 10, 10, 60, 10)
        .Control(nullptr, kEdit, L"текст", 11, WS_VISIBLE | WS_BORDER, 80, 10, 100, 12)
        .Control(L"tsvnBUTTON24", 0, L"Далее", 12, WS_VISIBLE | BS_PUSHBUTTON, 60, 70, 60, 14)
        .Control(nullptr, kButton, L"OK", 1, WS_VISIBLE | BS_DEFPUSHBUTTON, 130, 70, 60, 14)
        .Control(nullptr, kStatic, L"", 20, WS_VISIBLE | SS_BLACKRECT, 10, 40, 40, 20)
        .Control(nullptr, kStatic, L"", 21, WS_VISIBLE | SS_WHITERECT, 30, 40, 40, 20);
    return t.Bytes();
  };
  std::vector<BYTE> bytes = build(style | WS_VISIBLE);  // qksheet must not show even a WS_VISIBLE template
  Reference ref = MakeReference(build(style), nullptr);
  ASSERT_GT(ref.window.cx, 0);
  ASSERT_EQ(6u, ref.controls.size());

  // The reference dialog is finished before the hook is set, so its messages cannot be counted.
  // The hook covers only this thread and therefore needs no module handle.
  g_shown = 0;
  g_hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchShow, nullptr, GetCurrentThreadId());
  Rendered r;
  bool created = qksheet::RenderTemplate(GetModuleHandleW(nullptr), bytes.data(), bytes.size(), &r);
  // The hook is removed before the first assertion after it, because a failing ASSERT returns from
  // the test and would leave the hook in place.
  UnhookWindowsHookEx(g_hook);
  ASSERT_TRUE(created) << "error " << r.error;
  EXPECT_EQ(0, g_shown) << "the dialog was shown";
  EXPECT_EQ(6, r.controls);
  EXPECT_TRUE(r.warnings.empty());

  const Picture &p = r.picture;
  // The sizes are asserted, not just expected, as the reference rectangles below can be used on
  // the picture only if both windows have the same size.
  ASSERT_EQ(ref.window.cx, p.width);
  ASSERT_EQ(ref.window.cy, p.height);
  ASSERT_EQ(static_cast<size_t>(p.width) * p.height, p.pixels.size());
  EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [](DWORD px) { return (px >> 24) == 0xFF; }))
      << "every pixel opaque";

  // The frame and caption: the band above the client area is mostly caption colour, not face or black.
  int band = ref.client.top / 2;
  RECT captionRow = {0, band, p.width, band + 1};
  EXPECT_GT(CountNot(p, captionRow, Face()), p.width / 2) << "caption row at y " << band;
  EXPECT_NE(0xFF000000u, p.At(p.width / 2, band)) << "caption left black";
  EXPECT_NE(0xFF000000u, p.At(0, p.height / 2)) << "frame left black";

  // The background is erased to the face colour where no control is.
  RECT empty = {ref.client.left + 2, ref.client.bottom - 8, ref.client.left + 12, ref.client.bottom - 2};
  EXPECT_EQ(0, CountNot(p, empty, Face())) << "empty client area";

  // Every control leaves ink inside its own rectangle, wherever it lies in the dialog.
  for (const auto &c : ref.controls) {
    EXPECT_GT(CountNot(p, c.second, Face()), 0) << "control " << c.first << " not drawn";
  }
  // Controls paint in template order, so the later white rectangle covers the earlier black one.
  RECT black = {}, white = {};
  // The rectangles are found by control id, so the test does not depend on the order in which the
  // reference lists its controls.
  for (const auto &c : ref.controls) {
    if (c.first == 20) black = c.second;
    if (c.first == 21) white = c.second;
  }
  // In dialog units the black rectangle spans x 10 to 50 and the white one 30 to 70. The first two
  // samples lie near the outer ends, where only one of them is; the third lies near 40, where both
  // are, and must match the white one.
  int middle = (black.top + black.bottom) / 2;
  DWORD dark = p.At(black.left + 2, middle), light = p.At(white.right - 3, middle);
  EXPECT_NE(dark, light);
  EXPECT_EQ(light, p.At((white.left + black.right) / 2, middle)) << "overlap";
}

TEST_F(RenderTemplate, DrawsChildTemplatesWithoutAFrame) {
  TemplateBuilder t(DS_CONTROL | DS_SETFONT | WS_CHILD, 120, 40, L"");
  t.Control(nullptr, kButton, L"Параметры", 1200, WS_VISIBLE | BS_GROUPBOX, 5, 5, 110, 30);
  std::vector<BYTE> bytes = t.Bytes();
  // A WS_CHILD template can be created only with a parent, so the reference dialog gets a hidden
  // window as one. RenderTemplate is given no parent and must still reach the same size.
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  Reference ref = MakeReference(bytes, parent);
  // The reference holds plain numbers by now, so the parent can go before the first assertion that
  // might leave the test.
  DestroyWindow(parent);
  ASSERT_GT(ref.window.cx, 0);

  Rendered r;
  ASSERT_TRUE(qksheet::RenderTemplate(GetModuleHandleW(nullptr), bytes.data(), bytes.size(), &r))
      << "error " << r.error;
  EXPECT_EQ(ref.window.cx, r.picture.width);
  EXPECT_EQ(ref.window.cy, r.picture.height);
  EXPECT_EQ(0, ref.client.left) << "a child template has no frame";
  EXPECT_GT(CountNot(r.picture, ref.controls.at(0).second, Face()), 0) << "group frame not drawn";
}

TEST_F(RenderTemplate, ReportsWhyATemplateCannotBeCreated) {
  struct Row {
    const char *what;
    std::vector<BYTE> bytes;
    DWORD error;
    const wchar_t *reason;
  };
  // This template is well formed, so reading it succeeds and the failure comes only when Windows
  // looks for the control's class.
  TemplateBuilder unknownClass(DS_SETFONT | WS_POPUP | WS_CAPTION, 100, 40, L"");
  unknownClass.Control(L"tsvnNOSUCHCLASS24", 0, L"", 1, WS_VISIBLE, 5, 5, 50, 10);
  std::vector<BYTE> cut = TemplateBuilder(DS_SETFONT | WS_POPUP, 100, 40, L"Caption").Bytes();
  // With no controls the template ends in the font name, so these four bytes are its last letter
  // and its terminator.
  cut.resize(cut.size() - 4);
  const Row rows[] = {
      {"a control class nobody registered", unknownClass.Bytes(), ERROR_CANNOT_FIND_WND_CLASS,
       L"window class 'tsvnNOSUCHCLASS24' is not registered"},
      {"a template cut short", cut, ERROR_INVALID_DATA, L"the template is cut short or malformed"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Rendered r;
    // A failure must set the error code and the readable reason, and must leave the picture empty
    // so that no caller takes it for a result.
    EXPECT_FALSE(qksheet::RenderTemplate(GetModuleHandleW(nullptr), row.bytes.data(), row.bytes.size(), &r));
    EXPECT_FALSE(r.created);
    EXPECT_EQ(row.error, r.error);
    EXPECT_EQ(std::wstring(row.reason), r.reason);
    EXPECT_EQ(0, r.picture.width);
  }
}

// ---------------------------------------------------------------------------------------------------------------

Picture Solid(int w, int h, DWORD colour) {
  Picture p;
  p.width = w;
  p.height = h;
  // Widening before the multiplication keeps the pixel count from overflowing an int.
  p.pixels.assign(static_cast<size_t>(w) * h, colour);
  return p;
}

// Only exact matches count, so scaling, blending or cutting a picture makes its total smaller.
size_t CountColour(const std::vector<Picture> &pages, DWORD colour) {
  size_t n = 0;
  for (const Picture &p : pages) n += static_cast<size_t>(std::count(p.pixels.begin(), p.pixels.end(), colour));
  return n;
}

TEST(LayOutSheets, SpreadsCellsOverPagesWithinTheLimitAndKeepsEachPictureWhole) {
  // Ten pictures of distinct colours that appear nowhere else on a sheet.
  std::vector<Picture> pictures;
  // The step changes red and green together and leaves alpha and blue alone: picture 0 is
  // 0xFF10002A, picture 1 is 0xFF1F0F2A and picture 9 is 0xFF97872A.
  for (int i = 0; i < 10; ++i)
    pictures.push_back(Solid(300, 200, 0xFF100000 + static_cast<DWORD>(i) * 0x000F0F00 + 0x2A));
  // Cells point into the pictures vector, so all pictures must be added before the first address
  // is taken. A later push_back could move them and leave the pointers dangling.
  std::vector<qksheet::Cell> cells;
  for (int i = 0; i < 10; ++i) {
    qksheet::Cell c;
    c.title = L"TEMPLATE" + std::to_wstring(i);
    c.detail = L"200 × 100 DLU";
    c.picture = &pictures[i];
    cells.push_back(c);
  }
  std::vector<Picture> pages = qksheet::LayOutSheets(cells, L"heading", 1000);
  ASSERT_GE(pages.size(), 2u);
  for (const Picture &p : pages) {
    EXPECT_LE(p.width, 1000);
    EXPECT_LE(p.height, 1000);
    EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [](DWORD px) { return (px >> 24) == 0xFF; }));
    EXPECT_EQ(p.pixels.front(), qksheet::kSheetBackground) << "background at the corner";
  }
  // Each picture must cover exactly 60000 pixels over all pages together, which shows that it was
  // neither clipped, split, scaled nor drawn twice.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(300u * 200u, CountColour(pages, pictures[i].pixels[0])) << "picture " << i;
}

TEST(LayOutSheets, GivesAnOversizedPictureAPageOfItsOwnAndDrawsFailures) {
  Picture small = Solid(100, 80, 0xFF2A5F10), wide = Solid(1500, 100, 0xFF10205F);
  std::vector<qksheet::Cell> cells(3);
  cells[0].title = L"SMALL";
  cells[0].picture = &small;
  cells[1].title = L"WIDE";
  cells[1].picture = &wide;
  // The third cell carries a failure text and the size the dialog would have had, and is given no
  // picture.
  cells[2].title = L"BROKEN";
  cells[2].failure = L"cannot create: error 1407";
  cells[2].failedWidth = 200;
  cells[2].failedHeight = 90;
  std::vector<Picture> pages = qksheet::LayOutSheets(cells, L"heading", 1000);
  // The cells keep their order. The wide picture shares its page with neither neighbour, so the
  // small one and the failure end up on pages 0 and 2.
  ASSERT_EQ(3u, pages.size());
  EXPECT_EQ(100u * 80u, CountColour({pages[0]}, small.pixels[0]));
  EXPECT_EQ(1500u * 100u, CountColour({pages[1]}, wide.pixels[0]));
  // For a picture wider than the limit of 1000 the page grows beyond the limit and the picture
  // stays whole.
  EXPECT_GT(pages[1].width, 1500);
  // The failed cell is a marked box: far more than its caption's ink differs from the background.
  size_t marked = 0;
  for (DWORD px : pages[2].pixels) marked += px != qksheet::kSheetBackground;
  // The bound is half the area of the 200 by 90 box, 9000 pixels.
  EXPECT_GT(marked, 200u * 90u / 2);
}

// ---------------------------------------------------------------------------------------------------------------
// The program: its exits and messages.

struct ProgramRun {
  DWORD exitCode = 0xdeadbeef;
  std::string output;
};

ProgramRun RunSheet(const std::wstring &args) {
  qktest::ChildRun run = qktest::RunChild(L"qksheet.exe", args, false, nullptr);
  return {run.exitCode, run.out};
}

std::wstring TempFolder(const wchar_t *name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The path from GetTempPathW ends with a backslash, so the name is added directly. The process
  // id keeps test programs that run at the same time out of each other's folders, and a folder
  // that already exists is simply used.
  std::wstring dir = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

TEST(QkSheetProgram, ExitsAndSaysWhy) {
  std::wstring out = TempFolder(L"qksheet");
  std::wstring blocked = out + L"\\blocked";  // a directory where the page file should go
  CreateDirectoryW(blocked.c_str(), nullptr);
  CreateDirectoryW((blocked + L"\\EDITOLEDLG.png").c_str(), nullptr);
  std::wstring file = out + L"\\plain.txt";  // a file where the output folder should be
  // The temporary closes its handle at the end of this statement. The file was opened without
  // sharing, so a handle kept longer would change the error that qksheet meets.
  qk::UniqueFile(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  const std::wstring lib = L"\"" + std::wstring(QK_LANGRES_DLL) + L"\"";
  struct Row {
    const char *what;
    std::wstring args;
    DWORD exitCode;
    const char *says;
  };
  // Exit code 2 stands for a wrong command line, 1 for a run that failed and 0 for success or
  // help. The successful template row must stay last, because the checks after the loop look for
  // the page it writes.
  const Row rows[] = {
      {"help", L"--help", 0, "usage: qksheet"},
      {"unknown option", L"--frobnicate", 2, "unknown option '--frobnicate'"},
      {"option without its value", L"--out", 2, "--out needs a value"},
      {"missing library", L"Z:\\nowhere\\tsqk24ru.dll --out \"" + out + L"\"", 1, "cannot load the language library"},
      {"no such template", lib + L" --only NOSUCHDLG --out \"" + out + L"\"", 1,
       "holds no dialog template 'NOSUCHDLG'"},
      {"output folder is a file", lib + L" --only EDITOLEDLG --out \"" + file + L"\"", 1,
       "cannot make the output folder"},
      {"page cannot be written", lib + L" --only editoledlg --out \"" + blocked + L"\"", 1, "cannot write"},
      {"one template", lib + L" --only EditOLEDlg --out \"" + out + L"\"", 0,
       "1 template(s), 1 rendered, 0 not created"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ProgramRun run = RunSheet(row.args);
    EXPECT_EQ(row.exitCode, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(row.says)) << run.output;
  }
  // The last row wrote the page under the name the library stores, whatever the case given.
  std::wstring page = out + L"\\EDITOLEDLG.png";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(page.c_str()));
  DeleteFileW(page.c_str());
  DeleteFileW(file.c_str());
  // RemoveDirectoryW takes only empty folders, so the innermost goes first and the output folder
  // last.
  RemoveDirectoryW((blocked + L"\\EDITOLEDLG.png").c_str());
  RemoveDirectoryW(blocked.c_str());
  RemoveDirectoryW(out.c_str());
}

// The whole run on the built library: every template, tab, menu, picture and area appears, nothing is a red box,
// no picture is larger than the limit, and the index links every file written.
TEST(QkSheetProgram, DrawsTheWholeLibraryWithinTheLimits) {
  std::wstring out = TempFolder(L"qksheets-all");
  ProgramRun run = RunSheet(L"\"" + std::wstring(QK_LANGRES_DLL) + L"\" --out \"" + out + L"\"");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  // These totals belong to the built library, so adding or removing a template, bitmap, menu or
  // string there means changing them here as well.
  const char *says[] = {
      "213 template(s), 213 rendered, 0 not created",
      "ribbon    8 tab(s) and the application menu",
      "menus     26 menus,",
      "pictures  431 bitmaps, 42 icon groups (61 images)",
      "strings   6138 strings in 37 areas",
      "sheets: 0 red box(es)",
  };
  for (const char *s : says) EXPECT_NE(std::string::npos, run.output.find(s)) << s << "\n" << run.output;
  std::string index;
  {
    // The inner scope closes the index before the end of the test, where the file is deleted.
    qk::UniqueFile f(CreateFileW((out + L"\\index.html").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, f.get());
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(f.get(), buffer, sizeof(buffer), &got, nullptr) && got) index.append(buffer, got);
  }
  const char *tabs[] = {"cmdTabHome",  "cmdTabInsert", "cmdTabProject", "cmdTabPreview",
                        "cmdTabTable", "cmdTabText",   "cmdTabShape",   "cmdTabCrosstab"};
  for (const char *t : tabs) EXPECT_NE(std::string::npos, index.find(std::string("ribbon-") + t + ".png")) << t;
  int pictures = 0;
  WIN32_FIND_DATAW fd;
  qk::UniqueFindFile find(FindFirstFileW((out + L"\\*").c_str(), &fd));
  ASSERT_NE(INVALID_HANDLE_VALUE, find.get());
  do {
    std::wstring name = fd.cFileName;
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched. The
    // index is skipped here because it need not link itself, and is deleted after the loop.
    if (name == L"." || name == L".." || name == L"index.html") continue;
    std::string narrow(name.begin(), name.end());
    // The quotes belong to the search, so a name that is merely the tail of a longer one does not
    // pass as linked.
    EXPECT_NE(std::string::npos, index.find("\"" + narrow + "\"")) << narrow << " is not in the index";
    if (name.size() > 4 && name.compare(name.size() - 4, 4, L".png") == 0) {
      ++pictures;
      // The PNG header's IHDR holds the width and height, big-endian, at bytes 16 and 20.
      BYTE head[24] = {};
      DWORD got = 0;
      {
        qk::UniqueFile f(CreateFileW((out + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        ReadFile(f.get(), head, sizeof(head), &got, nullptr);
      }
      // The header bytes mean something only if all 24 were read, so a shorter file stops the test
      // before they are decoded.
      ASSERT_EQ(24u, got) << narrow;
      // Joins four bytes with the highest first: 00 00 0F A0 gives 4000, the largest size allowed
      // below.
      auto be = [&head](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
      };
      EXPECT_LE(be(16), 4000) << narrow;
      EXPECT_LE(be(20), 4000) << narrow;
    }
    // Each file is removed once it has been checked, so that the folder is empty when it is to be
    // removed.
    DeleteFileW((out + L"\\" + name).c_str());
  } while (FindNextFileW(find.get(), &fd));
  // The search handle keeps the folder in use, so it must be closed before RemoveDirectoryW can
  // take the folder away.
  find.reset();
  EXPECT_GE(pictures, 3 + 9 + 1 + 2);  // dialog pages, ribbon pictures, menus, bitmaps and icons
  DeleteFileW((out + L"\\index.html").c_str());
  RemoveDirectoryW(out.c_str());
}

}  // namespace
