// The OLE object properties dialog run modally through the module's Edit, FirstCreation and EditPart, with the real
// template.
#include <gtest/gtest.h>

#include "qkwatchdog.h"
#include <windows.h>

#include <map>

#include "contentobject.h"
#include "driver.h"
#include "qkown.h"
#include "tsct24_test.h"

using Microsoft::WRL::ComPtr;
using namespace dialogtest;
using contenttest::EntriesOf;

namespace {

// The test owns this key of the prefix's registry: it is removed before and after every case.
const wchar_t kLruKey[] = L"Software\\Tessvane\\tsvnqk\\LRU Lists\\oc";
using Stored = std::map<int, std::wstring>;  // position -> name

// Covers positions 0 to 12, wider than the ten the dialog uses, because one case stores a value at
// 11. A missing key makes the calls fail without effect, so this can run before the first case as
// well as after each one.
void DeleteLru() {
  qk::UniqueHKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kLruKey, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
    for (int i = 0; i <= 12; ++i) RegDeleteValueW(key.get(), (L"File." + std::to_wstring(i)).c_str());
    // A deleted registry key lingers until its last handle is closed, so the handle goes first.
    key.reset();
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, kLruKey);
}

// Tells a missing key from an empty one; ReadStored returns an empty map for both.
bool LruExists() {
  qk::UniqueHKey key;
  return RegOpenKeyExW(HKEY_CURRENT_USER, kLruKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Takes raw type, bytes and length, so that a case can store values which Store cannot make: other
// types, missing terminators, odd byte counts.
void PutValue(int position, DWORD type, const void *data, DWORD bytes) {
  qk::UniqueHKey key;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, kLruKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr));
  RegSetValueExW(key.get(), (L"File." + std::to_wstring(position)).c_str(), 0, type, static_cast<const BYTE *>(data),
                 bytes);
}

// Adds to what is already stored and clears nothing. The length includes the terminator: the 10
// characters of "Z:\a.qkpic" are written as 22 bytes.
void Store(const Stored &names) {
  for (const auto &n : names)
    PutValue(n.first, REG_SZ, n.second.c_str(), static_cast<DWORD>((n.second.size() + 1) * sizeof(wchar_t)));
}

// Every "File.n" value (n 0 to 12) as text, whatever its type.
Stored ReadStored() {
  Stored out;
  qk::UniqueHKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kLruKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return out;
  for (int i = 0; i <= 12; ++i) {
    DWORD type = 0, bytes = 0;
    const std::wstring name = L"File." + std::to_wstring(i);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) continue;
    // The extra character supplies a terminator when none was stored, and room for an odd byte: 5
    // bytes give 5 / 2 + 1 = 3 characters, 6 bytes.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&text[0]), &bytes);
    // Going through c_str() cuts the text at its first null, so the stored terminator does not
    // become part of the string.
    out[i] = text.c_str();
  }
  return out;
}

// Fills positions 1 to 10 exactly, so that one more file finds no place in the stored list.
Stored TenNames() {
  Stored s;
  for (int i = 1; i <= 10; ++i) s[i] = L"Z:\\lru\\stored" + std::to_wstring(i) + L".qkpic";
  return s;
}

// The line of the call log that starts with prefix; empty when there is none.
std::wstring LineStarting(const std::wstring &log, const std::wstring &prefix) {
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find(L'\n', at);
    // A last line without a newline ends at the end of the log; at then moves past the size and
    // the loop stops.
    if (end == std::wstring::npos) end = log.size();
    std::wstring line = log.substr(at, end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
    at = end + 1;
  }
  return {};
}

std::wstring CurrentDirectory() {
  wchar_t dir[MAX_PATH + 1] = L"";
  GetCurrentDirectoryW(MAX_PATH, dir);
  return dir;
}

// Entries of the object's parameter block.
enum { kProvided = 1, kType = 3, kContent = 4 };

