// Tests of the language resource library tsqk24ru as its clients see it: the PE facts of the file, and the OLE
// container object's resources and the version block read through the platform's resource functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qkown.h"
#include "qkpaths.h"
#include "pereader.h"

namespace {

// Checks one resource DLL from three sides: its PE headers parsed from disk, its loading as a live
// module, and its resources read from an image mapping. The resource tests share a module that is
// mapped once for the suite, and mostly pull raw bytes through Bytes() into small decoders for
// dialogs, bitmaps, icons and version data. The decoded values are held against tables of expected
// rows, and many pictures are then loaded again through the platform's own loader. EngineBitmaps
// and EngineIconGroups feed several tests at once, so a row added there also changes the fixed
// totals those tests expect.
const wchar_t *const kDll = QK_LANGRES_DLL;
// SUBLANG_NEUTRAL leaves the upper bits zero, so this is 0x0019 and not the 0x0419 of Russian with
// its default sublanguage; the language tests compare the whole number.
constexpr WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL);

// Turns a wide text into a message string: a character from 0x80 up becomes one '?', so a Cyrillic
// caption prints as question marks. Resource names in plain ASCII pass unchanged, which lets the
// set comparison of bitmap names use it too.
std::string Narrow(const std::wstring &w) {
  std::string s;
  for (wchar_t c : w) s += (c < 0x80) ? char(c) : '?';
  return s;
}

std::string Upper(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// The file itself.

class LangResFile : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the file is parsed anew each time and no test
  // sees another's changes. A fatal failure here skips the test body.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qktest::ReadPeFile(kDll, pe_, error)) << Narrow(kDll) << ": " << error;
  }
  qktest::PeFile pe_;
};

TEST_F(LangResFile, IsA64BitGuiDllThatCanMoveAndRunsNoData) {
  EXPECT_EQ(IMAGE_FILE_MACHINE_AMD64, pe_.machine);
  EXPECT_EQ(0x20B, pe_.magic) << "PE32+";
  EXPECT_NE(0, pe_.characteristics & IMAGE_FILE_DLL);
  EXPECT_NE(0, pe_.characteristics & IMAGE_FILE_EXECUTABLE_IMAGE);
  EXPECT_NE(0, pe_.characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE) << "high-entropy addresses need it";
  EXPECT_EQ(0, pe_.characteristics & IMAGE_FILE_RELOCS_STRIPPED) << "relocatable";
  EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, pe_.subsystem);
  // Compared as a whole value, not bit by bit: an extra flag fails the test just as a missing one
  // does.
  EXPECT_EQ(IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA |
                IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
            pe_.dllCharacteristics);
  EXPECT_EQ(0u, pe_.timeDateStamp) << "no time stamp, so every build gives the same bytes";
}

TEST_F(LangResFile, ExportsNothingAndImportsOnlyFromKernel32) {
  ASSERT_GT(pe_.directories.size(), size_t(IMAGE_DIRECTORY_ENTRY_RESOURCE));
  EXPECT_EQ(0u, pe_.directories[IMAGE_DIRECTORY_ENTRY_EXPORT].rva);
  EXPECT_EQ(0u, pe_.directories[IMAGE_DIRECTORY_ENTRY_EXPORT].size);
  EXPECT_NE(0u, pe_.directories[IMAGE_DIRECTORY_ENTRY_RESOURCE].size);
  for (const auto &imp : pe_.imports) {
    EXPECT_EQ("KERNEL32.DLL", Upper(imp.dll));
    EXPECT_FALSE(imp.functions.empty()) << imp.dll;
  }
}

TEST_F(LangResFile, EntryPointLiesInCode) {
  ASSERT_NE(0u, pe_.entryPoint);
  bool inCode = false;
  // An address belongs to a section when it lies at or above its start and less than virtualSize
  // beyond it. Testing the lower bound first keeps the difference from going below zero for a
  // section that starts higher.
  for (const auto &s : pe_.sections)
    if (pe_.entryPoint >= s.virtualAddress && pe_.entryPoint - s.virtualAddress < s.virtualSize)
      inCode = (s.characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
  EXPECT_TRUE(inCode) << std::hex << pe_.entryPoint;
}

#ifdef _WIN64
// Loaded as a module its entry point runs and must report success; a second copy has to be moved away from the
// preferred base, which only a relocatable file survives.
TEST(LangResModule, LoadsAsAModuleAndMoves) {
  // LoadLibraryW runs the entry point, and a FALSE from it shows up here as a null handle. The
  // file is a 64-bit image, which a 32-bit process cannot load, hence the _WIN64 condition.
  qk::UniqueModule first(LoadLibraryW(kDll));
  ASSERT_NE(nullptr, first.get()) << "entry point failed or file not loadable, error " << GetLastError();
  wchar_t dir[MAX_PATH];
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
  // A second load of the same path would hand back the same module with a higher reference count,
  // so the copy needs a path of its own. The process id keeps parallel runs apart.
  const std::wstring copy = std::wstring(dir) + L"tsqk24ru-copy-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  ASSERT_TRUE(CopyFileW(kDll, copy.c_str(), FALSE)) << GetLastError();
  qk::UniqueModule second(LoadLibraryW(copy.c_str()));
  // EXPECT and not ASSERT, so that the copy is still deleted at the end when the load fails.
  EXPECT_NE(nullptr, second.get()) << "error " << GetLastError();
  if (second) {
    EXPECT_NE(first.get(), second.get());
    wchar_t text[256] = {};
    // String 2201 is "OLE Контейнер", 3 + 1 + 9 = 13 characters; LoadStringW returns the length
    // without the terminator.
    EXPECT_EQ(13, LoadStringW(second.get(), 2201, text, 256));
    // The copy has to be unloaded before DeleteFileW, because Windows refuses to delete a file
    // that is mapped as a running image.
    second.reset();
  }
  first.reset();
  DeleteFileW(copy.c_str());
}
#endif

// ---------------------------------------------------------------------------------------------------------------
// The resources, from the file mapped as a resource image (its entry point does not run).

class LangRes : public ::testing::Test {
 protected:
  // The mapping is made once and shared by the tests of the suite. The error code is taken
  // straight away, before another API call can overwrite it, and has meaning only when the handle
  // is null.
  static void SetUpTestSuite() {
    module_.reset(LoadLibraryExW(kDll, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    loadError_ = GetLastError();
  }
  static void TearDownTestSuite() { module_.reset(); }
  void SetUp() override {
    ASSERT_NE(nullptr, module_.get()) << Narrow(kDll) << ": LoadLibraryExW error " << loadError_;
  }

  // The bytes of a resource; empty when it is missing.
  static std::vector<BYTE> Bytes(const wchar_t *name, const wchar_t *type) {
    // FindResourceW takes the name before the type, and numbers passed as MAKEINTRESOURCEW are
    // pointers that must not be read. LockResource yields memory inside the mapped module; copying
    // it gives the caller bytes that do not depend on the mapping.
    HRSRC info = FindResourceW(module_.get(), name, type);
    if (!info) return {};
    HGLOBAL data = LoadResource(module_.get(), info);
    const auto *p = static_cast<const BYTE *>(LockResource(data));
    if (!p) return {};
    return std::vector<BYTE>(p, p + SizeofResource(module_.get(), info));
  }

  static qk::UniqueModule module_;
  static DWORD loadError_;
};
qk::UniqueModule LangRes::module_;
DWORD LangRes::loadError_ = 0;

// A resource type or name as the enumeration functions give it: a number or a string.
struct ResId {
  WORD number = 0;
  std::wstring name;
  // The pointer refers to this object's own string, so it is good as long as the ResId lives
  // unchanged. An empty name marks a numbered resource.
  const wchar_t *get() const { return name.empty() ? MAKEINTRESOURCEW(number) : name.c_str(); }
  // For a numbered resource the enumeration passes a small number in place of an address, and
  // IS_INTRESOURCE tells the two apart. A real string is copied, since the pointer belongs to the
  // enumeration.
  static ResId From(const wchar_t *p) {
    return IS_INTRESOURCE(p) ? ResId{LOWORD(reinterpret_cast<ULONG_PTR>(p)), {}} : ResId{0, p};
  }
};

// The result vector travels through the LONG_PTR argument. Returning TRUE keeps the enumeration
// going; FALSE would end it after the first entry.
BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR out) {
  reinterpret_cast<std::vector<ResId> *>(out)->push_back(ResId::From(type));
  return TRUE;
}
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  reinterpret_cast<std::vector<ResId> *>(out)->push_back(ResId::From(name));
  return TRUE;
}
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR out) {
  reinterpret_cast<std::vector<WORD> *>(out)->push_back(lang);
  return TRUE;
}

// Walks types, then names of a type, then languages of a name, gathering each level completely
// before going deeper. A resource passes with exactly one language, so a second language variant
// fails even if Russian is present.
TEST_F(LangRes, EveryResourceIsRussianAndNamedInUpperCase) {
  std::vector<ResId> types;
  ASSERT_TRUE(EnumResourceTypesW(module_.get(), CollectType, LONG_PTR(&types))) << GetLastError();
  std::set<WORD> numberedTypes;
  int resources = 0;
  for (const ResId &type : types) {
    if (type.name.empty()) numberedTypes.insert(type.number);
    std::vector<ResId> names;
    ASSERT_TRUE(EnumResourceNamesW(module_.get(), type.get(), CollectName, LONG_PTR(&names)));
    for (const ResId &name : names) {
      const std::string what = Narrow(type.name.empty() ? std::to_wstring(type.number) : type.name) + "/" +
                               Narrow(name.name.empty() ? std::to_wstring(name.number) : name.name);
      for (wchar_t c : name.name) EXPECT_FALSE(std::iswlower(c)) << what;
      std::vector<WORD> langs;
      ASSERT_TRUE(EnumResourceLanguagesW(module_.get(), type.get(), name.get(), CollectLanguage, LONG_PTR(&langs)))
          << what;
      EXPECT_EQ(std::vector<WORD>{kRussian}, langs) << what;
      ++resources;
    }
  }
  for (WORD t : {WORD(3) /*icon*/, WORD(2) /*bitmap*/, WORD(5) /*dialog*/, WORD(6) /*string*/, WORD(14) /*icon group*/,
                 WORD(16) /*version*/})
    EXPECT_EQ(1u, numberedTypes.count(t)) << "type " << t;
  EXPECT_GT(resources, 10);
}

