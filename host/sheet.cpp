// qksheet: renders every dialog template of the language library off screen and writes contact sheets as PNG.
#include "sheet.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "hostutil.h"
#include "pngfile.h"
#include "qkown.h"
#include "sheetcheck.h"
#include "sheetpages.h"
#include "surface.h"

namespace qksheet {
namespace {

// A finished picture: the surface's pixels made opaque (GDI leaves the alpha byte of what it draws at 0).
Picture Opaque(const Surface &surface) { return Picture{surface.Width(), surface.Height(), surface.Bgra()}; }

// A 0xAARRGGBB value as the colour GDI takes.
COLORREF Rgb(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// TRUE for WM_INITDIALOG lets the dialog manager set the default focus. FALSE for the rest leaves
// each message to the default dialog handling, which therefore also answers the erase request that
// PrintTree sends.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// Turns a window's screen rectangle into one relative to origin: a left edge at 110 with an origin
// at 100 becomes 10.
RECT WindowRectIn(HWND window, POINT origin) {
  RECT r;
  GetWindowRect(window, &r);
  OffsetRect(&r, -origin.x, -origin.y);
  return r;
}

// Copies the pixels of `from` inside `area` (in from's coordinates) to `to` at `at`, cut to both canvases.
void CopyPixels(const Surface &from, RECT area, Surface *to, POINT at) {
  // GDI may hold drawing calls back in a batch; without the flush, the pixels read directly below
  // could miss the latest ones.
  GdiFlush();
  RECT fromBounds = {0, 0, from.Width(), from.Height()};
  RECT cut;
  if (!IntersectRect(&cut, &area, &fromBounds)) return;
  // Where the source cut off the left or top of area, the target point moves by the same amount:
  // an area starting at -5 is cut to 0, so at.x grows by 5 and the picture stays in place.
  at.x += cut.left - area.left;
  at.y += cut.top - area.top;
  RECT toArea = {at.x, at.y, at.x + (cut.right - cut.left), at.y + (cut.bottom - cut.top)};
  RECT toBounds = {0, 0, to->Width(), to->Height()};
  RECT toCut;
  if (!IntersectRect(&toCut, &toArea, &toBounds)) return;
  // The part lost to the target's left and top edges must be skipped in the source too: with
  // toArea.left at -3 and toCut.left at 0, dx is 3 and reading starts three pixels further right.
  int dx = toCut.left - toArea.left, dy = toCut.top - toArea.top;
  size_t n = static_cast<size_t>(toCut.right - toCut.left) * 4;
  for (int y = toCut.top; y < toCut.bottom; ++y) {
    // Both canvases are addressed as rows of Width() DWORDs, one per pixel. The first target row,
    // y == toCut.top, reads source row cut.top + dy.
    const DWORD *src = from.Bits() + static_cast<size_t>(cut.top + dy + (y - toCut.top)) * from.Width() + cut.left + dx;
    std::memcpy(to->Bits() + static_cast<size_t>(y) * to->Width() + toCut.left, src, n);
  }
}

// System colour brushes belong to the system, so callers must not delete them.
HBRUSH SysBrush(int index) { return GetSysColorBrush(index); }

// Paints four bars lying inside r, cx thick at the sides and cy thick at top and bottom. The
// corners are covered twice, which does not show because the brush is the same.
void FillFrame(HDC dc, const RECT &r, int cx, int cy, HBRUSH brush) {
  RECT side;
  SetRect(&side, r.left, r.top, r.right, r.top + cy);
  FillRect(dc, &side, brush);
  SetRect(&side, r.left, r.bottom - cy, r.right, r.bottom);
  FillRect(dc, &side, brush);
  SetRect(&side, r.left, r.top, r.left + cx, r.bottom);
  FillRect(dc, &side, brush);
  SetRect(&side, r.right - cx, r.top, r.right, r.bottom);
  FillRect(dc, &side, brush);
}

// One scroll bar of the non-client area, as the platform lays it out (GetScrollBarInfo).
void DrawScrollBar(HWND window, HDC dc, POINT windowOrigin, LONG object, bool vertical) {
  SCROLLBARINFO sbi = {};
  sbi.cbSize = sizeof(sbi);
  if (!GetScrollBarInfo(window, object, &sbi)) return;
  // Element 0 of rgstate describes the bar as a whole; the later elements are for its parts.
  if (sbi.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return;
  RECT bar = sbi.rcScrollBar;
  // GetScrollBarInfo reports screen coordinates, while dc has its origin at the window's corner.
  OffsetRect(&bar, -windowOrigin.x, -windowOrigin.y);
  if (bar.right <= bar.left || bar.bottom <= bar.top) return;
  bool disabled = (sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) != 0;
  // The arrow buttons are taken as squares, so their length is the bar's thickness.
  int arrow = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  FillRect(dc, &bar, SysBrush(COLOR_SCROLLBAR));
  RECT first = bar, second = bar;
  if (vertical) {
    // The limits keep both buttons inside a bar shorter than one button: in a bar 16 wide and 10
    // high, each is cut to 10 high.
    first.bottom = std::min(bar.bottom, bar.top + arrow);
    second.top = std::max(bar.top, bar.bottom - arrow);
  } else {
    first.right = std::min(bar.right, bar.left + arrow);
    second.left = std::max(bar.left, bar.right - arrow);
  }
  UINT inactive = disabled ? DFCS_INACTIVE : 0;
  DrawFrameControl(dc, &first, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(dc, &second, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  // A disabled bar, or one whose thumb has no length, keeps a bare track. The thumb's positions
  // count from the bar's start: with bar.top at 20 and a thumb from 16 to 40, it is drawn from 36
  // to 60.
  if (!disabled && sbi.xyThumbBottom > sbi.xyThumbTop) {
    RECT thumb = bar;
    if (vertical) {
      thumb.top = bar.top + sbi.xyThumbTop;
      thumb.bottom = bar.top + sbi.xyThumbBottom;
    } else {
      thumb.left = bar.left + sbi.xyThumbTop;
      thumb.right = bar.left + sbi.xyThumbBottom;
    }
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

// The frame, caption and scroll bars of a window drawn with the platform's own pieces, laid out the way
// its non-client painting does; Wine's WM_PRINT leaves the non-client area out. `dc` has the window's
// top-left corner at (0, 0).
void DrawNonClient(HWND window, HDC dc) {
  LONG style = GetWindowLongW(window, GWL_STYLE);
  LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
  RECT outer;
  GetWindowRect(window, &outer);
  POINT origin = {outer.left, outer.top};
  // r is the part not yet drawn. Each layer below paints along its edge and then shrinks it, so
  // the order edge, frame, caption, client edge must stay from the outside inwards.
  RECT r = {0, 0, outer.right - outer.left, outer.bottom - outer.top};
  bool dialogFrame = (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME);
  bool thickFrame = (style & WS_THICKFRAME) != 0;
  // A static edge counts only without the modal dialog frame style, and it then replaces the
  // raised edge. BF_ADJUST moves r inside whichever edge is drawn.
  if ((exStyle & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME)) == WS_EX_STATICEDGE)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  else if (thickFrame || dialogFrame)
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  if (thickFrame) {
    // The frame metric includes the edge just drawn, so only the rest is filled: a frame of 4 with
    // an edge of 2 leaves 2 pixels.
    int cx = GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXEDGE);
    int cy = GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYEDGE);
    FillFrame(dc, r, cx, cy, SysBrush(COLOR_ACTIVEBORDER));
    InflateRect(&r, -cx, -cy);
  } else if (dialogFrame) {
    int cx = GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXEDGE);
    int cy = GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYEDGE);
    FillFrame(dc, r, cx, cy, SysBrush(COLOR_3DFACE));
    InflateRect(&r, -cx, -cy);
  } else if ((style & WS_BORDER) && !(exStyle & WS_EX_STATICEDGE)) {
    FillFrame(dc, r, 1, 1, SysBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing against the whole mask
  // keeps a window with just one of them from getting a title bar.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    RECT caption = r;
    // The caption metric includes the separating line beneath: of 19 rows, 18 go to the caption
    // and one to the line. r then starts below both.
    caption.bottom = caption.top + GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION) - 1;
    RECT line = {caption.left, caption.bottom, caption.right, caption.bottom + 1};
    FillRect(dc, &line, SysBrush(COLOR_3DFACE));
    r.top = caption.bottom + 1;
    // Buttons from the right: close, then maximise and minimise, as the window's styles ask. The caption's
    // gradient ends where they begin, and its end colour lies under them.
    BOOL gradient = FALSE;
    SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    UINT flags = DC_ACTIVE | DC_TEXT | (gradient ? DC_GRADIENT : 0) | (tool ? DC_SMALLCAP : 0);
    RECT text = caption;
    if (style & WS_SYSMENU) {
      FillRect(dc, &caption, SysBrush(gradient ? COLOR_GRADIENTACTIVECAPTION : COLOR_ACTIVECAPTION));
      int size = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE);
      // With caption.right at 100 and a size of 18, the close button covers 82 to 98.
      RECT button = {caption.right - size, caption.top + 2, caption.right - 2, caption.bottom - 2};
      UINT kinds[3] = {DFCS_CAPTIONCLOSE, 0, 0};
      int count = 1;
      // Maximise and minimise appear as a pair: when the window has only one of the styles, the
      // other button is drawn inactive. A tool window gets the close button alone.
      if (!tool && (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX))) {
        kinds[count++] = DFCS_CAPTIONMAX | ((style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE);
        kinds[count++] = DFCS_CAPTIONMIN | ((style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE);
      }
      for (int i = 0; i < count; ++i) {
        DrawFrameControl(dc, &button, DFC_CAPTION, kinds[i]);
        // The caption text ends at the leftmost button drawn so far.
        text.right = button.left;
        // Moves one button width to the left, with a gap of 2 after the close button only: from
        // 82..98 to 64..80, then to 48..64.
        OffsetRect(&button, -(button.right - button.left) - (i == 0 ? 2 : 0), 0);
      }
      // The icon is asked for only in a window with a system menu and without the modal dialog
      // frame.
      if (!(exStyle & WS_EX_DLGMODALFRAME)) flags |= DC_ICON;
    }
    DrawCaption(window, dc, &text, flags);
  }
  // What is left of r is the area inside the frame and below the caption, which is where the
  // sunken client edge belongs.
  if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (style & WS_VSCROLL) DrawScrollBar(window, dc, origin, OBJID_VSCROLL, true);
  if (style & WS_HSCROLL) DrawScrollBar(window, dc, origin, OBJID_HSCROLL, false);
}

// Paints one window and then its visible children, in the order the platform sends WM_PAINT (top of the
// z-order first, which in a dialog is template order), into `canvas`, whose (0, 0) is the screen point
// `origin`. Each window draws into a canvas of its own whose (0, 0) is its own corner, first filled with what
// lies beneath it: controls clip to their rectangle through DPtoLP (Wine's buttons do), which a DC with a
// moved viewport would turn into clipping everything away. The client area gets WM_ERASEBKGND and
// WM_PRINTCLIENT; PRF_CHILDREN is not used because Wine's WM_PRINT does not descend into children.
void PrintTree(HWND window, Surface *canvas, const RECT &visible, POINT origin) {
  RECT outer = WindowRectIn(window, origin);
  RECT shown;
  // A window wholly outside the visible part is skipped together with its children.
  if (!IntersectRect(&shown, &outer, &visible)) return;
  Surface own(outer.right - outer.left, outer.bottom - outer.top, Surface::kBlank);
  if (!own.Ok()) return;
  // The window starts from what is already on the canvas beneath it, so places it leaves unpainted
  // show its parent.
  CopyPixels(*canvas, outer, &own, POINT{0, 0});
  DrawNonClient(window, own.Dc());

  POINT client = {0, 0};
  ClientToScreen(window, &client);
  RECT inner;
  GetClientRect(window, &inner);
  OffsetRect(&inner, client.x - origin.x, client.y - origin.y);
  RECT clientShown;
  bool hasClient = IntersectRect(&clientShown, &inner, &shown) != FALSE;
  if (hasClient) {
    // The client area gets its own surface for the same reason as the window: the control then
    // draws with its client corner at (0, 0).
    Surface area(inner.right - inner.left, inner.bottom - inner.top, Surface::kBlank);
    if (area.Ok()) {
      POINT at = {inner.left - outer.left, inner.top - outer.top};
      RECT inOwn = {at.x, at.y, at.x + area.Width(), at.y + area.Height()};
      CopyPixels(own, inOwn, &area, POINT{0, 0});
      // Erasing has to come before WM_PRINTCLIENT, since the background would otherwise cover the
      // content. The handle travels in wParam for both messages.
      SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(area.Dc()), 0);
      SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(area.Dc()), PRF_CLIENT);
      RECT all = {0, 0, area.Width(), area.Height()};
      // The whole client area goes back into the window's surface; the cut to the visible part
      // happens once, below.
      CopyPixels(area, all, &own, at);
    }
  }
  RECT ownShown = shown;
  OffsetRect(&ownShown, -outer.left, -outer.top);
  // Only the part allowed by the ancestors reaches the canvas, so a control reaching past its
  // parent's client area is cut as it would be on screen.
  CopyPixels(own, ownShown, canvas, POINT{shown.left, shown.top});
  // Children live inside the client area, so with none of it visible there is nothing more to
  // draw.
  if (!hasClient) return;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // The style bit is tested rather than IsWindowVisible, which also looks at the parents and
    // would reject each child of the hidden dialog. Passing clientShown narrows the limit at every
    // level, so a grandchild is cut by all windows above it.
    if (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) PrintTree(child, canvas, clientShown, origin);
  }
}

}  // namespace