// Fixture for running the dialog for real. A case builds an object with Object or FileObject,
// opens the dialog through Run with a list of steps, and then compares up to three results: the
// State captured while the dialog was up, the object's parameter block from Entries, and the
// registry list from ReadStored.
class OleConfigTest : public contenttest::ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    // Mapped as data, so the resources can be read but no code of the library runs.
    library.reset(LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_NE(nullptr, library.get()) << "error " << GetLastError();
    DeleteLru();
    CtlTestSetNameDlgAnswer(TRUE, nullptr);  // a file dialog that nobody expects answers "cancelled"
    CtlTestClearLog();
    owner = CreateWindowExW(0, L"STATIC", L"designer", WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    red = Picture(L"red.qkpic", contenttest::kRedGreen);
    blue = Picture(L"blue.qkpic", contenttest::kBlueYellow);
    startDirectory = CurrentDirectory();
  }
  void TearDown() override {
    DeleteLru();
    CtlTestSetNameDlgAnswer(FALSE, nullptr);
    engine.SetEditLineAnswer(nullptr);
    // The file button can move the current directory into the test's folder, which Windows will
    // not delete while it is the current one.
    SetCurrentDirectoryW(startDirectory.c_str());
    if (owner) DestroyWindow(owner);
    MSG m;
    // Empties the queue after the owner window is gone, so no message left by this case reaches
    // the next one, and checks each for the quit message a dialog might have posted.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      EXPECT_NE(static_cast<UINT>(WM_QUIT), m.message) << "no quit message";
    ContentTest::TearDown();
    // Released last, because every object made by Object was handed the raw handle.
    library.reset();
  }

  // A new object bound to the engine and the language library, loaded from the stream when given.
  ComPtr<IQkXObject> Object(const std::string &stream = std::string()) {
    ComPtr<IQkXObject> object = NewObject();
    EXPECT_TRUE(object);
    if (!object) return object;
    // Option 7 hands over the library with the dialog's template. Without it Edit returns E_FAIL,
    // which WithoutLanguageLibraryTheEditFailsAndChangesNothing checks.
    EXPECT_EQ(S_OK, object->SetOption(7, reinterpret_cast<INT_PTR>(library.get())));
    if (!stream.empty()) {
      EXPECT_EQ(S_OK, Load(object.Get(), stream));
    }
    return object;
  }
  ComPtr<IQkXObject> FileObject(const std::wstring &path) { return Object(FileStream(path)); }
  // Builds a parameter block with kProvided "0", so no embedded content follows. The type goes to
  // entry 3 and the content to entry 4.
  static std::string TypedStream(const std::string &type, const std::string &content) {
    return contenttest::Block({"2", "0", "1", type, content});
  }

  // Runs the dialog through Edit with these steps.
  HRESULT Run(IQkXObject *object, std::vector<Driver::Step> steps, std::vector<std::wstring> *messages = nullptr,
              HWND window = reinterpret_cast<HWND>(-1)) {
    // The driver must exist before Edit, which returns after the dialog has closed; its destructor
    // then reports leftover steps as this function returns. A window of -1 stands for the
    // fixture's owner, which leaves null free to mean no owner at all.
    Driver driver(std::move(steps));
    HRESULT hr = object->Edit(window == reinterpret_cast<HWND>(-1) ? owner : window, POINT{5, 5});
    if (messages) *messages = driver.messages;
    return hr;
  }
  // Reads what the object would save, not its live state. Resizing to five drops anything after
  // the content entry and keeps the indexes valid when fewer entries come back.
  std::vector<std::string> Entries(IQkXObject *object) {
    std::vector<std::string> e = EntriesOf(Saved(object));
    e.resize(5);
    return e;
  }

  qk::UniqueModule library;
  HWND owner = nullptr;
  std::wstring red, blue, startDirectory;
};

const std::wstring kNoViews =
    L"Problem|This object type does not support the interfaces needed for a Vellox OLE object";

// ---- start-up ----

TEST_F(OleConfigTest, FileObjectWhoseFileIsNotStoredIsAppendedSelectedAndFocusedOnItsOption) {
  Store({{1, L"Z:\\a.qkpic"}, {2, L"Z:\\b.qkpic"}});
  auto object = FileObject(red);
  State s{};
  EXPECT_EQ(S_OK, Run(object.Get(), {Capture(&s), Press(IDOK)}));
  EXPECT_EQ((std::vector<std::wstring>{L"Z:\\a.qkpic", L"Z:\\b.qkpic", red}), s.list);
  // Items count from 0 and stored positions from 1: red is item 2 of the list and is saved below
  // as File.3.
  EXPECT_EQ(2, s.selection);
  EXPECT_EQ(red, s.comboText);
  EXPECT_EQ(1001, s.focusId) << "CheckBtn moves the focus to the option";
  EXPECT_TRUE(s.fileOn);
  EXPECT_FALSE(s.embeddedOn);
  EXPECT_FALSE(s.formulaOn);
  EXPECT_TRUE(s.comboEnabled && s.openEnabled);
  EXPECT_FALSE(s.addEnabled || s.editEnabled || s.formulaEnabled || s.formulaBtnEnabled);
  EXPECT_EQ((Stored{{1, L"Z:\\a.qkpic"}, {2, L"Z:\\b.qkpic"}, {3, red}}), ReadStored());
  // The function name has 21 characters, so 22 also skips the space after it.
  EXPECT_EQ("dialog parent 0", Ansi(LineStarting(CtlTestLog(), L"CtlAddCtlSupportAlike").substr(22)));
}