// ---------------------------------------------------------------------------------------------------------------
// Strings 2200 to 2206: the whole block 2192..2207, the others of it empty.

struct StringRow {
  UINT id;
  const wchar_t *text;
};
// Sixteen rows in id order: ObjectStringBlockHoldsSixteenCountedTexts reads the block front to
// back along this table, so a missing or swapped row would shift the texts after it.
const StringRow kObjectStrings[] = {
    {2192, L""},
    {2193, L""},
    {2194, L""},
    {2195, L""},
    {2196, L""},
    {2197, L""},
    {2198, L""},
    {2199, L""},
    {2200, L"Опции..."},
    {2201, L"OLE Контейнер"},
    {2202, L"Свойства..."},
    {2203, L"Вставить объект контейнера OLE, который может отображать содержимое из других приложений."},
    {2204, L"Формула для пути к файлу"},
    {2205, L"Открыть"},
    {2206, L"Все файлы (*.*)|*.*"},
    {2207, L""},
};

TEST_F(LangRes, ObjectStringsReadLikeTheExtensionReadsThem) {
  for (const StringRow &row : kObjectStrings) {
    wchar_t buffer[256];
    std::fill(std::begin(buffer), std::end(buffer), L'\0');
    // An absent number and an empty text both give length 0, so this route cannot tell them apart;
    // the block test below looks at the stored form.
    const int n = LoadStringW(module_.get(), row.id, buffer, 256);
    EXPECT_EQ(int(wcslen(row.text)), n) << row.id;
    EXPECT_EQ(std::wstring(row.text), std::wstring(buffer)) << row.id;
  }
}

TEST_F(LangRes, ObjectStringBlockHoldsSixteenCountedTexts) {
  // String tables are stored in blocks of 16 numbered from 1: 2192 / 16 is 137, and 137 + 1 gives
  // block 138 with the strings 2192 to 2207.
  const auto block = Bytes(MAKEINTRESOURCEW(2192 / 16 + 1), MAKEINTRESOURCEW(6));
  ASSERT_FALSE(block.empty()) << "block 138 missing";
  std::size_t at = 0;
  for (const StringRow &row : kObjectStrings) {
    ASSERT_LE(at + 2, block.size()) << row.id;
    // A text is a 16-bit count, low byte first, then that many characters without a terminator. An
    // empty one takes just the two count bytes. The bounds are tested before the count is read and
    // again before the characters are.
    const std::size_t len = block[at] | block[at + 1] << 8;
    at += 2;
    ASSERT_LE(at + 2 * len, block.size()) << row.id;
    std::wstring text;
    for (std::size_t i = 0; i < len; ++i) text.push_back(wchar_t(block[at + 2 * i] | block[at + 2 * i + 1] << 8));
    at += 2 * len;
    EXPECT_EQ(std::wstring(row.text), text) << row.id << ": an absent number is an empty text of the block";
  }
  EXPECT_EQ(block.size(), at);
}

// ---------------------------------------------------------------------------------------------------------------
// The dialog template EDITOLEDLG, classic format.