// Compares each item's rectangle with the dialog's size, both in dialog units as the template
// gives them, so no window is needed. An item reaching out on several sides makes one finding that
// lists them all.
std::vector<std::wstring> LayoutFindings(const qkdlg::DialogTemplate &info) {
  std::vector<std::wstring> findings;
  for (const qkdlg::DialogItem &item : info.items) {
    // Hidden and empty controls cannot be seen to overrun, so they are passed over.
    if (!(item.style & WS_VISIBLE) || item.cx <= 0 || item.cy <= 0) continue;
    std::wstring upper = item.windowClass;
    // Window class names do not depend on case, so the search below works on an upper-case copy.
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    // A combo box's template height includes its drop-down list, so reaching past the bottom edge
    // is normal for one. The other three sides are still checked.
    bool combo = upper.find(L"COMBO") != std::wstring::npos;
    std::wstring beyond;
    // Takes the overrun as a signed distance and ignores zero and less. An item at x = -3 notes 3
    // DLU left; one at x = 180 with width 30 in a dialog 200 wide notes 10 DLU right.
    auto note = [&beyond](int by, const wchar_t *where) {
      if (by > 0) beyond += (beyond.empty() ? L"" : L",") + std::wstring(L" ") + std::to_wstring(by) + L" DLU " + where;
    };
    note(-item.x, L"left");
    note(-item.y, L"up");
    note(item.x + item.cx - info.cx, L"right");
    if (!combo) note(item.y + item.cy - info.cy, L"down");
    if (beyond.empty()) continue;
    findings.push_back(L"control " + std::to_wstring(item.id) + L" (" + item.windowClass + L") at " +
                       std::to_wstring(item.x) + L"," + std::to_wstring(item.y) + L" size " + std::to_wstring(item.cx) +
                       L" × " + std::to_wstring(item.cy) + L" reaches outside the dialog by" + beyond);
  }
  return findings;
}

