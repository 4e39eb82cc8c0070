// Pictures of a language library for the stand-in controls and the sheets: bitmaps read from their resources,
// drawn with their alpha, the ribbon's command table and the picture of an image button chosen by its control id.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace qkpic {

// A picture as 0xAARRGGBB values, top row first, alpha straight (not premultiplied). Pictures without an alpha
// channel are opaque.
struct Bgra {
  int width = 0;
  int height = 0;
  int bitCount = 0;  // as the resource stores it
  std::vector<DWORD> pixels;
  bool Ok() const { return width > 0 && height > 0; }
};

// Reads an RT_BITMAP resource (any of the uncompressed depths the platform's DIBs have). False when the library
// has no such bitmap or its header is not one the platform draws.
bool LoadBitmapResource(HMODULE module, LPCWSTR name, Bgra *out);
// Reads a DIB of icon form (colour part and mask, double height) of an RT_ICON resource.
bool LoadIconImage(HMODULE module, UINT iconId, Bgra *out);

// Draws the picture at (x, y) blended over what is there; `grey` draws it as a disabled control shows it. With
// `side` the picture is made smaller to fit a square of that side when it is larger.
void Draw(HDC dc, int x, int y, const Bgra &picture, bool grey = false, int side = 0);

// What the ribbon markup of the library says of one command.
struct RibbonCommand {
  UINT label = 0, keytip = 0, tooltipTitle = 0, tooltipDescription = 0, labelDescription = 0;
  UINT smallImage = 0, largeImage = 0;
};

// The command table of the library's ribbon markup (UIFILE DESIGNERRIBBON_RIBBON) read by the strict reader;
// empty when the library has none or it does not read. `error` gets the reader's complaint.
std::map<UINT, RibbonCommand> RibbonCommands(HMODULE module, std::string *error = nullptr);

// The picture of an image button. The control id is the image number of the same action in the toolbar
// definitions of the string catalogue; the toolbar item's command is looked up in the ribbon's command table for its
// small picture (its large one made smaller when it has none). Items whose command has no ribbon picture (the text
// formatting items carry no command) fall back to the ribbon command of the same action. Returns the bitmap number, or
// 0 when there is none; `how` says which way.
UINT ButtonPicture(HMODULE module, UINT controlId, std::wstring *how = nullptr);

}  // namespace qkpic
