// Caption and picture checks of a created dialog: captions that do not fit their control, pictures cut by theirs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dlgtemplate.h"

namespace qksheet {

// One control whose caption or picture does not fit. `where` is the control's rectangle in the dialog
// window's coordinates (its top-left corner of the frame is 0, 0), so a picture of the whole window can mark it.
struct FitFinding {
  RECT where = {0, 0, 0, 0};
  std::wstring text;
};

// The part of a caption that the control shows: for the control library's buttons the text before the first
// colon (the rest is a tooltip), empty for captions that are no text (image buttons ":...", layout directives
// "{...}", text markup ".x:...", splitters).
std::wstring ShownCaption(const std::wstring &windowClass, const std::wstring &caption);

// The room a one-line caption must leave free, as a share of its measured width.
constexpr double kCaptionRoom = 0.08;

// Measures every visible static, button, check box, radio button and group frame of `dialog` (created from
// `info`, whose items are its direct children in order) with DrawText and DT_CALCRECT in the control's own font:
// a one-line caption must fit the width left for text with kCaptionRoom to spare; a multi-line static is
// word-wrapped to its width and must fit its height. Icon and bitmap statics whose picture is larger than the
// control are reported as clipped.
std::vector<FitFinding> CheckFit(HWND dialog, const qkdlg::DialogTemplate &info);

// Draws a red frame around each finding's control into `bits` (0xAARRGGBB, top row first) of a picture of the
// dialog window `width` × `height` pixels.
void MarkFindings(const std::vector<FitFinding> &findings, DWORD *bits, int width, int height);

}  // namespace qksheet

namespace qksheet {

// Dialogs are measured in the font their templates name, "MS Shell Dlg" (Wine's Tahoma). When the process does not
// see Tahoma, adds Wine's own fonts for this process only; returns false when Tahoma is still missing.
bool EnsureTahoma();

}  // namespace qksheet
