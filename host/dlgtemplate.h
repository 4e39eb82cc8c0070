// A reader of dialog templates as they are stored in a resource: the classic and the extended layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qkdlg {

struct DialogItem {
  std::uint32_t style = 0, exStyle = 0, helpId = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t id = 0;      // 32 bits in the extended layout, 16 in the classic one
  std::wstring windowClass;  // predefined classes by name: BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR, COMBOBOX
  bool classByAtom = false;  // the class was stored as an atom
  std::wstring text;         // a text stored as an ordinal reads as "#<number>"
  std::uint16_t creationDataSize = 0;
};

struct DialogTemplate {
  bool extended = false;
  std::uint32_t style = 0, exStyle = 0, helpId = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::wstring menu, windowClass, caption;  // empty when absent; an ordinal reads as "#<number>"
  bool hasFont = false;
  std::uint16_t pointSize = 0, weight = 0;
  std::uint8_t italic = 0, charset = 0;
  std::wstring face;
  std::vector<DialogItem> items;
};

// Reads the template in `data`; on failure returns false and says why in `error`. Every length and every
// terminator is checked against `size`, so a damaged template fails instead of reading past its end (null data
// holds nothing).
bool ReadDialogTemplate(const void *data, std::size_t size, DialogTemplate &out, std::string &error);

}  // namespace qkdlg
