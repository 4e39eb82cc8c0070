// The sheets beyond the dialogs: the ribbon, the menus, the pictures, the string catalogue and the index page.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sheet.h"

namespace qksheet {

// What one kind of sheet wrote, for the index page and the program's summary.
struct SheetFile {
  std::wstring file;          // name within the output folder
  std::wstring title;         // what the index calls it
  int width = 0, height = 0;  // pictures only
};

struct SheetReport {
  std::wstring kind;  // "ribbon", "menus", ...
  std::wstring what;  // one line: how many of what
  std::vector<SheetFile> files;
  std::vector<std::wstring> problems;  // red boxes and what could not be read
  int redBoxes = 0;
  int largestSide = 0;
};

// Each writes its files into `folder` (ending in a backslash) and says what it wrote; `maxSide` bounds the pictures.
SheetReport WriteRibbonSheets(HMODULE library, const std::wstring &folder, int maxSide);
SheetReport WriteMenuSheets(HMODULE library, const std::wstring &folder, int maxSide);
SheetReport WritePictureSheets(HMODULE library, const std::wstring &folder, int maxSide);
SheetReport WriteStringPages(HMODULE library, const std::wstring &folder);
// index.html linking every file of the reports.
bool WriteIndex(const std::wstring &folder, const std::wstring &library, const std::vector<SheetReport> &reports);

// Writes a picture as PNG (false, with a message on stderr, when it cannot).
bool WritePicture(const std::wstring &path, const Picture &p);

// The string catalogue's areas by number.
struct Area {
  UINT first, last;
  const wchar_t *name;
};
const std::vector<Area> &CatalogueAreas();

}  // namespace qksheet
