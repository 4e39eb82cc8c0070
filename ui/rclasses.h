// Resource-control wrappers: small objects standing for one control of a dialog (combo box, check box, edit).
#pragma once

#include <windows.h>

#include <string>

// Stands for the control of one id in a dialog window; does not own it. The handle is looked up
// once, at construction, and is null when the dialog has no control of that id (the wrapper's
// messages then go nowhere).
class TRCObject {
 public:
  TRCObject(int ControlID, HWND Parent);

  void Enable(bool bEnable);

  HWND hControl;
};

class TRCComboBox : public TRCObject {
 public:
  using TRCObject::TRCObject;

  void AddComboItem(const std::wstring &Content);
  // The whole text of the item, whatever its length; empty for an index that has no item.
  std::wstring GetComboItem(int ItemIndex);
  int GetComboSelection();  // -1 (CB_ERR) for none
  void SetComboSelection(int index);
  int GetItemCount();
  // Selects the first item beginning with Item (case ignored); clears the selection when none does.
  void SelectString(const std::wstring &Item);
};

// Check boxes and radio buttons alike.
class TRCCheckBox : public TRCObject {
 public:
  using TRCObject::TRCObject;

  void SetCheck(bool NewValue);
  bool GetCheck();  // true for checked and for indeterminate
};

class TRCEdit : public TRCObject {
 public:
  using TRCObject::TRCObject;

  std::wstring GetText();  // at most 32785 characters
  void SetText(const std::wstring &Text);
};