TEST_F(OleConfigTest, StoredFileIsSelectedWithoutBeingAddedTwiceCaseIgnored) {
  std::wstring upper = red;
  for (auto &c : upper) c = static_cast<wchar_t>(towupper(c));
  Store({{1, upper}, {2, L"Z:\\b.qkpic"}});
  auto object = FileObject(red);
  State s{};
  // Edit returns E_FAIL for a dialog that was cancelled and S_OK for one ended with OK; the cases
  // below rely on this.
  EXPECT_EQ(E_FAIL, Run(object.Get(), {Capture(&s), Press(IDCANCEL)}));
  // The stored spelling stays and the object's own spelling is not appended, since the two differ
  // in case alone.
  EXPECT_EQ((std::vector<std::wstring>{upper, L"Z:\\b.qkpic"}), s.list);
  EXPECT_EQ(0, s.selection);
}

TEST_F(OleConfigTest, TenStoredAndTheObjectsFileBeyondThemIsNotWritten) {
  Store(TenNames());
  auto object = FileObject(red);
  State s{};
  EXPECT_EQ(S_OK, Run(object.Get(), {Capture(&s), Press(IDOK)}));
  // Ten stored names and the object's file make 11 items, so the selected last one has index 10.
  // On OK that item finds no place in the stored list, but it remains the object's content.
  EXPECT_EQ(11u, s.list.size());
  EXPECT_EQ(10, s.selection);
  EXPECT_EQ(TenNames(), ReadStored()) << "only the first ten items are stored";
  EXPECT_EQ(Ansi(red), Entries(object.Get())[kContent]);
}

