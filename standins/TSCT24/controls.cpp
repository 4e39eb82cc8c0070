// The stand-in control classes: image buttons, markup statics, tab cards, property lists, browsers, the colour combo,
// the transparency control and the enhanced list box, each drawing a plain picture of what it shows.
#include "controls.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "markup.h"
#include "pictures.h"
#include "qkown.h"

namespace qkctl {
namespace {

// Registers the window classes that dialog templates name and paints those the platform does not
// draw itself. RegisterClasses comes first: it fills the saved base procedures that the button,
// static and group procedures forward to, so no such window may exist before it. Buttons and
// statics decide from their caption, at each paint message, whether to draw themselves or leave
// the work to the base class. The classes listed in kPainted share one procedure, which stores the
// kind of picture in the window's user data at creation and picks the painter from it. Painting
// goes through the same functions for WM_PAINT and WM_PRINTCLIENT, so screen and printed image
// agree.
const wchar_t kTipProperty[] = L"QkCtlTip";

// Base class procedures, set by Superclass before the derived class is registered; ButtonProc and
// StaticProc pass on to them whatever they do not handle.
WNDPROC g_buttonProc = nullptr;
WNDPROC g_staticProc = nullptr;

// The library the control's dialog was made from (a dialog's controls get its instance): its strings and pictures.
HMODULE ResourcesOf(HWND window) { return reinterpret_cast<HMODULE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)); }