class WordReader {
 public:
  // Keeps a reference, so the byte vector must outlive the reader.
  explicit WordReader(const std::vector<BYTE> &b) : b_(b) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return at_; }
  // Reads a little-endian word. Past the end it returns 0, leaves the position alone and clears
  // ok_, which nothing sets again, so a caller can read a run of fields and test ok() once after
  // them.
  WORD Word() {
    if (at_ + 2 > b_.size()) {
      ok_ = false;
      return 0;
    }
    const WORD w = WORD(b_[at_] | b_[at_ + 1] << 8);
    at_ += 2;
    return w;
  }
  DWORD Dword() {
    const WORD lo = Word();
    return MAKELONG(lo, Word());
  }
  std::wstring String() {
    std::wstring s;
    // The terminating zero is consumed but not stored. A failed read returns 0 as well, so a text
    // without an end stops the loop instead of running on.
    while (ok_) {
      const WORD w = Word();
      if (w == 0 || !ok_) break;
      s.push_back(wchar_t(w));
    }
    return s;
  }
  // A name or ordinal field: 0xFFFF and a number, or a string ("" for none).
  std::wstring NameOrOrdinal(WORD &ordinal) {
    ordinal = 0;
    // Looks at the marker without consuming it, because these two bytes would otherwise be the
    // first character of a string. A field holding the single word 0 falls through to String() and
    // comes back as an empty text with ordinal 0.
    if (at_ + 2 <= b_.size() && b_[at_] == 0xFF && b_[at_ + 1] == 0xFF) {
      Word();
      ordinal = Word();
      return std::wstring();
    }
    return String();
  }
  // Rounds up to a multiple of 4 from the start of the buffer, 5 to 8 and 8 to 8. Items of a
  // dialog template start on such bounds.
  void AlignDword() { at_ = (at_ + 3) & ~std::size_t(3); }

 private:
  const std::vector<BYTE> &b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct ControlRow {
  WORD id;
  const wchar_t *cls;
  const wchar_t *caption;
  short x, y, cx, cy;
  DWORD style;  // besides WS_CHILD | WS_VISIBLE
};
const ControlRow kEditOleControls[] = {
    {0xFFFF, L"tsvnGROUP24", L"Источник данных", 7, 6, 300, 68, 0x0003},
    {1001, L"tsvnBUTTON24", L"&Имя файла:", 14, 18, 76, 10, WS_GROUP | WS_TABSTOP | BS_RADIOBUTTON},
    {1002, L"COMBOBOX", L"FileComboBox", 92, 18, 187, 12,
     WS_BORDER | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_OEMCONVERT},
    {41, L"tsvnBUTTON24", L"Открыть...", 283, 17, 16, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {1020, L"tsvnBUTTON24", L"&Вложенный:", 14, 36, 76, 10, WS_GROUP | BS_RADIOBUTTON},
    {28, L"tsvnBUTTON24", L":Создать новый вложенный объект", 92, 36, 16, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {77, L"tsvnBUTTON24", L":Править вложенный объект", 114, 36, 16, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {1021, L"tsvnBUTTON24", L"&Формула:", 14, 54, 76, 10, WS_GROUP | BS_RADIOBUTTON},
    {1000, L"EDIT", L"", 92, 54, 187, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {168, L"tsvnBUTTON24", L":Вызвать редактор формул", 283, 54, 16, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {1, L"tsvnBUTTON24", L"OK", 180, 80, 61, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {2, L"tsvnBUTTON24", L"Отмена", 247, 80, 60, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {18, L"tsvnBUTTON24", L"", 7, 80, 16, 14, WS_TABSTOP | BS_PUSHBUTTON},
};

// The dialog manager treats a predefined class alike by atom or by name, in any case; the maker's classes are
// kept exactly as written.
std::wstring ClassName(WORD ordinal, const std::wstring &name) {
  static const wchar_t *const predefined[] = {L"BUTTON", L"EDIT", L"STATIC", L"LISTBOX", L"SCROLLBAR", L"COMBOBOX"};
  // 0x80 to 0x85 are the fixed ordinals of the six predefined classes in the order of the array,
  // so 0x81 gives index 1, EDIT. Another ordinal becomes a text such as "#200", which matches no
  // expected class.
  if (ordinal >= 0x80 && ordinal <= 0x85) return predefined[ordinal - 0x80];
  if (ordinal) return L"#" + std::to_wstring(ordinal);
  // A predefined name in any case is returned in the array's upper case, so "ComboBox" and ordinal
  // 0x85 both compare equal to "COMBOBOX".
  for (const wchar_t *p : predefined)
    if (_wcsicmp(p, name.c_str()) == 0) return p;
  return name;
}

TEST_F(LangRes, EditOleDialogIsFoundInAnyLetterCase) {
  for (const wchar_t *name : {L"EditOLEDlg", L"EDITOLEDLG", L"editoledlg"})
    EXPECT_NE(nullptr, FindResourceW(module_.get(), name, MAKEINTRESOURCEW(5))) << Narrow(name);
  EXPECT_NE(nullptr, FindResourceExW(module_.get(), MAKEINTRESOURCEW(5), L"EditOLEDlg", kRussian));
}

TEST_F(LangRes, EditOleDialogTemplateFieldByField) {
  const auto bytes = Bytes(L"EditOLEDlg", MAKEINTRESOURCEW(5));
  ASSERT_FALSE(bytes.empty());
  WordReader r(bytes);
  const DWORD style = r.Dword();
  // An extended template starts with the words 1 and 0xFFFF, which read as one little-endian DWORD
  // make 0xFFFF0001. It has a different field layout, so reading on would make no sense.
  ASSERT_NE(0xFFFF0001u, style) << "extended template; the classic one is wanted";
  EXPECT_EQ(DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS), style);
  EXPECT_EQ(0u, r.Dword()) << "extended style";
  const WORD count = r.Word();
  EXPECT_EQ(13, count);
  EXPECT_EQ(20, short(r.Word()));
  EXPECT_EQ(27, short(r.Word()));
  EXPECT_EQ(314, short(r.Word()));
  EXPECT_EQ(100, short(r.Word()));
  WORD ordinal = 0;
  // Menu, class and title follow in this fixed order. The menu field is a single zero word, read
  // as an empty text.
  EXPECT_EQ(L"", r.NameOrOrdinal(ordinal)) << "menu";
  EXPECT_EQ(0, ordinal) << "menu";
  EXPECT_EQ(L"tsvndialog24", r.NameOrOrdinal(ordinal)) << "window class, as written";
  EXPECT_EQ(0, ordinal);
  EXPECT_EQ(L"Свойства OLE объекта", r.String());
  // Point size and face name are present because the style holds DS_SETFONT; without that bit the
  // items would begin here.
  EXPECT_EQ(8, r.Word()) << "point size";
  EXPECT_EQ(L"MS Shell Dlg", r.String());
  ASSERT_TRUE(r.ok());

  ASSERT_EQ(std::size(kEditOleControls), std::size_t(count));
  for (const ControlRow &want : kEditOleControls) {
    r.AlignDword();
    const DWORD itemStyle = r.Dword();
    const DWORD itemExStyle = r.Dword();
    const short x = short(r.Word()), y = short(r.Word()), cx = short(r.Word()), cy = short(r.Word());
    const WORD id = r.Word();
    WORD classOrdinal = 0, captionOrdinal = 0;
    const std::wstring cls = r.NameOrOrdinal(classOrdinal);
    const std::wstring caption = r.NameOrOrdinal(captionOrdinal);
    const WORD extra = r.Word();
    // Tested before the comparisons, as a read past the end yields zeros that would give a string
    // of misleading failures.
    ASSERT_TRUE(r.ok()) << "template cut short at control " << want.id;
    SCOPED_TRACE("control " + std::to_string(want.id));
    EXPECT_EQ(want.id, id);
    EXPECT_EQ(std::wstring(want.cls), ClassName(classOrdinal, cls));
    EXPECT_EQ(0, captionOrdinal);
    EXPECT_EQ(std::wstring(want.caption), caption);
    EXPECT_EQ(want.x, x);
    EXPECT_EQ(want.y, y);
    EXPECT_EQ(want.cx, cx);
    EXPECT_EQ(want.cy, cy);
    EXPECT_EQ(DWORD(WS_CHILD | WS_VISIBLE) | want.style, itemStyle);
    EXPECT_EQ(0u, itemExStyle);
    EXPECT_EQ(0, extra) << "creation data";
  }
  EXPECT_LE(bytes.size() - r.pos(), 3u) << "bytes after the last control";
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures.

struct Pixel {
  BYTE r, g, b, a;
};

// Colour families of the described pictures, loosely.
bool IsRed(const Pixel &p) { return p.r > 170 && p.g < 90 && p.b < 90; }
bool IsBlue(const Pixel &p) { return p.b > 150 && p.r < 90 && p.g < 130; }
bool IsYellow(const Pixel &p) { return p.r > 200 && p.g > 170 && p.b < 80; }
bool IsGreen(const Pixel &p) { return p.g > 120 && p.r < 100 && p.b < 110; }
bool IsPaleOrange(const Pixel &p) { return p.r > 230 && p.g > 160 && p.g < 225 && p.b > 100 && p.b < 190; }
// The channels may differ by less than 16: 128,128,140 is grey, 128,128,150 is not. White and
// near-black are left out by the limits on red.
bool IsGrey(const Pixel &p) {
  return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 16 && p.r > 60 && p.r < 200;
}
bool IsWhite(const Pixel &p) { return p.r > 235 && p.g > 235 && p.b > 235; }

// Pixels, masks and indices run in parallel in stored order, so index 0 is the bottom left pixel.
// masked stays empty for plain bitmaps, and indices for 24 and 32 bits a pixel.
struct Dib {
  LONG width = 0, height = 0;  // height of the picture (icon images: half the header's)
  WORD bpp = 0;
  DWORD compression = 0;
  LONG xppm = 0, yppm = 0;
  DWORD colours = 0;
  std::vector<Pixel> pixels;  // in stored order (bottom row first), opaque unless 32-bit
  std::vector<bool> masked;   // icon images: mask bit per pixel, stored order
  std::vector<BYTE> indices;  // palette images
  // Header, palette, colour rows and mask rows together. Longer input is accepted by the decoder,
  // so tests that want an exact fit compare this with the resource size.
  std::size_t expectedSize = 0;
};

// Decodes a DIB as stored in a bitmap or icon resource; returns false when the bytes are too few.
bool DecodeDib(const std::vector<BYTE> &b, bool icon, Dib &d) {
  if (b.size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, b.data(), sizeof h);
  // Negative heights, which mark a top-down bitmap, are refused here; users of the pixels rely on
  // the bottom row being stored first.
  if (h.biSize != 40 || h.biWidth <= 0 || h.biHeight <= 0) return false;
  d.width = h.biWidth;
  // An icon image stores its colour part and its mask under one header, so a 16-pixel icon carries
  // the height 32.
  d.height = icon ? h.biHeight / 2 : h.biHeight;
  d.bpp = h.biBitCount;
  d.compression = h.biCompression;
  d.xppm = h.biXPelsPerMeter;
  d.yppm = h.biYPelsPerMeter;
  // A colour count of 0 means the full palette for the depth, so 4 bits give 1 << 4 = 16 entries.
  // Above 8 bits the header's own count is taken, 0 for no palette.
  d.colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : h.biClrUsed;
  const std::size_t palette = 40, pixels = palette + 4 * std::size_t(d.colours);
  // Rows are padded to 32 bits. At 15 pixels of 4 bits, (60 + 31) / 32 * 4 gives 8 bytes, and a 15
  // x 15 bitmap with 16 colours takes 40 + 64 + 15 * 8 = 224. The mask has 1 bit a pixel and the
  // same padding: 4 bytes for 16 pixels.
  const std::size_t row = (std::size_t(d.width) * d.bpp + 31) / 32 * 4, maskRow = (std::size_t(d.width) + 31) / 32 * 4;
  d.expectedSize = pixels + row * d.height + (icon ? maskRow * d.height : 0);
  if (b.size() < d.expectedSize) return false;
  for (LONG y = 0; y < d.height; ++y) {
    for (LONG x = 0; x < d.width; ++x) {
      const BYTE *p = &b[pixels + row * y];
      Pixel px{};
      if (d.bpp == 32) {
        px = Pixel{p[4 * x + 2], p[4 * x + 1], p[4 * x], p[4 * x + 3]};
      } else if (d.bpp == 24) {
        px = Pixel{p[3 * x + 2], p[3 * x + 1], p[3 * x], 255};
      } else {
        // With 4 bits a pixel the left pixel of a pair is the high half of the byte: x = 5 reads
        // the low half of byte 2.
        const BYTE index = d.bpp == 8 ? p[x] : BYTE((x % 2 == 0) ? p[x / 2] >> 4 : p[x / 2] & 0x0F);
        d.indices.push_back(index);
        const BYTE *c = &b[palette + 4 * std::size_t(index)];
        px = Pixel{c[2], c[1], c[0], 255};
      }
      d.pixels.push_back(px);
      // The mask rows follow the colour rows, leftmost pixel in the top bit: x = 10 is byte 1,
      // shifted right by 5. A set bit means transparent.
      if (icon) d.masked.push_back((b[pixels + row * d.height + maskRow * y + x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return true;
}

// Counts visible pixels that satisfy the predicate. A masked pixel is skipped unless skipMasked is
// false, and a 32-bit pixel with alpha 0 is skipped in either case. Part of a plain bitmap can be
// counted by shortening its pixel list, because its mask is empty and cannot fall out of step.
std::size_t Count(const Dib &d, const std::function<bool(const Pixel &)> &pred, bool skipMasked = true) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < d.pixels.size(); ++i)
    if (!(skipMasked && !d.masked.empty() && d.masked[i]) && !(d.bpp == 32 && d.pixels[i].a == 0) && pred(d.pixels[i]))
      ++n;
  return n;
}

#pragma pack(push, 2)
// Matches the stored layout. With default packing the DWORD would pad the struct to 16 bytes, and
// copying entries at steps of 14 would read beyond the entry.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bpp;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == 14, "icon group entries are 14 bytes");

// One image of an icon group: its directory entry and its icon image resource agree with the expected size,
// depth and byte count, and the image decodes as a colour part with a mask. The decoded image goes to *d.
void CheckIconImage(const GroupEntry &e, unsigned width, unsigned height, unsigned bpp, DWORD bytes, BYTE colours,
                    const std::vector<BYTE> &image, Dib *d) {
  // A fatal assertion needs a void function and ends just that function. Callers therefore wrap
  // the call in ASSERT_NO_FATAL_FAILURE, so that they do not go on with an undecoded Dib.
  EXPECT_EQ(width, e.width);
  EXPECT_EQ(height, e.height);
  EXPECT_EQ(colours, e.colours);
  EXPECT_EQ(1, e.planes);
  EXPECT_EQ(bpp, e.bpp);
  EXPECT_EQ(bytes, e.bytes);
  ASSERT_EQ(bytes, image.size());
  ASSERT_TRUE(DecodeDib(image, true, *d));
  EXPECT_EQ(width, d->width);
  EXPECT_EQ(height, d->height) << "header height is twice the picture's: colour part and mask";
  EXPECT_EQ(bpp, d->bpp);
  EXPECT_EQ(DWORD(BI_RGB), d->compression);
  EXPECT_EQ(d->expectedSize, image.size());
  EXPECT_EQ(bpp <= 8 ? (1u << bpp) : 0u, d->colours) << "palette entries";
}

struct IconImageRow {
  BYTE width, height, colours;
  WORD bpp;
  DWORD bytes;
};
struct IconGroupRow {
  const wchar_t *name;
  std::vector<IconImageRow> images;
  int transparent;  // pixels per image, -1 when not fixed
  std::vector<std::pair<const char *, bool (*)(const Pixel &)>> colours;
};

// Checks the two icon groups in three layers: the group directory, then each image with its mask
// and colours, then the icon as LoadImageW delivers it.
TEST_F(LangRes, ObjectIconGroups) {
  const IconGroupRow groups[] = {
      {L"OLE_CONT_OBJICON",
       {{16, 16, 16, 4, 296}, {16, 16, 0, 8, 1384}, {16, 16, 0, 32, 1128}},
       79,
       {{"yellow box", IsYellow}, {"red triangle", IsRed}, {"blue square", IsBlue}}},
      {L"OLE_CONT_SAPOBJICON", {{16, 15, 0, 8, 1364}}, -1, {{"paper", IsWhite}, {"letters", IsBlue}}},
  };
  for (const IconGroupRow &g : groups) {
    SCOPED_TRACE(Narrow(g.name));
    const auto dir = Bytes(g.name, MAKEINTRESOURCEW(14));
    ASSERT_GE(dir.size(), 6u);
    const WORD *head = reinterpret_cast<const WORD *>(dir.data());
    EXPECT_EQ(0, head[0]);
    EXPECT_EQ(1, head[1]) << "icon, not cursor";
    ASSERT_EQ(g.images.size(), std::size_t(head[2]));
    ASSERT_EQ(6 + 14 * g.images.size(), dir.size());
    std::vector<bool> firstMask;
    for (std::size_t i = 0; i < g.images.size(); ++i) {
      GroupEntry e;
      // Entry offsets such as 6 and 34 are not multiples of 4, so the entry is copied and not read
      // in place.
      memcpy(&e, dir.data() + 6 + 14 * i, sizeof e);
      const IconImageRow &want = g.images[i];
      SCOPED_TRACE("image " + std::to_string(i) + ", id " + std::to_string(e.id));
      Dib d;
      ASSERT_NO_FATAL_FAILURE(CheckIconImage(e, want.width, want.height, want.bpp, want.bytes, want.colours,
                                             Bytes(MAKEINTRESOURCEW(e.id), MAKEINTRESOURCEW(3)), &d));

      const auto transparent = std::size_t(std::count(d.masked.begin(), d.masked.end(), true));
      if (g.transparent >= 0) {
        EXPECT_EQ(std::size_t(g.transparent), transparent);
      }
      EXPECT_GT(transparent, 0u);
      if (firstMask.empty()) firstMask = d.masked;
      EXPECT_EQ(firstMask, d.masked) << "all depths show the same outline";
      for (std::size_t p = 0; p < d.pixels.size(); ++p) {
        const Pixel &px = d.pixels[p];
        if (d.bpp == 32) {
          // Here alpha is either 0 or 255, unlike the graded edges accepted in
          // EngineIconGroupFormats, so mask and alpha must agree pixel by pixel.
          ASSERT_TRUE(px.a == 0 || px.a == 255) << "alpha " << int(px.a) << " at " << p;
          EXPECT_EQ(px.a == 0, bool(d.masked[p])) << "alpha and mask agree at " << p;
        }
        // Classic icon drawing keeps the screen where the mask is set and XORs the colour part on
        // top, so a colour other than black would change the background there.
        if (d.masked[p]) {
          EXPECT_TRUE(px.r == 0 && px.g == 0 && px.b == 0) << "a transparent pixel is black at " << p;
        }
      }
      for (const auto &[what, isColour] : g.colours) EXPECT_GE(Count(d, isColour), 3u) << what;
    }

    // As the extension module asks for it; the 15-pixel-high picture is stretched to 16.
    HICON icon =
        static_cast<HICON>(LoadImageW(module_.get(), g.name, IMAGE_ICON, 16, 16, LR_SHARED | LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, icon) << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    // GetIconInfo creates new bitmaps that the caller must delete; the icon itself is loaded with
    // LR_SHARED and is not destroyed here.
    qk::UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm));
    EXPECT_EQ(16, bm.bmWidth);
    // An icon without a colour bitmap keeps both halves in its mask, which is then twice as high.
    EXPECT_EQ(info.hbmColor ? 16 : 32, bm.bmHeight);
  }
}

TEST_F(LangRes, IconImagesAreNumberedFromOneWithoutGaps) {
  std::vector<ResId> names;
  ASSERT_TRUE(EnumResourceNamesW(module_.get(), MAKEINTRESOURCEW(3), CollectName, LONG_PTR(&names)));
  std::vector<WORD> ids;
  for (const ResId &n : names) {
    EXPECT_TRUE(n.name.empty()) << "icon images are numbered: " << Narrow(n.name);
    ids.push_back(n.number);
  }
  std::sort(ids.begin(), ids.end());
  // The object's own two groups hold 3 + 1 = 4 images. After sorting, a gap, a duplicate or a
  // start other than 1 breaks the equality below.
  ASSERT_GE(ids.size(), 4u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(i + 1, ids[i]);
}

TEST_F(LangRes, ObjectRibbonBitmaps) {
  struct Row {
    const wchar_t *name;
    LONG size;
    std::size_t bytes;
  };
  for (const Row &row : {Row{L"OLE_CONT_RIBBON_SMALL", 16, 1064}, Row{L"OLE_CONT_RIBBON_LARGE", 32, 4136}}) {
    SCOPED_TRACE(Narrow(row.name));
    const auto bytes = Bytes(row.name, MAKEINTRESOURCEW(2));
    ASSERT_EQ(row.bytes, bytes.size());
    Dib d;
    ASSERT_TRUE(DecodeDib(bytes, false, d)) << "positive height (bottom-up) and a 40-byte header";
    EXPECT_EQ(row.size, d.width);
    EXPECT_EQ(row.size, d.height);
    EXPECT_EQ(32, d.bpp);
    EXPECT_EQ(DWORD(BI_RGB), d.compression);
    EXPECT_EQ(0u, d.colours) << "no palette";
    EXPECT_EQ(3780, d.xppm);
    EXPECT_EQ(3780, d.yppm);
    EXPECT_EQ(bytes.size(), d.expectedSize);

    std::set<int> alphas;
    bool transparentKeepsColour = false;
    for (const Pixel &p : d.pixels) {
      alphas.insert(p.a);
      if (p.a == 0 && (p.r | p.g | p.b)) transparentKeepsColour = true;
    }
    EXPECT_EQ((std::set<int>{0, 255}), alphas);
    EXPECT_TRUE(transparentKeepsColour) << "colours are straight: a premultiplied transparent pixel would be black";

    const std::pair<const char *, bool (*)(const Pixel &)> colours[] = {{"grey tray", IsGrey},
                                                                        {"red rectangle", IsRed},
                                                                        {"blue triangle", IsBlue},
                                                                        {"green shape", IsGreen},
                                                                        {"pale orange shape", IsPaleOrange}};
    for (const auto &[what, isColour] : colours) EXPECT_GE(Count(d, isColour), 2u) << what;
    // The tray is at the foot of the picture, which a bottom-up bitmap stores first.
    Dib lower = d, upper = d;
    // Equal halves of the stored order: pixels 0 to half - 1 are the lower rows. The copies keep
    // the depth and the empty mask, so Count treats them like the whole picture.
    const std::size_t half = d.pixels.size() / 2;
    lower.pixels.assign(d.pixels.begin(), d.pixels.begin() + half);
    upper.pixels.assign(d.pixels.begin() + half, d.pixels.end());
    EXPECT_GT(Count(lower, IsGrey), Count(upper, IsGrey)) << "the tray must be in the lower half";

    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageW(module_.get(), row.name, IMAGE_BITMAP, row.size, row.size, LR_SHARED | LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bmp) << GetLastError();
    DIBSECTION ds{};
    ASSERT_EQ(int(sizeof ds), GetObjectW(bmp, sizeof ds, &ds));
    EXPECT_EQ(row.size, ds.dsBm.bmWidth);
    EXPECT_EQ(row.size, ds.dsBm.bmHeight);
    EXPECT_EQ(32, ds.dsBm.bmBitsPixel);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's pictures: object type bitmaps, marks, print dialog and wizard pictures, and the icon groups.

std::wstring Wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// Takes in the dark blue 0,0,128, which IsBlue with its limit of 150 leaves out.
bool IsNavyOrBlue(const Pixel &p) { return p.b >= 120 && p.r < 60 && p.g < 60; }
bool IsBlack(const Pixel &p) { return p.r < 40 && p.g < 40 && p.b < 40; }

// The pixel at (x, y) counted from the top left; DecodeDib keeps the stored bottom-up order.
const Pixel &At(const Dib &d, LONG x, LONG y) { return d.pixels[std::size_t((d.height - 1 - y) * d.width + x)]; }

const char *const kObjectTypes[] = {"BARCODE",  "CELLTABLE", "CHART",     "CHECKBOX", "CROSSTAB",
                                    "ELLIPSE",  "GANTT",     "GAUGE",     "GRAPHIC",  "INPUTOBJECT",
                                    "LANGUAGE", "LINE",      "MINIGRAPH", "PDF",      "RECTANGLE",
                                    "RTF",      "TABLE",     "TEMPLATE",  "TEXT"};

struct BitmapRow {
  std::string name;
  LONG width, height;
  WORD bpp;
  std::size_t bytes;  // header, palette and pixels
};

// Every named bitmap of the engine but the OLE container object's two.
std::vector<BitmapRow> EngineBitmaps() {
  std::vector<BitmapRow> rows;
  for (const char *type : kObjectTypes) {
    rows.push_back({std::string("BMP") + type + ".LARGE", 32, 32, 32, 4136});
    rows.push_back({std::string("BMP") + type + ".SMALL", 16, 16, 32, 1064});
  }
  rows.push_back({"HTML_RIBBON_LARGE", 32, 32, 32, 4136});
  rows.push_back({"HTML_RIBBON_SMALL", 16, 16, 32, 1064});
  rows.push_back({"TRUETYPE.SMALL", 16, 16, 32, 1064});
  for (const char *p : {"COPIES", "DEST", "ISSUERANGE", "OFFSET", "PAGE", "PAGERANGE", "PRINTER"})
    rows.push_back({std::string("BMP_PRN_") + p, 16, 16, 24, 808});
  for (const char *f : {"FORMULAOK", "FORMULAFAIL", "FORMULAEMPTY"}) rows.push_back({f, 15, 15, 4, 224});
  rows.push_back({"BMP_WIZ_LABEL", 160, 390, 4, 31304});
  return rows;
}

TEST_F(LangRes, NamedBitmapsAreTheEnginesAndTheObjects) {
  std::vector<ResId> names;
  ASSERT_TRUE(EnumResourceNamesW(module_.get(), MAKEINTRESOURCEW(2), CollectName, LONG_PTR(&names)));
  std::set<std::string> named, want = {"OLE_CONT_RIBBON_SMALL", "OLE_CONT_RIBBON_LARGE"};
  for (const ResId &n : names)
    if (!n.name.empty()) named.insert(Narrow(n.name));  // the numbered ones are the ribbon's
  for (const BitmapRow &row : EngineBitmaps()) want.insert(row.name);
  // 19 object types in two sizes make 38, with 3 + 7 + 3 + 1 further engine pictures 52, and the
  // object's two 54. The total also catches a name entered twice in the table, which the set would
  // swallow.
  EXPECT_EQ(54u, want.size());
  EXPECT_EQ(want, named);
}

TEST_F(LangRes, EngineBitmapFormats) {
  for (const BitmapRow &row : EngineBitmaps()) {
    SCOPED_TRACE(row.name);
    const std::wstring name = Wide(row.name);
    const auto bytes = Bytes(name.c_str(), MAKEINTRESOURCEW(2));
    ASSERT_EQ(row.bytes, bytes.size());
    Dib d;
    ASSERT_TRUE(DecodeDib(bytes, false, d)) << "a 40-byte header and a positive height (bottom-up)";
    EXPECT_EQ(row.width, d.width);
    EXPECT_EQ(row.height, d.height);
    EXPECT_EQ(row.bpp, d.bpp);
    EXPECT_EQ(DWORD(BI_RGB), d.compression);
    EXPECT_EQ(row.bpp <= 8 ? (1u << row.bpp) : 0u, d.colours) << "palette entries";
    EXPECT_EQ(bytes.size(), d.expectedSize);
    // 96 dots per inch are about 3779.5 per metre, so both roundings are accepted, though the two
    // directions must agree.
    EXPECT_TRUE(d.xppm == 3779 || d.xppm == 3780) << d.xppm;
    EXPECT_EQ(d.xppm, d.yppm);

    if (row.bpp == 32) {
      // Graded alpha: transparent, opaque and partly covered pixels; straight colours, which premultiplied
      // ones could never be brighter than their alpha.
      bool clear = false, opaque = false, partial = false, straight = false;
      for (const Pixel &p : d.pixels) {
        clear |= p.a == 0;
        opaque |= p.a == 255;
        partial |= p.a > 0 && p.a < 255;
        // A premultiplied channel is at most its alpha, so one brighter channel is enough to prove
        // straight colours.
        straight |= std::max({p.r, p.g, p.b}) > p.a;
      }
      EXPECT_TRUE(clear);
      EXPECT_TRUE(opaque);
      EXPECT_TRUE(partial) << "anti-aliased edges";
      EXPECT_TRUE(straight) << "colours must not be premultiplied";
    }

    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageW(module_.get(), name.c_str(), IMAGE_BITMAP, row.width, row.height, LR_SHARED | LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bmp) << GetLastError();
    DIBSECTION ds{};
    ASSERT_EQ(int(sizeof ds), GetObjectW(bmp, sizeof ds, &ds));
    EXPECT_EQ(row.width, ds.dsBm.bmWidth);
    EXPECT_EQ(row.height, ds.dsBm.bmHeight);
    EXPECT_EQ(row.bpp, ds.dsBm.bmBitsPixel);
  }
}

// The pictures whose content is named: the colours they must show and those they must not.
TEST_F(LangRes, DescribedBitmapsShowTheirSubject) {
  using Pred = bool (*)(const Pixel &);
  struct Row {
    const wchar_t *name;
    std::vector<std::pair<Pred, std::size_t>> atLeast;
    std::vector<Pred> none;
  };
  const Row rows[] = {
      {L"FORMULAOK", {{IsGreen, 10}}, {IsRed}},
      {L"FORMULAFAIL", {{IsRed, 10}}, {IsGreen}},
      {L"FORMULAEMPTY", {{IsGrey, 10}}, {IsRed, IsGreen}},
      {L"BMP_WIZ_LABEL", {{IsNavyOrBlue, 160 * 390 / 3}, {IsWhite, 160 * 390 / 5}, {IsBlack, 1000}}, {IsRed, IsGreen}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    Dib d;
    ASSERT_TRUE(DecodeDib(Bytes(row.name, MAKEINTRESOURCEW(2)), false, d));
    for (const auto &[pred, n] : row.atLeast) EXPECT_GE(Count(d, pred), n);
    for (Pred pred : row.none) EXPECT_EQ(0u, Count(d, pred));
  }
}

// The formula marks stand in the formula editor's dialog: their ground is the 16-colour palette's light grey, which
// the platform's image loader turns into the dialog face (LR_LOADMAP3DCOLORS), so no white tile shows.
TEST_F(LangRes, FormulaMarksLieOnTheDialogFaceKey) {
  for (const wchar_t *name : {L"FORMULAOK", L"FORMULAFAIL", L"FORMULAEMPTY"}) {
    SCOPED_TRACE(Narrow(name));
    Dib d;
    ASSERT_TRUE(DecodeDib(Bytes(name, MAKEINTRESOURCEW(2)), false, d));
    for (LONG y : {0L, d.height - 1})
      for (LONG x : {0L, d.width - 1}) {
        const Pixel &p = At(d, x, y);
        EXPECT_TRUE(p.r == 0xC0 && p.g == 0xC0 && p.b == 0xC0) << "corner " << x << "," << y;
      }
    qk::UniqueBitmap bmp(static_cast<HBITMAP>(LoadImageW(module_.get(), name, IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
    ASSERT_NE(nullptr, bmp.get()) << GetLastError();
    qk::UniqueHdc dc(CreateCompatibleDC(nullptr));
    // Destruction runs in reverse order, so the selection ends before the device context and the
    // bitmap go; a bitmap still selected into a context cannot be deleted.
    qk::SelectedObject selected(dc.get(), bmp.get());
    EXPECT_EQ(GetSysColor(COLOR_3DFACE), GetPixel(dc.get(), 0, 0));
  }
}

// Pictures of commands that stand side by side must differ in the part that names the command, not only in shades:
// the four stacking commands by their ink arrows (up or down, with or without the bar of top and bottom), the four
// table commands by the solid green of the new row or column.
TEST_F(LangRes, NeighbouringCommandPicturesDifferInTheirMark) {
  auto ink = [](const Pixel &p) { return std::max({p.r, p.g, p.b}) < 70; };
  auto green = [](const Pixel &p) { return p.r > 40 && p.r < 70 && p.g > 140 && p.g < 180 && p.b > 60 && p.b < 100; };
  struct Set {
    const char *what;
    std::vector<int> ids;
    std::function<bool(const Pixel &)> mark;
  };
  const Set sets[] = {{"stacking order", {60318, 60324, 60331, 60337}, ink},
                      {"table rows and columns", {60846, 60872, 60898, 60904}, green}};
  for (const Set &set : sets) {
    SCOPED_TRACE(set.what);
    std::vector<std::vector<bool>> marks;
    for (int id : set.ids) {
      Dib d;
      ASSERT_TRUE(DecodeDib(Bytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2)), false, d)) << id;
      std::vector<bool> m;
      // Transparent pixels are left out first, because black with alpha 0 would count as ink. A
      // picture thus becomes a true or false map of its mark in stored order.
      for (const Pixel &p : d.pixels) m.push_back(p.a != 0 && set.mark(p));
      marks.push_back(m);
    }
    // Compares the 6 pairs of the 4 pictures, and at least 8 positions must differ. Only the mark
    // counts, so pictures that differ merely in shading elsewhere fail.
    for (size_t a = 0; a < marks.size(); ++a)
      for (size_t b = a + 1; b < marks.size(); ++b) {
        size_t differ = 0;
        for (size_t i = 0; i < marks[a].size() && i < marks[b].size(); ++i) differ += marks[a][i] != marks[b][i];
        EXPECT_GE(differ, 8u) << set.ids[a] << " and " << set.ids[b] << " show the same mark";
      }
  }
}

// Every picture of a family stands for something else, so no two of them may be the same.
TEST_F(LangRes, PicturesOfOneFamilyDiffer) {
  auto bitmapNames = [](const std::string &prefix, const std::string &suffix) {
    std::vector<std::wstring> names;
    // An empty suffix matches any name, so the print and formula families select by prefix alone.
    // HTML_RIBBON_LARGE and TRUETYPE.SMALL fall outside the object families because they do not
    // begin with BMP.
    for (const BitmapRow &row : EngineBitmaps())
      if (row.name.compare(0, prefix.size(), prefix) == 0 && row.name.size() >= suffix.size() &&
          row.name.compare(row.name.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(Wide(row.name));
    return names;
  };
  struct Family {
    const char *what;
    std::vector<std::wstring> names;
    WORD type;
  };
  std::vector<std::wstring> numbered, labels;
  for (int n : {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 160, 161, 162, 163, 164, 165, 166})
    numbered.push_back(L"#" + std::to_wstring(n));
  for (const wchar_t *n : {L"ICON_ORDER_HORZ", L"ICON_ORDER_HORZR", L"ICON_ORDER_VERT", L"ICON_ORDER_VERTR",
                           L"QK_DELTA", L"QK_DIST", L"QK_OFFS", L"QK_SIZE", L"LT_OFFS"})
    labels.push_back(n);
  const Family families[] = {
      {"large object pictures", bitmapNames("BMP", ".LARGE"), 2},
      {"small object pictures", bitmapNames("BMP", ".SMALL"), 2},
      {"print dialog pictures", bitmapNames("BMP_PRN_", ""), 2},
      {"formula marks", bitmapNames("FORMULA", ""), 2},
      {"output icons", numbered, 14},
      {"label layout icons", labels, 14},
  };
  for (const Family &f : families) {
    SCOPED_TRACE(f.what);
    // Keyed by content: emplace refuses a second entry with equal bytes and returns the first one,
    // whose name then goes into the message.
    std::map<std::vector<BYTE>, std::wstring> seen;
    for (const std::wstring &name : f.names) {
      std::vector<BYTE> bytes;
      if (f.type == 2) {
        bytes = Bytes(name.c_str(), MAKEINTRESOURCEW(2));
      } else {
        // An icon group: the bytes of its first image.
        const wchar_t *key = name[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(name.substr(1))) : name.c_str();
        const auto dir = Bytes(key, MAKEINTRESOURCEW(14));
        ASSERT_GE(dir.size(), 20u) << Narrow(name);
        // The image number is the last field of the 14-byte entry, 12 bytes in; after the 6-byte
        // header it lies at 6 + 12 = 18, and the entry ends at 20.
        bytes = Bytes(MAKEINTRESOURCEW(dir[18] | dir[19] << 8), MAKEINTRESOURCEW(3));
      }
      ASSERT_FALSE(bytes.empty()) << Narrow(name);
      const auto [it, added] = seen.emplace(bytes, name);
      EXPECT_TRUE(added) << Narrow(name) << " is the same picture as " << Narrow(it->second);
    }
  }
}

TEST_F(LangRes, WizardSidePictureIsACompleteBitmapFile) {
  const auto file = Bytes(L"WIZREPBMP", MAKEINTRESOURCEW(10));
  // 14 bytes of file header, 40 of bitmap header, 160 * 512 * 4 = 327680 of pixels and 2 at the
  // end make 327736. A wrong size must be fatal, as the readers below index without bounds checks.
  ASSERT_EQ(327736u, file.size());
  auto u16 = [&](std::size_t at) { return unsigned(file[at] | file[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return DWORD(u16(at) | DWORD(u16(at + 2)) << 16); };
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  EXPECT_EQ(327736u, u32(2)) << "file size";
  EXPECT_EQ(0u, u32(6)) << "reserved";
  EXPECT_EQ(54u, u32(10)) << "pixel offset: no palette";
  EXPECT_EQ(40u, u32(14));
  EXPECT_EQ(160u, u32(18));
  EXPECT_EQ(512u, u32(22)) << "positive: bottom-up";
  EXPECT_EQ(1u, u16(26)) << "planes";
  EXPECT_EQ(32u, u16(28));
  EXPECT_EQ(DWORD(BI_RGB), u32(30));
  EXPECT_EQ(327682u, u32(34)) << "image size: two bytes more than the 327680 of the pixels";
  EXPECT_EQ(3779u, u32(38));
  EXPECT_EQ(3779u, u32(42));
  EXPECT_EQ(0u, u32(46)) << "colours used";
  EXPECT_EQ(0, file[file.size() - 2]);
  EXPECT_EQ(0, file[file.size() - 1]);

  // A tall green banner, its documents (white) near the foot: the lower third is stored first.
  Dib d;
  // Without the 14-byte file header the rest has the layout of a bitmap resource. The two trailing
  // bytes are ignored, since the decoder demands a minimum size.
  ASSERT_TRUE(DecodeDib(std::vector<BYTE>(file.begin() + 14, file.end()), false, d));
  // Count skips 32-bit pixels with alpha 0, so the byte is set to 255 before counting.
  for (Pixel &p : d.pixels) p.a = 255;  // the fourth byte is no alpha here
  EXPECT_GT(Count(d, IsGreen), d.pixels.size() / 2);
  Dib foot = d, rest = d;
  // 512 / 3 is 170 whole rows, so the foot is the first 27200 stored pixels.
  const std::size_t third = std::size_t(d.width) * std::size_t(d.height / 3);
  foot.pixels.assign(d.pixels.begin(), d.pixels.begin() + third);
  rest.pixels.assign(d.pixels.begin() + third, d.pixels.end());
  EXPECT_GT(Count(foot, IsWhite), 1000u);
  EXPECT_EQ(0u, Count(rest, IsWhite));
  EXPECT_GT(Count(foot, IsYellow), 100u) << "the disc of the plus sign";

  // The engine uses it as a bitmap file: the platform's loader reads it from a file.
  wchar_t dir[MAX_PATH];
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
  const std::wstring path = std::wstring(dir) + L"wizrep-" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
  qk::UniqueFile h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(INVALID_HANDLE_VALUE, h.get()) << GetLastError();
  DWORD written = 0;
  const BOOL ok = WriteFile(h.get(), file.data(), DWORD(file.size()), &written, nullptr);
  // The file was opened without sharing, so the handle has to be closed before LoadImageW can read
  // it.
  h.reset();
  ASSERT_TRUE(ok && written == file.size());
  qk::UniqueBitmap bmp(static_cast<HBITMAP>(
      LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  // Deleted before the assertion, so the file is removed even when the load fails; the pixels are
  // already in memory.
  DeleteFileW(path.c_str());
  ASSERT_NE(nullptr, bmp.get()) << GetLastError();
  DIBSECTION ds{};
  EXPECT_EQ(int(sizeof ds), GetObjectW(bmp.get(), sizeof ds, &ds));
  EXPECT_EQ(160, ds.dsBm.bmWidth);
  EXPECT_EQ(512, ds.dsBm.bmHeight);
}

struct IconSpec {
  BYTE width, height;
  WORD bpp;
  DWORD bytes;
};
// The last number is the size of the image resource with header, palette, colour rows and mask: 48
// x 48 at 32 bits is 40 + 48 * 192 + 48 * 8 = 9640, and 16 x 15 at 8 bits is 40 + 1024 + 15 * 16 +
// 15 * 4 = 1364.
constexpr IconSpec k48x32{48, 48, 32, 9640}, k32x4{32, 32, 4, 744}, k32x8{32, 32, 8, 2216}, k32x32{32, 32, 32, 4264},
    k16x4{16, 16, 4, 296}, k16x8{16, 16, 8, 1384}, k16x32{16, 16, 32, 1128}, k16h15x8{16, 15, 8, 1364};

struct GroupRow {
  std::wstring name;  // "#101" for a numbered group
  std::vector<IconSpec> images;
  // For a name the pointer leads into this row's string and is good while the row lives; for
  // "#101" it carries the number 101 itself.
  const wchar_t *key() const { return name[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(name.substr(1))) : name.c_str(); }
};

// The icon groups of the engine; the OLE container object's two are checked with the object's resources.
std::vector<GroupRow> EngineIconGroups() {
  // The images are listed in directory order, which EngineIconGroupFormats compares by position
  // and ObjectIconsMatchTheObjectBitmaps relies on for its image indices.
  std::vector<GroupRow> rows = {
      {L"AAA_MAIN_ICON", {k32x4}},
      {L"HTML_OBJICON", {k16x8, k16x32}},
      {L"HTML_OBJICON_SAP", {k16h15x8}},
      {L"ICOLLCROSSTAB", {k32x8, k32x32, k16x8, k16x32}},
      {L"ICOLLHTML", {k16x8, k16x32}},
      {L"ICOLLPDF", {k16x32}},
      {L"ICON_OBJTYPE_CHART", {k48x32, k32x32, k16x32}},
      {L"ICON_OBJTYPE_CROSSTAB", {k32x8, k32x32, k16x8, k16x32}},
      {L"ICON_OBJTYPE_GANTT", {k32x32, k16x32}},
      {L"ICON_OBJTYPE_GAUGE", {k32x32, k16x32}},
      {L"ICON_OBJTYPE_TABLE", {k32x4, k32x8, k32x32, k16x4, k16x8, k16x32}},
  };
  for (const wchar_t *n : {L"ICON_ORDER_HORZ", L"ICON_ORDER_HORZR", L"ICON_ORDER_VERT", L"ICON_ORDER_VERTR",
                           L"QK_DELTA", L"QK_DIST", L"QK_OFFS", L"QK_SIZE", L"LT_OFFS"})
    rows.push_back({n, {k32x4}});
  for (int n : {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 160, 161, 162, 163, 164, 165, 166})
    rows.push_back({L"#" + std::to_wstring(n), {k16x32}});
  return rows;
}

// The images of a group in directory order, with their resource numbers; empty when the group is missing.
std::vector<std::pair<WORD, std::vector<BYTE>>> GroupImages(const std::vector<BYTE> &dir,
                                                            const std::function<std::vector<BYTE>(WORD)> &image) {
  std::vector<std::pair<WORD, std::vector<BYTE>>> out;
  if (dir.size() < 6) return out;
  const WORD count = WORD(dir[4] | dir[5] << 8);
  // Stops at the stored count or at the end of the bytes, whichever comes first: a count of 3 in
  // 34 bytes yields 2 entries.
  for (WORD i = 0; i < count && 6 + 14 * (i + 1u) <= dir.size(); ++i) {
    GroupEntry e;
    memcpy(&e, dir.data() + 6 + 14 * i, sizeof e);
    out.emplace_back(e.id, image(e.id));
  }
  return out;
}

TEST_F(LangRes, IconGroupsAreExactlyTheListedOnesAndShareNoImage) {
  std::vector<ResId> names;
  ASSERT_TRUE(EnumResourceNamesW(module_.get(), MAKEINTRESOURCEW(14), CollectName, LONG_PTR(&names)));
  std::set<std::wstring> have, want = {L"OLE_CONT_OBJICON", L"OLE_CONT_SAPOBJICON"};
  for (const ResId &n : names) have.insert(n.name.empty() ? L"#" + std::to_wstring(n.number) : n.name);
  for (const GroupRow &g : EngineIconGroups()) want.insert(g.name);
  // 11 groups in the table, 9 for label layout, 20 numbered and the object's 2 make 42.
  EXPECT_EQ(42u, want.size());
  EXPECT_EQ(want, have);

  // 61 images, each in exactly one group.
  std::vector<ResId> images;
  ASSERT_TRUE(EnumResourceNamesW(module_.get(), MAKEINTRESOURCEW(3), CollectName, LONG_PTR(&images)));
  EXPECT_EQ(61u, images.size());
  std::map<WORD, int> uses;
  for (const ResId &n : names) {
    const auto dir = Bytes(n.get(), MAKEINTRESOURCEW(14));
    for (const auto &[id, bytes] : GroupImages(dir, [](WORD) { return std::vector<BYTE>(); })) ++uses[id];
  }
  // Indexing the map adds a 0 for an image that no group names, so that image fails here. After
  // this loop the map holds at least the images present, and a larger size below means a group
  // names a number that does not exist.
  for (const ResId &n : images) EXPECT_EQ(1, uses[n.number]) << "image " << n.number;
  EXPECT_EQ(images.size(), uses.size()) << "a group names an image that is missing";
}

TEST_F(LangRes, EngineIconGroupFormats) {
  for (const GroupRow &g : EngineIconGroups()) {
    SCOPED_TRACE(Narrow(g.name));
    const auto dir = Bytes(g.key(), MAKEINTRESOURCEW(14));
    ASSERT_GE(dir.size(), 6u);
    EXPECT_EQ(0, dir[0] | dir[1] << 8);
    EXPECT_EQ(1, dir[2] | dir[3] << 8) << "icon, not cursor";
    ASSERT_EQ(g.images.size(), std::size_t(dir[4] | dir[5] << 8));
    ASSERT_EQ(6 + 14 * g.images.size(), dir.size());
    std::map<std::pair<int, int>, std::vector<bool>> outline;  // the mask of the first image of each size
    for (std::size_t i = 0; i < g.images.size(); ++i) {
      GroupEntry e;
      memcpy(&e, dir.data() + 6 + 14 * i, sizeof e);
      const IconSpec &want = g.images[i];
      SCOPED_TRACE("image " + std::to_string(i) + ", id " + std::to_string(e.id));
      Dib d;
      // The directory's colour count is one byte: 4 bits give 16, while 8 bits and more are stored
      // as 0, as 256 does not fit.
      ASSERT_NO_FATAL_FAILURE(CheckIconImage(e, want.width, want.height, want.bpp, want.bytes,
                                             BYTE(want.bpp < 8 ? 1u << want.bpp : 0u),
                                             Bytes(MAKEINTRESOURCEW(e.id), MAKEINTRESOURCEW(3)), &d));

      const auto transparent = std::size_t(std::count(d.masked.begin(), d.masked.end(), true));
      EXPECT_LT(transparent, d.masked.size()) << "the mask hides the whole picture";
      auto [first, added] = outline.emplace(std::make_pair(int(d.width), int(d.height)), d.masked);
      if (!added) {
        EXPECT_EQ(first->second, d.masked) << "all depths of one size show the same outline";
      }

      bool partial = false;
      for (std::size_t p = 0; p < d.pixels.size(); ++p) {
        const Pixel &px = d.pixels[p];
        if (d.bpp == 32) {
          // Graded: the mask hides what is less than half covered; colours stay straight.
          partial |= px.a > 0 && px.a < 255;
          // The bound is 128: alpha 127 needs its mask bit set, alpha 128 needs it clear.
          EXPECT_EQ(px.a < 128, bool(d.masked[p])) << "alpha " << int(px.a) << " and mask at " << p;
        } else if (d.masked[p]) {
          EXPECT_TRUE(px.r == 0 && px.g == 0 && px.b == 0) << "a transparent pixel is black at " << p;
        }
      }
      if (d.bpp == 32) {
        EXPECT_TRUE(partial) << "graded alpha: anti-aliased edges";
      }
    }

    // As clients ask for it: square, at the widths of its images and at 16 x 16, to which the platform stretches
    // the 15-pixel-high picture of HTML_OBJICON_SAP.
    std::set<std::pair<int, int>> sizes = {{16, 16}};
    // Width is used for both sides, so the 16 x 15 image asks for 16 x 16, and the set drops the
    // repeat.
    for (const IconSpec &s : g.images) sizes.emplace(s.width, s.width);
    for (const auto &[w, h] : sizes) {
      HICON icon =
          static_cast<HICON>(LoadImageW(module_.get(), g.key(), IMAGE_ICON, w, h, LR_SHARED | LR_CREATEDIBSECTION));
      ASSERT_NE(nullptr, icon) << w << "x" << h << ": error " << GetLastError();
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      qk::UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
      BITMAP bm{};
      ASSERT_TRUE(GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm));
      EXPECT_EQ(w, bm.bmWidth);
      EXPECT_EQ(info.hbmColor ? h : 2 * h, bm.bmHeight);
    }
  }
}

// An object looks the same as a ribbon bitmap and as an icon: where the icon image is not fully transparent
// it holds the bitmap's pixels.
TEST_F(LangRes, ObjectIconsMatchTheObjectBitmaps) {
  struct Row {
    const wchar_t *group;
    // Position in the group's directory, counted from 0: in ICON_OBJTYPE_TABLE 2 and 5 are the
    // 32-bit images of 32 and 16 pixels.
    std::size_t image;
    const wchar_t *bitmap;
  };
  const Row rows[] = {
      {L"ICON_OBJTYPE_CHART", 1, L"BMPCHART.LARGE"},
      {L"ICON_OBJTYPE_CHART", 2, L"BMPCHART.SMALL"},
      {L"ICON_OBJTYPE_CROSSTAB", 1, L"BMPCROSSTAB.LARGE"},
      {L"ICON_OBJTYPE_CROSSTAB", 3, L"BMPCROSSTAB.SMALL"},
      {L"ICOLLCROSSTAB", 1, L"BMPCROSSTAB.LARGE"},
      {L"ICOLLCROSSTAB", 3, L"BMPCROSSTAB.SMALL"},
      {L"ICON_OBJTYPE_GANTT", 0, L"BMPGANTT.LARGE"},
      {L"ICON_OBJTYPE_GANTT", 1, L"BMPGANTT.SMALL"},
      {L"ICON_OBJTYPE_GAUGE", 0, L"BMPGAUGE.LARGE"},
      {L"ICON_OBJTYPE_GAUGE", 1, L"BMPGAUGE.SMALL"},
      {L"ICON_OBJTYPE_TABLE", 2, L"BMPTABLE.LARGE"},
      {L"ICON_OBJTYPE_TABLE", 5, L"BMPTABLE.SMALL"},
      {L"ICOLLPDF", 0, L"BMPPDF.SMALL"},
      {MAKEINTRESOURCEW(104), 0, L"BMPPDF.SMALL"},
      {L"HTML_OBJICON", 1, L"HTML_RIBBON_SMALL"},
      {L"ICOLLHTML", 1, L"HTML_RIBBON_SMALL"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE((IS_INTRESOURCE(row.group) ? std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(row.group)))
                                            : Narrow(row.group)) +
                 " image " + std::to_string(row.image));
    const auto images = GroupImages(Bytes(row.group, MAKEINTRESOURCEW(14)),
                                    [](WORD id) { return Bytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); });
    ASSERT_LT(row.image, images.size());
    Dib icon, bitmap;
    ASSERT_TRUE(DecodeDib(images[row.image].second, true, icon));
    ASSERT_TRUE(DecodeDib(Bytes(row.bitmap, MAKEINTRESOURCEW(2)), false, bitmap));
    ASSERT_EQ(32, icon.bpp);
    // Both pictures are stored bottom row first, so with equal sizes the same index is the same
    // place.
    ASSERT_EQ(bitmap.pixels.size(), icon.pixels.size());
    std::size_t differ = 0;
    for (std::size_t p = 0; p < icon.pixels.size(); ++p) {
      const Pixel &a = icon.pixels[p], &b = bitmap.pixels[p];
      // Pixels with icon alpha 0 are ignored, whatever the bitmap holds there; elsewhere colour
      // and alpha must match exactly.
      if (a.a != 0 && (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a)) ++differ;
    }
    EXPECT_EQ(0u, differ);
  }
}

// The fill order icons: the first label is yellow, in the top left or top right corner; the red path runs along
// rows or down columns.
TEST_F(LangRes, FillOrderIconsShowTheirOrder) {
  struct Row {
    const wchar_t *name;
    bool startsLeft, byRows;
  };
  for (const Row &row : {Row{L"ICON_ORDER_HORZ", true, true}, Row{L"ICON_ORDER_HORZR", false, true},
                         Row{L"ICON_ORDER_VERT", true, false}, Row{L"ICON_ORDER_VERTR", false, false}}) {
    SCOPED_TRACE(Narrow(row.name));
    const auto images = GroupImages(Bytes(row.name, MAKEINTRESOURCEW(14)),
                                    [](WORD id) { return Bytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); });
    ASSERT_EQ(1u, images.size());
    Dib d;
    ASSERT_TRUE(DecodeDib(images[0].second, true, d));
    std::size_t yellowLeft = 0, yellowRight = 0, longestRow = 0, longestColumn = 0;
    // i serves as row and as column at once, which works because these icons are 32 x 32. The red
    // pixels of a line are counted whether joined or not, and the highest count is kept for each
    // direction.
    for (LONG i = 0; i < d.width; ++i) {
      std::size_t inRow = 0, inColumn = 0;
      for (LONG j = 0; j < d.height; ++j) {
        inRow += IsRed(At(d, j, i));
        inColumn += IsRed(At(d, i, j));
        // Yellow counts only in the upper half; i is the column here, so i < 16 is the left side.
        if (j < d.height / 2 && IsYellow(At(d, i, j))) ++(i < d.width / 2 ? yellowLeft : yellowRight);
      }
      longestRow = std::max(longestRow, inRow);
      longestColumn = std::max(longestColumn, inColumn);
    }
    EXPECT_GT(row.startsLeft ? yellowLeft : yellowRight, 20u);
    EXPECT_EQ(0u, row.startsLeft ? yellowRight : yellowLeft);
    EXPECT_GE(row.byRows ? longestRow : longestColumn, 20u) << "a red line across the labels";
    EXPECT_LT(row.byRows ? longestColumn : longestRow, 20u);
  }
}

TEST_F(LangRes, MainIconIsABlueAndGreenGlobe) {
  const auto images = GroupImages(Bytes(L"AAA_MAIN_ICON", MAKEINTRESOURCEW(14)),
                                  [](WORD id) { return Bytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); });
  ASSERT_EQ(1u, images.size());
  Dib d;
  ASSERT_TRUE(DecodeDib(images[0].second, true, d));
  EXPECT_GT(Count(d, IsNavyOrBlue), 200u) << "sea and rim";
  EXPECT_GT(Count(d, IsGreen), 100u) << "land";
  // Round: the corners are transparent, the middle is not.
  EXPECT_TRUE(d.masked[0]);
  // Stored order makes index 0 the bottom left corner and the last index the top right one.
  EXPECT_TRUE(d.masked[d.masked.size() - 1]);
  EXPECT_FALSE(d.masked[std::size_t(16 * d.width + 16)]);
}

// ---------------------------------------------------------------------------------------------------------------
// The version block.

struct VersionKey {
  const wchar_t *key;
  const wchar_t *value;  // nullptr: any text naming the maker
};
// The order is part of the check: VersionBlockOrder compares the keys of the stored string table
// with this list from first to last.
const VersionKey kVersionKeys[] = {
    {L"CompanyName", L"Tessvane GmbH"},
    {L"FileDescription", L"Language Resource for Tessvane Vellox Design and Print Engine (Debug)"},
    {L"FileVersion", L"24.6.2019.30814"},
    {L"Build", L"(19-10-29 14:57)D"},
    {L"ProductName", L"Language Resource for Tessvane Vellox Design and Print Engine"},
    {L"ProductVersion", L"24"},
    {L"LocalizedLanguage", L"LANG_GERMAN"},
    {L"LegalCopyright", nullptr},
    {L"LegalTrademarks", nullptr},
};

TEST_F(LangRes, VersionBlockThroughTheVersionApi) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(kDll, &ignored);
  ASSERT_NE(0u, size) << GetLastError();
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(kDll, 0, size, block.data()));

  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT len = 0;
  // VerQueryValueW hands back pointers into block, so the vector must stay alive and unchanged
  // while they are used.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &len));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), len);
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
  // MAKELONG takes the low word first, so this is 24.6 and the next value 2019.30814: together the
  // 24.6.2019.30814 of the text FileVersion.
  EXPECT_EQ(DWORD(MAKELONG(6, 24)), fixed->dwFileVersionMS);
  EXPECT_EQ(DWORD(MAKELONG(30814, 2019)), fixed->dwFileVersionLS);
  EXPECT_EQ(DWORD(MAKELONG(6, 24)), fixed->dwProductVersionMS);
  EXPECT_EQ(DWORD(MAKELONG(30814, 2019)), fixed->dwProductVersionLS);
  EXPECT_EQ(0u, fixed->dwFileFlagsMask);
  EXPECT_EQ(0u, fixed->dwFileFlags) << "not a debug build";
  EXPECT_EQ(DWORD(VOS__WINDOWS32), fixed->dwFileOS);
  EXPECT_EQ(DWORD(VFT_DLL), fixed->dwFileType);
  EXPECT_EQ(0u, fixed->dwFileSubtype);
  EXPECT_EQ(0u, fixed->dwFileDateMS);
  EXPECT_EQ(0u, fixed->dwFileDateLS);

  WORD *translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &len));
  // One translation is two words, language and code page. Written in hex they form the table name
  // 040904E4 used in the paths below.
  ASSERT_EQ(4u, len) << "one translation";
  EXPECT_EQ(0x0409, translation[0]) << "US English, though the texts are Russian";
  EXPECT_EQ(0x04E4, translation[1]);

  for (const VersionKey &k : kVersionKeys) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + k.key;
    wchar_t *text = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&text), &len)) << Narrow(k.key);
    const std::wstring value(text);
    if (k.value) {
      EXPECT_EQ(std::wstring(k.value), value) << Narrow(k.key);
    } else {
      EXPECT_NE(std::wstring::npos, value.find(L"Tessvane")) << Narrow(k.key) << ": " << Narrow(value);
    }
  }
}

// One node of the raw version block: length, value length, type, key, value, children, each on 32-bit bounds.
struct VersionNode {
  std::wstring key;
  WORD valueLength = 0, type = 0;
  std::vector<VersionNode> children;
};

// Parses one node and, by calling itself, the nodes inside it. On success end is the position
// after the node's own bytes, before padding; false means a length that is too small or reaches
// beyond the buffer or the parent. Offsets are rounded from the start of the buffer, so the block
// has to begin at 0.
bool ParseVersionNode(const std::vector<BYTE> &b, std::size_t at, VersionNode &node, std::size_t &end) {
  auto word = [&](std::size_t p) { return WORD(b[p] | b[p + 1] << 8); };
  auto align = [](std::size_t p) { return (p + 3) & ~std::size_t(3); };
  if (at + 6 > b.size()) return false;
  const WORD length = word(at);
  end = at + length;
  // A length below the 6 header bytes is refused; a child of length 0 would otherwise keep the
  // loop below from moving forward.
  if (length < 6 || end > b.size()) return false;
  node.valueLength = word(at + 2);
  node.type = word(at + 4);
  std::size_t p = at + 6;
  for (; p + 2 <= end && word(p) != 0; p += 2) node.key.push_back(wchar_t(word(p)));
  // Skips the key's terminator, then pads: for VS_VERSION_INFO 6 + 30 + 2 = 38 becomes 40, and
  // after the 52-byte value the children start at 92.
  p = align(p + 2);
  // The value length counts characters when the type is 1 (text) and bytes when it is 0, hence the
  // factor 2.
  p = align(p + node.valueLength * (node.type == 1 ? 2u : 1u));
  while (p < end) {
    VersionNode child;
    std::size_t childEnd = 0;
    if (!ParseVersionNode(b, p, child, childEnd) || childEnd > end) return false;
    node.children.push_back(std::move(child));
    p = align(childEnd);
  }
  return true;
}

// The version API finds entries by name and hides their order, so this test reads the stored tree
// itself.
TEST_F(LangRes, VersionBlockOrder) {
  const auto raw = Bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  ASSERT_FALSE(raw.empty());
  VersionNode root;
  std::size_t end = 0;
  ASSERT_TRUE(ParseVersionNode(raw, 0, root, end));
  EXPECT_EQ(L"VS_VERSION_INFO", root.key);
  EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), root.valueLength);
  ASSERT_EQ(2u, root.children.size());
  EXPECT_EQ(L"VarFileInfo", root.children[0].key) << "the translation comes first";
  ASSERT_EQ(1u, root.children[0].children.size());
  EXPECT_EQ(L"Translation", root.children[0].children[0].key);
  EXPECT_EQ(L"StringFileInfo", root.children[1].key);
  ASSERT_EQ(1u, root.children[1].children.size());
  const VersionNode &table = root.children[1].children[0];
  EXPECT_EQ(L"040904E4", table.key);
  std::vector<std::wstring> keys, want;
  for (const VersionNode &n : table.children) keys.push_back(n.key);
  for (const VersionKey &k : kVersionKeys) want.push_back(k.key);
  // Vectors keep order and repeats, so a swapped, extra or missing key fails.
  EXPECT_EQ(want, keys);
}

}  // namespace
