// Classic dialog templates built in memory for tests: a pop-up with a caption, the MS Shell Dlg font and items.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

namespace qktest {

struct TemplateItem {
  const wchar_t *cls;  // window class name
  const wchar_t *text;
  DWORD style;  // WS_CHILD | WS_VISIBLE are added
  short x, y, cx, cy;
  WORD id;
};

// The template's bytes, DWORD-aligned as CreateDialogIndirectParam wants them.
inline std::vector<DWORD> BuildDialogTemplate(const wchar_t *caption, short cx, short cy,
                                              const std::vector<TemplateItem> &items) {
  std::vector<WORD> w;
  auto dword = [&w](DWORD v) {
    w.push_back(LOWORD(v));
    w.push_back(HIWORD(v));
  };
  auto text = [&w](const wchar_t *s) {
    for (; *s; ++s) w.push_back(static_cast<WORD>(*s));
    w.push_back(0);
  };
  dword(WS_POPUP | WS_CAPTION | DS_SETFONT);
  dword(0);
  w.push_back(static_cast<WORD>(items.size()));
  w.insert(w.end(), {0, 0, static_cast<WORD>(cx), static_cast<WORD>(cy), 0, 0});
  text(caption);
  w.push_back(8);
  text(L"MS Shell Dlg");
  for (const TemplateItem &item : items) {
    if (w.size() % 2) w.push_back(0);
    dword(item.style | WS_CHILD | WS_VISIBLE);
    dword(0);
    w.insert(w.end(), {static_cast<WORD>(item.x), static_cast<WORD>(item.y), static_cast<WORD>(item.cx),
                       static_cast<WORD>(item.cy), item.id});
    text(item.cls);
    text(item.text);
    w.push_back(0);
  }
  std::vector<DWORD> out((w.size() + 1) / 2);
  std::memcpy(out.data(), w.data(), w.size() * sizeof(WORD));
  return out;
}

}  // namespace qktest
