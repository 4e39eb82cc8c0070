// Caption and picture checks of a created dialog: each caption measured in its control's font, each picture
// against its control.
#include "sheetcheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "qkown.h"

namespace qksheet {
namespace {

// Upper-cases the whole buffer in place, so the class comparisons below can use plain equality.
// Window class names are case-insensitive, and a template may spell "Button" or "BUTTON".
std::wstring Upper(std::wstring s) {
  if (!s.empty()) CharUpperBuffW(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

// Decides how CheckFit measures a control: kPicture compares pixel sizes, the text kinds differ in
// the margin they lose, and kNone is skipped.
enum class Kind { kNone, kText, kPush, kCheck, kGroup, kPicture };

bool IsStaticClass(const std::wstring &upper) { return upper == L"STATIC" || upper == L"TSVNSTATIC24"; }
bool IsButtonClass(const std::wstring &upper) {
  return upper == L"BUTTON" || upper == L"TSVNBUTTON24" || upper == L"TSVNGROUP24";
}

// Expects an upper-cased class name. The low style bits hold one enumerated type rather than
// separate flags, hence the masks and switches instead of single bit tests.
Kind KindOf(const std::wstring &upperClass, DWORD style) {
  if (IsStaticClass(upperClass)) {
    switch (style & SS_TYPEMASK) {
      case SS_LEFT:
      case SS_CENTER:
      case SS_RIGHT:
      case SS_SIMPLE:
      case SS_LEFTNOWORDWRAP: return Kind::kText;
      case SS_ICON:
      case SS_BITMAP: return Kind::kPicture;
      default: return Kind::kNone;
    }
  }
  // A button with BS_BITMAP or BS_ICON is left out, so its caption is not measured.
  if (!IsButtonClass(upperClass) || (style & (BS_BITMAP | BS_ICON))) return Kind::kNone;
  switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return Kind::kPush;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE: return Kind::kCheck;
    case BS_GROUPBOX: return Kind::kGroup;
    default: return Kind::kNone;
  }
}

// The pixel size of the icon or bitmap a picture static shows, or {0, 0} when it shows none.
SIZE PictureSize(HWND control, DWORD style) {
  SIZE size = {0, 0};
  if ((style & SS_TYPEMASK) == SS_ICON) {
    // The handle from the control still belongs to it and must not be destroyed here.
    HICON icon = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
    if (!icon) icon = reinterpret_cast<HICON>(SendMessageW(control, STM_GETIMAGE, IMAGE_ICON, 0));
    ICONINFO ii = {};
    if (!icon || !GetIconInfo(icon, &ii)) return size;
    // GetIconInfo creates both bitmaps anew for the caller, so they are owned here and freed on
    // return.
    qk::UniqueBitmap colour(ii.hbmColor), mask(ii.hbmMask);
    BITMAP bm = {};
    if (colour && GetObjectW(colour.get(), sizeof(bm), &bm)) {
      size = SIZE{bm.bmWidth, bm.bmHeight};
    } else if (mask && GetObjectW(mask.get(), sizeof(bm), &bm)) {
      // An icon without a colour bitmap stacks its AND and XOR masks in one bitmap of double
      // height: a 32 × 64 mask means a 32 × 32 icon.
      size = SIZE{bm.bmWidth, bm.bmHeight / 2};
    }
    return size;
  }
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP bm = {};
  if (bitmap && GetObjectW(bitmap, sizeof(bm), &bm)) size = SIZE{bm.bmWidth, std::abs(bm.bmHeight)};
  return size;
}

std::wstring Describe(const qkdlg::DialogItem &item, const std::wstring &caption) {
  // Goes through a signed 16-bit value so that the usual static id 65535 reads as -1.
  std::wstring d = L"control " + std::to_wstring(static_cast<int>(static_cast<std::int16_t>(item.id))) + L" (" +
                   item.windowClass + L")";
  if (!caption.empty()) d += L" \"" + caption + L"\"";
  return d;
}

// Moves the control's screen rectangle so that the window's top left corner, frame included, is
// the origin. A control at screen (110, 140) in a window at (100, 100) gets (10, 40).
RECT InWindow(HWND control, const RECT &windowRect) {
  RECT r;
  GetWindowRect(control, &r);
  OffsetRect(&r, -windowRect.left, -windowRect.top);
  return r;
}

}  // namespace

// Reduces a caption to the part that counts as visible text; an empty result makes CheckFit skip
// the control. Captions starting with ':', '{' or "SPLITTER:" yield nothing, and so do those
// starting with '.' whose first colon is at index 4 or lower, such as ".ab:x". For TSVNBUTTON24,
// "Close:abc" becomes "Close".
std::wstring ShownCaption(const std::wstring &windowClass, const std::wstring &caption) {
  if (caption.empty() || caption[0] == L':' || caption[0] == L'{') return std::wstring();
  if (caption.compare(0, 9, L"SPLITTER:") == 0) return std::wstring();
  if (caption[0] == L'.' && caption.size() > 2 && caption.find(L':') != std::wstring::npos && caption.find(L':') <= 4)
    return std::wstring();
  if (Upper(windowClass) == L"TSVNBUTTON24") {
    size_t colon = caption.find(L':');
    if (colon != std::wstring::npos) return caption.substr(0, colon);
  }
  return caption;
}

std::vector<FitFinding> CheckFit(HWND dialog, const qkdlg::DialogTemplate &info) {
  std::vector<FitFinding> findings;
  RECT windowRect;
  GetWindowRect(dialog, &windowRect);
  qk::UniqueHdc dc(CreateCompatibleDC(nullptr));
  if (!dc) return findings;
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));

