// TOLEConfigDialog: the properties dialog in which the author chooses where an OLE container object's content comes
// from.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Dlg.h"
#include "rclasses.h"

class QkXOleContainerObject;

// Registry list of recently used files (HKEY_CURRENT_USER; values "File.1" to "File.10").
constexpr wchar_t kOleConfigLruKey[] = L"Software\\Tessvane\\tsvnqk\\LRU Lists\\oc\\";
constexpr int kOleConfigLruMax = 10;

// Reads the stored names in position order, skipping missing and empty values. Values of a type
// other than REG_SZ or REG_EXPAND_SZ are skipped; a value is taken up to its first null character
// or its stored end, whichever comes first, whatever its length.
std::vector<std::wstring> ReadOleConfigLru();
// Replaces the stored list by the first ten names, in order. False when the key cannot be
// created or opened for writing (nothing is written then).
bool WriteOleConfigLru(const std::vector<std::wstring> &Names);

// The dialog runs modally for one object: built by the object's PropertiesDialog, run with
// ExecuteDialog (1 after OK, 2 after Cancel or Escape, -1 after the close box or without template).
// Insert Object and the embedded object's editing change the object at once; content type, string
// content and the registry list change on OK only.
class TOLEConfigDialog : public CKDialog {
 public:
  // AParent stands for the owner window and supplies the template's module; neither AParent nor
  // TheObject is owned, and both must outlive the run.
  TOLEConfigDialog(CKInterfaceObject *AParent, QkXOleContainerObject &TheObject, HINSTANCE hLibrary);

  const wchar_t *GetTemplate() override;  // "EditOLEDlg"

  // Shows one source as chosen (a TOLEContentType value; any other value changes nothing).
  void CheckBtn(int ContentType);

 protected:
  void OnInitDialog(TMessage &Msg) override;
  void OnClose(TMessage &Msg) override;  // frees the wrappers, ends with -1, writes nothing
  void Ok(TMessage &Msg) override;       // writes the chosen source back, then ends with 1

 private:
  void OnHelp(TMessage &Msg);
  void OnFileOptClick(TMessage &Msg);
  void OnFileOpenBtnClick(TMessage &Msg);
  void OnEmbeddedOptClick(TMessage &Msg);
  void OnEmbeddedAddBtnClick(TMessage &Msg);
  void OnEmbeddedEditBtnClick(TMessage &Msg);
  void OnFormulaOptClick(TMessage &Msg);
  void OnFormulaEditBtnClick(TMessage &Msg);

  // Selects the list item of that name (case ignored), appending it first when it is missing.
  void SelectOrAdd(const std::wstring &Name);
  std::wstring ComboText();
  void FreeWrappers();
  void Problem(const wchar_t *Text);
  bool EmbeddedEditable();

  QkXOleContainerObject &m_Object;
  HINSTANCE m_hLibrary;

  std::unique_ptr<TRCCheckBox> FileOpt;
  std::unique_ptr<TRCComboBox> FileComboBox;
  std::unique_ptr<TRCObject> FileOpenBtn;
  std::unique_ptr<TRCCheckBox> EmbeddedOpt;
  std::unique_ptr<TRCObject> EmbeddedAddBtn;
  std::unique_ptr<TRCObject> EmbeddedEditBtn;
  std::unique_ptr<TRCCheckBox> FormulaOpt;
  std::unique_ptr<TRCEdit> FormulaEdit;
  std::unique_ptr<TRCObject> FormulaEditBtn;
};