TEST_F(OleConfigTest, StartStateFollowsTheContentType) {
  // Type "2" starts on the formula option and "0" on the embedded one; "5" matches no option, so
  // all three stay off. A focus of -1 marks the row without a selected option and leaves its focus
  // unchecked.
  struct Case {
    const char *name;
    std::string stream;
    bool file, embedded, formula;
    int focus;
    std::wstring formulaText;
  };
  const Case cases[] = {
      {"formula", TypedStream("2", "a + 'b'"), false, false, true, 1021, L"a + 'b'"},
      {"embedded without content", TypedStream("0", ""), false, true, false, 1020, L""},
      {"type out of range", TypedStream("5", "x"), false, false, false, -1, L""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto object = Object(c.stream);
    State s{};
    EXPECT_EQ(S_OK, Run(object.Get(), {Capture(&s), Press(IDOK)}));
    EXPECT_EQ(c.file, s.fileOn);
    EXPECT_EQ(c.embedded, s.embeddedOn);
    EXPECT_EQ(c.formula, s.formulaOn);
    if (c.focus >= 0) {
      EXPECT_EQ(c.focus, s.focusId);
    }
    EXPECT_EQ(c.formulaText, s.formulaText);
    if (c.focus >= 0) {
      EXPECT_FALSE(s.editEnabled) << "no embedded content";
    } else {
      // No option's controls were touched: the template leaves them all enabled.
      EXPECT_TRUE(s.comboEnabled && s.openEnabled && s.addEnabled && s.editEnabled && s.formulaEnabled &&
                  s.formulaBtnEnabled);
      EXPECT_EQ((std::vector<std::string>{"2", "0", "1", "5", "x"}), Entries(object.Get())) << "OK wrote nothing";
    }
  }
  EXPECT_FALSE(LruExists()) << "only the file option writes the list";
}

// ---- the recently used list in the registry ----

TEST_F(OleConfigTest, GapInTheStoredPositionsIsClosedOnOk) {
  Store({{1, L"Z:\\one.qkpic"}, {2, L"Z:\\two.qkpic"}, {4, L"Z:\\four.qkpic"}});
  auto object = Object(TypedStream("0", ""));
  State s{};
  // The object starts as embedded, so the file option has to be chosen before OK, or the list
  // would not be written at all.
  EXPECT_EQ(S_OK, Run(object.Get(), {Capture(&s), Press(1001), Press(IDOK)}));
  EXPECT_EQ((std::vector<std::wstring>{L"Z:\\one.qkpic", L"Z:\\two.qkpic", L"Z:\\four.qkpic"}), s.list);
  EXPECT_EQ(0, s.selection);
  // The third name moves from position 4 to 3. The map has no entry 4, so the old value must be
  // removed as well and not just copied down.
  EXPECT_EQ((Stored{{1, L"Z:\\one.qkpic"}, {2, L"Z:\\two.qkpic"}, {3, L"Z:\\four.qkpic"}}), ReadStored());
  EXPECT_EQ("1", Entries(object.Get())[kType]);
  EXPECT_EQ("Z:\\one.qkpic", Entries(object.Get())[kContent]) << "the first item is selected at start";
}

TEST_F(OleConfigTest, OddValuesAreReadSafelyAndTheDialogStillOpens) {
  const DWORD number = 42;
  // A value of another type is skipped without ending the read: the list below starts with the
  // text from File.2.
  PutValue(1, REG_DWORD, &number, sizeof number);
  const wchar_t unterminated[] = {L'Z', L':', L'\\', L'u'};  // no null stored
  PutValue(2, REG_SZ, unterminated, sizeof unterminated);
  // 3 + 300 + 6 = 309 characters, longer than MAX_PATH, so a buffer of that size would cut the
  // name.
  const std::wstring longName = L"Z:\\" + std::wstring(300, L'n') + L".qkpic";
  PutValue(3, REG_SZ, longName.c_str(), static_cast<DWORD>((longName.size() + 1) * sizeof(wchar_t)));
  // This type is accepted as text, but the variable in it is not expanded.
  const wchar_t expand[] = L"%TEMP%\\e.qkpic";
  PutValue(4, REG_EXPAND_SZ, expand, sizeof expand);
  // sizeof counts the characters after the inner null too, so the stored length reaches beyond the
  // text that should be read.
  const wchar_t early[] = L"Z:\\early\0rest";
  PutValue(5, REG_SZ, early, sizeof early);
  PutValue(6, REG_SZ, L"", sizeof(wchar_t));
  const BYTE odd[] = {'Z', 0, ':', 0, 'o'};  // an odd byte count: the half character is dropped
  PutValue(7, REG_SZ, odd, sizeof odd);
  PutValue(11, REG_SZ, L"Z:\\eleven", sizeof L"Z:\\eleven");

  auto object = Object(TypedStream("1", ""));
  State s{};
  EXPECT_EQ(S_OK, Run(object.Get(), {Capture(&s), Press(IDOK)}));
  // The empty text stored at position 6 is left out: it would stand before "Z:" from position 7.
  // The empty item at the end is the object's own file name, appended because the list does not
  // hold it.
  const std::vector<std::wstring> expected = {L"Z:\\u", longName, L"%TEMP%\\e.qkpic", L"Z:\\early", L"Z:", L""};
  EXPECT_EQ(expected, s.list) << "other types skipped, texts taken whole up to their first null";
  Stored written;
  // Six items are written to positions 1 to 6, so the number at 1 is replaced by text and the old
  // value at 7 disappears.
  for (size_t i = 0; i < expected.size(); ++i) written[static_cast<int>(i) + 1] = expected[i];
  written[11] = L"Z:\\eleven";  // beyond ten: neither read nor touched
  EXPECT_EQ(written, ReadStored()) << "the object's empty file name is an item of its own";
}

// ---- the file source ----

TEST_F(OleConfigTest, FileChosenWithTheFileButtonBecomesTheObjectsFile) {
  Store(TenNames());
  auto object = Object(TypedStream("0", ""));
  // Replaces the "cancelled" answer from SetUp, so the file button returns this path.
  CtlTestSetNameDlgAnswer(TRUE, blue.c_str());
  State s{};
  EXPECT_EQ(S_OK, Run(object.Get(), {Press(1001), Press(41), Capture(&s), Press(IDOK)}));
  EXPECT_EQ(11u, s.list.size());
  // The chosen file is appended behind the ten stored names and selected, at index 10. As the
  // eleventh item it is not saved to the registry.
  EXPECT_EQ(10, s.selection);
  EXPECT_EQ(blue, s.comboText);
  EXPECT_EQ(TenNames(), ReadStored()) << "the stored list is written back unchanged";
  EXPECT_EQ("1", Entries(object.Get())[kType]);
  EXPECT_EQ(Ansi(blue), Entries(object.Get())[kContent]);
  EXPECT_EQ(contenttest::HalvesOf(contenttest::kBlueYellow), contenttest::Halves(Drawn(object.Get())))
      << "the chosen file is the hosted object";
}

TEST_F(OleConfigTest, FileButtonStartsFromTheEditFieldsText) {
  // start is the text handed to the file dialog and directory the current directory expected
  // afterwards. A full name makes its folder current, while a bare name or an empty field leaves
  // the directory alone.
  struct Case {
    const char *name;
    std::wstring text;
    std::wstring start;
    std::wstring directory;  // empty: unchanged
  };
  // The last row types 3 + 1100 = 1103 characters and expects the first 1024 of them, 3 + 1021.
  // The edit field itself keeps the whole text.
  const Case cases[] = {
      {"empty", L"", L"*.*", L""},
      {"full name", red, red, dir.Path()},
      {"name without folder", L"plain.qkpic", L"plain.qkpic", L""},
      {"longer than the buffer", L"Z:\\" + std::wstring(1100, L'x'), L"Z:\\" + std::wstring(1021, L'x'), L"Z:\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier row may have changed the directory, so each one starts from the same place.
    SetCurrentDirectoryW(startDirectory.c_str());
    CtlTestClearLog();
    auto object = Object(TypedStream("1", ""));
    State s{};
    EXPECT_EQ(E_FAIL, Run(object.Get(), {Type(1002, c.text), Press(41), Capture(&s), Press(IDCANCEL)}));
    const std::wstring line = LineStarting(CtlTestLog(), L"CtlGetNameDlgW");
    EXPECT_EQ(L"CtlGetNameDlgW title=Открыть filter=Все файлы (*.*)|*.* flags=33554432 capacity=1024 start=" + c.start +
                  L" args=0,,nohook,0,,0",
              line);
    EXPECT_EQ(c.text, s.comboText) << "a cancelled file dialog changes nothing";
    std::wstring expectedDir = c.directory.empty() ? startDirectory : c.directory;
    EXPECT_EQ(0, lstrcmpiW(expectedDir.c_str(), CurrentDirectory().c_str()))
        << Ansi(CurrentDirectory()) << " / " << Ansi(expectedDir);
  }
}

TEST_F(OleConfigTest, OkWithTheFileOptionTakesTheEditFieldAndLeavesTypedNamesOutOfTheList) {
  struct Case {
    const char *name;
    std::wstring typed;
  };
  const Case cases[] = {{"typed by hand", L"Z:\\typed.qkpic"}, {"empty", L""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DeleteLru();
    Store({{1, L"Z:\\a.qkpic"}});
    auto object = FileObject(red);
    EXPECT_EQ(S_OK, Run(object.Get(), {Type(1002, c.typed), Press(IDOK)}));
    EXPECT_EQ("1", Entries(object.Get())[kType]);
    EXPECT_EQ(Ansi(c.typed), Entries(object.Get())[kContent]);
    // red is stored because opening the dialog appended the object's file to the list. The typed
    // name replaces it as the object's content but does not enter the list, and an empty name is
    // accepted the same way.
    EXPECT_EQ((Stored{{1, L"Z:\\a.qkpic"}, {2, red}}), ReadStored()) << "the list, not the edit field, is stored";
  }
}

// ---- the formula source ----

TEST_F(OleConfigTest, FormulaEditorGetsItsRecordAndItsAnswerReachesTheObject) {
  // placement is passed to the object as option 6, and flag is the text the editor call should
  // then show for it: 0 stays "0" and 1 becomes "-1".
  struct Case {
    const char *name;
    bool answered;
    LONG placement;
    std::wstring flag;
    std::string content;  // after OK
  };
  const Case cases[] = {
      {"answered", true, 0, L"0", "'new' + name"},
      {"cancelled", false, 0, L"0", "old"},
      {"placed in a cell", true, 1, L"-1", "'new' + name"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring answer = L"'new' + name";
    engine.SetEditLineAnswer(c.answered ? &answer : nullptr);
    auto object = Object(TypedStream("2", "old"));
    ASSERT_EQ(S_OK, object->SetOption(6, c.placement));
    // Drops the calls made while the object was created and loaded, so the search below sees those
    // of the dialog.
    engine.ClearCalls();
    State s{};
    EXPECT_EQ(S_OK, Run(object.Get(), {Press(168), Capture(&s), Press(IDOK)}));
    std::wstring call;
    for (const auto &line : engine.Calls())
      if (line.compare(0, 18, L"fnQkDlgEditLineExW") == 0) call = line;
    EXPECT_EQ(L"fnQkDlgEditLineExW 7 window 'old' 32786 0x10000000 'Формула для пути к файлу' " + c.flag +
                  L" {20,0,0,'',0x80000000}",
              call);
    EXPECT_EQ(c.answered ? answer : L"old", s.formulaText);
    EXPECT_EQ("2", Entries(object.Get())[kType]);
    EXPECT_EQ(c.content, Entries(object.Get())[kContent]);
  }
}

TEST_F(OleConfigTest, FormulaOptionWritesTheFormulaAndDropsTheFile) {
  auto object = FileObject(red);
  State s{};
  EXPECT_EQ(S_OK, Run(object.Get(), {Press(1021), Capture(&s), Type(1000, L"local:'x'"), Press(IDOK)}));
  EXPECT_TRUE(s.formulaOn && !s.fileOn && !s.embeddedOn);
  // Choosing the option by hand moves the focus on to the formula field, whereas a dialog that
  // starts with this option keeps it on the option itself, as StartStateFollowsTheContentType
  // shows.
  EXPECT_EQ(1000, s.focusId);
  EXPECT_TRUE(s.formulaEnabled && s.formulaBtnEnabled);
  EXPECT_FALSE(s.comboEnabled || s.openEnabled || s.addEnabled || s.editEnabled);
  EXPECT_EQ("2", Entries(object.Get())[kType]);
  EXPECT_EQ("'x'", Entries(object.Get())[kContent]) << "stored through the engine's ConvertToGlobal";
  EXPECT_FALSE(LruExists());
}

// ---- help ----

TEST_F(OleConfigTest, HelpGoesToTheEnginesNotificationSink) {
  for (bool offered : {true, false}) {
    SCOPED_TRACE(offered ? "offered" : "not offered");
    // With the interface withdrawn the button must do nothing, and the dialog must still go on to
    // Cancel.
    engine.Offer(IID_IQkNtfySink, offered);
    auto object = Object();
    engine.ClearCalls();
    EXPECT_EQ(E_FAIL, Run(object.Get(), {Press(18), Then([](Driver &) {}), Press(IDCANCEL)}));
    int helps = 0;
    for (const auto &line : engine.Calls()) helps += line == L"IQkNtfySink.InvokeHelp 673";
    EXPECT_EQ(offered ? 1 : 0, helps);
  }
  // The last pass leaves the interface withdrawn, so it is offered again.
  engine.Offer(IID_IQkNtfySink, true);
}

// ---- the embedded source ----

TEST_F(OleConfigTest, CancelAfterInsertObjectKeepsTheNewObjectButNotTheType) {
  auto object = FileObject(red);
  State inserted{}, afterOption{};
  std::vector<std::wstring> messages;
  // 1020 selects the embedded option and 28 opens Insert Object. Pressing 1020 a second time works
  // out the edit button anew from the stored type, which is still the file type until OK, so the
  // button turns off although an object was inserted.
  EXPECT_EQ(E_FAIL, Run(object.Get(),
                        {Press(1020), Press(28), InsertNew(QKSAMPLE_USERTYPE), Capture(&inserted), Press(1020),
                         Capture(&afterOption), Press(IDCANCEL)},
                        &messages));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(inserted.embeddedOn && inserted.addEnabled);
  EXPECT_TRUE(inserted.editEnabled) << "after a successful Insert Object";
  EXPECT_FALSE(afterOption.editEnabled) << "the stored type is not ctObject";
  std::vector<std::string> e = Entries(object.Get());
  EXPECT_EQ("1", e[kType]) << "only OK sets the type";
  EXPECT_EQ("1", e[kProvided]) << "the inserted object stays";
  EXPECT_EQ(Ansi(red), e[kContent]);
  auto picture = server.Newest();
  ASSERT_TRUE(picture);
  qk::UniqueBstr origin;
  picture->GetOrigin(origin.put());
  // Shows that the object came from Insert Object and was not loaded from stored data.
  EXPECT_STREQ(L"new", origin.get());
}

TEST_F(OleConfigTest, OkAfterInsertObjectMakesTheObjectEmbedded) {
  auto object = Object(TypedStream("1", ""));
  // Press does not look at the dialog depth, so the empty Then holds IDOK back until Insert Object
  // has closed.
  EXPECT_EQ(S_OK, Run(object.Get(),
                      {Press(1020), Press(28), InsertNew(QKSAMPLE_USERTYPE), Then([](Driver &) {}), Press(IDOK)}));
  std::vector<std::string> e = Entries(object.Get());
  EXPECT_EQ("0", e[kType]);
  EXPECT_EQ("1", e[kProvided]);
  EXPECT_EQ("", e[kContent]) << "the string content is left alone";
  EXPECT_FALSE(LruExists());
}

TEST_F(OleConfigTest, InsertObjectFailuresAreShownAndLeaveNoContent) {
  struct Case {
    const char *name;
    Driver::Step insert;
    std::vector<std::wstring> messages;
  };
  const Case cases[] = {
      {"no view interfaces", InsertNew(QKSAMPLE_NOVIEW_USERTYPE), {kNoViews}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with embedded content, so the "0" expected at the end shows that a failed insert
    // gives up the old content too; cancelling Insert Object, in contrast, keeps it.
    auto object = Object(EmbeddedStream(SerialisedPicture(contenttest::kRedGreen)));
    State s{};
    std::vector<Driver::Step> steps = {Press(28), c.insert};
    // One step for each expected message. Each waits for its box, so a box that does not appear
    // leaves steps unrun and the Driver reports them.
    for (size_t i = 0; i < c.messages.size(); ++i) steps.push_back(AnswerMessageBox());
    steps.push_back(Capture(&s));
    steps.push_back(Press(IDOK));
    std::vector<std::wstring> messages;
    EXPECT_EQ(S_OK, Run(object.Get(), steps, &messages));
    EXPECT_EQ(c.messages, messages);
    EXPECT_TRUE(s.embeddedOn);
    EXPECT_FALSE(s.editEnabled);
    EXPECT_EQ("0", Entries(object.Get())[kProvided]);
  }
}

TEST_F(OleConfigTest, InsertObjectCancelledRestoresTheContentFlag) {
  auto object = Object(EmbeddedStream(SerialisedPicture(contenttest::kRedGreen)));
  State s{};
  // Ends the nested dialog directly, standing in for its Cancel button. It returns false until a
  // second dialog is on the stack.
  const auto cancel = [](Driver &d) {
    if (d.Depth() < 2) return false;
    EndDialog(d.Top(), IDCANCEL);
    return true;
  };
  // Takes out what loading the object logged, so that the sink changes checked below come from the
  // dialog run.
  server.TakeLog();
  EXPECT_EQ(E_FAIL, Run(object.Get(), {Press(28), cancel, Capture(&s), Press(IDCANCEL)}));
  EXPECT_TRUE(s.editEnabled);
  EXPECT_EQ("1", Entries(object.Get())[kProvided]);
  std::vector<std::wstring> log = server.TakeLog();
  EXPECT_TRUE(contenttest::Contains(log, L"SetAdvise 1 0 null")) << "the sink is let go while the dialog runs";
  EXPECT_TRUE(contenttest::Contains(log, L"SetAdvise 1 0 set")) << "and attached again";
}

TEST_F(OleConfigTest, EditButtonEnabling) {
  // presses are the option buttons clicked before the state is read, one per tick. All rows
  // cancel, so the stored type stays what the stream gave.
  struct Case {
    const char *name;
    std::string stream;
    std::vector<int> presses;
    bool enabled;
  };
  const std::string serialised = SerialisedPicture(contenttest::kRedGreen);
  const std::string embedded = EmbeddedStream(serialised);
  // Stored embedded content, but of the file kind.
  const std::string fileWithContent = contenttest::Block({"2", "1", "1", "1", ""}) + serialised;
  // The edit button needs both embedded content and a stored embedded type. The third row has the
  // content but the file type, so choosing the embedded option does not enable it; the fourth has
  // both, so the button comes back after a detour over the file option.
  const Case cases[] = {
      {"embedded with content", embedded, {}, true},
      {"embedded without content", TypedStream("0", ""), {}, false},
      {"file kind with embedded content, embedded option", fileWithContent, {1020}, false},
      {"embedded with content, back from the file option", embedded, {1001, 1020}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto object = Object(c.stream);
    std::vector<Driver::Step> steps;
    for (int id : c.presses) steps.push_back(Press(id));
    State s{};
    steps.push_back(Capture(&s));
    steps.push_back(Press(IDCANCEL));
    EXPECT_EQ(E_FAIL, Run(object.Get(), steps));
    EXPECT_EQ(c.enabled, s.editEnabled);
  }
}

TEST_F(OleConfigTest, EditButtonShowsTheEmbeddedObjectInItsServer) {
  auto object = Object(EmbeddedStream(SerialisedPicture(contenttest::kRedGreen)));
  server.TakeLog();
  EXPECT_EQ(E_FAIL, Run(object.Get(), {Press(77), Then([](Driver &) {}), Press(IDCANCEL)}));
  // Verb -1 is OLEIVERB_SHOW, which asks the server to show the object for editing.
  EXPECT_TRUE(contenttest::Contains(server.TakeLog(), L"DoVerb -1"));
}

// ---- ways to end ----

TEST_F(OleConfigTest, CloseBoxWritesNothingEvenAfterAChange) {
  Store({{1, L"Z:\\a.qkpic"}});
  auto object = FileObject(red);
  const std::vector<std::string> before = Entries(object.Get());
  // The close box counts as Cancel: the formula typed under the new option is dropped, and so is
  // red, which the open dialog had appended to its list.
  EXPECT_EQ(E_FAIL, Run(object.Get(), {Press(1021), Type(1000, L"'x'"), CloseBox()}));
  EXPECT_EQ(before, Entries(object.Get()));
  EXPECT_EQ((Stored{{1, L"Z:\\a.qkpic"}}), ReadStored());
}

TEST_F(OleConfigTest, WithoutOwnerWindowTheDialogRunsAndPostsNoQuit) {
  auto object = Object(TypedStream("1", ""));
  // The first null is the unused message list and the second the owner window; Run passes that one
  // on, because its default is -1 and not null.
  EXPECT_EQ(S_OK, Run(object.Get(), {Press(IDOK)}, nullptr, nullptr));
  // TearDown checks the queue for a quit message.
}

TEST_F(OleConfigTest, WithoutLanguageLibraryTheEditFailsAndChangesNothing) {
  // Uses NewObject directly, since Object would set the language library. No Driver is created
  // either: no dialog comes up, so its steps would be reported as not run.
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_TRUE(object);
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(red)));
  EXPECT_EQ(E_FAIL, object->Edit(owner, POINT{0, 0}));
  EXPECT_EQ("1", Entries(object.Get())[kType]);
}

// ---- how the designer opens the dialog ----

TEST_F(OleConfigTest, FirstCreationConfirmedAfterChoosingAFile) {
  auto object = Object();
  CtlTestSetNameDlgAnswer(TRUE, red.c_str());
  // Run goes through Edit, so the driver is set up by hand here, again before the call that
  // blocks. It lives until the end of the test and reports its steps then.
  Driver driver({Press(1001), Press(41), Press(IDOK)});
  EXPECT_EQ(S_OK, object->FirstCreation(owner));
  EXPECT_EQ("1", Entries(object.Get())[kType]);
  EXPECT_EQ(Ansi(red), Entries(object.Get())[kContent]);
  EXPECT_EQ(contenttest::HalvesOf(contenttest::kRedGreen), contenttest::Halves(Drawn(object.Get())));
}

TEST_F(OleConfigTest, FirstCreationCancelled) {
  auto object = Object();
  Driver driver({Press(IDCANCEL)});
  EXPECT_EQ(E_FAIL, object->FirstCreation(owner));
  // "0" is also the type that a cancelled first creation leaves behind, so nothing chosen in the
  // dialog is taken over.
  EXPECT_EQ("0", Entries(object.Get())[kType]);
}

TEST_F(OleConfigTest, EditPartOpensTheDialogForItsTwoMenuIds) {
  struct Case {
    ULONG id;
    bool opens;
  };
  for (const Case &c : {Case{10001, true}, Case{10002, true}, Case{10003, false}, Case{0, false}}) {
    SCOPED_TRACE(c.id);
    auto object = Object();
    // Created just for the ids that open the dialog; for the others its Cancel step would stay
    // unrun and fail the case.
    std::unique_ptr<Driver> driver;
    if (c.opens) driver = std::make_unique<Driver>(std::vector<Driver::Step>{Press(IDCANCEL)});
    CtlTestClearLog();
    EXPECT_EQ(S_OK, object->EditPart(owner, POINT{1, 1}, c.id)) << "failures of Edit are swallowed";
    // The dialog logs this call when it starts, so its presence in the freshly cleared log tells
    // whether it opened. The return value cannot tell, being S_OK for all four ids.
    EXPECT_EQ(c.opens, !LineStarting(CtlTestLog(), L"CtlAddCtlSupportAlike").empty());
  }
}

}  // namespace

int main(int argc, char **argv) {
  // OLE embedding and the Insert Object dialog need OLE initialised on the thread that uses them.
  // The test result is kept in rc so that OLE is shut down after the last case and before the
  // process returns.
  OleInitialize(nullptr);
  testing::InitGoogleTest(&argc, argv);
  const int rc = RunAllTestsWithWatchdog(150);
  OleUninitialize();
  return rc;
}