  size_t index = 0;
  // Pairs child windows with template items by position, relying on the dialog manager creating
  // controls in template order and on sibling order matching it. An extra or reordered child would
  // shift every later pair. The index advances in the loop header so that each `continue` keeps
  // both in step.
  for (HWND control = GetWindow(dialog, GW_CHILD); control && index < info.items.size();
       control = GetWindow(control, GW_HWNDNEXT), ++index) {
    const qkdlg::DialogItem &item = info.items[index];
    if (!(item.style & WS_VISIBLE) || item.cx <= 0 || item.cy <= 0) continue;
    std::wstring upperClass = Upper(item.windowClass);
    // Taken from the live window, not the template, as a control may change its own style when
    // created.
    DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    Kind kind = KindOf(upperClass, style);
    if (kind == Kind::kNone) continue;
    // The control library draws a picture on its narrow buttons (16 or 18 units wide); their caption is no text.
    if (kind == Kind::kPush && upperClass == L"TSVNBUTTON24" && item.cx <= 18) continue;
    RECT client;
    GetClientRect(control, &client);
    int width = client.right - client.left, height = client.bottom - client.top;

    if (kind == Kind::kPicture) {
      SIZE picture = PictureSize(control, style);
      if (picture.cx <= 0 || picture.cy <= 0) continue;
      if (picture.cx > width || picture.cy > height) {
        wchar_t line[160];
        swprintf(line, 160, L": picture %ld × %ld px clipped by its control of %d × %d px", picture.cx, picture.cy,
                 width, height);
        findings.push_back(FitFinding{InWindow(control, windowRect), Describe(item, item.text) + line});
      }
      continue;
    }

    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // GetWindowTextLengthW may report more than the actual text, so the string is cut to the count
    // really copied; the extra element above leaves space for the terminator.
    text.resize(static_cast<size_t>(GetWindowTextW(control, &text[0], length + 1)));
    std::wstring shown = ShownCaption(item.windowClass, text);
    if (shown.empty()) continue;

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // A control that reports no font is measured in the dialog's font, and failing that in the
    // stock GUI font.
    if (!font) font = dialogFont;
    // Must come before GetTextMetricsW and DrawTextW, which both measure with the font selected
    // into the context.
    qk::SelectedObject selected(dc.get(), font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc.get(), &tm);
    int lineHeight = std::max<int>(1, tm.tmHeight);

    // The width the control leaves for its text, as the platform's buttons and statics lay it out.
    int room = width;
    // With a 2 px edge a push button loses 8 px. A check box or radio button loses 13 px for its
    // mark plus half an average character: 16 px at an average width of 6. A group box loses 8 px
    // on each side.
    switch (kind) {
      case Kind::kPush: room = width - 2 * (GetSystemMetrics(SM_CXEDGE) + 2); break;
      case Kind::kCheck: room = width - (13 + std::max<int>(1, tm.tmAveCharWidth / 2)); break;
      case Kind::kGroup: room = width - 2 * 8; break;
      default: break;
    }
    // Without DT_NOPREFIX an '&' marks the next letter and takes no width, so "&Open" measures
    // like "Open".
    UINT prefix = (kind == Kind::kText && (style & SS_NOPREFIX)) ? DT_NOPREFIX : 0;
    // Statics wrap unless their type forbids it, whereas buttons wrap only with BS_MULTILINE.
    bool wraps = kind == Kind::kText ? (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP && (style & SS_TYPEMASK) != SS_SIMPLE
                                     : (style & BS_MULTILINE) != 0;
    // A wrapping control lower than two lines is still measured as a single line: with 13 px
    // lines, wrapping counts from a height of 26 px.
    bool multiLine = wraps && kind != Kind::kGroup && height >= 2 * lineHeight;

    RECT measured = {0, 0, 0, 0};
    wchar_t line[200];
    if (multiLine) {
      // DT_CALCRECT takes the wrapping width from the rectangle, which must stay positive even
      // when the margins use up a narrow control.
      measured.right = std::max(1, room);
      DrawTextW(dc.get(), shown.c_str(), static_cast<int>(shown.size()), &measured,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | prefix);
      int needWidth = measured.right - measured.left, needHeight = measured.bottom - measured.top;
      // Word breaking never splits a word, so one long word can widen the rectangle beyond the
      // room although the height fits.
      if (needWidth > room || needHeight > height) {
        swprintf(line, 200, L": caption needs %d × %d px, the control has %d × %d px", needWidth, needHeight, room,
                 height);
        findings.push_back(FitFinding{InWindow(control, windowRect), Describe(item, text) + line});
      }
      continue;
    }
    DrawTextW(dc.get(), shown.c_str(), static_cast<int>(shown.size()), &measured,
              DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | prefix);
    int need = measured.right - measured.left;
    // Single lines need a reserve on top of the measured width, rounded up to whole pixels. If
    // kCaptionRoom were 0.25, a 101 px caption would want 127 px.
    int wanted = static_cast<int>(std::ceil(need * (1.0 + kCaptionRoom)));
    if (wanted > room || lineHeight > height) {
      swprintf(line, 200, L": caption needs %d px (%d with %d%% room), the control leaves %d px", need, wanted,
               static_cast<int>(kCaptionRoom * 100 + 0.5), room);
      findings.push_back(FitFinding{InWindow(control, windowRect), Describe(item, text) + line});
    }
  }
  return findings;
}

// Draws a two-pixel outline just outside each finding's rectangle, leaving the control itself
// uncovered. `bits` must hold width × height pixels, top row first, in the same window coordinates
// that InWindow produces.
void MarkFindings(const std::vector<FitFinding> &findings, DWORD *bits, int width, int height) {
  const DWORD kMark = 0xFFE01010;
  auto plot = [&](int x, int y) {
    // Outlines of controls at or beyond the edge leave the picture, so each pixel is clipped
    // before the index is computed.
    if (x >= 0 && y >= 0 && x < width && y < height) bits[static_cast<size_t>(y) * width + x] = kMark;
  };
  for (const FitFinding &f : findings) {
    for (int t = 0; t < 2; ++t) {
      // Right and bottom of a RECT are exclusive, so they already name the first pixel outside. A
      // control spanning 10 to 20 gets columns 9 and 20, then 8 and 21.
      int left = f.where.left - 1 - t, top = f.where.top - 1 - t, right = f.where.right + t,
          bottom = f.where.bottom + t;
      for (int x = left; x <= right; ++x) {
        plot(x, top);
        plot(x, bottom);
      }
      for (int y = top; y <= bottom; ++y) {
        plot(left, y);
        plot(right, y);
      }
    }
  }
}

}  // namespace qksheet

