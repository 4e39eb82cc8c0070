// The sheets beyond the dialogs: the ribbon as laid out at 96 dpi, the menus drawn open, every bitmap and icon on
// the dialog face and on white, the string catalogue as HTML pages, and the index page that links them all.
#include "sheetpages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostutil.h"
#include "markup.h"
#include "pictures.h"
#include "pngfile.h"
#include "qkown.h"
#include "reader.h"
#include "surface.h"

namespace qksheet {
namespace {

// With a buffer length of 0, LoadStringW copies nothing; it stores a pointer to the string inside
// the loaded module in `text` and returns the length. That text has no terminating zero, so the
// result is built from pointer and length. Number 0 stands for "no string", and a string that is
// not there comes back empty too, so callers test for empty alone.
std::wstring Row(HMODULE module, UINT number) {
  if (!number) return std::wstring();
  const wchar_t *text = nullptr;
  int n = LoadStringW(module, number, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

// A negative height asks for the height of the characters without internal leading, so -11 means
// letters 11 pixels high rather than a cell of 11 pixels.
qk::UniqueFont UiFont(int height, int weight = FW_NORMAL) {
  return qk::UniqueFont(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
}

// DT_CALCRECT draws nothing and only grows the rectangle to the size of the text. The size depends
// on the font selected in `dc` at that moment, so the font must be selected before the call. A
// single & counts as a mnemonic mark and not as a character, just as when Text draws the label.
SIZE Measure(HDC dc, const std::wstring &text, UINT flags = DT_SINGLELINE) {
  RECT r = {0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | flags);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// FillRect leaves out the right and bottom edge, so a rectangle whose bottom is top + 1 gives a
// line one pixel thick. Several callers draw their lines this way.
void Fill(HDC dc, RECT r, COLORREF colour) {
  qk::UniqueBrush brush(CreateSolidBrush(colour));
  FillRect(dc, &r, brush.get());
}

// The null brush keeps Rectangle from painting over what already stands inside the frame. The pen
// is declared before the two selections and so is destroyed after them; GDI does not delete a pen
// that is still selected in a device context.
void Outline(HDC dc, RECT r, COLORREF colour, int width = 1) {
  qk::UniquePen pen(CreatePen(PS_SOLID, width, colour));
  qk::SelectedObject selectPen(dc, pen.get());
  qk::SelectedObject selectBrush(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
}

// The transparent mode lets the fill drawn before show through between the letters. Mode and
// colour stay set in `dc` afterwards, which does no harm because the colour is passed in on every
// call.
void Text(HDC dc, const std::wstring &text, RECT r, COLORREF colour, UINT flags) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
}

Picture PictureOf(const Surface &s) { return Picture{s.Width(), s.Height(), s.Bgra()}; }

const COLORREF kRed = RGB(0xC0, 0x10, 0x10);
const COLORREF kRedFill = RGB(0xFF, 0xE0, 0xE0);

// Writes pages of cells and records them in the report.
void WritePages(const std::vector<Cell> &cells, const std::wstring &heading, const std::wstring &folder,
                const std::wstring &stem, const std::wstring &title, int maxSide, SheetReport *report) {
  std::vector<Picture> pages = LayOutSheets(cells, heading, maxSide);
  for (size_t i = 0; i < pages.size(); ++i) {
    std::wstring name = stem + L"-" + std::to_wstring(i + 1) + L".png";
    // A page that cannot be written becomes a problem line and the loop goes on. It gets no
    // SheetFile entry, so the index does not link to a picture that is not there.
    if (!WritePicture(folder + name, pages[i])) {
      report->problems.push_back(L"cannot write " + name);
      continue;
    }
    report->largestSide = std::max({report->largestSide, pages[i].width, pages[i].height});
    report->files.push_back(SheetFile{name, title + (pages.size() > 1 ? L", page " + std::to_wstring(i + 1) : L""),
                                      pages[i].width, pages[i].height});
  }
  // Removes pages left from a run that made more of them. With 3 pages now and files up to 5 in
  // the folder, it deletes -4 and -5 and ends when deleting -6 fails. The loop stops at the first
  // number it cannot delete, so it relies on the pages being numbered without gaps.
  for (size_t i = pages.size() + 1; DeleteFileW((folder + stem + L"-" + std::to_wstring(i) + L".png").c_str()); ++i) {
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The ribbon.

using qkrib::Entry;

// Draws the ribbon from the parsed markup, the command table and the library's strings. Tab and
// AppMenu are the two entry points; both measure first, create a surface of that size and then
// draw. Columns decides the layout for GroupWidth as well as for DrawGroup, so a change to the
// spacing in one of these two must be repeated in the other. Whatever is missing goes through
// Missing into the shared report.
class RibbonPainter {
 public:
  RibbonPainter(HMODULE module, const qkrib::ReadResult &read, SheetReport *report)
      : module_(module), report_(report), commands_(qkpic::RibbonCommands(module)) {
    // Widens the name character by character, which suits plain ASCII names; it is no UTF-8
    // conversion. If an id occurs twice, the later name replaces the earlier one.
    for (const qkrib::CommandName &n : read.doc.names) names_[n.id] = std::wstring(n.text.begin(), n.text.end());
    font_ = UiFont(-11);
    bold_ = UiFont(-11, FW_BOLD);
    badge_ = UiFont(-9, FW_BOLD);
  }

  // A command without a name falls back to its number, so the file names and problem lines built
  // from the result can still be told apart.
  std::wstring Name(int64_t id) const {
    auto found = names_.find(static_cast<UINT>(id));
    return found != names_.end() ? found->second : std::to_wstring(id);
  }
  // Empty means either that the command is not in the table or that its label has no string.
  // Callers that need a label pass this emptiness on to Missing.
  std::wstring Label(int64_t id) const {
    auto found = commands_.find(static_cast<UINT>(id));
    return found != commands_.end() ? Row(module_, found->second.label) : std::wstring();
  }
  // The pointer leads into commands_, which is filled in the constructor and not changed later, so
  // it stays valid as long as the painter. It is null for an unknown id, and callers must check
  // that before reading a field.
  const qkpic::RibbonCommand *Command(int64_t id) const {
    auto found = commands_.find(static_cast<UINT>(id));
    return found != commands_.end() ? &found->second : nullptr;
  }

  // One tab as the ribbon shows it when it is chosen: the row of tab captions with this one open, its groups below.
  Picture Tab(const Entry &tab, const std::vector<const Entry *> &allTabs, const std::wstring &contextLabel) {
    std::vector<const Entry *> groups;
    if (const Entry *list = qkrib::FindArray(tab, qkrib::kSlotChildren))
      for (const Entry &g : list->children) groups.push_back(&g);
    // Measure first on a scratch surface, then draw.
    Surface scratch(1, 1);
    int width = 8;
    // GroupWidth is called here on the scratch surface and again in the drawing loop. The same 2
    // pixels of gap are added in both places, so the groups end where this sum says they do.
    for (const Entry *g : groups) width += GroupWidth(scratch.Dc(), *g) + 2;
    int stripWidth = 8 + 60;
    {
      qk::SelectedObject f(scratch.Dc(), font_.get());
      // The 22 is the 18 pixels of padding and the 4 of gap that the drawing loop uses. A caption
      // 40 pixels wide gives a tab of 58, and the next one starts 62 further on. The font must be
      // selected for this loop, because Measure takes whatever `dc` holds.
      for (const Entry *t : allTabs) stripWidth += Measure(scratch.Dc(), Label(qkrib::CommandOfNode(*t))).cx + 22;
    }
    width = std::max(width, stripWidth) + 8;
    const int strip = 44, body = 96, label = 18;
    // 44 + 96 + 18 + 10 makes each tab picture 168 pixels high, whatever its groups hold; only the
    // width varies.
    int height = strip + body + label + 10;
    Surface s(width, height, RGB(0xDF, 0xE9, 0xF5));
    HDC dc = s.Dc();
    qk::SelectedObject f(dc, font_.get());
    // The application menu button and the tab captions; a contextual tab carries its set's caption above it.
    AppButton(dc, RECT{4, 22, 60, strip});
    int x = 66;
    int64_t openId = qkrib::CommandOfNode(tab);
    for (const Entry *t : allTabs) {
      int64_t id = qkrib::CommandOfNode(*t);
      std::wstring caption = Label(id);
      int w = Measure(dc, caption).cx + 18;
      // The rectangle reaches one row below the strip. The lower edge of the open tab thus falls
      // on the row where the outline of the group area is drawn afterwards.
      RECT r = {x, 22, x + w, strip + 1};
      // The open tab is recognised by its command id, not by its position. The caption of a
      // contextual set is drawn above this tab alone.
      if (id == openId) {
        if (!contextLabel.empty()) {
          RECT set = {x, 2, x + std::max<LONG>(w, Measure(dc, contextLabel).cx + 10), 20};
          Fill(dc, set, RGB(0xF6, 0xD3, 0x6B));
          Text(dc, contextLabel, set, RGB(0x40, 0x30, 0x00), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        Fill(dc, r, RGB(0xF5, 0xF8, 0xFC));
        Outline(dc, RECT{r.left, r.top, r.right, r.bottom}, RGB(0x9C, 0xB5, 0xD6));
      }
      Missing(dc, caption.empty(), r, id, L"no caption");
      Text(dc, caption, r, RGB(0x15, 0x2B, 0x4A), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      x += w + 4;
    }
    RECT area = {2, strip, width - 2, height - 4};
    Fill(dc, area, RGB(0xF5, 0xF8, 0xFC));
    Outline(dc, area, RGB(0x9C, 0xB5, 0xD6));
    x = 6;
    for (const Entry *g : groups) {
      int w = GroupWidth(dc, *g);
      DrawGroup(dc, *g, x, strip + 4, w, body, label);
      x += w + 2;
    }
    return PictureOf(s);
  }

  // The application menu drawn open: its groups of commands with their large pictures, the recent items beside.
  Picture AppMenu(const Entry &menu) {
    std::vector<const Entry *> items;
    if (const Entry *groups = qkrib::FindArray(menu, qkrib::kSlotChildren))
      for (const Entry &g : groups->children)
        if (const Entry *list = qkrib::FindArray(g, qkrib::kSlotChildren)) {
          for (const Entry &i : list->children) items.push_back(&i);
          // The null pointer marks the line between groups. It follows the last group as well, so
          // the drawing loop must test for null before it touches an item.
          items.push_back(nullptr);  // a line between groups
        }
    const int rowHeight = 44, leftWidth = 300, rightWidth = 300;
    // Separators are counted at the full row height here although they take up only 6 pixels when
    // drawn, so the picture has room to spare at the bottom. Two groups of three commands give 8
    // entries and 40 + 8 * 44 + 20 = 412 pixels, while the rows need 6 * 44 + 2 * 6 = 276.
    int height = 40 + static_cast<int>(items.size()) * rowHeight + 20;
    Surface s(leftWidth + rightWidth + 30, height, RGB(0xDF, 0xE9, 0xF5));
    HDC dc = s.Dc();
    qk::SelectedObject f(dc, font_.get());
    AppButton(dc, RECT{8, 6, 64, 30});
    RECT left = {8, 34, 8 + leftWidth, height - 8};
    Fill(dc, left, RGB(0xFF, 0xFF, 0xFF));
    Outline(dc, left, RGB(0x9C, 0xB5, 0xD6));
    int y = 38;
    for (const Entry *item : items) {
      if (!item) {
        Fill(dc, RECT{left.left + 44, y + 2, left.right - 6, y + 3}, RGB(0xC8, 0xD4, 0xE4));
        y += 6;
        continue;
      }
      int64_t id = qkrib::CommandOfNode(Face(*item));
      RECT r = {left.left + 4, y, left.right - 4, y + rowHeight - 4};
      // The label is switched off because this menu sets label and description to the right of the
      // picture. The check for an empty label is therefore made here and not in DrawLarge.
      DrawLarge(dc, *item, RECT{r.left, r.top, r.left + 40, r.bottom}, false);
      const qkpic::RibbonCommand *c = Command(id);
      std::wstring label = Label(id), description = c ? Row(module_, c->labelDescription) : std::wstring();
      {
        qk::SelectedObject b(dc, bold_.get());
        Text(dc, label, RECT{r.left + 44, r.top + 2, r.right - 20, r.top + 18}, RGB(0x10, 0x10, 0x10), DT_SINGLELINE);
      }
      Text(dc, description, RECT{r.left + 44, r.top + 18, r.right - 20, r.bottom}, RGB(0x50, 0x50, 0x50),
           DT_SINGLELINE | DT_END_ELLIPSIS);
      Missing(dc, label.empty(), r, id, L"no label");
      if (item->type == qkrib::kNodeSplitButton || item->type == qkrib::kNodeDropDownButton)
        Arrow(dc, r.right - 12, (r.top + r.bottom) / 2, true);
      y += rowHeight;
    }
    RECT right = {left.right + 8, 34, left.right + 8 + rightWidth, height - 8};
    Fill(dc, right, RGB(0xFF, 0xFF, 0xFF));
    Outline(dc, right, RGB(0x9C, 0xB5, 0xD6));
    {
      qk::SelectedObject b(dc, bold_.get());
      std::wstring recent = Label(990);
      Text(dc, recent, RECT{right.left + 8, right.top + 6, right.right, right.top + 22}, RGB(0x10, 0x10, 0x10),
           DT_SINGLELINE);
      Missing(dc, recent.empty(), RECT{right.left + 4, right.top + 4, right.right - 4, right.top + 24}, 990,
              L"no caption");
    }
    for (int i = 0; i < 10; ++i) {
      int ry = right.top + 30 + i * 22;
      Text(dc, std::to_wstring(i + 1), RECT{right.left + 8, ry, right.left + 24, ry + 18}, RGB(0x60, 0x60, 0x60),
           DT_SINGLELINE);
      // Grey bars stand in for the names of recent items. Their width comes from the row number
      // alone, so repeated runs give the same picture: row 0 is 120 wide, row 1 is 157, row 2 is
      // 194 and row 3 is 120 + 111 % 100 = 131.
      Fill(dc, RECT{right.left + 28, ry + 6, right.left + 28 + 120 + (i * 37) % 100, ry + 12}, RGB(0xD8, 0xD8, 0xD8));
    }
    return PictureOf(s);
  }

 private:
  // The application menu's button: its label when the command has one, else three lines.
  void AppButton(HDC dc, RECT r) {
    Fill(dc, r, RGB(0x2B, 0x57, 0x9A));
    std::wstring label = Label(26);
    if (!label.empty()) return Text(dc, label, r, RGB(255, 255, 255), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Three bars, each 2 pixels high and 4 apart, centred on the button: they cover cy - 5 to cy -
    // 3, cy - 1 to cy + 1 and cy + 3 to cy + 5.
    for (int i = -1; i <= 1; ++i) Fill(dc, RECT{cx - 7, cy + i * 4 - 1, cx + 7, cy + i * 4 + 1}, RGB(255, 255, 255));
  }

  // A command whose picture or text is missing is drawn as a red box and counted.
  void Missing(HDC dc, bool missing, RECT r, int64_t id, const wchar_t *what) {
    // Callers pass their condition straight in, so the normal case ends here. The red fill covers
    // what was already drawn in `r`. Count and problem line are added together, and a control that
    // lacks both picture and label can add two of each.
    if (!missing) return;
    Fill(dc, r, kRedFill);
    Outline(dc, r, kRed, 2);
    ++report_->redBoxes;
    report_->problems.push_back(Name(id) + L" (" + std::to_wstring(id) + L"): " + what);
  }

  void Arrow(HDC dc, int cx, int cy, bool right = false) {
    POINT p[3];
    if (right) {
      p[0] = {cx - 2, cy - 4};
      p[1] = {cx + 2, cy};
      p[2] = {cx - 2, cy + 4};
    } else {
      p[0] = {cx - 3, cy - 1};
      p[1] = {cx + 3, cy - 1};
      p[2] = {cx, cy + 2};
    }
    qk::UniqueBrush b(CreateSolidBrush(RGB(0x30, 0x30, 0x30)));
    qk::SelectedObject sb(dc, b.get());
    // Without the null pen, Polygon would also draw an outline with the current pen and make the
    // small triangle thicker.
    qk::SelectedObject sp(dc, GetStockObject(NULL_PEN));
    Polygon(dc, p, 3);
  }

  void Keytip(HDC dc, int64_t id, int x, int y) {
    const qkpic::RibbonCommand *c = Command(id);
    std::wstring k = c ? Row(module_, c->keytip) : std::wstring();
    // A command without a keytip is simply drawn without the badge; unlike a missing picture it is
    // not reported.
    if (k.empty()) return;
    // The badge font has to be selected before Measure, since the box is sized from the text: 6
    // pixels wider and 2 higher.
    qk::SelectedObject f(dc, badge_.get());
    SIZE sz = Measure(dc, k);
    RECT r = {x, y, x + sz.cx + 6, y + sz.cy + 2};
    Fill(dc, r, RGB(0x3C, 0x3C, 0x3C));
    Text(dc, k, r, RGB(0xFF, 0xFF, 0xFF), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

  // Returns false for number 0 and for a bitmap that does not load, and draws nothing then.
  // Callers chain two calls with ||, so the second size is tried only when the first gave no
  // picture.
  bool DrawPicture(HDC dc, UINT number, int x, int y, int side) {
    qkpic::Bgra b;
    if (!number || !qkpic::LoadBitmapResource(module_, MAKEINTRESOURCEW(number), &b)) return false;
    qkpic::Draw(dc, x, y, b, false, side);
    return true;
  }

  // A gallery counts as a field only with kind 2 or 3 and as an in-ribbon gallery only with kind
  // 0. One that has no kind property is neither, and HasMenu then gives it an arrow like a
  // drop-down button.
  static bool IsCombo(const Entry &e) {
    if (e.type == qkrib::kNodeSpinner) return true;
    if (e.type != qkrib::kNodeGallery) return false;
    const Entry *kind = qkrib::FindProp(e, qkrib::kPropGalleryKind);
    return kind && (kind->value == 2 || kind->value == 3);
  }
  static bool IsInRibbonGallery(const Entry &e) {
    if (e.type != qkrib::kNodeGallery) return false;
    const Entry *kind = qkrib::FindProp(e, qkrib::kPropGalleryKind);
    return kind && kind->value == 0;
  }
  static bool HasMenu(const Entry &e) {
    return e.type == qkrib::kNodeSplitButton || e.type == qkrib::kNodeDropDownButton ||
           (e.type == qkrib::kNodeGallery && !IsInRibbonGallery(e) && !IsCombo(e));
  }
  static bool IsCheckBox(const Entry &e) {
    // The kind is checked before the value, so the value is taken as a flag only when the property
    // really is a boolean. A toggle button without the property is drawn as an ordinary button.
    const Entry *b = qkrib::FindProp(e, qkrib::kBoolIsCheckBox);
    return e.type == qkrib::kNodeToggleButton && b && b->kind == Entry::kBool && b->value;
  }
  // The command whose picture and label a control shows: a split button shows its button item's.
  static const Entry &Face(const Entry &e) {
    // If the split button has no button item or an empty list, the split button itself is used.
    // The result refers into the parsed markup and is valid as long as that is. Keytips are looked
    // up with the outer control's command, not with this one.
    if (e.type == qkrib::kNodeSplitButton)
      if (const Entry *item = qkrib::FindArray(e, qkrib::kSlotButtonItem))
        if (!item->children.empty()) return item->children.front();
    return e;
  }

  std::vector<const Entry *> Controls(const Entry &group) const {
    std::vector<const Entry *> out;
    const Entry *list = qkrib::FindArray(group, qkrib::kSlotChildren);
    if (!list || list->children.empty()) return out;
    // The controls lie two levels down: only the first child of the group's list is opened, and
    // its own children are the controls. If either list is absent the result is empty, and the
    // group is drawn with just its caption.
    const Entry *controls = qkrib::FindArray(list->children.front(), qkrib::kSlotChildren);
    if (!controls) return out;
    for (const Entry &c : controls->children)
      if (c.kind == Entry::kNode && c.type != qkrib::kNodeSeparator) out.push_back(&c);
    return out;
  }

  // Which controls stand large: all of a group of three or fewer, else the first (unless a field), in-ribbon
  // galleries always; the rest stand in columns of three small ones.
  struct Slot {
    const Entry *control;
    bool large;
  };
  std::vector<std::vector<Slot>> Columns(const Entry &group) const {
    std::vector<const Entry *> controls = Controls(group);
    std::vector<std::vector<Slot>> columns;
    bool few = controls.size() <= 3;
    for (size_t i = 0; i < controls.size(); ++i) {
      const Entry *c = controls[i];
      // Fields and check boxes stay small even in a group of three or fewer and even in first
      // place; the first three tests win over the rest.
      bool large = !IsCombo(*c) && !IsCheckBox(*c) && (few || i == 0 || IsInRibbonGallery(*c));
      // A new column starts for a large control, after a large one and after three small ones.
      // Five plain buttons give the first alone and large, the next three as one column and the
      // fifth in a third column. The test for empty must stay ahead of the calls to back(), which
      // need at least one column.
      if (large || columns.empty() || columns.back().front().large || columns.back().size() == 3)
        columns.emplace_back();
      columns.back().push_back(Slot{c, large});
    }
    return columns;
  }

  int LargeWidth(HDC dc, const Entry &c) {
    if (IsInRibbonGallery(c)) return 200;
    std::wstring label = Label(qkrib::CommandOfNode(Face(c)));
    qk::SelectedObject f(dc, font_.get());
    // The label may wrap at 78 pixels. DrawText widens the rectangle for a single word that is
    // longer, hence the limit applied below. Text 30 wide gives the minimum of 44, text 60 wide
    // gives 68, and a word 120 wide gives 78 + 8 = 86.
    RECT r = {0, 0, 78, 0};
    DrawTextW(dc, label.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    return std::max<int>(44, std::min<int>(r.right - r.left, 78) + 8);
  }
  int SmallWidth(HDC dc, const Entry &c) {
    std::wstring label = Label(qkrib::CommandOfNode(Face(c)));
    qk::SelectedObject f(dc, font_.get());
    int text = label.empty() ? 0 : Measure(dc, label).cx + 4;
    // Leaves 90 pixels for the field after the label. DrawSmall lets the field run to the right
    // edge of the column, so it gets wider when a neighbour in the column needs more.
    if (IsCombo(c)) return text + 90;
    // The 34 is the same offset at which DrawSmall starts the text, so the two must change
    // together. A label 50 pixels wide with a menu arrow needs 34 + 54 + 10 + 4 = 102.
    return 34 + text + (HasMenu(c) ? 10 : 0) + 4;
  }
  // Adds up the widest control of each column plus 4 and takes the caption's width plus 16 if that
  // is more. A single column of 60 gives 8 + 64 + 4 = 76, but a caption 80 wide raises the group
  // to 96.
  int GroupWidth(HDC dc, const Entry &group) {
    int w = 8;
    for (const auto &column : Columns(group)) {
      int cw = 0;
      for (const Slot &s : column) cw = std::max(cw, s.large ? LargeWidth(dc, *s.control) : SmallWidth(dc, *s.control));
      w += cw + 4;
    }
    std::wstring caption = Label(qkrib::CommandOfNode(group));
    qk::SelectedObject f(dc, font_.get());
    return std::max<int>(w + 4, Measure(dc, caption).cx + 16);
  }

  void DrawLarge(HDC dc, const Entry &c, RECT r, bool withLabel = true) {
    const Entry &face = Face(c);
    int64_t id = qkrib::CommandOfNode(face);
    const qkpic::RibbonCommand *cmd = Command(id);
    int cx = (r.left + r.right) / 2;
    // An in-ribbon gallery is drawn as a fixed frame of two rows of four empty cells. It returns
    // before the picture and label checks, so it produces neither a red box nor a keytip.
    if (IsInRibbonGallery(c)) {
      RECT box = {r.left, r.top + 2, r.right, r.top + 66};
      Fill(dc, box, RGB(0xFF, 0xFF, 0xFF));
      Outline(dc, box, RGB(0x9C, 0xB5, 0xD6));
      for (int i = 0; i < 8; ++i) {
        RECT cell = {box.left + 4 + (i % 4) * 40, box.top + 4 + (i / 4) * 30, box.left + 40 + (i % 4) * 40,
                     box.top + 30 + (i / 4) * 30};
        Outline(dc, cell, RGB(0xD0, 0xD8, 0xE4));
      }
      RECT more = {box.right - 14, box.top, box.right, box.bottom};
      Fill(dc, more, RGB(0xE4, 0xEC, 0xF6));
      Arrow(dc, more.left + 7, box.bottom - 8);
      Text(dc, L"gallery", RECT{box.left, box.bottom + 2, box.right, box.bottom + 16}, RGB(0x70, 0x70, 0x70),
           DT_CENTER | DT_SINGLELINE);
      return;
    }
    // The small picture is the fallback and is placed so that both share one centre: 32 pixels
    // from top + 3 and 16 pixels from top + 11 are both centred on top + 19. Only when neither
    // loads is the picture reported.
    bool drawn = cmd && (DrawPicture(dc, cmd->largeImage, cx - 16, r.top + 3, 32) ||
                         DrawPicture(dc, cmd->smallImage, cx - 8, r.top + 11, 16));
    Missing(dc, !drawn, RECT{cx - 17, r.top + 2, cx + 17, r.top + 36}, id, L"no picture");
    if (withLabel) {
      std::wstring label = Label(id);
      RECT t = {r.left, r.top + 38, r.right, r.top + 38 + 30};
      Text(dc, label, t, RGB(0x10, 0x10, 0x10), DT_CENTER | DT_WORDBREAK);
      // Drawn after the text, which shows nothing in this case because the label is empty.
      // DrawSmall has no such check; there an empty label is accepted.
      Missing(dc, label.empty(), RECT{r.left + 2, r.top + 38, r.right - 2, r.top + 52}, id, L"no label");
      if (HasMenu(c)) Arrow(dc, cx, r.top + 72);
      if (c.type == qkrib::kNodeSplitButton)
        Fill(dc, RECT{r.left + 4, r.top + 37, r.right - 4, r.top + 38}, RGB(0xB8, 0xC8, 0xDC));
    }
    Keytip(dc, qkrib::CommandOfNode(c), cx + 8, r.top + 26);
  }

  void DrawSmall(HDC dc, const Entry &c, RECT r) {
    const Entry &face = Face(c);
    int64_t id = qkrib::CommandOfNode(face);
    const qkpic::RibbonCommand *cmd = Command(id);
    std::wstring label = Label(id);
    int textLeft = r.left + 34;  // room for the keytip badge between picture and label
    // A field has no picture, so it is finished here before the check that would report one as
    // missing.
    if (IsCombo(c)) {
      int fieldLeft = r.left + (label.empty() ? 0 : Measure(dc, label).cx + 4);
      Text(dc, label, RECT{r.left, r.top, fieldLeft, r.bottom}, RGB(0x10, 0x10, 0x10), DT_SINGLELINE | DT_VCENTER);
      RECT field = {fieldLeft, r.top + 1, r.right, r.bottom - 1};
      Fill(dc, field, RGB(0xFF, 0xFF, 0xFF));
      Outline(dc, field, RGB(0x9C, 0xB5, 0xD6));
      Arrow(dc, field.right - 7, (field.top + field.bottom) / 2);
      Keytip(dc, qkrib::CommandOfNode(c), field.right - 14, field.bottom - 8);
      return;
    }
    if (IsCheckBox(c)) {
      RECT box = {r.left + 3, r.top + 5, r.left + 15, r.top + 17};
      Fill(dc, box, RGB(0xFF, 0xFF, 0xFF));
      Outline(dc, box, RGB(0x60, 0x70, 0x80));
    } else {
      // The order is the reverse of DrawLarge: the small picture is preferred, and the large one
      // is drawn with a side of 16 when there is no small one.
      bool drawn = cmd && (DrawPicture(dc, cmd->smallImage, r.left + 3, r.top + 3, 16) ||
                           DrawPicture(dc, cmd->largeImage, r.left + 3, r.top + 3, 16));
      Missing(dc, !drawn, RECT{r.left + 2, r.top + 2, r.left + 20, r.top + 20}, id, L"no picture");
    }
    Text(dc, label, RECT{textLeft, r.top, r.right, r.bottom}, RGB(0x10, 0x10, 0x10), DT_SINGLELINE | DT_VCENTER);
    if (HasMenu(c)) Arrow(dc, r.right - 7, (r.top + r.bottom) / 2);
    Keytip(dc, qkrib::CommandOfNode(c), r.left + 13, r.top + 10);
  }

  void DrawGroup(HDC dc, const Entry &group, int x, int y, int width, int body, int label) {
    int x0 = x + 4;
    for (const auto &column : Columns(group)) {
      int cw = 0;
      // The same column width as in GroupWidth. If the two differed, the controls would run past
      // the line at the group's right edge or leave a gap before it.
      for (const Slot &s : column) cw = std::max(cw, s.large ? LargeWidth(dc, *s.control) : SmallWidth(dc, *s.control));
      int row = 0;
      for (const Slot &s : column) {
        if (s.large) {
          DrawLarge(dc, *s.control, RECT{x0, y, x0 + cw, y + body - 4});
        } else {
          // The rows start 4, 32 and 60 pixels below `y` and are 22 high, so the third ends at 82,
          // inside the 96 of the body. Columns puts at most three small controls in a column,
          // which keeps this true.
          DrawSmall(dc, *s.control, RECT{x0, y + 4 + row * 28, x0 + cw, y + 4 + row * 28 + 22});
          ++row;
        }
      }
      x0 += cw + 4;
    }
    int64_t id = qkrib::CommandOfNode(group);
    std::wstring caption = Label(id);
    Text(dc, caption, RECT{x, y + body - 2, x + width, y + body + label - 2}, RGB(0x40, 0x50, 0x68),
         DT_CENTER | DT_SINGLELINE);
    // The caption is optional (a group may show none); a missing row where the table names one is not.
    const qkpic::RibbonCommand *c = Command(id);
    // A label number of 0 means the group has no caption and is accepted; a number whose string is
    // empty is reported. Command 8 is exempt from the check.
    if (c && c->label && Row(module_, c->label).empty() && id != 8)
      Missing(dc, true, RECT{x + 4, y + body, x + width - 4, y + body + label - 4}, id, L"no caption");
    // The dividing line lies just outside the group's width, in the 2 pixel gap that Tab leaves
    // before the next group.
    Fill(dc, RECT{x + width, y + 2, x + width + 1, y + body + label - 4}, RGB(0xC4, 0xD2, 0xE4));
    Keytip(dc, id, x + width - 16, y + body + 2);
  }

  HMODULE module_;
  // Not owned. Missing writes into the caller's report while pictures are drawn, so the report
  // must outlive the painter and its counts are final only after the last drawing call.
  SheetReport *report_;
  std::map<UINT, qkpic::RibbonCommand> commands_;
  std::map<UINT, std::wstring> names_;
  qk::UniqueFont font_, bold_, badge_;
};

}  // namespace

// Prints the outcome and returns it; adding a failure to a report is left to the caller.
bool WritePicture(const std::wstring &path, const Picture &p) {
  HRESULT hr = SavePng(path, static_cast<UINT>(p.width), static_cast<UINT>(p.height),
                       reinterpret_cast<const BYTE *>(p.pixels.data()));
  if (FAILED(hr)) {
    Print(stderr, L"qksheet: cannot write %ls: %ls (0x%08lx)\n", path.c_str(),
          ErrorText(static_cast<DWORD>(hr)).c_str(), static_cast<unsigned long>(hr));
    return false;
  }
  Print(stdout, L"wrote %ls (%d × %d)\n", path.c_str(), p.width, p.height);
  return true;
}

// Loads the ribbon markup, parses it, collects tabs and application menu, draws them and then
// writes the files. `folder` is joined directly to the file names, so it must end in a separator.
// Failures end up in the returned report, and the early returns still give it a summary text.
SheetReport WriteRibbonSheets(HMODULE library, const std::wstring &folder, int maxSide) {
  SheetReport report;
  report.kind = L"ribbon";
  // The null checks are chained so that a resource that is not found passes through the next two
  // calls as null and is reported once. Memory from LockResource belongs to the module and is not
  // freed.
  HRSRC found = FindResourceW(library, L"DESIGNERRIBBON_RIBBON", L"UIFILE");
  HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
  const BYTE *data = loaded ? static_cast<const BYTE *>(LockResource(loaded)) : nullptr;
  if (!data) {
    report.problems.push_back(L"the library has no UIFILE DESIGNERRIBBON_RIBBON");
    report.what = L"no ribbon";
    return report;
  }
  qkrib::ReadResult read;
  try {
    // The reader gets its own copy of the bytes. An exception from it is caught below and turned
    // into a problem line, so unreadable markup does not stop the other sheets.
    read = qkrib::ReadBml(std::vector<uint8_t>(data, data + SizeofResource(library, found)));
  } catch (const std::exception &e) {
    std::string what = e.what();
    report.problems.push_back(L"the ribbon markup does not read: " + std::wstring(what.begin(), what.end()));
    report.what = L"unreadable ribbon";
    return report;
  }
  // The painter keeps the address of `report`, and the tab pointers collected below lead into
  // `read`. Both are declared earlier in this function and so outlive the painter and the
  // pointers.
  RibbonPainter painter(library, read, &report);
  // Tabs in the order the ribbon shows them: the plain tabs, then the contextual ones with their sets.
  struct TabRef {
    const Entry *tab;
    std::wstring set;
  };
  std::vector<TabRef> tabs;
  std::vector<const Entry *> plain;
  const Entry *appMenu = nullptr;
  for (const Entry &part : read.doc.root.children) {
    if (part.kind != Entry::kArray) continue;
    for (const Entry &node : part.children) {
      if (part.type == qkrib::kSlotTabs) {
        tabs.push_back(TabRef{&node, L""});
        plain.push_back(&node);
      } else if (part.type == qkrib::kSlotContextualTabs) {
        // A node here is a set, not a tab: the tabs are its children, and each takes along the
        // caption of its set for Tab to draw above it.
        if (const Entry *list = qkrib::FindArray(node, qkrib::kSlotChildren))
          for (const Entry &t : list->children) tabs.push_back(TabRef{&t, painter.Label(qkrib::CommandOfNode(node))});
      } else if (part.type == qkrib::kSlotApplicationMenu) {
        appMenu = &node;
      }
    }
  }
  std::vector<Picture> pictures;
  std::vector<std::wstring> names;
  for (const TabRef &t : tabs) {
    // Starts from the plain tabs for every picture. A contextual tab is put at the end for its own
    // picture only, so it does not appear in the strips of the others.
    std::vector<const Entry *> strip = plain;
    if (!t.set.empty()) strip.push_back(t.tab);
    pictures.push_back(painter.Tab(*t.tab, strip, t.set));
    names.push_back(painter.Name(qkrib::CommandOfNode(*t.tab)));
  }
  if (appMenu) {
    pictures.push_back(painter.AppMenu(*appMenu));
    names.push_back(L"appmenu");
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    std::wstring file = L"ribbon-" + names[i] + L".png";
    // Ribbon pictures are not divided into pages as the cells of the other sheets are. One that is
    // too large is reported and still written at full size.
    if (pictures[i].width > maxSide || pictures[i].height > maxSide)
      report.problems.push_back(file + L" is larger than " + std::to_wstring(maxSide) + L" px");
    if (!WritePicture(folder + file, pictures[i])) continue;
    report.largestSide = std::max({report.largestSide, pictures[i].width, pictures[i].height});
    std::wstring title = names[i] == L"appmenu" ? L"application menu" : L"tab " + names[i];
    report.files.push_back(SheetFile{file, title, pictures[i].width, pictures[i].height});
  }
  report.what = std::to_wstring(tabs.size()) + L" tab(s)" + (appMenu ? L" and the application menu" : L"");
  return report;
}

// ---------------------------------------------------------------------------------------------------------------
// Menus.

namespace {

// A popup keeps id 0, because the template stores no id for it, and holds its entries in
// `children`; for a plain command `children` stays empty.
struct MenuItem {
  WORD flags = 0;
  WORD id = 0;
  std::wstring text;
  std::vector<MenuItem> children;
};

// The classic menu template: a header of two words, then items until the one marked MF_END at each level.
bool ReadMenuItems(const BYTE *&p, const BYTE *end, std::vector<MenuItem> *out, int depth) {
  // Stops the recursion on damaged data; the top level is 0, so nine levels are read. `p` is
  // passed by reference and moves forward through nested lists. After a false result `out` may
  // already hold items from before the failure.
  if (depth > 8) return false;
  for (;;) {
    MenuItem item;
    if (p + 2 > end) return false;
    item.flags = *reinterpret_cast<const WORD *>(p);
    p += 2;
    // A popup has no id word; its text follows the flags directly. Reading an id here would take
    // the first character of the caption for a number and shift everything after it.
    if (!(item.flags & MF_POPUP)) {
      if (p + 2 > end) return false;
      item.id = *reinterpret_cast<const WORD *>(p);
      p += 2;
    }
    const wchar_t *text = reinterpret_cast<const wchar_t *>(p);
    while (p + 2 <= end && *reinterpret_cast<const WORD *>(p)) p += 2;
    // The loop above ends either at the terminating zero or at the end of the data; this check
    // tells the two apart, so a text without its zero is refused.
    if (p + 2 > end) return false;
    item.text.assign(text, reinterpret_cast<const wchar_t *>(p) - text);
    p += 2;
    // The entries of a popup follow its text at once. The nested call reads up to its own end mark
    // and leaves `p` at the popup's next sibling.
    if ((item.flags & MF_POPUP) && !ReadMenuItems(p, end, &item.children, depth + 1)) return false;
    // The end mark sits on the last item itself, not behind it, so the item is stored before the
    // level returns.
    bool last = (item.flags & MF_END) != 0;
    out->push_back(item);
    if (last) return true;
  }
}

// A check mark and the arrow of an item that opens a submenu, drawn rather than taken from a font.
void Tick(HDC dc, int x, int y, COLORREF colour) {
  qk::UniquePen pen(CreatePen(PS_SOLID, 2, colour));
  qk::SelectedObject sp(dc, pen.get());
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x + 3, y + 3);
  LineTo(dc, x + 9, y - 4);
}

void SubmenuArrow(HDC dc, int x, int y, COLORREF colour) {
  POINT p[3] = {{x, y - 4}, {x + 4, y}, {x, y + 4}};
  qk::UniqueBrush brush(CreateSolidBrush(colour));
  qk::SelectedObject sb(dc, brush.get());
  qk::SelectedObject sp(dc, GetStockObject(NULL_PEN));
  Polygon(dc, p, 3);
}

// Draws menus in two passes over the same layout code: Popup is called without a target to learn
// the size, then the surface is created, and Popup runs again to draw on it. What affects the
// layout must therefore not depend on whether `dc` is set.
class MenuPainter {
 public:
  MenuPainter() : font_(UiFont(-11)) {}

  // The size of a popup with its submenus beside it; draws when `dc` is not null.
  SIZE Popup(HDC measure, HDC dc, const std::vector<MenuItem> &items, int x, int y) {
    // `measure` is needed in both passes, `dc` only for drawing. When drawing, Bar and Context
    // pass the same device context for both.
    qk::SelectedObject f(measure, font_.get());
    int textWidth = 40, keyWidth = 0;
    for (const MenuItem &i : items) {
      std::wstring label = i.text, key;
      // A tab character separates the caption from the shortcut text, which gets a column of its
      // own.
      size_t tab = label.find(L'\t');
      if (tab != std::wstring::npos) {
        key = label.substr(tab + 1);
        label = label.substr(0, tab);
      }
      textWidth = std::max<int>(textWidth, Measure(measure, label).cx);
      if (!key.empty()) keyWidth = std::max<int>(keyWidth, Measure(measure, key).cx);
    }
    // From left to right: 24 for the tick, the widest caption, 24 and the widest shortcut if there
    // is one, and 24 for the arrow. Captions of 60 and shortcuts of 40 give 172; without shortcuts
    // it is 108.
    int width = 24 + textWidth + (keyWidth ? 24 + keyWidth : 0) + 24;
    int height = 4;
    std::vector<int> tops;
    for (const MenuItem &i : items) {
      // Keeps each row's offset from the top of the popup for drawing and for placing submenus. A
      // command, a separator and a command start at 4, 24 and 32, and the popup is 56 high.
      tops.push_back(height);
      height += IsSeparator(i) ? 8 : 20;
    }
    height += 4;
    if (dc) {
      RECT box = {x, y, x + width, y + height};
      FillRect(dc, &box, GetSysColorBrush(COLOR_MENU));
      DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
      qk::SelectedObject df(dc, font_.get());
      for (size_t n = 0; n < items.size(); ++n) {
        const MenuItem &i = items[n];
        int top = y + tops[n];
        if (IsSeparator(i)) {
          RECT line = {x + 4, top + 3, x + width - 4, top + 5};
          DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
          continue;
        }
        std::wstring label = i.text, key;
        size_t tab = label.find(L'\t');
        if (tab != std::wstring::npos) {
          key = label.substr(tab + 1);
          label = label.substr(0, tab);
        }
        bool grey = (i.flags & MF_GRAYED) != 0;
        bool open = !i.children.empty();
        RECT row = {x + 3, top, x + width - 3, top + 20};
        // An item with children is painted as selected because its submenu is shown open beside
        // it. This takes precedence over grey text.
        if (open) Fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
        COLORREF colour = open ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        // Disabled text gets a light copy one pixel to the right and below, drawn first so that
        // the grey text lies on top of it.
        if (grey && !open)
          Text(dc, label, RECT{x + 25, top + 1, x + width, top + 21}, GetSysColor(COLOR_3DHILIGHT),
               DT_SINGLELINE | DT_VCENTER);
        Text(dc, label, RECT{x + 24, top, x + width, top + 20}, colour, DT_SINGLELINE | DT_VCENTER);
        if (!key.empty())
          Text(dc, key, RECT{x + 24 + textWidth + 24, top, x + width - 20, top + 20}, colour,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (i.flags & MF_CHECKED) Tick(dc, x + 8, top + 10, colour);
        if (i.flags & MF_POPUP) SubmenuArrow(dc, x + width - 12, top + 10, colour);
      }
    }
    // Submenus to the right, each as high as its item allows without covering the one above.
    int right = x + width + 10, cursor = y, extentX = width, extentY = height;
    for (size_t n = 0; n < items.size(); ++n) {
      if (items[n].children.empty()) continue;
      // A submenu starts level with its item unless the previous one reaches further down. With
      // items at 4 and 24 and a first submenu 60 high, the second starts at 4 + 60 + 6 = 70
      // instead of 24.
      int top = std::max(y + tops[n], cursor);
      SIZE sub = Popup(measure, dc, items[n].children, right, top);
      if (dc) {
        qk::UniquePen pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT)));
        qk::SelectedObject sp(dc, pen.get());
        MoveToEx(dc, x + width, y + tops[n] + 10, nullptr);
        LineTo(dc, right, top + 10);
      }
      // `sub` is the extent including deeper submenus, so the next one also stays clear of those.
      cursor = top + sub.cy + 6;
      extentX = std::max<int>(extentX, right - x + sub.cx);
      extentY = std::max<int>(extentY, cursor - y);
    }
    return SIZE{extentX, extentY};
  }

  // A template has no separate mark for a separator; it is a plain item with id 0 and no text.
  // WriteMenuSheets uses the same test to leave separators out of its command count.
  static bool IsSeparator(const MenuItem &i) { return !(i.flags & MF_POPUP) && i.id == 0 && i.text.empty(); }

  // A menu bar: the captions in a row, each popup below it drawn open, side by side.
  Picture Bar(const std::vector<MenuItem> &top) {
    Surface scratch(1, 1);
    qk::SelectedObject f(scratch.Dc(), font_.get());
    int barWidth = 8;
    for (const MenuItem &i : top) barWidth += Measure(scratch.Dc(), i.text).cx + 16;
    std::vector<SIZE> sizes;
    int width = 8, height = 0;
    for (const MenuItem &i : top) {
      // The sizes are kept because the drawing loop needs them to place the popups. A caption
      // without children still takes part and gives an empty box of 88 × 8, from the minimum text
      // width of 40.
      SIZE s = Popup(scratch.Dc(), nullptr, i.children, 0, 0);
      sizes.push_back(s);
      width += s.cx + 12;
      height = std::max<int>(height, s.cy);
    }
    // Either the row of captions or the row of popups can be the wider one.
    width = std::max(width, barWidth);
    Surface s(width + 8, 24 + 8 + height + 8, RGB(0xFF, 0xFF, 0xFF));
    HDC dc = s.Dc();
    qk::SelectedObject df(dc, font_.get());
    RECT bar = {0, 0, s.Width(), 22};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENUBAR));
    int x = 8, px = 8;
    for (size_t n = 0; n < top.size(); ++n) {
      int w = Measure(dc, top[n].text).cx + 16;
      Text(dc, top[n].text, RECT{x, 0, x + w, 22}, GetSysColor(COLOR_MENUTEXT), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      Popup(dc, dc, top[n].children, px, 30);
      qk::UniquePen pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT)));
      qk::SelectedObject sp(dc, pen.get());
      // Popups are usually wider than their captions and drift to the right of them, so a line
      // joins each caption to its popup.
      MoveToEx(dc, x + w / 2, 22, nullptr);
      LineTo(dc, px + 10, 30);
      x += w;
      px += sizes[n].cx + 12;
    }
    return PictureOf(s);
  }

  Picture Context(const std::vector<MenuItem> &items) {
    Surface scratch(1, 1);
    SIZE size = Popup(scratch.Dc(), nullptr, items, 0, 0);
    // Leaves a margin of 8 pixels on each side, which is why the popup is drawn at 8, 8.
    Surface s(size.cx + 16, size.cy + 16, RGB(0xFF, 0xFF, 0xFF));
    Popup(s.Dc(), s.Dc(), items, 8, 8);
    return PictureOf(s);
  }

 private:
  qk::UniqueFont font_;
};

BOOL CALLBACK CollectNames(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto *names = reinterpret_cast<std::vector<std::wstring> *>(param);
  // A numbered resource arrives as a number in place of a string pointer and must not be read as
  // text. It is stored as "#" and the number, the form that KeyOf turns back and Label shortens
  // for display.
  names->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
  return TRUE;
}

// If the library has no resource of this type the list stays empty, and the callers then work with
// zero cells.
std::vector<std::wstring> NamesOf(HMODULE module, LPCWSTR type) {
  std::vector<std::wstring> names;
  EnumResourceNamesW(module, type, CollectNames, reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// For a named resource the result points into `name`, so the string must live as long as the key
// is used. "#120" becomes the resource number 120.
LPCWSTR KeyOf(const std::wstring &name) {
  return name[0] == L'#' ? MAKEINTRESOURCEW(wcstoul(name.c_str() + 1, nullptr, 10)) : name.c_str();
}

std::wstring Label(const std::wstring &name) { return name[0] == L'#' ? name.substr(1) : name; }

}  // namespace

SheetReport WriteMenuSheets(HMODULE library, const std::wstring &folder, int maxSide) {
  SheetReport report;
  report.kind = L"menus";
  MenuPainter painter;
  std::vector<std::wstring> names = NamesOf(library, RT_MENU);
  // Sized once before the loop because the cells keep pointers to its elements. Growing it with
  // push_back could move the pictures and leave those pointers dangling.
  std::vector<Picture> pictures(names.size());
  std::vector<Cell> cells;
  int items = 0;
  for (size_t n = 0; n < names.size(); ++n) {
    HRSRC found = FindResourceW(library, KeyOf(names[n]), RT_MENU);
    HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
    const BYTE *data = loaded ? static_cast<const BYTE *>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(library, found) : 0;
    Cell c;
    c.title = Label(names[n]);
    std::vector<MenuItem> top;
    const BYTE *p = data ? data + 4 : nullptr;
    // The first header word is the version, 0 for the classic template; the extended format has 1
    // and another item layout. The order matters: data and size are checked before the word is
    // read, and the items are parsed last.
    if (!data || size < 4 || *reinterpret_cast<const WORD *>(data) != 0 || !ReadMenuItems(p, data + size, &top, 0)) {
      c.failure = L"not a classic menu template";
      c.failedWidth = 200;
      c.failedHeight = 80;
      ++report.redBoxes;
      report.problems.push_back(c.title + L": not a classic menu template");
      cells.push_back(c);
      continue;
    }
    // The function is held in a named std::function so that it can call itself for submenus.
    // Popups and separators are not counted, only items that can be chosen.
    std::function<void(const std::vector<MenuItem> &)> count = [&](const std::vector<MenuItem> &list) {
      for (const MenuItem &i : list) {
        if (!(i.flags & MF_POPUP) && !MenuPainter::IsSeparator(i)) ++items;
        count(i.children);
      }
    };
    count(top);
    // A single popup at the top level is taken for a context menu, and its entries are drawn
    // without a bar. Anything else is drawn as a menu bar.
    bool context = top.size() == 1 && (top[0].flags & MF_POPUP);
    pictures[n] = context ? painter.Context(top[0].children) : painter.Bar(top);
    c.picture = &pictures[n];
    c.detail = context ? (top[0].text.empty() ? L"context menu" : L"context menu \u201C" + top[0].text + L"\u201D")
                       : L"menu bar of " + std::to_wstring(top.size()) + L" menus";
    cells.push_back(c);
  }
  WritePages(cells, std::to_wstring(names.size()) + L" menus, drawn open", folder, L"menus", L"menus", maxSide,
             &report);
  report.what = std::to_wstring(names.size()) + L" menus, " + std::to_wstring(items) + L" commands";
  return report;
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

namespace {

// The images side by side twice: on the dialog face colour above, on white below.
Picture OnFaceAndWhite(const std::vector<const qkpic::Bgra *> &images) {
  // Each image takes its width plus 6, and each band the greatest height plus 8. Images of 16 × 16
  // and 32 × 32 give 4 + 22 + 38 = 64 by 2 * 40 = 80. An empty list still gives a picture of 24 ×
  // 16.
  int width = 4, height = 0;
  for (const qkpic::Bgra *b : images) {
    width += b->width + 6;
    height = std::max(height, b->height);
  }
  width = std::max(width, 24);
  Surface s(width, 2 * (height + 8), GetSysColor(COLOR_3DFACE));
  HDC dc = s.Dc();
  Fill(dc, RECT{0, height + 8, width, 2 * (height + 8)}, RGB(0xFF, 0xFF, 0xFF));
  for (int band = 0; band < 2; ++band) {
    int x = 4;
    for (const qkpic::Bgra *b : images) {
      qkpic::Draw(dc, x, band * (height + 8) + 4, *b);
      x += b->width + 6;
    }
  }
  return PictureOf(s);
}

#pragma pack(push, 2)
// Packing to 2 makes the structure 14 bytes long, as the entries are stored in the resource. With
// default alignment it would be padded to 16, and each entry after the first would be read from
// the wrong place.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

}  // namespace

SheetReport WritePictureSheets(HMODULE library, const std::wstring &folder, int maxSide) {
  SheetReport report;
  report.kind = L"pictures";
  std::vector<std::wstring> bitmaps = NamesOf(library, RT_BITMAP);
  std::vector<qkpic::Bgra> images(bitmaps.size());
  // Like `images`, this has its full length from the start, since the cells point to its elements
  // until the pages are written.
  std::vector<Picture> pictures(bitmaps.size());
  std::vector<Cell> cells;
  for (size_t n = 0; n < bitmaps.size(); ++n) {
    Cell c;
    c.title = Label(bitmaps[n]);
    if (!qkpic::LoadBitmapResource(library, KeyOf(bitmaps[n]), &images[n])) {
      c.failure = L"not a bitmap the platform draws";
      c.failedWidth = 120;
      c.failedHeight = 60;
      ++report.redBoxes;
      report.problems.push_back(c.title + L": unreadable bitmap");
    } else {
      pictures[n] = OnFaceAndWhite({&images[n]});
      c.picture = &pictures[n];
      c.detail = std::to_wstring(images[n].width) + L" × " + std::to_wstring(images[n].height) + L", " +
                 std::to_wstring(images[n].bitCount) + L" bit";
    }
    cells.push_back(c);
  }
  WritePages(cells, std::to_wstring(bitmaps.size()) + L" bitmaps on the dialog face and on white", folder, L"bitmaps",
             L"bitmaps", maxSide, &report);

  std::vector<std::wstring> groups = NamesOf(library, RT_GROUP_ICON);
  std::vector<std::vector<qkpic::Bgra>> icons(groups.size());
  std::vector<Picture> iconPictures(groups.size());
  std::vector<Cell> iconCells;
  int iconImages = 0;
  for (size_t n = 0; n < groups.size(); ++n) {
    Cell c;
    c.title = Label(groups[n]);
    HRSRC found = FindResourceW(library, KeyOf(groups[n]), RT_GROUP_ICON);
    HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
    const BYTE *data = loaded ? static_cast<const BYTE *>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(library, found) : 0;
    // The number of images is the third word of the 6 byte header. Data too short for a header
    // gives 0 and is refused by the next check.
    WORD count = data && size >= 6 ? *reinterpret_cast<const WORD *>(data + 4) : 0;
    // Makes sure that the stated number of entries fits in the resource before one is read: 3
    // images need 6 + 3 * 14 = 48 bytes.
    if (!count || 6 + count * sizeof(GroupEntry) > size) {
      c.failure = L"not an icon group";
      c.failedWidth = 120;
      c.failedHeight = 60;
      ++report.redBoxes;
      report.problems.push_back(c.title + L": unreadable icon group");
      iconCells.push_back(c);
      continue;
    }
    // Must come before the loop, because `shown` collects pointers to these elements.
    icons[n].resize(count);
    std::vector<const qkpic::Bgra *> shown;
    for (WORD i = 0; i < count; ++i) {
      GroupEntry e;
      std::memcpy(&e, data + 6 + i * sizeof(GroupEntry), sizeof(e));
      if (!c.detail.empty()) c.detail += L"; ";
      // An unreadable image is noted in the cell and counted as a red box, but the other images of
      // the group are still shown.
      if (!qkpic::LoadIconImage(library, e.id, &icons[n][i])) {
        c.detail += L"image " + std::to_wstring(e.id) + L" unreadable";
        ++report.redBoxes;
        report.problems.push_back(c.title + L": icon image " + std::to_wstring(e.id) + L" unreadable");
        continue;
      }
      ++iconImages;
      shown.push_back(&icons[n][i]);
      c.detail += std::to_wstring(icons[n][i].width) + L"×" + std::to_wstring(icons[n][i].height) + L" " +
                  std::to_wstring(icons[n][i].bitCount) + L" bit";
    }
    iconPictures[n] = OnFaceAndWhite(shown);
    c.picture = &iconPictures[n];
    iconCells.push_back(c);
  }
  WritePages(iconCells, std::to_wstring(groups.size()) + L" icon groups, each image on the dialog face and on white",
             folder, L"icons", L"icon groups", maxSide, &report);
  report.what = std::to_wstring(bitmaps.size()) + L" bitmaps, " + std::to_wstring(groups.size()) + L" icon groups (" +
                std::to_wstring(iconImages) + L" images)";
  return report;
}

// ---------------------------------------------------------------------------------------------------------------
// The string catalogue.

const std::vector<Area> &CatalogueAreas() {
  // The ranges include both ends, rise and do not overlap, so a number belongs to one area at
  // most. There are gaps between them, 102 to 753 for instance, and strings found there go to the
  // page "other". A new area must keep to this, as WriteStringPages takes the first match.
  static const std::vector<Area> areas = {
      {1, 101, L"general designer texts"},
      {754, 799, L"messages of the formula checker"},
      {800, 951, L"names of choice values of properties"},
      {1000, 1047, L"choice lists of output settings"},
      {1300, 1799, L"the property list"},
      {1800, 1834, L"additional paper formats"},
      {1964, 1999, L"colours, mail and fax, included projects"},
      {2000, 2995, L"export modules"},
      {3000, 3913, L"further properties, transitions, project parameters"},
      {4000, 4999, L"crosstab, chart and gauge texts"},
      {5006, 5496, L"chart value formulas, gauge and barcode settings"},
      {9000, 9229, L"designer and print messages"},
      {9232, 9319, L"the engine's error codes"},
      {9400, 9503, L"object type names, fax hints"},
      {10000, 10026, L"month and weekday names"},
      {10029, 10092, L"formula operators"},
      {10100, 10165, L"data types, clipboard formats"},
      {10199, 10344, L"barcode formats and keywords"},
      {10999, 11506, L"formula functions: signatures"},
      {12000, 12222, L"formula functions: descriptions"},
      {12500, 12722, L"formula functions: examples"},
      {13000, 15220, L"formula functions: parameters"},
      {16000, 16318, L"chart, gauge, state saving, wizard pages"},
      {17140, 17267, L"format templates"},
      {17320, 17999, L"message box buttons, property texts, Gantt"},
      {18000, 18022, L"angle and number notations"},
      {23060, 23062, L"formula templates for signed numbers"},
      {25004, 25029, L"ribbon texts of the preview's export"},
      {29879, 31092, L"toolbar definitions"},
      {32000, 32191, L"wizard pages, preview viewer, colour schemes"},
      {32767, 32767, L"the single text \"0\""},
      {33003, 33551, L"later features"},
      {34000, 34274, L"formula template lists, further texts"},
      {41000, 41007, L"the HTML object"},
      {41100, 41176, L"the project wizard"},
      {41200, 41385, L"two-dimensional barcodes"},
      {60001, 61129, L"ribbon texts"},
  };
  return areas;
}

namespace {

std::string Utf8(const std::wstring &w) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is handled first.
  if (w.empty()) return std::string();
  // The first call only asks for the number of bytes, and the second fills the string. As the
  // length is given, no terminating zero is counted or written.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

// The text as written, HTML-escaped, with control characters shown as marked escapes.
std::wstring Html(const std::wstring &text, bool showControls) {
  std::wstring out;
  // The text is escaped here once, so results must not be passed through again. With
  // `showControls`, a line break appears as a marked \n and also breaks the line; without it, as
  // in titles, tab and line feed become a space and a carriage return is dropped.
  for (wchar_t ch : text) {
    switch (ch) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\t': out += showControls ? L"<span class=esc>\\t</span>" : L" "; break;
      case L'\n': out += showControls ? L"<span class=esc>\\n</span><br>" : L" "; break;
      case L'\r': out += showControls ? L"<span class=esc>\\r</span>" : L""; break;
      case L'\\': out += showControls ? L"<span class=esc>\\\\</span>" : L"\\"; break;
      default:
        if (ch < 0x20) {
          wchar_t buf[16];
          swprintf(buf, 16, L"<span class=esc>\\x%02X</span>", static_cast<unsigned>(ch));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

bool WriteText(const std::wstring &path, const std::wstring &text) { return WriteBytes(path, Utf8(text)); }

const wchar_t kStyle[] =
    L"<style>body{font-family:Tahoma,Arial,sans-serif;font-size:13px;margin:16px}"
    L"table{border-collapse:collapse}td,th{border:1px solid #ccd;padding:2px 6px;vertical-align:top}"
    L"th{background:#e8ecf4;text-align:left}td.n,td.l{text-align:right;white-space:nowrap}"
    L".esc{background:#fde9b6;color:#7a4a00;border-radius:2px;padding:0 1px;font-family:monospace}"
    L"tr.flag td{background:#fff4f4}.note{color:#b01010;font-weight:bold}.shown{color:#205080}"
    L"img{border:1px solid #99a}</style>";

std::wstring MarkupFlag(HMODULE module, const std::wstring &text) {
  std::wstring markup = text;
  size_t bar = text.find(L'|');
  // Text that is not markup as a whole gets a second chance with the part after its first bar. If
  // that is no markup either, the empty result tells the caller not to flag the row.
  if (!qkmarkup::IsMarkup(markup) && bar != std::wstring::npos) markup = text.substr(bar + 1);
  if (!qkmarkup::IsMarkup(markup)) return std::wstring();
  // The interpreter looks up strings by number through this function; false means that there is no
  // such string or that it is empty.
  qkmarkup::Result r = qkmarkup::Interpret(markup, [module](UINT n, std::wstring *t) {
    *t = Row(module, n);
    return !t->empty();
  });
  std::wstring shown;
  for (const qkmarkup::Run &run : r.runs) {
    if (run.kind == qkmarkup::Run::kBreak) shown += L"\n";
    if (run.kind == qkmarkup::Run::kPicture) shown += L"[" + run.text + L"] ";
    // Text runs with a problem are left out of the shown line; the problems the interpreter lists
    // follow below as notes.
    if (run.kind == qkmarkup::Run::kText && !run.problem) shown += run.text;
  }
  std::wstring out = L"<br><span class=shown>markup shows: " + Html(shown, true) + L"</span>";
  for (const std::wstring &p : r.problems) out += L"<br><span class=note>" + Html(p, false) + L"</span>";
  return out;
}

}  // namespace

SheetReport WriteStringPages(HMODULE library, const std::wstring &folder) {
  SheetReport report;
  report.kind = L"strings";
  const std::vector<Area> &areas = CatalogueAreas();
  std::vector<std::vector<std::pair<UINT, std::wstring>>> rows(areas.size() + 1);  // the last: outside every area
  int total = 0, flagged = 0;
  for (UINT n = 1; n <= 65535; ++n) {
    // Strings are stored in blocks of 16, so it is enough to look once at the first number of each
    // block. The test for 1 is needed because the loop does not start at 0, the true beginning of
    // the first block.
    if ((n & 15) == 0 || n == 1) {
      // Skip blocks the library does not hold.
      if (!FindResourceW(library, MAKEINTRESOURCEW((n >> 4) + 1), RT_STRING)) {
        // Moves to the last number of the block, and the loop's increment then enters the next
        // one. For n = 32, block 3 with the numbers 32 to 47 is missing: n becomes 47 and goes on
        // at 48.
        n |= 15;
        continue;
      }
    }
    std::wstring text = Row(library, n);
    if (text.empty()) continue;
    size_t a = 0;
    while (a < areas.size() && !(n >= areas[a].first && n <= areas[a].last)) ++a;
    // When no area matches, `a` ends at areas.size(), which is the additional last list.
    rows[a].emplace_back(n, text);
    ++total;
  }
  std::wstring index = L"<!doctype html><html><head><meta charset=utf-8><title>String catalogue</title>" +
                       std::wstring(kStyle) + L"</head><body><h1>String catalogue</h1><p>" + std::to_wstring(total) +
                       L" strings. Flagged rows are longer than 255 characters or hold the engine's text markup.</p>"
                       L"<table><tr><th>numbers</th><th>area</th><th>strings</th><th>flagged</th></tr>";
  for (size_t a = 0; a < rows.size(); ++a) {
    // The page for numbers outside the areas is left out when it is empty, while a listed area
    // gets its page even without strings.
    if (a == areas.size() && rows[a].empty()) continue;
    std::wstring name =
        a < areas.size() ? std::to_wstring(areas[a].first) + L"-" + std::to_wstring(areas[a].last) : L"other";
    std::wstring title = a < areas.size() ? areas[a].name : L"outside every area";
    std::wstring file = L"strings-" + name + L".html";
    std::wstring page = L"<!doctype html><html><head><meta charset=utf-8><title>" + Html(title, false) + L"</title>" +
                        kStyle + L"</head><body><p><a href=strings.html>all areas</a></p><h1>" + name + L": " +
                        Html(title, false) + L"</h1><table><tr><th>number</th><th>text</th><th>length</th></tr>";
    int areaFlagged = 0;
    for (const auto &row : rows[a]) {
      std::wstring markup = MarkupFlag(library, row.second);
      // The length is in UTF-16 units without a terminator: 255 is accepted and 256 is flagged.
      bool longRow = row.second.size() > 255;
      bool flag = longRow || !markup.empty();
      if (flag) ++areaFlagged;
      // The markup note is already HTML and is added as it is, whereas the string itself is
      // escaped. The id gives each row an anchor, s1300 for string 1300.
      page += std::wstring(flag ? L"<tr class=flag>" : L"<tr>") + L"<td class=n id=s" + std::to_wstring(row.first) +
              L">" + std::to_wstring(row.first) + L"</td><td>" + Html(row.second, true) + markup +
              (longRow ? L"<br><span class=note>longer than 255 characters</span>" : L"") + L"</td><td class=l>" +
              std::to_wstring(row.second.size()) + L"</td></tr>\n";
    }
    page += L"</table></body></html>\n";
    flagged += areaFlagged;
    if (!WriteText(folder + file, page)) {
      report.problems.push_back(L"cannot write " + file);
      // A page that was not written gets no row in the table of areas, but its strings stay in the
      // totals.
      continue;
    }
    report.files.push_back(SheetFile{file, name + L" " + title});
    index += L"<tr><td><a href=\"" + file + L"\">" + name + L"</a></td><td>" + Html(title, false) + L"</td><td>" +
             std::to_wstring(rows[a].size()) + L"</td><td>" + std::to_wstring(areaFlagged) + L"</td></tr>";
  }
  index += L"</table></body></html>\n";
  if (!WriteText(folder + L"strings.html", index)) report.problems.push_back(L"cannot write strings.html");
  // Put in front so that the list opens with the page that leads to the others. It makes the list
  // one longer than the number of area pages, hence the - 1 in the two lines of output below.
  report.files.insert(report.files.begin(), SheetFile{L"strings.html", L"string catalogue: the areas"});
  Print(stdout, L"wrote %lsstrings.html and %d area page(s)\n", folder.c_str(),
        static_cast<int>(report.files.size() - 1));
  report.what = std::to_wstring(total) + L" strings in " + std::to_wstring(report.files.size() - 1) + L" areas, " +
                std::to_wstring(flagged) + L" flagged";
  return report;
}

// Call this last, with the finished reports, because it only lists what they contain. The links
// are bare file names, so index.html has to stand in the same folder as the sheets.
bool WriteIndex(const std::wstring &folder, const std::wstring &library, const std::vector<SheetReport> &reports) {
  std::wstring page = L"<!doctype html><html><head><meta charset=utf-8><title>Sheets of the language library</title>" +
                      std::wstring(kStyle) + L"</head><body><h1>Sheets of the language library</h1><p>" +
                      Html(library, false) + L"</p>";
  for (const SheetReport &r : reports) {
    page += L"<h2>" + Html(r.kind, false) + L"</h2><p>" + Html(r.what, false);
    if (r.redBoxes) page += L" <span class=note>" + std::to_wstring(r.redBoxes) + L" red box(es)</span>";
    page += L"</p><ul>";
    for (const std::wstring &p : r.problems) page += L"<li class=note>" + Html(p, false) + L"</li>";
    for (const SheetFile &f : r.files) {
      page += L"<li><a href=\"" + f.file + L"\">" + Html(f.title, false) + L"</a>";
      // The string pages are recorded without a size; a width of 0 leaves the measurements out.
      if (f.width) page += L" (" + std::to_wstring(f.width) + L" × " + std::to_wstring(f.height) + L")";
      page += L"</li>";
    }
    page += L"</ul>";
  }
  page += L"</body></html>\n";
  return WriteText(folder + L"index.html", page);
}

}  // namespace qksheet
