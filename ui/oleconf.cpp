// TOLEConfigDialog: start-up, the source options, file, embedded and formula buttons, help, OK and the recently used
// list.
#include "oleconf.h"

#include <ole2.h>
#include <wrl/client.h>

#include <memory>

#include "OleCtnrs.h"
#include "interf.h"
#include "qkown.h"
#include "qkresult.h"
#include "stbase.h"
#include "sttools.h"
#include "tsvnCT24.h"
#include "tsvnQK24.h"

using Microsoft::WRL::ComPtr;

namespace {

// Control ids of the template "EditOLEDlg".
constexpr int kIdOk = 1;
constexpr int kIdHelp = 18;
constexpr int kIdEmbeddedAddBtn = 28;
constexpr int kIdFileOpenBtn = 41;
constexpr int kIdEmbeddedEditBtn = 77;
constexpr int kIdFormulaEditBtn = 168;
constexpr int kIdFormulaEdit = 1000;
constexpr int kIdFileOpt = 1001;
constexpr int kIdFileComboBox = 1002;
constexpr int kIdEmbeddedOpt = 1020;
constexpr int kIdFormulaOpt = 1021;

constexpr int kStrFormulaTitle = 2204;
constexpr int kStrFileTitle = 2205;
constexpr int kStrFileFilter = 2206;

constexpr ULONG kHelpContext = 673;
constexpr int kTextCapacity = 32786;  // texts read from the controls: 32785 characters and the null
constexpr size_t kNameBuffer = 1025;  // file dialog buffer; the dialog is told 1024
constexpr LONG kNameCapacity = 1024;
constexpr size_t kFormulaBuffer = 65576;  // formula editor buffer; the editor is told 32786
constexpr ULONG kFormulaCapacity = 32786;

const wchar_t kProblemCaption[] = L"Problem";
const wchar_t kNoObject[] = L"m_Object.OleContainer.OleObjectInterface = nil";
const wchar_t kNoViewInterfaces[] = L"This object type does not support the interfaces needed for a Vellox OLE object";

// Positions count from 1, so the list's first name is stored under "File.1" and the tenth under
// "File.10".
std::wstring LruValueName(int position) { return L"File." + std::to_wstring(position); }

// One string value, read whole; empty when it is missing, not a string or cannot be read.
std::wstring ReadStringValue(HKEY key, const std::wstring &name) {
  // Each pass asks for the size and then reads. ERROR_MORE_DATA means the value grew in between,
  // so the size is taken again; after four such passes the value counts as unreadable and the
  // result is empty.
  for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the two calls
    DWORD type = 0, bytes = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    // Room for an odd byte and a terminator that the stored data may lack.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
    // The last element is kept out of the size offered, so it stays null. A value of 11 bytes
    // gives 11 / 2 + 2 = 7 elements, of which 6 (12 bytes) may be filled: enough for the odd byte,
    // with a terminator left over.
    DWORD got = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    const LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    // Integer division drops an odd trailing byte: 11 bytes read count as 5 characters. The scan
    // below is bounded by this number because registry strings need not be stored with a
    // terminator.
    const size_t stored = got / sizeof(wchar_t);
    size_t n = 0;
    while (n < stored && data[n] != L'\0') ++n;
    return std::wstring(data.data(), n);
  }
  return {};
}

}  // namespace