namespace {

bool ClassRegistered(HINSTANCE resources, const std::wstring &name) {
  if (name.empty() || name[0] == L'#') return true;  // the platform's own
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  // Looks first for a class registered under the given module, then, with a null instance, for the
  // system's classes.
  return GetClassInfoExW(resources, name.c_str(), &wc) || GetClassInfoExW(nullptr, name.c_str(), &wc);
}

// The first window class the template names that the process does not know, or empty.
std::wstring UnregisteredClass(HINSTANCE resources, const qkdlg::DialogTemplate &info) {
  // The dialog's own class comes before those of its controls, which are tried in template order.
  if (!ClassRegistered(resources, info.windowClass)) return info.windowClass;
  for (const qkdlg::DialogItem &item : info.items)
    if (!ClassRegistered(resources, item.windowClass)) return item.windowClass;
  return std::wstring();
}

}  // namespace

// Checks the template, creates a hidden dialog from an altered copy, collects findings and paints
// the window tree into a picture. It returns false only when no dialog came into being, with error
// and reason set. A dialog that exists but cannot be pictured still returns true, with an empty
// picture and a warning telling why.
bool RenderTemplate(HINSTANCE resources, const void *data, size_t size, Rendered *out) {
  *out = Rendered();
  qkdlg::DialogTemplate info;
  std::string unreadable;
  if (!qkdlg::ReadDialogTemplate(data, size, info, unreadable)) {
    out->error = ERROR_INVALID_DATA;
    out->reason = L"the template is cut short or malformed";
    return false;
  }
  // The dialog manager wants the template DWORD-aligned; the copy also drops WS_VISIBLE so nothing is shown.
  std::vector<DWORD> copy((size + 3) / 4);
  // The buffer is rounded up to whole DWORDs, so 10 bytes get a buffer of 12, and the bytes past
  // the template stay zero.
  std::memcpy(copy.data(), data, size);
  DWORD style = info.style & ~static_cast<DWORD>(WS_VISIBLE);
  // The style is the first field of a plain template. In an extended one it follows the version
  // and signature (2 bytes each), the help id and the extended style (4 bytes each), which puts it
  // at offset 12.
  std::memcpy(reinterpret_cast<BYTE *>(copy.data()) + (info.extended ? 12 : 0), &style, sizeof(style));

  // Child templates (pages, file dialog extensions) need a parent; a hidden pop-up serves.
  qk::UniqueHwnd host;
  if (style & WS_CHILD) {
    host.reset(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 4000, 4000, nullptr, nullptr, nullptr, nullptr));
    if (!host) {
      out->error = GetLastError();
      out->reason = L"no parent window for a child template: " + ErrorText(out->error);
      return false;
    }
  }
  // Clears an older error, so that a failure which sets none is not reported with a leftover.
  SetLastError(ERROR_SUCCESS);
  // Declared after host and so released before it: the child goes first, then its parent.
  qk::UniqueHwnd dialog(CreateDialogIndirectParamW(resources, reinterpret_cast<const DLGTEMPLATE *>(copy.data()),
                                                   host.get(), QuietDialogProc, 0));
  if (!dialog) {
    // Read before UnregisteredClass, whose class lookups can change the thread's last error.
    out->error = GetLastError();
    std::wstring missing = UnregisteredClass(resources, info);
    if (!missing.empty()) {
      // Wine's last error after such a failure is 0 or a leftover of the dialog's teardown: the missing class is
      // the reason whatever it says.
      out->error = ERROR_CANNOT_FIND_WND_CLASS;
      out->reason = L"window class '" + missing + L"' is not registered";
    } else {
      out->reason = ErrorText(out->error);
    }
    return false;
  }
  // From here on the template counts as created, and whatever goes wrong becomes a warning.
  out->created = true;
  // Counts direct children only, not windows that controls create inside themselves.
  for (HWND child = GetWindow(dialog.get(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) ++out->controls;
  out->warnings = LayoutFindings(info);
  // The findings are kept as objects as well as text, because MarkFindings needs them once the
  // picture exists.
  std::vector<FitFinding> fit = CheckFit(dialog.get(), info);
  for (const FitFinding &f : fit) out->warnings.push_back(f.text);

  RECT frame;
  GetWindowRect(dialog.get(), &frame);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // A dialog without area would ask for an empty surface.
  if (width <= 0 || height <= 0) {
    out->warnings.push_back(L"the dialog has no size");
    return true;
  }
  Surface canvas(width, height, Surface::kBlank);
  if (!canvas.Ok()) {
    out->warnings.push_back(L"no memory for a picture of " + std::to_wstring(width) + L" × " + std::to_wstring(height));
    return true;
  }
  RECT all = {0, 0, width, height};
  PrintTree(dialog.get(), &canvas, all, POINT{frame.left, frame.top});
  out->picture = Opaque(canvas);
  // The marks go into the finished picture, after the copy out of the canvas, so painting the
  // controls cannot cover them.
  MarkFindings(fit, out->picture.pixels.data(), out->picture.width, out->picture.height);
  return true;
}

std::wstring ErrorText(DWORD error) {
  wchar_t *text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the buffer parameter, hence the cast of &text and the LocalFree below. IGNORE_INSERTS
  // keeps placeholders such as %1 from asking for arguments that are not passed.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring s = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r' || s.back() == L' ' || s.back() == L'.')) s.pop_back();
  // Trimming lets callers put the message inside a sentence. When the system has no text, the
  // number serves: 12345 gives "error 12345".
  return s.empty() ? L"error " + std::to_wstring(error) : s;
}

namespace {

const int kMargin = 24;
// Separates neighbouring cells and rows, and also the heading from the first row.
const int kGap = 24;
const int kLineGap = 2;
const COLORREF kTextColour = RGB(0x20, 0x20, 0x20);
const COLORREF kFailureColour = RGB(0xC0, 0x10, 0x10);
const COLORREF kFailureFill = RGB(0xFF, 0xE8, 0xE8);

// The heights are measured once and used for every line of text, so all captions take the same
// room whatever letters they contain.
struct Fonts {
  qk::UniqueFont bold, plain;
  int boldHeight = 0, plainHeight = 0;
};

qk::UniqueFont MakeFont(int weight) {
  // A negative height asks for the character height, 13 pixels here, without the font's internal
  // leading.
  return qk::UniqueFont(CreateFontW(-13, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial"));
}

SIZE TextSize(HDC dc, HGDIOBJ font, const std::wstring &text) {
  qk::SelectedObject select(dc, font);
  RECT r = {0, 0, 0, 0};
  // DT_CALCRECT only computes the rectangle and draws nothing. DT_NOPREFIX must match DrawLabel,
  // or an ampersand would be measured differently from how it is drawn.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// A cell's place on its page: x and y are the picture's top-left corner, and width is the larger
// of the picture and its two lines of text. The cell pointer refers to the caller's vector, which
// must outlive the layout.
struct Placed {
  const Cell *cell;
  int x, y, pictureWidth, pictureHeight, width;
};

// Width and height grow as cells are placed and include the margins; the canvas is made only once
// they are final.
struct Page {
  int width = 0, height = 0;
  std::vector<Placed> cells;
};

void DrawLabel(HDC dc, HGDIOBJ font, COLORREF colour, const std::wstring &text, RECT r, UINT flags) {
  qk::SelectedObject select(dc, font);
  SetTextColor(dc, colour);
  // Keeps the background under the letters, such as the failure box's fill.
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_NOPREFIX);
}

// Fills the space a missing picture would take with a framed and crossed box, then writes the
// reason in its middle.
void DrawFailure(HDC dc, const Fonts &fonts, const Placed &p) {
  RECT box = {p.x, p.y, p.x + p.pictureWidth, p.y + p.pictureHeight};
  qk::UniqueBrush fill(CreateSolidBrush(kFailureFill));
  FillRect(dc, &box, fill.get());
  qk::UniquePen pen(CreatePen(PS_SOLID, 2, kFailureColour));
  {
    qk::SelectedObject selectPen(dc, pen.get());
    // The hollow brush keeps Rectangle from painting over the fill.
    qk::SelectedObject selectBrush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, box.left + 1, box.top + 1, box.right, box.bottom);
    MoveToEx(dc, box.left, box.top, nullptr);
    LineTo(dc, box.right, box.bottom);
    MoveToEx(dc, box.right, box.top, nullptr);
    LineTo(dc, box.left, box.bottom);
  }
  RECT inner = box;
  InflateRect(&inner, -8, -8);
  // DT_CALCRECT overwrites the rectangle it is given, and inner is still needed, so a copy is
  // measured.
  RECT measured = inner;
  {
    qk::SelectedObject select(dc, fonts.bold.get());
    DrawTextW(dc, p.cell->failure.c_str(), static_cast<int>(p.cell->failure.size()), &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  }
  int textHeight = measured.bottom - measured.top;
  // DrawText centres vertically only for single lines, so wrapped text is placed by hand: 32
  // pixels of text in 64 start 16 down. Text taller than the box starts at its top.
  inner.top += std::max<LONG>(0, (inner.bottom - inner.top - textHeight) / 2);
  RECT plate = {inner.left, inner.top - 2, inner.right, inner.top + textHeight + 2};
  // Covers the crossing lines behind the text so that it can be read.
  FillRect(dc, &plate, fill.get());
  DrawLabel(dc, fonts.bold.get(), kFailureColour, p.cell->failure, inner, DT_CENTER | DT_WORDBREAK);
}

}  // namespace

// Works in two passes. The first gives each cell a page and a position without drawing, because
// canvas sizes and "page 1 of 3" are known only at the end; the second draws each page. If one
// canvas cannot be made the result is empty, even when earlier pages were finished.
std::vector<Picture> LayOutSheets(const std::vector<Cell> &cells, const std::wstring &heading, int maxSide) {
  Fonts fonts;
  fonts.bold = MakeFont(FW_BOLD);
  fonts.plain = MakeFont(FW_NORMAL);
  // Used only for measuring text, so it needs no bitmap.
  qk::UniqueHdc measure(CreateCompatibleDC(nullptr));
  fonts.boldHeight = TextSize(measure.get(), fonts.bold.get(), L"Ag").cy;
  fonts.plainHeight = TextSize(measure.get(), fonts.plain.get(), L"Ag").cy;
  const int headingHeight = fonts.boldHeight + kGap;
  // With both fonts 15 pixels high, a caption takes 2 + 15 + 2 + 15 = 34 pixels under the picture,
  // and the heading takes 15 + 24 = 39.
  const int captionHeight = kLineGap + fonts.boldHeight + kLineGap + fonts.plainHeight;

  // Rows left to right, a new row when the page would grow too wide, a new page when too high.
  std::vector<Page> pages(1);
  int rowTop = kMargin + headingHeight, rowHeight = 0, x = kMargin;
  bool lastAlone = false;
  for (const Cell &cell : cells) {
    Placed p{&cell, 0, 0, 0, 0, 0};
    // A failed cell brings its own size, raised to at least one pixel.
    p.pictureWidth = cell.picture ? cell.picture->width : std::max(cell.failedWidth, 1);
    p.pictureHeight = cell.picture ? cell.picture->height : std::max(cell.failedHeight, 1);
    int textWidth = std::max(TextSize(measure.get(), fonts.bold.get(), cell.title).cx,
                             TextSize(measure.get(), fonts.plain.get(), cell.detail).cx);
    p.width = std::max(p.pictureWidth, textWidth);
    int height = p.pictureHeight + captionHeight;
    // A cell that does not fit on a page of the limit gets one of its own.
    bool alone = p.width + 2 * kMargin > maxSide || height + 2 * kMargin + headingHeight > maxSide;
    Page *page = &pages.back();
    // x beyond the margin means the row already holds a cell, so a first cell is not moved on
    // however wide it is. With a limit of 4000, a cell 500 wide at x = 3500 gives 4024 and starts
    // a new row.
    if (x > kMargin && x + p.width + kMargin > maxSide) {  // next row
      rowTop += rowHeight + kGap;
      rowHeight = 0;
      x = kMargin;
    }
    // Tested after the row step, so rowTop already belongs to the new row. An oversized cell gets
    // a new page before it and, through lastAlone, another after it. The test for an empty page
    // keeps blank pages out.
    if (!page->cells.empty() && (alone || lastAlone || rowTop + height + kMargin > maxSide)) {  // next page
      pages.emplace_back();
      // Adding a page can move the vector's storage, so the pointer is taken again.
      page = &pages.back();
      rowTop = kMargin + headingHeight;
      rowHeight = 0;
      x = kMargin;
    }
    lastAlone = alone;
    p.x = x;
    p.y = rowTop;
    page->cells.push_back(p);
    x += p.width + kGap;
    rowHeight = std::max(rowHeight, height);
    page->width = std::max(page->width, p.x + p.width + kMargin);
    page->height = std::max(page->height, rowTop + height + kMargin);
  }

  std::vector<Picture> out;
  for (size_t i = 0; i < pages.size(); ++i) {
    Page &page = pages[i];
    std::wstring title = heading;
    if (pages.size() > 1) title += L" (page " + std::to_wstring(i + 1) + L" of " + std::to_wstring(pages.size()) + L")";
    // The heading can be wider than the cells, and its full text, with the page number, is known
    // only now.
    page.width =
        std::max(page.width, kMargin + static_cast<int>(TextSize(measure.get(), fonts.bold.get(), title).cx) + kMargin);
    // pages starts with one entry, so an empty list of cells still gives a page, tall enough for
    // the heading.
    page.height = std::max(page.height, kMargin + headingHeight + kMargin);
    Surface canvas(page.width, page.height, Rgb(kSheetBackground));
    if (!canvas.Ok()) return {};
    HDC dc = canvas.Dc();
    DrawLabel(dc, fonts.bold.get(), kTextColour, title,
              RECT{kMargin, kMargin, page.width - kMargin, kMargin + fonts.boldHeight}, DT_LEFT | DT_SINGLELINE);
    for (const Placed &p : page.cells) {
      if (p.cell->picture) {
        const Picture &pic = *p.cell->picture;
        // Rows are copied one by one because the canvas and the picture have different widths.
        // They stay inside the canvas, as the page size was grown from these same positions.
        for (int row = 0; row < pic.height; ++row)
          std::memcpy(canvas.Bits() + static_cast<size_t>(p.y + row) * page.width + p.x,
                      pic.pixels.data() + static_cast<size_t>(row) * pic.width, static_cast<size_t>(pic.width) * 4);
      } else {
        DrawFailure(dc, fonts, p);
      }
      int top = p.y + p.pictureHeight + kLineGap;
      DrawLabel(dc, fonts.bold.get(), p.cell->picture ? kTextColour : kFailureColour, p.cell->title,
                RECT{p.x, top, p.x + p.width, top + fonts.boldHeight}, DT_LEFT | DT_SINGLELINE);
      top += fonts.boldHeight + kLineGap;
      DrawLabel(dc, fonts.plain.get(), kTextColour, p.cell->detail,
                RECT{p.x, top, p.x + p.width, top + fonts.plainHeight}, DT_LEFT | DT_SINGLELINE);
    }
    out.push_back(Opaque(canvas));
  }
  return out;
}

}  // namespace qksheet

// ---------------------------------------------------------------------------------------------------------------
// The program.

namespace {

using qksheet::Cell;
using qksheet::Picture;
using qksheet::Rendered;

// Serves as the limit for laying out pages and is quoted in the usage text. A single cell larger
// than this still gets a page that fits it.
const int kMaxPageSide = 4000;

// An empty only means every template.
struct Options {
  std::wstring langres;
  std::wstring out = L"sheets";
  std::wstring only;
  bool dialogsOnly = false;
};

void Usage(FILE *out) {
  Print(out,
        L"usage: qksheet [options] [LIBRARY]\n"
        L"Renders every dialog template of a language library off screen, with the control classes of\n"
        L"TSCT24.dll, and writes the pictures as contact sheets (PNG pages of at most %d pixels a side);\n"
        L"then the ribbon (one picture per tab and the application menu), the menus drawn open, every\n"
        L"bitmap and icon, the string catalogue as HTML pages, and index.html linking all of it.\n\n"
        L"  LIBRARY       the language library (default: tsqk24ru.dll beside qksheet.exe, else the build\n"
        L"                tree's win64\\bin\\tsqk24ru.dll)\n"
        L"  --out DIR     where the pages go (default: .\\sheets); made if missing\n"
        L"  --only NAME   one template (a name, or a number such as 201) into DIR\\NAME.png\n"
        L"  --dialogs     the dialog sheets only\n"
        L"  --help        this text\n\n"
        L"Exit status: 0 all templates rendered, 3 pages written but some templates could not be created\n"
        L"or a sheet shows a red box,\n"
        L"1 nothing written (library, template or output missing), 2 bad options.\n",
        kMaxPageSide);
}

// Returns true when the program should go on. On false, exitCode holds 0 after help and 2 after a
// wrong command line; the caller ignores it on success, so it may be set to 2 before the outcome
// is known.
bool ParseArgs(int argc, wchar_t **argv, Options *o, int *exitCode) {
  bool haveLibrary = false;
  ArgCursor args(L"qksheet", argc, argv);
  while (args.Next()) {
    const std::wstring &a = args.Current();
    if (args.Text({{L"--out", &o->out}, {L"--only", &o->only}})) {
      // An empty name would look the same as the option not being given and render everything, so
      // it is an error.
      if (a == L"--only" && !args.Failed() && o->only.empty()) args.Fail(L"--only needs a template name");
    } else if (a == L"--help" || a == L"-h" || a == L"/?") {
      Usage(stdout);
      *exitCode = 0;
      return false;
    } else if (a == L"--dialogs") {
      o->dialogsOnly = true;
    } else if (!a.empty() && a[0] == L'-') {
      args.Unknown();
    } else if (haveLibrary) {
      args.Fail(L"one library only ('%ls' is a second one)", a.c_str());
    } else {
      o->langres = a;
      haveLibrary = true;
    }
  }
  *exitCode = 2;
  if (args.Failed()) return false;
  if (!haveLibrary) {
    o->langres = DefaultLangres();
    if (o->langres.empty()) o->langres = ExeDir() + L"\\..\\..\\win64\\bin\\tsqk24ru.dll";  // named in the error
  }
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(o->langres.c_str(), MAX_PATH, full, nullptr);
  // The result is taken only when it fitted: for a longer path the function returns the size it
  // needs, and the path stays as typed. A full path also spares LoadLibraryExW from searching
  // folders for a bare name.
  if (n > 0 && n < MAX_PATH) o->langres = full;
  return true;
}

// A resource key kept as text: names as they are, numbers as "#201" for the platform's functions.
struct TemplateKey {
  std::wstring name;  // empty for a numbered one
  WORD number = 0;

  // For a named template the pointer leads into name, so it is valid only while the key exists
  // unchanged.
  LPCWSTR Resource() const { return name.empty() ? MAKEINTRESOURCEW(number) : name.c_str(); }
  std::wstring Label() const { return name.empty() ? std::to_wstring(number) : name; }
};

// Called once for each template; param carries the vector to fill. The platform passes either a
// small number in the pointer's place or a real string, and the string is copied because it need
// not outlast the call. TRUE asks for the next one.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto *keys = reinterpret_cast<std::vector<TemplateKey> *>(param);
  TemplateKey k;
  if (IS_INTRESOURCE(name))
    k.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  else
    k.name = name;
  keys->push_back(k);
  return TRUE;
}

// "201" and "#201" mean the numbered template.
TemplateKey KeyFromText(const std::wstring &text) {
  std::wstring digits = !text.empty() && text[0] == L'#' ? text.substr(1) : text;
  TemplateKey k;
  // Five digits are enough for 65535 and keep wcstoul far from overflowing.
  if (!digits.empty() && digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), iswdigit)) {
    unsigned long n = wcstoul(digits.c_str(), nullptr, 10);
    // Resource numbers are 1 to 65535. Text such as "0" or "70000" is therefore looked up as a
    // name, exactly as it was typed.
    if (n > 0 && n <= 0xFFFF) {
      k.number = static_cast<WORD>(n);
      return k;
    }
  }
  k.name = text;
  return k;
}