namespace qksheet {
namespace {

BOOL CALLBACK NoteFace(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found) {
  *reinterpret_cast<bool *>(found) = true;
  // Being called at all proves that the face exists, so the enumeration stops at the first match.
  return FALSE;
}

bool HasTahoma() {
  qk::UniqueHdc dc(CreateCompatibleDC(nullptr));
  LOGFONTW lf = {};
  // With DEFAULT_CHARSET the face is looked up in every character set, not just one.
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc.get(), &lf, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

// Loads fonts only when Tahoma is missing, and judges success by enumerating again rather than by
// what the single loads return. Z: is where Wine usually maps the Unix root.
bool EnsureTahoma() {
  if (HasTahoma()) return true;
  const wchar_t *folders[] = {L"Z:\\usr\\share\\wine\\fonts", L"Z:\\usr\\local\\share\\wine\\fonts"};
  for (const wchar_t *folder : folders) {
    WIN32_FIND_DATAW fd;
    qk::UniqueFindFile find(FindFirstFileW((std::wstring(folder) + L"\\*.ttf").c_str(), &fd));
    if (!find) continue;
    do {
      // FR_PRIVATE keeps the fonts to this process and drops them when it ends.
      AddFontResourceExW((std::wstring(folder) + L"\\" + fd.cFileName).c_str(), FR_PRIVATE, nullptr);
    } while (FindNextFileW(find.get(), &fd));
    // The first folder that holds any .ttf file is the only one loaded.
    break;
  }
  return HasTahoma();
}

}  // namespace qksheet
