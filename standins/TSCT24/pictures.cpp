// Pictures of a language library: bitmap and icon resources as 32-bit pixels, alpha drawing, image button pictures.
#include "pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "qkown.h"
#include "reader.h"

namespace qkpic {
namespace {

// The pixels of a packed DIB (header, colour table, bits). `height` rows are taken from the bottom-up or top-down
// bits (an icon's colour part is the lower half of its double height).
bool FromDib(const BYTE *data, DWORD size, bool icon, Bgra *out) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof(h));
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biWidth > 4096) return false;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  LONG fullHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // An icon's header counts the colour part and the mask together: a 32 by 32 icon has a height of
  // 64 and yields 32 rows here.
  LONG height = icon ? fullHeight / 2 : fullHeight;
  if (height <= 0 || height > 4096) return false;
  int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Zero in biClrUsed means a full table for the depth, such as 16 entries at 4 bits, and no table
  // above 8 bits.
  DWORD colours = h.biClrUsed ? h.biClrUsed : (bits <= 8 ? (1u << bits) : 0);
  if (colours > 256) return false;
  // With the plain 40-byte header the three colour masks follow it as 12 extra bytes; longer
  // headers hold them inside biSize.
  DWORD masks = h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  size_t tableBytes = h.biSize + masks + colours * 4;
  // Rows are padded to whole 32-bit units. A 24-bit row 5 pixels wide has 120 bits, which rounds
  // up to 4 units or 16 bytes.
  size_t stride = ((static_cast<size_t>(h.biWidth) * bits + 31) / 32) * 4;
  if (tableBytes + stride * height > size) return false;
  const BYTE *rows = data + tableBytes;
  const BYTE *table = data + h.biSize + masks;
  out->width = h.biWidth;
  out->height = height;
  out->bitCount = bits;
  out->pixels.assign(static_cast<size_t>(h.biWidth) * height, 0);
  bool topDown = h.biHeight < 0;
  bool anyAlpha = false;
  for (LONG y = 0; y < height; ++y) {
    // The output is top row first, so bottom-up bits are read from the far end: with 3 rows, y = 0
    // takes stored row 2.
    const BYTE *row = rows + stride * (topDown ? y : height - 1 - y);
    for (LONG x = 0; x < h.biWidth; ++x) {
      DWORD px = 0;
      if (bits == 32) {
        px = row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) | (static_cast<DWORD>(row[x * 4 + 3]) << 24);
        anyAlpha = anyAlpha || (px >> 24) != 0;
      } else if (bits == 24) {
        px = 0xFF000000u | row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      } else if (bits == 16) {
        WORD v = static_cast<WORD>(row[x * 2] | (row[x * 2 + 1] << 8));
        // Five bits per channel, stretched so that 31 becomes 255 and 0 stays 0.
        DWORD r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        px = 0xFF000000u | ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
      } else {
        int perByte = 8 / bits;
        BYTE byte = row[x / perByte];
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 shifts by 4
        // and x = 1 by 0; at 1 bit, x = 0 shifts by 7.
        int shift = (perByte - 1 - x % perByte) * bits;
        DWORD index = (byte >> shift) & ((1u << bits) - 1);
        // A table may be shorter than the depth allows, so an index past its end takes entry 0
        // instead of reading pixel data as a colour.
        if (index >= colours) index = 0;
        const BYTE *c = table + index * 4;
        px = 0xFF000000u | c[0] | (c[1] << 8) | (c[2] << 16);
      }
      out->pixels[static_cast<size_t>(y) * h.biWidth + x] = px;
    }
  }
  // This has to come before the mask step, which clears alpha again where a 32-bit icon without
  // alpha values is transparent.
  if (bits == 32 && !anyAlpha)
    for (DWORD &px : out->pixels) px |= 0xFF000000u;  // a 32-bit picture with no alpha values is opaque
  if (icon) {
    // The AND mask follows the colour part: a set bit is transparent (for pictures without alpha values).
    const BYTE *mask = rows + stride * height;
    size_t maskStride = ((static_cast<size_t>(h.biWidth) + 31) / 32) * 4;
    // A mask that does not fit in the resource is skipped and the picture still counts as read.
    // Mask rows have one bit per pixel and their own padding: 48 pixels take 8 bytes.
    if (mask + maskStride * height <= data + size && (bits != 32 || !anyAlpha)) {
      for (LONG y = 0; y < height; ++y) {
        const BYTE *row = mask + maskStride * (topDown ? y : height - 1 - y);
        for (LONG x = 0; x < h.biWidth; ++x)
          if (row[x / 8] & (0x80 >> (x % 8))) out->pixels[static_cast<size_t>(y) * h.biWidth + x] &= 0x00FFFFFFu;
      }
    }
  }
  return true;
}