// info and readable are kept apart from rendered because a template can be read and still fail to
// become a dialog; its size then shapes the failure box.
struct Entry {
  TemplateKey key;
  qkdlg::DialogTemplate info;
  bool readable = false;
  Rendered rendered;
};

void RenderEntry(HMODULE library, Entry *e) {
  HRSRC found = FindResourceW(library, e->key.Resource(), RT_DIALOG);
  HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
  const void *data = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(library, found) : 0;
  // Each step passes a null on, so this one test covers a resource that was not found, loaded or
  // locked. created stays false, which marks the entry as failed.
  if (!data) {
    e->rendered.error = GetLastError();
    return;
  }
  std::string unreadable;
  // RenderTemplate parses the template for itself; this reading keeps the size and styles for the
  // captions, even when creating the dialog fails.
  e->readable = qkdlg::ReadDialogTemplate(data, size, e->info, unreadable);
  qksheet::RenderTemplate(reinterpret_cast<HINSTANCE>(library), data, size, &e->rendered);
}

// Joins what is known, for example "200 × 100 DLU, 306 × 195 px, extended, 2 finding(s)"; parts
// that do not apply are left out.
std::wstring Detail(const Entry &e) {
  std::wstring d;
  if (e.readable) d = std::to_wstring(e.info.cx) + L" × " + std::to_wstring(e.info.cy) + L" DLU";
  if (e.rendered.picture.width)
    d += L", " + std::to_wstring(e.rendered.picture.width) + L" × " + std::to_wstring(e.rendered.picture.height) +
         L" px";
  if (e.readable && e.info.extended) d += L", extended";
  if (e.readable && (e.info.style & WS_CHILD)) d += L", child";
  if (!e.rendered.warnings.empty()) d += L", " + std::to_wstring(e.rendered.warnings.size()) + L" finding(s)";
  return d;
}

