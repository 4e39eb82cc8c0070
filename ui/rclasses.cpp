// Resource-control wrappers: the control messages each wrapper sends.
#include "rclasses.h"

#include <vector>

namespace {
constexpr int kEditTextCapacity = 32786;  // characters, with the terminating null
}

// The lookup is never repeated, so construct the wrapper only once the dialog's controls exist.
TRCObject::TRCObject(int ControlID, HWND Parent) : hControl(::GetDlgItem(Parent, ControlID)) {}

void TRCObject::Enable(bool bEnable) { ::EnableWindow(hControl, bEnable); }

// The index that CB_ADDSTRING returns is dropped; in a sorted combo box the new item need not be
// the last.
void TRCComboBox::AddComboItem(const std::wstring &Content) {
  ::SendMessageW(hControl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Content.c_str()));
}

std::wstring TRCComboBox::GetComboItem(int ItemIndex) {
  // The length first, so that the buffer always holds the whole item.
  const LRESULT len = ::SendMessageW(hControl, CB_GETLBTEXTLEN, static_cast<WPARAM>(ItemIndex), 0);
  // CB_ERR is -1, and the buffer size below would become 0, so errors leave here along with empty
  // items.
  if (len <= 0) return std::wstring();
  // (A list without strings reports the size of its item data, which then fits as well.)
  std::vector<wchar_t> buffer(static_cast<size_t>(len) + 1, L'\0');
  const LRESULT got =
      ::SendMessageW(hControl, CB_GETLBTEXT, static_cast<WPARAM>(ItemIndex), reinterpret_cast<LPARAM>(buffer.data()));
  if (got <= 0) return std::wstring();
  // The smaller count wins, keeping the copy inside the buffer: with len 5, a got of 8 still
  // yields 5 characters.
  const size_t n =
      static_cast<size_t>(got) < static_cast<size_t>(len) ? static_cast<size_t>(got) : static_cast<size_t>(len);
  return std::wstring(buffer.data(), n);
}

int TRCComboBox::GetComboSelection() { return static_cast<int>(::SendMessageW(hControl, CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection. CB_SETCURSEL sends the dialog no CBN_SELCHANGE.
void TRCComboBox::SetComboSelection(int index) {
  ::SendMessageW(hControl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TRCComboBox::GetItemCount() { return static_cast<int>(::SendMessageW(hControl, CB_GETCOUNT, 0, 0)); }

void TRCComboBox::SelectString(const std::wstring &Item) {
  // Starting at -1 searches from the top. This is a prefix match, so "Item 1" selects "Item 10" if
  // that comes first.
  const LRESULT found =
      ::SendMessageW(hControl, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Item.c_str()));
  SetComboSelection(static_cast<int>(found));
}

// Checking a radio button this way does not uncheck the others in its group.
void TRCCheckBox::SetCheck(bool NewValue) {
  ::SendMessageW(hControl, BM_SETCHECK, NewValue ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TRCCheckBox::GetCheck() { return ::SendMessageW(hControl, BM_GETCHECK, 0, 0) != BST_UNCHECKED; }

std::wstring TRCEdit::GetText() {
  std::vector<wchar_t> buffer(kEditTextCapacity, L'\0');
  // The count returned excludes the null and is 0 for empty text or failure; longer text is cut.
  const int n = ::GetWindowTextW(hControl, buffer.data(), kEditTextCapacity);
  return std::wstring(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

void TRCEdit::SetText(const std::wstring &Text) { ::SetWindowTextW(hControl, Text.c_str()); }