std::wstring TextOf(HWND window) {
  int n = GetWindowTextLengthW(window);
  // One extra element makes room for the terminator that GetWindowTextW writes. The reported
  // length may be larger than the text, so the string is cut to the number of characters actually
  // copied.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(window, &s[0], n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

// A control that was never given a font answers WM_GETFONT with null; the stock GUI font then
// stands in. The caller does not own the result and must not delete it.
HFONT FontOf(HWND window) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The control's font made bold and/or larger by `points`.
qk::UniqueFont VariantOf(HFONT base, bool bold, int points) {
  LOGFONTW lf = {};
  GetObjectW(base, sizeof(lf), &lf);
  if (bold) lf.lfWeight = FW_BOLD;
  if (points) {
    // Points become pixels at 96 dpi: 3 points give 4 pixels. A negative lfHeight is a character
    // height and a positive one a cell height, so growing means moving away from zero: -11 becomes
    // -15, and 13 becomes 17.
    int step = MulDiv(points, 96, 72);
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - step : lf.lfHeight + step;
  }
  return qk::UniqueFont(CreateFontIndirectW(&lf));
}

// Pictures drawn often are read once per library.
const qkpic::Bgra &CachedBitmap(HMODULE module, UINT number) {
  static std::mutex lock;
  static std::map<std::pair<HMODULE, UINT>, qkpic::Bgra> cache;
  // The lock is held through the load, so two threads cannot fill the same entry. The returned
  // reference outlives the lock because std::map does not move its elements on insertion and no
  // entry is erased here.
  std::lock_guard<std::mutex> hold(lock);
  auto key = std::make_pair(module, number);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  // The entry is made before the load and stays even when the load fails, so a missing picture is
  // not looked up again; PaintButton tests Ok() before it uses one.
  qkpic::Bgra &b = cache[key];
  qkpic::LoadBitmapResource(module, MAKEINTRESOURCEW(number), &b);
  return b;
}

// Text stand-in for content that only the engine fills in (property names, tree items): a grey bar, so that no
// invented words appear on a sheet that translators read.
void Bar(HDC dc, int x, int y, int width, int height, COLORREF colour = RGB(0xC8, 0xC8, 0xC8)) {
  // Callers subtract margins from the control's width without checking; in a very narrow control
  // the result is zero or negative and nothing is drawn.
  if (width <= 0 || height <= 0) return;
  qk::UniqueBrush brush(CreateSolidBrush(colour));
  RECT r = {x, y, x + width, y + height};
  FillRect(dc, &r, brush.get());
}

void Frame(HDC dc, const RECT &r, COLORREF colour) {
  qk::UniqueBrush brush(CreateSolidBrush(colour));
  FrameRect(dc, &r, brush.get());
}

int LineHeight(HDC dc) {
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

// ---------------------------------------------------------------------------------------------------------------
// Image buttons and push buttons with a description.

// A push button without a colon in its caption that is too small for its text is an image button too when its
// action has a picture ("Открыть..." at 16 dialog units); its caption is then its description.
bool TextDoesNotFit(HWND window, const std::wstring &caption) {
  RECT r;
  GetClientRect(window, &r);
  qk::WindowDc dc(window);
  // Without a device context the text cannot be measured, and the button is left to the platform.
  if (!dc) return false;
  qk::SelectedObject font(dc.get(), FontOf(window));
  RECT m = {0, 0, 0, 0};
  DrawTextW(dc.get(), caption.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
  // Two pixels are kept free on either side. A caption that is too wide still counts as fitting
  // when the action has no picture, because there would be nothing to show in its place.
  return m.right - m.left > r.right - r.left - 4 &&
         qkpic::ButtonPicture(ResourcesOf(window), static_cast<UINT>(GetDlgCtrlID(window))) != 0;
}

// True when this module draws the button instead of the platform: only for push buttons and
// push-like check or radio buttons, and then for an empty caption, one with a description after a
// colon, or one too wide for a button that has a picture. The measuring test stands last because
// it needs a device context.
bool PaintsButton(HWND window, const std::wstring &caption) {
  LONG style = GetWindowLongW(window, GWL_STYLE);
  LONG type = style & BS_TYPEMASK;
  bool toggle = (style & BS_PUSHLIKE) && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                          type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE);
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && !toggle) return false;
  ButtonCaption parts;
  return caption.empty() || SplitButtonCaption(caption, &parts) || TextDoesNotFit(window, caption);
}

// A small neutral mark for a button whose action has no picture: three dots in a light square.
void NeutralGlyph(HDC dc, int cx, int cy, bool grey) {
  // The box is 12 pixels wide; the three dots start at cx - 4, cx - 1 and cx + 2, each 2 pixels
  // wide with a 1 pixel gap.
  RECT box = {cx - 6, cy - 6, cx + 6, cy + 6};
  Frame(dc, box, grey ? GetSysColor(COLOR_GRAYTEXT) : RGB(0x70, 0x78, 0x80));
  for (int i = -1; i <= 1; ++i)
    Bar(dc, cx + i * 3 - 1, cy - 1, 2, 2, grey ? GetSysColor(COLOR_GRAYTEXT) : RGB(0x40, 0x48, 0x50));
}

// Draws frame, picture and text as one centred group. It is called only after PaintsButton has
// said yes, and it repeats the caption tests to find which part of the caption stays visible.
void PaintButton(HWND window, HDC dc) {
  RECT r;
  GetClientRect(window, &r);
  LONG style = GetWindowLongW(window, GWL_STYLE);
  // A push-like check box that is checked stands pressed, as a toolbar's toggle does.
  LRESULT state = CallWindowProcW(g_buttonProc, window, BM_GETSTATE, 0, 0);
  if (style & BS_PUSHLIKE) state |= (state & BST_CHECKED) ? BST_PUSHED : 0;
  bool disabled = !IsWindowEnabled(window);
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  // The default button's dark outline takes one pixel on each side; r shrinks so that the push
  // frame and the centring below lie inside it.
  if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | ((state & BST_PUSHED) ? DFCS_PUSHED : 0));
  ButtonCaption parts;
  std::wstring caption = TextOf(window);
  // A caption without a description is shown only if it fits. One that is too wide leaves
  // parts.visible empty, so the picture stands alone and AddTooltip offers the text as a tip.
  if (!SplitButtonCaption(caption, &parts) && !caption.empty() && !TextDoesNotFit(window, caption))
    parts.visible = caption;
  UINT number = qkpic::ButtonPicture(ResourcesOf(window), static_cast<UINT>(GetDlgCtrlID(window)));
  const qkpic::Bgra *picture = number ? &CachedBitmap(ResourcesOf(window), number) : nullptr;
  if (picture && !picture->Ok()) picture = nullptr;
  qk::SelectedObject font(dc, FontOf(window));
  SIZE text = {0, 0};
  if (!parts.visible.empty()) {
    RECT m = {0, 0, 0, 0};
    DrawTextW(dc, parts.visible.c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
    text = SIZE{m.right - m.left, m.bottom - m.top};
  }
  int gap = picture && text.cx ? 3 : 0;
  // The picture is limited to 16 pixels and to the smaller side of the face less 4: a face 14
  // pixels high allows 10.
  const int side = std::min<int>(16, std::min(r.right - r.left, r.bottom - r.top) - 4);
  int pw = picture ? std::min(picture->width, side) : 0, ph = picture ? std::min(picture->height, side) : 0;
  // With a 16 pixel picture, a gap of 3 and text 40 wide, total is 59. On a face from 0 to 75 the
  // picture starts at 8 and the text runs from 27 to 67.
  int total = pw + gap + text.cx;
  int x = (r.left + r.right - total) / 2, cy = (r.top + r.bottom) / 2;
  if (state & BST_PUSHED) {
    ++x;
    ++cy;
  }
  if (picture) qkpic::Draw(dc, x, cy - ph / 2, *picture, disabled, side);
  if (text.cx) {
    RECT t = {x + pw + gap, cy - text.cy / 2, x + total, cy - text.cy / 2 + text.cy};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextW(dc, parts.visible.c_str(), -1, &t, DT_SINGLELINE | DT_LEFT);
  }
  if (!picture && !text.cx) NeutralGlyph(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2, disabled);
}

// The description after the colon becomes the button's tooltip.
void AddTooltip(HWND window) {
  ButtonCaption parts;
  std::wstring caption = TextOf(window);
  // Without a description after a colon, the whole caption becomes the tip, but only on a button
  // drawn here; a platform-drawn button already shows its text. An empty caption passes this test
  // and ends at the next one.
  if (!SplitButtonCaption(caption, &parts)) {
    if (!PaintsButton(window, caption)) return;
    parts.description = caption;
  }
  if (parts.description.empty()) return;
  HWND parent = GetParent(window);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                             0, parent, nullptr, nullptr, nullptr);
  if (!tip) return;
  TOOLINFOW ti = {};
  ti.cbSize = sizeof(ti);
  // TTF_IDISHWND makes uId the button's window handle, and TTF_SUBCLASS lets the tooltip watch the
  // button's mouse messages itself, so nobody has to relay them.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = parent;
  ti.uId = reinterpret_cast<UINT_PTR>(window);
  ti.lpszText = &parts.description[0];
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // The handle is kept on the button so that ButtonProc can destroy the tip together with it; the
  // tip is owned through the parent and would otherwise stay until that window closes.
  SetPropW(window, kTipProperty, tip);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // The base class creates its own state first; a result of -1 means the window is being
      // refused, so no tip is made for it.
      LRESULT r = CallWindowProcW(g_buttonProc, window, message, wParam, lParam);
      if (r != -1) AddTooltip(window);
      return r;
    }
    case WM_DESTROY: {
      HWND tip = static_cast<HWND>(RemovePropW(window, kTipProperty));
      if (tip && IsWindow(tip)) DestroyWindow(tip);
      break;
    }
    case WM_PAINT:
      if (PaintsButton(window, TextOf(window))) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PaintButton(window, dc);
        EndPaint(window, &ps);
        return 0;
      }
      break;
    case WM_PRINTCLIENT:
      if (PaintsButton(window, TextOf(window))) {
        PaintButton(window, reinterpret_cast<HDC>(wParam));
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      // PaintButton fills the whole client area, so erasing first would only cause flicker.
      if (PaintsButton(window, TextOf(window))) return 1;
      break;
    default: break;
  }
  return CallWindowProcW(g_buttonProc, window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------------------------
// Statics: markup captions and splitters.

struct Placed {
  std::wstring text;
  const qkmarkup::Run *run;
  RECT at;
};

// Lays the interpreted runs out from left to right, starting at the top left corner. x and y carry
// the pen position from one run to the next, so a change of font or colour in mid-line continues
// where the previous run ended.
void PaintMarkup(HWND window, HDC dc, const std::wstring &caption) {
  RECT r;
  GetClientRect(window, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  HMODULE module = ResourcesOf(window);
  qkmarkup::Result result = qkmarkup::Interpret(caption, [module](UINT n, std::wstring *text) {
    const wchar_t *p = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself. That text
    // need not end in a NUL, so it is copied by its returned length.
    int len = LoadStringW(module, n, reinterpret_cast<LPWSTR>(&p), 0);
    if (len <= 0 || !p) return false;
    text->assign(p, static_cast<size_t>(len));
    return true;
  });
  HFONT base = FontOf(window);
  // One font per combination of bold and size step, made at first use. The map is declared before
  // keep and therefore destroyed after it; GDI does not delete a font that is still selected into
  // a device context.
  std::map<std::pair<bool, int>, qk::UniqueFont> fonts;
  auto fontFor = [&](const qkmarkup::Run &run) -> HFONT {
    if (!run.bold && !run.sizeStep) return base;
    auto key = std::make_pair(run.bold, run.sizeStep);
    auto &f = fonts[key];
    if (!f) f = VariantOf(base, run.bold, run.sizeStep);
    // If the font cannot be created, the run is still drawn, in the control's own font.
    return f ? f.get() : base;
  };
  qk::SelectedObject keep(dc, base);
  int lineHeight = LineHeight(dc);
  int iconSize = r.bottom - r.top >= 32 ? 32 : 16;
  SetBkMode(dc, TRANSPARENT);
  int x = r.left, y = r.top, rowHeight = lineHeight, indent = r.left;
  // A new line starts at indent, not at the left edge; a picture moves indent to its right, so
  // later lines stay beside it.
  auto newLine = [&]() {
    y += rowHeight;
    x = indent;
    rowHeight = lineHeight;
  };
  for (const qkmarkup::Run &run : result.runs) {
    if (run.kind == qkmarkup::Run::kBreak) {
      newLine();
      continue;
    }
    if (run.kind == qkmarkup::Run::kPicture) {
      HICON icon = static_cast<HICON>(
          LoadImageW(nullptr, qkmarkup::StandardPicture(run.text), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
      if (icon) DrawIconEx(dc, x, y, icon, iconSize, iconSize, 0, nullptr, DI_NORMAL);
      x += iconSize + 6;
      indent = x;  // the text beside a picture keeps to its right, as in a message box
      rowHeight = std::max(rowHeight, lineHeight);
      continue;
    }
    SelectObject(dc, fontFor(run));
    COLORREF colour = run.problem                 ? RGB(0xC0, 0x10, 0x10)
                      : run.colour != CLR_INVALID ? run.colour
                                                  : GetSysColor(COLOR_WINDOWTEXT);
    SetTextColor(dc, colour);
    // Words wrap at the control's right edge; each line of a run is drawn in one piece.
    const std::wstring &t = run.text;
    std::wstring line;
    // lineX is where the collected piece will be drawn. x stands still while words are gathered
    // and moves on only when flush has drawn them.
    int lineX = x;
    auto extent = [dc](const std::wstring &text) {
      SIZE size = {0, 0};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      return static_cast<int>(size.cx);
    };
    auto flush = [&]() {
      if (!line.empty()) TextOutW(dc, lineX, y, line.c_str(), static_cast<int>(line.size()));
      // Trailing spaces count in the extent, so the next run keeps its distance from this one.
      x = lineX + extent(line);
      line.clear();
    };
    size_t i = 0;
    while (i < t.size()) {
      if (t[i] == L'\n') {
        flush();
        newLine();
        lineX = x;
        ++i;
        continue;
      }
      size_t end = i;
      while (end < t.size() && t[end] != L' ' && t[end] != L'\n') ++end;
      // A word and the spaces after it are split apart so that only the word is measured for
      // wrapping. A run that begins with a space gives an empty word with spaces, so i still
      // advances on each pass.
      std::wstring word = t.substr(i, end - i);
      while (end < t.size() && t[end] == L' ') ++end;
      std::wstring spaces = t.substr(i + word.size(), end - i - word.size());
      // With the right edge at 100, a line of 60 from x = 0 and a word of 50, the sum is 110: the
      // line is drawn and the word opens the next one. A word wider than the control that already
      // stands at the indent is drawn there and runs over, since another line would not help.
      if (lineX + extent(line + word) > r.right && (!line.empty() || lineX > indent)) {
        flush();
        newLine();
        lineX = x;
      }
      line += word + spaces;
      i = end;
    }
    flush();
  }
}

void PaintSplitter(HWND window, HDC dc) {
  RECT r;
  GetClientRect(window, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  // The longer side gives the direction, and a square counts as vertical. In a control 4 wide and
  // 100 high, the ridge covers x 1 to 3 and the grip dots start at y 42, 46, 50, 54 and 58.
  bool vertical = r.right - r.left <= r.bottom - r.top;
  int mid = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
  RECT line = vertical ? RECT{mid - 1, r.top, mid + 1, r.bottom} : RECT{r.left, mid - 1, r.right, mid + 1};
  DrawEdge(dc, &line, BDR_RAISEDINNER, BF_RECT);
  int centre = vertical ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
  for (int i = -2; i <= 2; ++i) {
    if (vertical)
      Bar(dc, mid - 1, centre + i * 4, 2, 2, GetSysColor(COLOR_3DDKSHADOW));
    else
      Bar(dc, centre + i * 4, mid - 1, 2, 2, GetSysColor(COLOR_3DDKSHADOW));
  }
}

enum class StaticKind { kPlatform, kMarkup, kSplitter };

// The text is read anew for each message, so a caption changed at run time can also change the
// kind at the next paint.
StaticKind KindOfStatic(HWND window, std::wstring *caption) {
  *caption = TextOf(window);
  if (qkmarkup::IsMarkup(*caption)) return StaticKind::kMarkup;
  // compare uses at most the first nine characters, and a shorter caption simply compares unequal.
  if (caption->compare(0, 9, L"SPLITTER:") == 0) return StaticKind::kSplitter;
  return StaticKind::kPlatform;
}

// Expects kMarkup or kSplitter: StaticProc has already sent kPlatform to the base class, and any
// kind but markup would be drawn as a splitter here.
void PaintStatic(HWND window, HDC dc, StaticKind kind, const std::wstring &caption) {
  if (kind == StaticKind::kMarkup)
    PaintMarkup(window, dc, caption);
  else
    PaintSplitter(window, dc);
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT || message == WM_PRINTCLIENT || message == WM_ERASEBKGND) {
    std::wstring caption;
    StaticKind kind = KindOfStatic(window, &caption);
    if (kind != StaticKind::kPlatform) {
      // Both painters start by filling the client area, so the background needs no erasing.
      if (message == WM_ERASEBKGND) return 1;
      if (message == WM_PRINTCLIENT) {
        PaintStatic(window, reinterpret_cast<HDC>(wParam), kind, caption);
      } else {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PaintStatic(window, dc, kind, caption);
        EndPaint(window, &ps);
      }
      return 0;
    }
  }
  return CallWindowProcW(g_staticProc, window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------------------------
// Controls that only the engine fills: drawn with stand-in bars where its texts would be.

enum class Painted { kCard, kPropList, kBrowser, kTransparency, kColourCombo, kEnhListBox };

// The kPainted table serves three places: registering the classes, unregistering them, and finding
// a new window's kind from its class name. A new painted class needs an entry there and a case in
// PaintControl.
struct PaintedClass {
  LPCWSTR name;
  Painted kind;
};
const PaintedClass kPainted[] = {
    {L"tsvnCARD24", Painted::kCard},
    {L"tsvnPROPLIST24", Painted::kPropList},
    {L"tsvnBROWSER24", Painted::kBrowser},
    {L"tsvnTRANSPARENCYCTL24", Painted::kTransparency},
    {L"tsvnCOMBOCOLORCTL24", Painted::kColourCombo},
    {L"tsvnENHLISTBOX24", Painted::kEnhListBox},
};

// A bar length that varies from row to row but is the same on every run.
int Varied(int row, int width, int salt) {
  static const int kShares[] = {62, 45, 78, 53, 70, 38, 66, 49};
  // Steps of 3 through eight shares visit all of them before repeating, and salt shifts the start
  // so that neighbouring columns differ. Row 1 with salt 2 takes entry 5, 38 percent: a width of
  // 200 gives 76.
  return width * kShares[(row * 3 + salt) % 8] / 100;
}

void WhiteWell(HDC dc, RECT *r) {
  // BF_ADJUST shrinks *r to the inside of the sunken edge, so callers go on drawing within the
  // border.
  DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, r, GetSysColorBrush(COLOR_WINDOW));
}

void PaintCard(HWND window, HDC dc, RECT r) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  qk::SelectedObject font(dc, FontOf(window));
  int line = LineHeight(dc);
  int tabHeight = line + 6;
  // The tab captions, when the caption lists them ("First|Second"); otherwise the engine adds them at run time and
  // three stand-in tabs show where they go.
  std::wstring caption = TextOf(window);
  std::vector<std::wstring> tabs;
  if (!caption.empty()) {
    size_t start = 0;
    // "First|Second" gives "First" with start moving from 0 to 6, and the rest, "Second", is added
    // after the loop. Two bars in a row, or one at the end, give a tab with an empty caption.
    for (size_t at; (at = caption.find(L'|', start)) != std::wstring::npos; start = at + 1)
      tabs.push_back(caption.substr(start, at - start));
    tabs.push_back(caption.substr(start));
  }
  size_t count = tabs.empty() ? 3 : tabs.size();
  RECT body = {r.left, r.top + tabHeight, r.right, r.bottom};
  // The body comes before the tabs, because the selected tab has to cover part of its top edge.
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  int x = r.left;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < count && x < r.right - 8; ++i) {
    int width = 56;
    if (!tabs.empty()) {
      RECT m = {0, 0, 0, 0};
      DrawTextW(dc, tabs[i].c_str(), -1, &m, DT_CALCRECT | DT_SINGLELINE);
      width = m.right - m.left + 12;
    }
    bool selected = i == 0;
    // The first tab is shown as selected: it stands 2 pixels higher than the others and reaches 1
    // pixel into the body, and the join below wipes out the edge between them.
    RECT tab = {x, r.top + (selected ? 0 : 2), std::min<LONG>(x + width, r.right), body.top + (selected ? 1 : 0)};
    FillRect(dc, &tab, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    if (selected) {
      RECT join = {tab.left + 2, body.top - 1, tab.right - 2, body.top + 2};
      FillRect(dc, &join, GetSysColorBrush(COLOR_3DFACE));
    }
    RECT text = {tab.left + 6, tab.top + 3, tab.right - 4, tab.top + 3 + line};
    if (tabs.empty())
      Bar(dc, text.left, text.top + line / 3, text.right - text.left - 2, line / 3 + 1, RGB(0xA8, 0xA8, 0xA8));
    else
      DrawTextW(dc, tabs[i].c_str(), -1, &text, DT_SINGLELINE | DT_LEFT);
    // A tab that is not selected overlaps the next by one pixel, so that their edges do not look
    // doubled.
    x += width - (selected ? 0 : 1);
  }
}

void PaintPropList(HWND window, HDC dc, RECT r) {
  WhiteWell(dc, &r);
  qk::SelectedObject font(dc, FontOf(window));
  int row = LineHeight(dc) + 4;
  // The name column takes 45 percent of the width: 90 of 200 pixels.
  int split = r.left + (r.right - r.left) * 45 / 100;
  // Declared before the object that selects it, so the pen is destroyed last; the same order is
  // kept for the dotted pen in PaintBrowser.
  qk::UniquePen grid(CreatePen(PS_SOLID, 1, RGB(0xD8, 0xD8, 0xD8)));
  qk::SelectedObject pen(dc, grid.get());
  int n = 0;
  for (int y = r.top; y < r.bottom; y += row, ++n) {
    // Rows 0, 5, 10 and so on are category headings with a minus box; the four rows after each
    // have a name bar, a value bar and the dividing line.
    bool category = n % 5 == 0;
    RECT line = {r.left, y, r.right, std::min<LONG>(y + row, r.bottom)};
    if (category) {
      FillRect(dc, &line, GetSysColorBrush(COLOR_3DFACE));
      RECT box = {r.left + 3, y + row / 2 - 4, r.left + 12, y + row / 2 + 5};
      Frame(dc, box, RGB(0x80, 0x80, 0x80));
      Bar(dc, box.left + 2, y + row / 2, 5, 1, RGB(0, 0, 0));
      Bar(dc, r.left + 16, y + row / 3, Varied(n, split - r.left, 1), row / 3 + 1, RGB(0x90, 0x90, 0x90));
    } else {
      Bar(dc, r.left + 16, y + row / 3, Varied(n, split - r.left - 20, 2), row / 3 + 1);
      Bar(dc, split + 4, y + row / 3, Varied(n, r.right - split - 8, 5), row / 3 + 1, RGB(0xB0, 0xC4, 0xDC));
      MoveToEx(dc, split, y, nullptr);
      LineTo(dc, split, y + row);
    }
    MoveToEx(dc, r.left, y + row - 1, nullptr);
    LineTo(dc, r.right, y + row - 1);
  }
}

void PaintBrowser(HWND window, HDC dc, RECT r) {
  WhiteWell(dc, &r);
  qk::SelectedObject font(dc, FontOf(window));
  int row = std::max(LineHeight(dc) + 2, 18);
  static const int kDepth[] = {0, 1, 2, 2, 1, 2, 0, 1, 1, 0};
  qk::UniquePen dots(CreatePen(PS_DOT, 1, RGB(0x80, 0x80, 0x80)));
  qk::SelectedObject pen(dc, dots.get());
  // Only rows that fit completely are drawn, unlike in PaintPropList, which cuts its last row at
  // the bottom.
  for (int n = 0, y = r.top + 2; y + row <= r.bottom; ++n, y += row) {
    int depth = kDepth[n % 10];
    int x = r.left + 4 + depth * 16;
    // A row is a parent when the next row of the pattern lies deeper. The tenth row has no
    // successor in the table and counts as a leaf, which also keeps the index in range.
    bool parent = (n % 10) + 1 < 10 && kDepth[(n % 10) + 1] > depth;
    MoveToEx(dc, x + 4, y + row / 2, nullptr);
    LineTo(dc, x + 12, y + row / 2);
    if (depth > 0) {
      // x - 12 is the middle of the box one level up: the parent's x is 16 less, and its line
      // starts 4 further in. The line reaches up to the middle of the row above.
      MoveToEx(dc, x - 12, y - row / 2, nullptr);
      LineTo(dc, x - 12, y + row / 2);
      MoveToEx(dc, x - 12, y + row / 2, nullptr);
      LineTo(dc, x, y + row / 2);
    }
    if (parent) {
      RECT box = {x, y + row / 2 - 4, x + 9, y + row / 2 + 5};
      // The box is filled first to cover the dotted lines that pass behind it.
      FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
      Frame(dc, box, RGB(0x80, 0x80, 0x80));
      Bar(dc, x + 2, y + row / 2, 5, 1, RGB(0, 0, 0));
    }
    // A folder for a parent, a page for a leaf.
    RECT icon = {x + 13, y + row / 2 - 6, x + 25, y + row / 2 + 6};
    if (parent) {
      Bar(dc, icon.left, icon.top + 2, 12, 9, RGB(0xE8, 0xC0, 0x50));
      Bar(dc, icon.left, icon.top, 5, 2, RGB(0xE8, 0xC0, 0x50));
    } else {
      Bar(dc, icon.left + 1, icon.top, 10, 12, RGB(0xFF, 0xFF, 0xFF));
      Frame(dc, RECT{icon.left + 1, icon.top, icon.left + 11, icon.top + 12}, RGB(0x60, 0x70, 0x90));
    }
    Bar(dc, x + 30, y + row / 3, Varied(n, r.right - x - 36, 3), row / 3 + 1);
  }
}

void PaintTransparency(HWND, HDC dc, RECT r) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  // A strip from the colour at full strength to clear over a chequered ground, and the thumb at one half.
  RECT strip = {r.left + 4, r.top + 3, r.right - 4, r.bottom - 3};
  // The strip is at most 14 pixels high, its border included, however tall the control is.
  if (strip.bottom - strip.top > 14) strip.bottom = strip.top + 14;
  DrawEdge(dc, &strip, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  int width = strip.right - strip.left;
  for (int x = 0; x < width; ++x) {
    for (int y = strip.top; y < strip.bottom; ++y) {
      // The ground alternates in squares of 4 by 4 pixels, counted from the strip's own corner.
      bool light = ((x / 4) + ((y - strip.top) / 4)) % 2 == 0;
      int ground = light ? 0xFF : 0xC0;
      // Opacity falls from 255 at the left to 0 at the last column; a strip one pixel wide would
      // divide by zero and stays opaque. At width 101 and x = 50, a is 128, and red over the light
      // ground becomes (32 * 128 + 255 * 127) / 255 = 143.
      int a = width > 1 ? 255 - x * 255 / (width - 1) : 255;
      int red = (0x20 * a + ground * (255 - a)) / 255, green = (0x40 * a + ground * (255 - a)) / 255,
          blue = (0xC0 * a + ground * (255 - a)) / 255;
      SetPixelV(dc, strip.left + x, y, RGB(red, green, blue));
    }
  }
  int mid = (strip.left + strip.right) / 2;
  RECT thumb = {mid - 4, r.top + 1, mid + 5, std::min<LONG>(strip.bottom + 3, r.bottom)};
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

void PaintColourCombo(HWND, HDC dc, RECT r) {
  // Only the top 21 pixels form the field, because a combo box's height can include its closed
  // list; the rest shows the dialog's face colour.
  int height = std::min<LONG>(r.bottom - r.top, 21);
  RECT field = {r.left, r.top, r.right, r.top + height};
  FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
  WhiteWell(dc, &field);
  int arrow = GetSystemMetrics(SM_CXVSCROLL);
  // WhiteWell has already reduced field to the inside of its border, so the arrow button does not
  // cover the edge.
  RECT button = {field.right - arrow, field.top, field.right, field.bottom};
  DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  RECT swatch = {field.left + 2, field.top + 2, button.left - 3, field.bottom - 2};
  qk::UniqueBrush colour(CreateSolidBrush(RGB(0x1F, 0x4E, 0x9A)));
  FillRect(dc, &swatch, colour.get());
  Frame(dc, swatch, RGB(0, 0, 0));
}

void PaintEnhListBox(HWND window, HDC dc, RECT r) {
  WhiteWell(dc, &r);
  qk::SelectedObject font(dc, FontOf(window));
  // A row is at least 20 pixels high, which leaves 14 for the square mark; the text bar starts to
  // the right of it.
  int row = std::max(LineHeight(dc) + 4, 20);
  static const COLORREF kMarks[] = {RGB(0x3A, 0x7D, 0xC9), RGB(0x4C, 0xA6, 0x4C), RGB(0xD9, 0x8C, 0x2B),
                                    RGB(0xB0, 0x4A, 0x9A)};
  for (int n = 0, y = r.top + 1; y + row <= r.bottom; ++n, y += row) {
    RECT line = {r.left, y, r.right, y + row};
    // The first row is shown as selected, which is why its bar is drawn lighter below.
    if (n == 0) FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
    Bar(dc, r.left + 4, y + 3, row - 6, row - 6, kMarks[n % 4]);
    Bar(dc, r.left + row + 2, y + row / 3, Varied(n, r.right - r.left - row - 8, 4), row / 3 + 1,
        n == 0 ? RGB(0xF0, 0xF0, 0xF0) : RGB(0xC8, 0xC8, 0xC8));
  }
}

void PaintControl(HWND window, HDC dc) {
  RECT r;
  GetClientRect(window, &r);
  // The kind was stored by PaintedProc at WM_NCCREATE. User data starts at 0, which equals kCard,
  // so a window whose class name matched no entry would be painted as a card.
  switch (static_cast<Painted>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    case Painted::kCard: return PaintCard(window, dc, r);
    case Painted::kPropList: return PaintPropList(window, dc, r);
    case Painted::kBrowser: return PaintBrowser(window, dc, r);
    case Painted::kTransparency: return PaintTransparency(window, dc, r);
    case Painted::kColourCombo: return PaintColourCombo(window, dc, r);
    case Painted::kEnhListBox: return PaintEnhListBox(window, dc, r);
  }
}

LRESULT CALLBACK PaintedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // This message comes before any painting, so the kind is known in time. Class names ignore
    // case, hence lstrcmpiW; the message then goes on to DefWindowProcW, without which creation
    // would fail.
    case WM_NCCREATE: {
      wchar_t name[64] = {};
      GetClassNameW(window, name, 64);
      for (const PaintedClass &c : kPainted)
        if (lstrcmpiW(name, c.name) == 0) SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(c.kind));
      break;
    }
    case WM_SETFONT:
      // Only the handle is remembered. The font belongs to whoever sent it and is not deleted
      // here; until one is set, WM_GETFONT answers null and FontOf falls back to the stock font.
      SetPropW(window, L"QkCtlFont", reinterpret_cast<HANDLE>(wParam));
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(window, L"QkCtlFont"));
    // Window properties have to be removed before their window is gone.
    case WM_NCDESTROY: RemovePropW(window, L"QkCtlFont"); break;
    // Asks the dialog manager to leave the arrow keys to the control instead of moving the focus
    // with them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PRINTCLIENT: PaintControl(window, reinterpret_cast<HDC>(wParam)); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintControl(window, dc);
      EndPaint(window, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Window classes that are the platform's own under another name.
struct ClassAlias {
  LPCWSTR name;
  // A class name or a class atom; GetClassInfoExW accepts either.
  LPCWSTR base;
};
const ClassAlias kAliases[] = {
    {L"tsvndialog24", MAKEINTATOM(32770)},
    {L"tsvnSCROLLBAR24", L"SCROLLBAR"},
    {L"OLE2UIICONBOX", L"STATIC"},
    {L"OLE2UIRESIMAGE", L"STATIC"},
};

// The group control is a frame whatever its style bits say (its templates carry values that a plain button reads
// as other kinds).
WNDPROC g_groupBase = nullptr;
LRESULT CALLBACK GroupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    LONG style = GetWindowLongW(window, GWL_STYLE);
    // Replaces the four low bits, which hold the button type, and keeps the others, such as
    // visibility. It happens before the base procedure sees the message, so the button is set up
    // as a group box from the start.
    SetWindowLongW(window, GWL_STYLE, (style & ~0xF) | BS_GROUPBOX);
  }
  return CallWindowProcW(g_groupBase, window, message, wParam, lParam);
}

// Registers a copy of a platform class under another name, with the same extra window bytes that
// the base procedure relies on. A null proc keeps the platform's behaviour unchanged, and baseProc
// is then not touched. Returns false when the base class is unknown or the registration fails.
bool Superclass(HINSTANCE instance, LPCWSTR name, LPCWSTR base, WNDPROC proc, WNDPROC *baseProc) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  if (!GetClassInfoExW(nullptr, base, &wc)) return false;
  wc.cbSize = sizeof(wc);
  wc.hInstance = instance;
  wc.lpszClassName = name;
  // A global class is found by dialogs created with another module's instance, not only with this
  // one.
  wc.style |= CS_GLOBALCLASS;
  // The base procedure is saved before registration, so it is in place when the first window of
  // the class gets its first message.
  if (proc) {
    *baseProc = wc.lpfnWndProc;
    wc.lpfnWndProc = proc;
  }
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

// Splits "{&O}Open:Open a file" into the visible text "Open", the access key O and the description
// "Open a file". Only the first colon counts, so the description may contain more. With no colon,
// or nothing after it, the result is false and *out holds the default values.
bool SplitButtonCaption(const std::wstring &caption, ButtonCaption *out) {
  *out = ButtonCaption();
  size_t colon = caption.find(L':');
  if (colon == std::wstring::npos || colon + 1 == caption.size()) return false;
  std::wstring before = caption.substr(0, colon);
  out->description = caption.substr(colon + 1);
  size_t open = before.find(L'{');
  // The closing brace is sought only after the opening one; without a complete pair the text
  // before the colon stays visible as it is.
  size_t close = open == std::wstring::npos ? std::wstring::npos : before.find(L'}', open);
  if (close != std::wstring::npos) {
    std::wstring braced = before.substr(open + 1, close - open - 1);
    size_t amp = braced.find(L'&');
    // An ampersand that ends the braces names no key. The braces are removed from the visible text
    // in either case.
    if (amp != std::wstring::npos && amp + 1 < braced.size()) out->accessKey = braced[amp + 1];
    before.erase(open, close - open + 1);
  }
  out->visible = before;
  return true;
}

// Must run before a dialog that uses these classes is created, since a template naming an unknown
// class fails to open. The classes do not depend on one another, so their order is free.
void RegisterClasses(HINSTANCE instance) {
  for (const ClassAlias &c : kAliases) Superclass(instance, c.name, c.base, nullptr, nullptr);
  Superclass(instance, L"tsvnGROUP24", L"BUTTON", GroupProc, &g_groupBase);
  Superclass(instance, L"tsvnBUTTON24", L"BUTTON", ButtonProc, &g_buttonProc);
  Superclass(instance, L"tsvnSTATIC24", L"STATIC", StaticProc, &g_staticProc);
  for (const PaintedClass &c : kPainted) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // The pictures are laid out from the client size, so a change of width or height has to
    // repaint the whole control.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PaintedProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = c.name;
    RegisterClassExW(&wc);
  }
}

// Takes the same instance as RegisterClasses. Windows of these classes must be destroyed first,
// because a class still in use is not unregistered; a class left behind after its module is
// unloaded would point to a procedure that is gone.
void UnregisterClasses(HINSTANCE instance) {
  for (const ClassAlias &c : kAliases) UnregisterClassW(c.name, instance);
  for (const PaintedClass &c : kPainted) UnregisterClassW(c.name, instance);
  UnregisterClassW(L"tsvnGROUP24", instance);
  UnregisterClassW(L"tsvnBUTTON24", instance);
  UnregisterClassW(L"tsvnSTATIC24", instance);
}

}  // namespace qkctl