std::vector<std::wstring> ReadOleConfigLru() {
  std::vector<std::wstring> names;
  qk::UniqueHKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kOleConfigLruKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return names;
  // Gaps close up here: with "File.2" missing, the name from "File.3" becomes the second entry,
  // and the next WriteOleConfigLru stores it as "File.2".
  for (int position = 1; position <= kOleConfigLruMax; ++position) {
    std::wstring name = ReadStringValue(key.get(), LruValueName(position));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

bool WriteOleConfigLru(const std::vector<std::wstring> &Names) {
  qk::UniqueHKey key;
  // Probed before the create call, which would make the key and so hide whether there were old
  // values to remove.
  const bool existed = ::RegOpenKeyExW(HKEY_CURRENT_USER, kOleConfigLruKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
  // Opens the key, or creates it when it is missing (again).
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kOleConfigLruKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return false;
  if (existed) {
    // All ten positions are cleared first, since a shorter list would otherwise leave old names
    // behind it: three new names over ten old ones must not keep "File.4" to "File.10". Deleting a
    // value that does not exist merely returns an error, which is ignored.
    for (int position = 1; position <= kOleConfigLruMax; ++position)
      ::RegDeleteValueW(key.get(), LruValueName(position).c_str());
  }
  const size_t n = Names.size() < static_cast<size_t>(kOleConfigLruMax) ? Names.size() : kOleConfigLruMax;
  // Index i goes to position i + 1. The byte count includes the terminating null, as REG_SZ
  // expects: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  for (size_t i = 0; i < n; ++i) {
    const std::wstring &text = Names[i];
    ::RegSetValueExW(key.get(), LruValueName(static_cast<int>(i) + 1).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE *>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  return true;
}

TOLEConfigDialog::TOLEConfigDialog(CKInterfaceObject *AParent, QkXOleContainerObject &TheObject, HINSTANCE hLibrary)
    : CKDialog(AParent), m_Object(TheObject), m_hLibrary(hLibrary) {}

const wchar_t *TOLEConfigDialog::GetTemplate() { return L"EditOLEDlg"; }

void TOLEConfigDialog::OnInitDialog(TMessage &Msg) {
  CKDialog::OnInitDialog(Msg);

  // AddControlHandler replaces an entry that already has the same id, so registering after the
  // base call lets these handlers win over any the base class entered for the same controls.
  AddControlHandler(kIdOk, &TOLEConfigDialog::Ok);
  AddControlHandler(kIdHelp, &TOLEConfigDialog::OnHelp);

  // The wrappers are built from hWindow, which does not exist yet in the constructor; that is why
  // they are created here and are null until then.
  FileOpt = std::make_unique<TRCCheckBox>(kIdFileOpt, hWindow);
  AddControlHandler(kIdFileOpt, &TOLEConfigDialog::OnFileOptClick);
  FileComboBox = std::make_unique<TRCComboBox>(kIdFileComboBox, hWindow);
  FileOpenBtn = std::make_unique<TRCObject>(kIdFileOpenBtn, hWindow);
  AddControlHandler(kIdFileOpenBtn, &TOLEConfigDialog::OnFileOpenBtnClick);
  EmbeddedOpt = std::make_unique<TRCCheckBox>(kIdEmbeddedOpt, hWindow);
  AddControlHandler(kIdEmbeddedOpt, &TOLEConfigDialog::OnEmbeddedOptClick);
  EmbeddedAddBtn = std::make_unique<TRCObject>(kIdEmbeddedAddBtn, hWindow);
  AddControlHandler(kIdEmbeddedAddBtn, &TOLEConfigDialog::OnEmbeddedAddBtnClick);
  EmbeddedEditBtn = std::make_unique<TRCObject>(kIdEmbeddedEditBtn, hWindow);
  AddControlHandler(kIdEmbeddedEditBtn, &TOLEConfigDialog::OnEmbeddedEditBtnClick);
  FormulaOpt = std::make_unique<TRCCheckBox>(kIdFormulaOpt, hWindow);
  AddControlHandler(kIdFormulaOpt, &TOLEConfigDialog::OnFormulaOptClick);
  FormulaEdit = std::make_unique<TRCEdit>(kIdFormulaEdit, hWindow);
  FormulaEditBtn = std::make_unique<TRCObject>(kIdFormulaEditBtn, hWindow);
  AddControlHandler(kIdFormulaEditBtn, &TOLEConfigDialog::OnFormulaEditBtnClick);

  // The stored names must be in the list before SelectOrAdd runs below, so that a file already
  // among them is selected and not appended a second time.
  for (const std::wstring &name : ReadOleConfigLru()) FileComboBox->AddComboItem(name);
  FileComboBox->SetComboSelection(0);

  switch (m_Object.ContentType()) {
    case ctFile:
      SelectOrAdd(m_Object.GetStringContent());
      SetFocusHWND(FileComboBox->hControl);
      break;
    case ctFormula:
      FormulaEdit->SetText(m_Object.GetStringContent());
      SetFocusHWND(FormulaEdit->hControl);
      break;
    default: break;
  }
  CheckBtn(m_Object.ContentType());

  ::CtlAddCtlSupportAlike(hWindow, Parent ? Parent->hWindow : nullptr, 0);
  Msg.Result = 0;  // the focus is set
}

// Resetting leaves each pointer null, and the null checks in the command handlers and helpers
// depend on that. The wrappers are created together and freed together, so one of them can stand
// for the group, as FileOpt does in CheckBtn.
void TOLEConfigDialog::FreeWrappers() {
  FileOpt.reset();
  FileComboBox.reset();
  FileOpenBtn.reset();
  EmbeddedOpt.reset();
  EmbeddedAddBtn.reset();
  EmbeddedEditBtn.reset();
  FormulaOpt.reset();
  FormulaEdit.reset();
  FormulaEditBtn.reset();
}

// The close box skips Ok, so the choice of source, the string content and the registry list stay
// as they were. Commands still queued afterwards meet null wrappers.
void TOLEConfigDialog::OnClose(TMessage &Msg) {
  FreeWrappers();
  CKDialog::OnClose(Msg);
}

bool TOLEConfigDialog::EmbeddedEditable() {
  return m_Object.ContentProvided() && m_Object.GetOleContainer() != nullptr;
}

void TOLEConfigDialog::CheckBtn(int ContentType) {
  // A command arriving after the close box has freed the wrappers finds nothing to change.
  if (!FileOpt || ContentType < ctObject || ContentType > ctFormula) return;
  // After the range check above, one of these three flags is true; with ctFile, for example, the
  // list and its open button are enabled and the embedded and formula controls are disabled. A new
  // content type inside the range would need its own flag, because the choice of focus below
  // treats whatever is left as a formula.
  const bool file = ContentType == ctFile;
  const bool embedded = ContentType == ctObject;
  const bool formula = ContentType == ctFormula;

  FileOpt->SetCheck(file);
  FileComboBox->Enable(file);
  FileOpenBtn->Enable(file);
  EmbeddedOpt->SetCheck(embedded);
  EmbeddedAddBtn->Enable(embedded);
  EmbeddedEditBtn->Enable(embedded && EmbeddedEditable());
  FormulaOpt->SetCheck(formula);
  FormulaEdit->Enable(formula);
  FormulaEditBtn->Enable(formula);

  // The focus ends on the option itself. Callers that want it in the matching field must set it
  // after this call, as OnFileOptClick and OnFormulaOptClick do.
  TRCCheckBox *chosen = file ? FileOpt.get() : embedded ? EmbeddedOpt.get() : FormulaOpt.get();
  SetFocusHWND(chosen->hControl);
}

void TOLEConfigDialog::SelectOrAdd(const std::wstring &Name) {
  if (!FileComboBox) return;
  HWND combo = FileComboBox->hControl;
  // A start index of -1 makes the search cover the whole list. CB_FINDSTRINGEXACT compares
  // complete strings, so a name that merely begins the same does not match.
  const auto find = [&] {
    return ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Name.c_str()));
  };
  LRESULT index = find();
  if (index == CB_ERR) {
    FileComboBox->AddComboItem(Name);
    // Searching again gives the new item's index wherever the list placed it. If the item could
    // not be added, the current selection is left alone.
    index = find();
    if (index == CB_ERR) return;
  }
  FileComboBox->SetComboSelection(static_cast<int>(index));
}

// Takes the text of the control itself, up to the first null; empty once the wrappers are freed.
std::wstring TOLEConfigDialog::ComboText() {
  if (!FileComboBox) return {};
  std::vector<wchar_t> text(kTextCapacity, L'\0');
  GetTextHWND(FileComboBox->hControl, text.data(), kTextCapacity);
  return std::wstring(text.data());
}

void TOLEConfigDialog::Problem(const wchar_t *Text) {
  ::MessageBoxW(hWindow, Text, kProblemCaption, MB_ICONERROR | MB_TASKMODAL);
}

void TOLEConfigDialog::OnFileOptClick(TMessage &) {
  CheckBtn(ctFile);
  if (FileComboBox) SetFocusHWND(FileComboBox->hControl);
}

void TOLEConfigDialog::OnFormulaOptClick(TMessage &) {
  CheckBtn(ctFormula);
  if (FormulaEdit) SetFocusHWND(FormulaEdit->hControl);
}

void TOLEConfigDialog::OnEmbeddedOptClick(TMessage &) {
  CheckBtn(ctObject);
  // An object that is not yet of the embedded kind offers no editing from this option.
  if (m_Object.ContentType() != ctObject && EmbeddedEditBtn) EmbeddedEditBtn->Enable(false);
}

void TOLEConfigDialog::OnFileOpenBtnClick(TMessage &) {
  // One buffer carries both the suggested name into the dialog and the chosen name out of it.
  std::vector<wchar_t> name(kNameBuffer, L'\0');
  const std::wstring text = ComboText();
  if (text.empty()) {
    wcscpy(name.data(), L"*.*");
  } else {
    // The folder part, separator included, becomes the current directory: for "C:\Docs\a.xls" the
    // cut is at 7 and "C:\Docs\" is set. Text without a backslash or colon leaves the directory
    // unchanged.
    const size_t cut = text.find_last_of(L"\\:");
    if (cut != std::wstring::npos) ::SetCurrentDirectoryW(text.substr(0, cut + 1).c_str());
    // At most 1024 of the 1025 elements are filled, so the zeroed last one still terminates a
    // longer text.
    const size_t n = text.size() < static_cast<size_t>(kNameCapacity) ? text.size() : kNameCapacity;
    wmemcpy(name.data(), text.data(), n);
  }
  const std::wstring title = MyLoadStr(hLibrary, kStrFileTitle);
  const std::wstring filter = MyLoadStr(hLibrary, kStrFileFilter);
  if (!::CtlGetNameDlgW(hWindow, title.c_str(), 0, L"", nullptr, 0, filter.c_str(), L"", 0, 0x02000000, name.data(),
                        kNameCapacity))
    return;
  name[kNameBuffer - 1] = L'\0';
  SelectOrAdd(name.data());
}

void TOLEConfigDialog::OnEmbeddedAddBtnClick(TMessage &) {
  const bool hadContent = m_Object.ContentProvided();
  // The object is marked as having no content, and its view notifications are switched off, before
  // the container's object may be replaced.
  if (hadContent) {
    m_Object.SetContentProvided(false);
    m_Object.SetViewAdviseSink(false);
  }
  const bool done = qk::NoThrow([&] {
    TOleContainer *container = m_Object.GetOleContainer();
    // On success the flag is set only if the new object offers IViewObject2 or at least
    // IViewObject; the two pointers serve just for that test. Otherwise the content stays marked
    // as missing and a message appears.
    if (container && container->InsertObjectDialog(hWindow)) {
      ComPtr<IOleObject> object = container->OleObjectInterface();
      ComPtr<IViewObject2> view2;
      ComPtr<IViewObject> view;
      if (!object) {
        Problem(kNoObject);
        Problem(kNoViewInterfaces);
      } else if (SUCCEEDED(object.As(&view2)) || SUCCEEDED(object.As(&view))) {
        m_Object.SetContentProvided(true);
      } else {
        Problem(kNoViewInterfaces);
      }
    } else {
      // Nothing was inserted, or there is no container, so the flag returns to its earlier value.
      m_Object.SetContentProvided(hadContent);
    }
  });
  if (!done) Problem(kNoViewInterfaces);
  // Runs after every outcome, because the edit button depends on the content flag just changed.
  CheckBtn(ctObject);
}

void TOLEConfigDialog::OnEmbeddedEditBtnClick(TMessage &) {
  CheckBtn(ctObject);
  if (!m_Object.ContentProvided()) return;
  if (TOleContainer *container = m_Object.GetOleContainer()) container->DoVerb(OLEIVERB_SHOW);
}

void TOLEConfigDialog::OnFormulaEditBtnClick(TMessage &) {
  if (!FormulaEdit) return;
  // An empty string in a local array; params points to it, so it has to live until the editor call
  // returns.
  wchar_t noTables[1] = {L'\0'};
  scQkDlgEditLineExParams12a params = {};
  params._nSize = sizeof params;
  params._pszwAllowedSourceTables = noTables;
  params._nFlags = 0x80000000u;

  std::vector<wchar_t> buffer(kFormulaBuffer, L'\0');
  const std::wstring text = FormulaEdit->GetText();
  wmemcpy(buffer.data(), text.data(), text.size());  // at most 32785 characters

  // Not const, because the editor call takes a pointer to writable characters.
  std::wstring title = MyLoadStr(m_hLibrary, kStrFormulaTitle);
  ComPtr<IQK24> api = m_Object.GetAPIWrapper();
  if (!api) return;
  api->fnQkDlgEditLineExW(m_Object.m_QKJob, hWindow, buffer.data(), kFormulaCapacity, 0x10000000, &title[0],
                          m_Object.Placement() != 0 ? -1 : 0, &params);
  buffer[kFormulaBuffer - 1] = L'\0';
  // Only the edit field changes here; the object receives the formula in Ok.
  FormulaEdit->SetText(buffer.data());
}

void TOLEConfigDialog::OnHelp(TMessage &) {
  // Help goes through the sink interface of the object's base pointer. Without that pointer or
  // interface the button does nothing.
  if (!m_Object.m_IQkBase) return;
  ComPtr<IQkNtfySink> sink;
  if (SUCCEEDED(m_Object.m_IQkBase.As(&sink)) && sink) sink->InvokeHelp(kHelpContext);
}

void TOLEConfigDialog::Ok(TMessage &Msg) {
  // CheckBtn checks one option at a time, so one of the three branches normally applies. This one
  // sets only the type, since inserting and editing have already acted on the object itself.
  if (EmbeddedOpt && EmbeddedOpt->GetCheck()) {
    m_Object.SetContentType(ctObject);
  }
  if (FileOpt && FileOpt->GetCheck()) {
    m_Object.SetContentType(ctFile);  // first: the object treats its string content by type
    m_Object.SetStringContent(ComboText());
    std::vector<std::wstring> names;
    const int count = FileComboBox->GetItemCount();
    // Items are taken in list order, so item 0 becomes "File.1".
    for (int i = 0; i < count && i < kOleConfigLruMax; ++i) names.push_back(FileComboBox->GetComboItem(i));
    WriteOleConfigLru(names);
  }
  if (FormulaOpt && FormulaOpt->GetCheck()) {
    m_Object.SetContentType(ctFormula);
    m_Object.SetStringContent(FormulaEdit->GetText());
  }
  // The base version ends the dialog, so it comes last, after the controls have been read.
  CKDialog::Ok(Msg);
}
