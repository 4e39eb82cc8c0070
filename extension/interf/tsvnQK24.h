// Records of the engine API that methods of IQK24 take.
#pragma once

#include <windows.h>
#include <cstddef>

#pragma pack(push, 4)
// Argument of fnQkDlgEditLineExW, passed by address.
struct scQkDlgEditLineExParams12a {
  INT32 _nSize;  // size of the record in bytes (20)
  BOOL _bEnableAskString;
  BOOL _bIncludeChartFields;
  LPWSTR _pszwAllowedSourceTables;
  UINT32 _nFlags;
};
#pragma pack(pop)

static_assert(sizeof(scQkDlgEditLineExParams12a) == 20, "record size");
static_assert(offsetof(scQkDlgEditLineExParams12a, _nSize) == 0, "_nSize offset");
static_assert(offsetof(scQkDlgEditLineExParams12a, _bEnableAskString) == 4, "_bEnableAskString offset");
static_assert(offsetof(scQkDlgEditLineExParams12a, _bIncludeChartFields) == 8, "_bIncludeChartFields offset");
static_assert(offsetof(scQkDlgEditLineExParams12a, _pszwAllowedSourceTables) == 12, "_pszwAllowedSourceTables offset");
static_assert(offsetof(scQkDlgEditLineExParams12a, _nFlags) == 16, "_nFlags offset");