// The pointer leads into the loaded module itself, so it is valid only while the module stays
// loaded, and there is nothing to free.
bool Resource(HMODULE module, LPCWSTR name, LPCWSTR type, const BYTE **data, DWORD *size) {
  HRSRC found = FindResourceW(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  *data = loaded ? static_cast<const BYTE *>(LockResource(loaded)) : nullptr;
  *size = found ? SizeofResource(module, found) : 0;
  return *data != nullptr;
}

// With a buffer length of 0 LoadStringW stores a pointer to the resource text instead of copying
// it. That text need not end in a NUL, so the returned length sets the size of the string.
std::wstring Row(HMODULE module, UINT number) {
  const wchar_t *text = nullptr;
  int n = LoadStringW(module, number, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

struct ModuleData {
  bool ready = false;
  std::map<UINT, RibbonCommand> commands;
  std::string ribbonError;
  std::multimap<UINT, UINT> toolbar;  // image number -> command number, in catalogue order
};

std::mutex g_lock;
std::map<HMODULE, ModuleData> g_modules;

// Reads a module's tables on first use and keeps them under its handle. The lock is held for the
// whole read, so a second thread waits for complete tables. The reference stays good after the
// lock is released because map entries do not move and none is erased here.
const ModuleData &DataOf(HMODULE module) {
  std::lock_guard<std::mutex> hold(g_lock);
  ModuleData &d = g_modules[module];
  if (d.ready) return d;
  d.ready = true;
  d.commands = RibbonCommands(module, &d.ribbonError);
  // Toolbar item rows: ":tooltip@image@class@style@Mcommand".
  for (UINT n = 29879; n <= 31092; ++n) {
    std::wstring row = Row(module, n);
    if (row.size() < 2 || row[0] != L':') continue;
    std::vector<std::wstring> f;
    size_t start = 0;
    // Collects the fields before each "@"; the rest of the row is added after the loop. A row
    // ":Tip@12@tsvnButton@0@M345" gives image 12 and command 345.
    for (size_t at; (at = row.find(L'@', start)) != std::wstring::npos; start = at + 1)
      f.push_back(row.substr(start, at - start));
    f.push_back(row.substr(start));
    if (f.size() < 5 || f[2] != L"tsvnButton" || f[4].size() < 2 || f[4][0] != L'M') continue;
    UINT image = wcstoul(f[1].c_str(), nullptr, 10), command = wcstoul(f[4].c_str() + 1, nullptr, 10);
    // Text that is no number reads as 0 and is left out. Equal keys of a multimap keep their
    // insertion order, which ButtonPicture relies on to prefer the earlier row.
    if (image && command) d.toolbar.emplace(image, command);
  }
  return d;
}

// Actions whose toolbar item carries no command with a ribbon picture, by image number, with the ribbon command of
// the same action.
struct SameAction {
  UINT image, command;
};
// Searched from the top by image number. Each image occurs once, while a command may serve several
// images, as 501 does for 20 and 77.
const SameAction kSameAction[] = {
    {18, 590},    // help: cmdHelp
    {20, 501},    // edit: cmdContents
    {28, 524},    // new: cmdNew
    {41, 519},    // open: cmdOpen
    {77, 501},    // settings or edit: cmdContents
    {79, 503},    // cut: cmdCut
    {80, 502},    // copy: cmdCopy
    {81, 516},    // paste: cmdPaste
    {82, 540},    // undo: cmdUndo
    {142, 2003},  // bold: cmdBold
    {143, 2004},  // italic: cmdItalic
    {144, 2005},  // underline: cmdUnderline
    {145, 2006},  // strike-through: cmdStrikethrough
    {146, 2009},  // left: cmdAlignLeft
    {147, 2011},  // right: cmdAlignRight
    {148, 2010},  // centre: cmdAlignCenter
    {150, 2007},  // text colour: cmdFontColor
    {161, 507},   // delete: cmdDelete
    {164, 2030},  // move up: cmdMoveParagraphUp
    {165, 2031},  // move down: cmdMoveParagraphDown
};

}  // namespace

bool LoadBitmapResource(HMODULE module, LPCWSTR name, Bgra *out) {
  const BYTE *data;
  DWORD size;
  return Resource(module, name, RT_BITMAP, &data, &size) && FromDib(data, size, false, out);
}

// The id is that of a single RT_ICON image, not of an icon group. An image stored as PNG has no
// DIB header, fails the size test in FromDib and gives false.
bool LoadIconImage(HMODULE module, UINT iconId, Bgra *out) {
  const BYTE *data;
  DWORD size;
  if (!Resource(module, MAKEINTRESOURCEW(iconId), RT_ICON, &data, &size)) return false;
  return FromDib(data, size, true, out);
}

void Draw(HDC dc, int x, int y, const Bgra &picture, bool grey, int side) {
  if (!picture.Ok()) return;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = picture.width;
  // A negative height makes the section top-down, the row order of Bgra, so the pixels can be
  // copied index by index.
  bi.bmiHeader.biHeight = -picture.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  qk::UniqueHdc mem(CreateCompatibleDC(dc));
  qk::UniqueBitmap bitmap(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!mem || !bitmap || !bits) return;
  DWORD *px = static_cast<DWORD *>(bits);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    DWORD p = picture.pixels[i];
    DWORD a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (grey) {
      // The weights add up to 100, and halving plus 128 keeps the grey in the light range 128 to
      // 255. Opaque black becomes grey 128 with alpha 191.
      DWORD l = (r * 30 + g * 59 + b * 11) / 100;
      r = g = b = 128 + l / 2;
      a = a * 3 / 4;
    }
    // GdiAlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha, while Bgra
    // holds them straight.
    px[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
  }
  qk::SelectedObject select(mem.get(), bitmap.get());
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  int w = picture.width, h = picture.height;
  if (side > 0 && (w > side || h > side)) {
    w = w >= h ? side : std::max(1, w * side / h);
    // Uses the picture's own size because w has just been changed. With side 16 a 48 by 24 picture
    // becomes 16 by 8; the minimum of 1 keeps very thin pictures visible.
    h = picture.height >= picture.width ? side : std::max(1, picture.height * side / picture.width);
    SetStretchBltMode(dc, HALFTONE);
  }
  GdiAlphaBlend(dc, x, y, w, h, mem.get(), 0, 0, picture.width, picture.height, blend);
}

std::map<UINT, RibbonCommand> RibbonCommands(HMODULE module, std::string *error) {
  std::map<UINT, RibbonCommand> out;
  const BYTE *data;
  DWORD size;
  if (!Resource(module, L"DESIGNERRIBBON_RIBBON", L"UIFILE", &data, &size)) {
    if (error) *error = "no UIFILE DESIGNERRIBBON_RIBBON";
    return out;
  }
  try {
    qkrib::ReadResult read = qkrib::ReadBml(std::vector<uint8_t>(data, data + size));
    for (const qkrib::CommandResources &c : read.doc.commands) {
      // A command gets an entry even if it has no resources; its numbers then stay 0, which
      // callers take as none.
      RibbonCommand &r = out[c.id];
      for (const qkrib::Resource &res : c.resources) {
        switch (res.kind) {
          case qkrib::kResLabelTitle: r.label = res.id; break;
          case qkrib::kResLabelDescription: r.labelDescription = res.id; break;
          case qkrib::kResKeytip: r.keytip = res.id; break;
          case qkrib::kResTooltipTitle: r.tooltipTitle = res.id; break;
          case qkrib::kResTooltipDescription: r.tooltipDescription = res.id; break;
          case qkrib::kResSmallImage: r.smallImage = res.id; break;
          case qkrib::kResLargeImage: r.largeImage = res.id; break;
          default: break;
        }
      }
    }
  } catch (const std::exception &e) {
    // A failure leaves an empty table, not a partly filled one.
    out.clear();
    if (error) *error = e.what();
  }
  return out;
}

UINT ButtonPicture(HMODULE module, UINT controlId, std::wstring *how) {
  const ModuleData &d = DataOf(module);
  auto picture = [&](UINT command) -> UINT {
    auto found = d.commands.find(command);
    if (found == d.commands.end()) return 0;
    // The small picture is preferred. A number counts only if the module really has that bitmap,
    // so a result other than 0 names an existing resource.
    for (UINT number : {found->second.smallImage, found->second.largeImage})
      if (number && FindResourceW(module, MAKEINTRESOURCEW(number), RT_BITMAP)) return number;
    return 0;
  };
  auto range = d.toolbar.equal_range(controlId);
  // Several toolbar items may share an image number; the first in catalogue order whose command
  // has a picture wins. Only when none has one is kSameAction tried.
  for (auto it = range.first; it != range.second; ++it) {
    if (UINT p = picture(it->second)) {
      if (how) *how = L"toolbar image " + std::to_wstring(controlId) + L", command " + std::to_wstring(it->second);
      return p;
    }
  }
  for (const SameAction &s : kSameAction) {
    if (s.image != controlId) continue;
    if (UINT p = picture(s.command)) {
      if (how) *how = L"same action as ribbon command " + std::to_wstring(s.command);
      return p;
    }
  }
  if (how) *how = L"no picture";
  return 0;
}

}  // namespace qkpic