std::wstring FailureText(const Entry &e) {
  // A dialog that was created but has no picture is explained by its first warning; error and
  // reason are filled only when creation failed.
  if (e.rendered.created) return e.rendered.warnings.empty() ? L"no picture" : e.rendered.warnings.front();
  return L"cannot create: error " + std::to_wstring(e.rendered.error) + L"\n" + e.rendered.reason;
}

// Makes DIR and the folders above it.
bool MakeFolders(const std::wstring &dir) {
  DWORD attr = GetFileAttributesW(dir.c_str());
  // An existing path is good only if it is a folder; a file of that name is a failure.
  if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t cut = dir.find_last_of(L"\\/");
  // Parents are made first: for "a\b\c", "a\b" comes before "c". The recursion stops at a drive
  // root, since in "C:\x" the character before the separator is a colon.
  if (cut != std::wstring::npos && cut > 0 && dir[cut - 1] != L':') {
    if (!MakeFolders(dir.substr(0, cut))) return false;
  }
  // Already existing counts as success, for instance when something else made the folder after the
  // check above.
  return CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool Write(const std::wstring &path, const Picture &p) {
  HRESULT hr = SavePng(path, static_cast<UINT>(p.width), static_cast<UINT>(p.height),
                       reinterpret_cast<const BYTE *>(p.pixels.data()));
  if (FAILED(hr)) {
    Print(stderr, L"qksheet: cannot write %ls: %ls (0x%08lx)\n", path.c_str(),
          qksheet::ErrorText(static_cast<DWORD>(hr)).c_str(), static_cast<unsigned long>(hr));
    return false;
  }
  Print(stdout, L"wrote %ls (%d × %d)\n", path.c_str(), p.width, p.height);
  return true;
}

// Being called at all proves that the family exists, so it notes that and returns FALSE to stop
// the enumeration.
BOOL CALLBACK NoteFamily(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found) {
  *reinterpret_cast<bool *>(found) = true;
  return FALSE;
}

bool HasFontFamily(const wchar_t *face) {
  qk::UniqueHdc dc(CreateCompatibleDC(nullptr));
  LOGFONTW lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  // The structure was zeroed, so copying one character less than the field holds leaves a
  // terminator in place.
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc.get(), &lf, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// Dialogs are laid out with the font the template names: "MS Shell Dlg", which Wine maps to its own Tahoma,
// and the caption buttons draw with Marlett. Wine as Debian packages it may not find its own font folder;
// then a substitute font changes every dialog's size in pixels and the sheet would show faults that are not
// there. This loads Wine's fonts for this process only.
void EnsureDialogFonts() {
  if (HasFontFamily(L"Tahoma") && HasFontFamily(L"Marlett")) return;
  const wchar_t *folders[] = {L"Z:\\usr\\share\\wine\\fonts", L"Z:\\usr\\local\\share\\wine\\fonts"};
  for (const wchar_t *folder : folders) {
    WIN32_FIND_DATAW fd;
    std::wstring pattern = std::wstring(folder) + L"\\*.ttf";
    qk::UniqueFindFile find(FindFirstFileW(pattern.c_str(), &fd));
    // No match means this folder is missing or has no .ttf files, so the next one is tried.
    if (!find) continue;
    int added = 0;
    do {
      if (AddFontResourceExW((std::wstring(folder) + L"\\" + fd.cFileName).c_str(), FR_PRIVATE, nullptr)) ++added;
    } while (FindNextFileW(find.get(), &fd));
    Print(stdout, L"fonts   %d of Wine's own from %ls (the prefix does not see them)\n", added, folder);
    // The first folder with matching files settles it; the second is then not read.
    return;
  }
  Print(stderr,
        L"qksheet: Tahoma or Marlett is missing and Wine's font folder was not found; dialogs are laid "
        L"out with a substitute font\n");
}

// The control classes the templates name: TSCT24 registers its own when it loads, the rest are the platform's.
bool PrepareClasses(HMODULE *controlLibrary) {
  std::wstring tsct = ExeDir() + L"\\TSCT24.dll";
  *controlLibrary = LoadLibraryW(tsct.c_str());
  // Without this library the run ends, whereas a missing riched20.dll below only brings a message.
  // The module stays loaded because the classes it registers need their code for as long as
  // dialogs are made.
  if (!*controlLibrary) {
    Print(stderr, L"qksheet: cannot load %ls: %ls\n", tsct.c_str(), qksheet::ErrorText(GetLastError()).c_str());
    return false;
  }
  if (!LoadLibraryW(L"riched20.dll"))
    Print(stderr, L"qksheet: riched20.dll did not load (%ls); RICHEDIT20A controls will fail\n",
          qksheet::ErrorText(GetLastError()).c_str());
  INITCOMMONCONTROLSEX icc = {
      sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES | ICC_DATE_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&icc);
  return true;
}

// Loads the library, prepares classes and fonts, renders the chosen templates, then writes the
// pages and, unless told otherwise, the other sheets and the index. Returns 1 when a step it
// depends on fails, 3 when the output was written but something could not be shown, and 0
// otherwise.
int Run(const Options &o) {
  HMODULE library =
      LoadLibraryExW(o.langres.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!library) {
    DWORD error = GetLastError();
    Print(stderr, L"qksheet: cannot load the language library %ls: %ls (error %lu)\n", o.langres.c_str(),
          qksheet::ErrorText(error).c_str(), error);
    return 1;
  }
  Print(stdout, L"library %ls\n", o.langres.c_str());
  HMODULE controls = nullptr;
  // Classes and fonts have to be ready before the first template: an unknown class makes the
  // dialog fail, and the font decides its size in pixels.
  if (!PrepareClasses(&controls)) return 1;
  EnsureDialogFonts();

  std::vector<TemplateKey> keys;
  EnumResourceNamesW(library, RT_DIALOG, CollectName, reinterpret_cast<LONG_PTR>(&keys));
  if (keys.empty()) {
    Print(stderr, L"qksheet: %ls holds no dialog templates\n", o.langres.c_str());
    return 1;
  }
  if (!o.only.empty()) {
    // Names are looked up without regard to case; the page is named as the library stores the template.
    TemplateKey wanted = KeyFromText(o.only);
    auto same = [&wanted](const TemplateKey &k) {
      // A number matches only a number and a name only a name, so "201" does not find a template
      // whose name is a string.
      if (wanted.name.empty() || k.name.empty())
        return wanted.name.empty() && k.name.empty() && wanted.number == k.number;
      return CompareStringOrdinal(wanted.name.c_str(), -1, k.name.c_str(), -1, TRUE) == CSTR_EQUAL;
    };
    auto found = std::find_if(keys.begin(), keys.end(), same);
    if (found == keys.end()) {
      Print(stderr, L"qksheet: %ls holds no dialog template '%ls'\n", o.langres.c_str(), o.only.c_str());
      return 1;
    }
    keys = {*found};
  }
  std::vector<Entry> entries;
  for (const TemplateKey &k : keys) {
    Entry e;
    e.key = k;
    entries.push_back(e);
  }
  // Done before rendering, so an unusable output folder is reported without waiting for all the
  // dialogs.
  if (!MakeFolders(o.out)) {
    Print(stderr, L"qksheet: cannot make the output folder %ls: %ls\n", o.out.c_str(),
          qksheet::ErrorText(GetLastError()).c_str());
    return 1;
  }

  int failed = 0, findings = 0;
  for (Entry &e : entries) {
    RenderEntry(library, &e);
    const Rendered &r = e.rendered;
    if (!r.created) {
      ++failed;
      Print(stdout, L"FAILED %-40ls %ls\n", e.key.Label().c_str(), FailureText(e).c_str());
      // One failure does not stop the run; the template appears on the sheet as a red box instead.
      continue;
    }
    Print(stdout, L"ok     %-40ls %ls, %d controls\n", e.key.Label().c_str(), Detail(e).c_str(), r.controls);
    for (const std::wstring &w : r.warnings) Print(stdout, L"         %ls\n", w.c_str());
    findings += static_cast<int>(r.warnings.size());
  }

  std::vector<Cell> cells;
  for (const Entry &e : entries) {
    Cell c;
    c.title = e.key.Label();
    c.detail = Detail(e);
    if (e.rendered.picture.width) {
      // Points into entries, which must therefore not grow or shrink until LayOutSheets is done.
      c.picture = &e.rendered.picture;
    } else {
      c.failure = FailureText(e);
      // Roughly what the dialog would take with its 8-point font and a caption.
      c.failedWidth = std::max(160, e.info.cx * 3 / 2);
      // A template of 200 × 100 DLU gets a box of 300 × 192: 200 * 3 / 2, and 100 * 13 / 8 = 162
      // plus 30. An unreadable one has size 0 and falls back to 160 × 80.
      c.failedHeight = std::max(80, e.info.cy * 13 / 8 + 30);
    }
    cells.push_back(c);
  }
  std::wstring heading = o.langres + L": " + std::to_wstring(entries.size()) + L" dialog template(s), " +
                         std::to_wstring(failed) + L" not created, " + std::to_wstring(findings) + L" finding(s)";
  std::vector<Picture> pages = qksheet::LayOutSheets(cells, heading, kMaxPageSide);
  if (pages.empty()) {
    Print(stderr, L"qksheet: no memory for the sheet\n");
    return 1;
  }
  std::wstring folder = o.out;
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  // A single template gives a single page, stored under the template's own name; the numbered
  // dialog pages in the folder are left alone.
  if (!o.only.empty()) {
    if (!Write(folder + entries.front().key.Label() + L".png", pages.front())) return 1;
    Print(stdout, L"%d template(s), %d rendered, %d not created, %d finding(s)\n", static_cast<int>(entries.size()),
          static_cast<int>(entries.size()) - failed, failed, findings);
    return failed ? 3 : 0;
  }
  qksheet::SheetReport dialogs;
  dialogs.kind = L"dialogs";
  for (size_t i = 0; i < pages.size(); ++i) {
    std::wstring name = L"dialogs-" + std::to_wstring(i + 1) + L".png";
    if (!Write(folder + name, pages[i])) return 1;
    dialogs.files.push_back(
        qksheet::SheetFile{name, L"dialog templates, page " + std::to_wstring(i + 1), pages[i].width, pages[i].height});
    // Kept for the closing summary, which sets the largest side of all reports against the limit.
    dialogs.largestSide = std::max({dialogs.largestSide, pages[i].width, pages[i].height});
  }
  // Pages left over from a longer earlier run would mislead.
  for (size_t i = pages.size() + 1; DeleteFileW((folder + L"dialogs-" + std::to_wstring(i) + L".png").c_str()); ++i) {
  }
  dialogs.redBoxes = failed;
  dialogs.what = std::to_wstring(entries.size()) + L" templates, " + std::to_wstring(failed) + L" not created, " +
                 std::to_wstring(findings) + L" finding(s)";
  for (const Entry &e : entries)
    if (!e.rendered.created) dialogs.problems.push_back(e.key.Label() + L": " + FailureText(e));
  Print(stdout, L"%d template(s), %d rendered, %d not created, %d finding(s)\n", static_cast<int>(entries.size()),
        static_cast<int>(entries.size()) - failed, failed, findings);
  // Stops before the index, which is written only together with the other sheets.
  if (o.dialogsOnly) return failed ? 3 : 0;

  // The ribbon, the menus, the pictures and the strings, then the index of everything.
  std::vector<qksheet::SheetReport> reports;
  // The order here is the order in which the summary below prints them and WriteIndex receives
  // them.
  reports.push_back(dialogs);
  reports.push_back(qksheet::WriteRibbonSheets(library, folder, kMaxPageSide));
  reports.push_back(qksheet::WriteMenuSheets(library, folder, kMaxPageSide));
  reports.push_back(qksheet::WritePictureSheets(library, folder, kMaxPageSide));
  reports.push_back(qksheet::WriteStringPages(library, folder));
  if (!qksheet::WriteIndex(folder, o.langres, reports)) {
    Print(stderr, L"qksheet: cannot write %lsindex.html\n", folder.c_str());
    return 1;
  }
  int redBoxes = 0, largest = 0;
  for (const qksheet::SheetReport &r : reports) {
    Print(stdout, L"%-9ls %ls\n", r.kind.c_str(), r.what.c_str());
    for (const std::wstring &p : r.problems) Print(stdout, L"          RED %ls\n", p.c_str());
    redBoxes += r.redBoxes;
    largest = std::max(largest, r.largestSide);
  }
  Print(stdout, L"sheets: %d red box(es), largest picture side %d px (limit %d)\n", redBoxes, largest, kMaxPageSide);
  Print(stdout, L"wrote %lsindex.html\n", folder.c_str());
  // Dialogs that failed and red boxes in any report lead to the same exit code, although the files
  // were written.
  return failed || redBoxes ? 3 : 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  Options o;
  int exitCode = 0;
  // Help and wrong options end here, before COM is started.
  if (!ParseArgs(argc, argv, &o, &exitCode)) return exitCode;
  // SavePng creates its imaging factory through COM, so this must come before any page is written.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // All the work happens inside Run, so its local objects are gone before CoUninitialize.
  int rc = Run(o);
  CoUninitialize();
  return rc;
}
