// Tests of the dialog templates of tsqk24ru: every template is created with the control library's window classes,
// and the set as a whole is checked through our own template reader against its names, formats and conventions.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dlgtemplate.h"
#include "qkown.h"
#include "qkpaths.h"

namespace {

using qkdlg::DialogItem;
using qkdlg::DialogTemplate;

// MAKELANGID puts the sublanguage above the primary language, so SUBLANG_NEUTRAL leaves just
// LANG_RUSSIAN, 0x0019. A template filed under Russian with a country, 0x0419, has another LANGID
// and does not compare equal to this one.
constexpr LANGID kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL);

// Turns UTF-16 text into bytes for the gtest messages, one wchar_t at a time: below 0x80 one byte,
// below 0x800 two, from there on three. The Cyrillic О, U+041E, takes the middle way: 0xC0 | 0x10
// gives D0, then 0x80 | 0x1E gives 9E.
std::string Narrow(const std::wstring &w) {
  std::string s;
  for (wchar_t c : w) {
    if (c < 0x80) {
      s += char(c);
    } else {  // UTF-8, so that Cyrillic captions read in the messages
      if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
      } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
      }
      // The last byte carries the low six bits and is the same for the two-byte and the three-byte
      // form, so both branches fall through to it.
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// Ordinal comparison without regard to case does not depend on the user's locale, so the tests
// give the same result on each machine. The length -1 makes it read up to the terminating null. A
// failed call returns 0, which is not CSTR_EQUAL and so counts as different.
bool SameText(const std::wstring &a, const std::wstring &b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// One template as the library holds it: its key ("EDITOLEDLG" or "201"), its languages and its parsed content.
struct Entry {
  // For a numbered template the number is written out in decimal here, so that both kinds share
  // one string key in sets and messages; number tells which kind it is.
  std::wstring key;
  WORD number = 0;  // 0 for a template keyed by name
  // Filled by OnLanguage, one element for each language under which the template is filed.
  std::vector<LANGID> languages;
  // Points into the resources of module_ and is not a copy, so it must not be used once that
  // module is released. Create hands this memory straight to Windows.
  const void *data = nullptr;
  DWORD size = 0;
  DialogTemplate t;
};

// Has to stay in step with the resources: a name too many here is reported as missing, one too few
// as not in the catalogue. Sorting is for the reader, since the test puts the names into a set
// first.
const wchar_t *const kNamed[] = {L"ARRANGEOBJECTSDLG",
                                 L"ARRAYDLG",
                                 L"CHARTCOLORS",
                                 L"CHARTCOLORSSUBASSIGNED",
                                 L"CHARTCOLORSSUBSHAPELEGEND",
                                 L"CHARTCOLORSSUBUNASSIGNED",
                                 L"CHARTDLG",
                                 L"CHARTDLGPREVIEWCONTROLDLG",
                                 L"CHARTMANUALROWSDLG",
                                 L"CHARTPROPPAGE",
                                 L"CHARTPROPPAGEMA",
                                 L"CHARTPROPPAGERM",
                                 L"CHARTPROPPAGERSDATASOURCE",
                                 L"CHARTSIGNALITEMSDLG",
                                 L"CHARTTEXTITEMSDLG",
                                 L"CHOOSECOLORDLG",
                                 L"CHOOSENEWTABLE",
                                 L"CHOOSESOURCETABLE",
                                 L"CONDDLGCOLORPICKER",
                                 L"CONDDLGCOND",
                                 L"CONDDLGDATE",
                                 L"CONDDLGFSTR",
                                 L"CONDDLGOP",
                                 L"CONDDLGTEXT",
                                 L"CONDDLGVARFCTOP",
                                 L"CONDDLGVAROLD",
                                 L"CONDITIONALFORMATTERITEM1ARGDLG",
                                 L"CONDITIONALFORMATTERITEM2ARGSDLG",
                                 L"CONDITIONDLG2",
                                 L"CONFIGBARCODECODABLOCKFDLG",
                                 L"CONFIGBARCODEPREMIUMADRESSDLG",
                                 L"DLGCHOOSEFROMLISTMULTIPLE",
                                 L"DLGCHOOSEFROMLISTMULTIPLESINGLE",
                                 L"DLGDRILLDOWNPARAMWIZARD",
                                 L"DLGDRILLDOWNPARAMWIZARD_REPOSITORY",
                                 L"DLGDRILLDOWNWIZARD",
                                 L"DLGDRILLDOWNWIZARD_REPOSITORY",
                                 L"DLGFILESAVE",
                                 L"DLGREPORTPARTSWIZ",
                                 L"DLGREPORTPARTSWIZ_REPOSITORY",
                                 L"DLGSENDPARAMETERS",
                                 L"DLGTABPROPS",
                                 L"DLGWIZCHILDDUMMY",
                                 L"DLGWIZMAINPROJ",
                                 L"DLGWIZNUMPRINTERCHOICE",
                                 L"DLGWIZONEPRINTER",
                                 L"DLGWIZTWOPRINTERS",
                                 L"DLGWIZWELCOME",
                                 L"EDITACCUMULATIONVARDLG",
                                 L"EDITACCUMULATIONVARSDLG",
                                 L"EDITACCUMULATIONWILDCARDFILTERDLG",
                                 L"EDITBCODEDLG",
                                 L"EDITCHARTROWCONTENTSDLG",
                                 L"EDITCONDITIONALFORMATTERDLG",
                                 L"EDITCROSSTABCONTENTSDLG",
                                 L"EDITCROSSTABDLG",
                                 L"EDITCROSSTABWIZDLG",
                                 L"EDITDESIGNSCHEMEDLG",
                                 L"EDITDRILLDOWNITEMS",
                                 L"EDITFORMULAXLATDLG_CHART_AGGREGATES",
                                 L"EDITFORMULAXLATDLG_XTAB_AGGREGATES",
                                 L"EDITFORMULAXLATDLG_XTAB_REFERENCED",
                                 L"EDITGANTTOBJDLG",
                                 L"EDITGAUGEOBJDLG",
                                 L"EDITGAUGEOBJDLGWITHCARD",
                                 L"EDITHELPLINEPOSITION",
                                 L"EDITHTMLDLG",
                                 L"EDITINPUTDLG",
                                 L"EDITOLEDLG",
                                 L"EDITOVLSHAPELISTDLG",
                                 L"EDITRECTDLG",
                                 L"EDITREPORTPARAMETERFORMULALIST",
                                 L"EDITREPORTPARAMETERSDLG",
                                 L"EDITREPORTPARTS",
                                 L"EDITRTFOBJDLG",
                                 L"EDITRTFOBJDLGASCHILD",
                                 L"EDITSUMVARSDLG",
                                 L"EDITTABLEDLG",
                                 L"EDITTABLELINEORDER",
                                 L"EDITTABLELINEXDLG",
                                 L"EDITTABLENEWLINEWIZ",
                                 L"EDITTABLENEWLINEWIZRSCRIPT",
                                 L"EDITTEMPLATES",
                                 L"EDITTEMPLATESANDREPORTSECTIONS",
                                 L"EDITTEXTOBJDLG",
                                 L"EDITUSERVARSDLG",
                                 L"EXPORTERDLGTAB",
                                 L"EXPRERRDLG",
                                 L"FINDTEXTDLG",
                                 L"FONTDLG",
                                 L"FONTMODIFIERDLG",
                                 L"GAUGEPROPPAGE",
                                 L"GROUPOPTIONSDLG",
                                 L"IDD_AZTEC_CONFIG",
                                 L"IDD_DATAMATRIX_CONFIG",
                                 L"IDD_DOCX_DOCOPTIONS",
                                 L"IDD_DOCX_JPEG",
                                 L"IDD_HTMLOPTIONS_JPEG",
                                 L"IDD_HTMLOPTIONS_LAYOUT",
                                 L"IDD_JQMOPTIONS_JPEG",
                                 L"IDD_JQMOPTIONS_JQM",
                                 L"IDD_MAXI_CONFIG",
                                 L"IDD_MICROPDF417_CONFIG",
                                 L"IDD_PDF2OPTIONS_DOC",
                                 L"IDD_PDF2OPTIONS_JPEG",
                                 L"IDD_PDF417_CONFIG2",
                                 L"IDD_PDFOPTIONS_SECURITY",
                                 L"IDD_POWERPOINT_ANIMATION",
                                 L"IDD_POWERPOINT_JPEG",
                                 L"IDD_QRCODE_CONFIG",
                                 L"IDD_SVGOPTIONS_JPEG",
                                 L"IDD_TXTOPTIONS1",
                                 L"IDD_TXTOPTIONS2",
                                 L"IDD_XHTMLOPTIONS_JPEG",
                                 L"IDD_XHTMLOPTIONS_LAYOUT",
                                 L"IDD_XLSOPTIONS_JPEG",
                                 L"IDD_XLSOPTIONS_LAYOUT",
                                 L"IDD_XMLOPTIONS_JPEG",
                                 L"IDD_XMLOPTIONS_LAYOUT",
                                 L"INPUTDLG",
                                 L"LABELLAYOUTDLG",
                                 L"LABELLAYOUTDLGCONTAINER",
                                 L"LABELLAYOUTDLGCONTAINERWIZ",
                                 L"LABELOFFSETDLG",
                                 L"LABELTEMPLATESDLG",
                                 L"LAYERDLG",
                                 L"LAYERSELECTDLG",
                                 L"LSTHEATERTRANSFORMATIONSELECT",
                                 L"MINIGRAPHBARLISTDLG",
                                 L"MINIGRAPHICONITEMLISTDLG",
                                 L"MINIGRAPHOBJDLG",
                                 L"MINIGRAPHPROPPAGEBAR",
                                 L"MINIGRAPHPROPPAGEDATA",
                                 L"MINIGRAPHPROPPAGEICON",
                                 L"MULTIPRINTERDLG",
                                 L"MULTIPRINTERDLGTAB",
                                 L"MULTITABOBJECTTYPEDLG",
                                 L"NAMEDLG",
                                 L"NEWUSERVARDLG",
                                 L"NSDLGDWGLOAD",
                                 L"NSDLGFILEOPEN",
                                 L"NSDLGFILEOPENWITHSKETCH",
                                 L"NSDLGFILESAVE",
                                 L"OBJECTSDLG",
                                 L"OBJLISTDLG",
                                 L"OBJLISTLINKHORZ",
                                 L"OBJLISTLINKTYPE",
                                 L"OBJLISTLINKVERT",
                                 L"OPTDLGOBJECTS",
                                 L"OPTDLGPREVIEW",
                                 L"OPTDLGPROJECT",
                                 L"OPTDLGWORKSPACE",
                                 L"OPTIONSDLG",
                                 L"OUTPUTFORMATPAGECURRENCY",
                                 L"OUTPUTFORMATPAGECURRENCY_WITHCOLOR",
                                 L"OUTPUTFORMATPAGEDATE",
                                 L"OUTPUTFORMATPAGEDATEDIFF",
                                 L"OUTPUTFORMATPAGEDATETIME",
                                 L"OUTPUTFORMATPAGEDEGREE",
                                 L"OUTPUTFORMATPAGEDOUBLE",
                                 L"OUTPUTFORMATPAGEDOUBLE_WITHCOLOR",
                                 L"OUTPUTFORMATPAGEGENERIC",
                                 L"OUTPUTFORMATPAGEPERCENTAGE",
                                 L"OUTPUTFORMATPAGETIME",
                                 L"OUTPUTFORMATTERDLG",
                                 L"PASSWORDDLG",
                                 L"PRINTSTARTDLG",
                                 L"PRINTSTARTDLGWITHLIST",
                                 L"PROPDLGSTRINGLIST",
                                 L"RENAMEUSERVARDLG",
                                 L"REPLACETEXTDLG",
                                 L"REPORTPARAMETERDLG",
                                 L"REPOSITORYITEMSELECTIONDLG",
                                 L"REPOSITORYITEMUIDESCRIPTIONS",
                                 L"SORTORDERDLG",
                                 L"SOURCELINEDLG",
                                 L"STATPROJECTLISTDLG",
                                 L"STATPROJECTPREVIEW",
                                 L"STATPROJECTPREVIEWOPTIONSDLG",
                                 L"STATPROJECTRESULTDLG",
                                 L"STATPROJECTRESULTEMF",
                                 L"STATPROJECTRESULTTABLE",
                                 L"TABLEFIELDFRAMEDLG",
                                 L"USERSTRINGCHOICEDLG",
                                 L"USERSTRINGDLG",
                                 L"WIZCRDCONTENTDLG",
                                 L"WIZLBLCONTENTDLG",
                                 L"WIZLBLLAYOUTDLG",
                                 L"WIZLBLTEMPLATESDLG",
                                 L"WIZLSTCONTENT1DLG",
                                 L"WIZLSTCONTENT2DLG",
                                 L"WIZLSTCONTENT3DLG",
                                 L"WIZNEWWELCOMEDLG",
                                 L"XTABCRDPAGEAXIS",
                                 L"XTABCRDPAGECELL",
                                 L"XTABCRDPAGEPROPLIST"};
// The numbered templates run from 201 to 217 without 202, and 1003 stands apart: sixteen and one
// make the seventeen that the first test counts.
const WORD kNumbered[] = {201, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 1003};

// The library as a resource image, its templates enumerated and read once for all tests.
class Templates : public ::testing::Test {
 public:
  // Runs once before the tests of the suite. It first collects the keys and then, in a second
  // pass, fills in languages, data and parsed content. The results live in static members, so the
  // tests share them and should treat them as read-only.
  static void SetUpTestSuite() {
    // With these two flags the file is mapped for its resources alone: its DllMain does not run
    // and its imports are not resolved. Resource lookups work on the handle, but no function can
    // be called through it.
    module_.reset(LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    // Leaves entries_ empty; SetUp then makes each test fail with the path in the message.
    if (!module_) return;
    EnumResourceNamesW(module_.get(), RT_DIALOG, &Templates::OnName, 0);
    // The pass over the entries starts only after the enumeration has ended. It passes the address
    // of an Entry to a callback, and a push_back in the meantime could move the vector's elements
    // away from that address.
    for (Entry &e : entries_) {
      // A numbered resource must be asked for by its integer: the string "201" would be looked up
      // as a name and would not find number 201.
      LPCWSTR id = e.number ? MAKEINTRESOURCEW(e.number) : e.key.c_str();
      EnumResourceLanguagesW(module_.get(), RT_DIALOG, id, &Templates::OnLanguage, reinterpret_cast<LONG_PTR>(&e));
      HRSRC r = FindResourceW(module_.get(), id, RT_DIALOG);
      HGLOBAL g = r ? LoadResource(module_.get(), r) : nullptr;
      // LockResource only yields the address of the mapped resource. There is nothing to unlock or
      // free, and the pointer lasts as long as the module.
      e.data = g ? LockResource(g) : nullptr;
      e.size = r ? SizeofResource(module_.get(), r) : 0;
      // The index into errors_ makes an element for each template that is read, also when nothing
      // goes wrong. The first test goes through these texts and accepts only empty ones.
      if (e.data) qkdlg::ReadDialogTemplate(e.data, e.size, e.t, errors_[e.key]);
    }
  }
  // The entries go first because their data pointers lead into the module. Clearing them also
  // matters to CreatedTemplates, which shares this vector and fills it anew through the same
  // set-up: leftovers would make each key appear twice.
  static void TearDownTestSuite() {
    entries_.clear();
    module_.reset();
  }

 protected:
  // A fatal failure here keeps the test body from running. Without these checks, a library that
  // did not load would let tests that merely loop over entries_ pass without having looked at
  // anything.
  void SetUp() override {
    ASSERT_NE(nullptr, module_.get()) << "cannot load " << Narrow(QK_LANGRES_DLL) << " as a resource image";
    ASSERT_FALSE(entries_.empty());
  }

  // Linear search without regard to case. The pointer leads into entries_ and holds until the
  // suite is torn down; an unknown key gives null.
  static const Entry *Find(const std::wstring &key) {
    for (const Entry &e : entries_)
      if (SameText(e.key, key)) return &e;
    return nullptr;
  }
  // An unknown key yields an empty template instead of a null reference, so a test that asks for a
  // missing dialog reports wrong values and does not crash. The static object keeps the returned
  // reference valid.
  static const DialogTemplate &T(const std::wstring &key) {
    static const DialogTemplate none;
    const Entry *e = Find(key);
    return e ? e->t : none;
  }
  // Keys of the templates for which `pred` holds, sorted.
  template <class Pred>
  static std::set<std::wstring> Which(Pred pred) {
    // The set makes the result independent of the order in which Windows enumerates the resources,
    // so it can be compared directly with one from KeySet.
    std::set<std::wstring> out;
    for (const Entry &e : entries_)
      if (pred(e.t)) out.insert(e.key);
    return out;
  }
  // Counts controls over the whole set of templates. The predicate gets the owning template as
  // well as the control, so a condition may depend on both.
  template <class Pred>
  static int CountItems(Pred pred) {
    int n = 0;
    for (const Entry &e : entries_)
      for (const DialogItem &i : e.t.items)
        if (pred(e.t, i)) ++n;
    return n;
  }

  // Static, and therefore one copy for both fixtures: CreatedTemplates inherits these members and
  // loads and releases them again for its own suite.
  static qk::UniqueModule module_;
  static std::vector<Entry> entries_;
  static std::map<std::wstring, std::string> errors_;

 private:
  // Windows passes either a real string or an integer below 0x10000 in the pointer's place.
  // IS_INTRESOURCE must be asked first, since reading such an integer as a string would access
  // invalid memory. For number 201 the entry gets number 201 and key "201".
  static BOOL CALLBACK OnName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR) {
    Entry e;
    if (IS_INTRESOURCE(name)) {
      e.number = LOWORD(reinterpret_cast<ULONG_PTR>(name));
      e.key = std::to_wstring(e.number);
    } else {
      e.key = name;
    }
    // The entry holds its own copy of the name, so it does not depend on the callback's argument
    // after the return. TRUE asks for the next resource; FALSE would end the enumeration.
    entries_.push_back(e);
    return TRUE;
  }
  // The last parameter is the address of the Entry that SetUpTestSuite is working on, so the
  // languages land in the right template without a search.
  static BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<Entry *>(param)->languages.push_back(language);
    return TRUE;
  }
};

qk::UniqueModule Templates::module_;
std::vector<Entry> Templates::entries_;
std::map<std::wstring, std::string> Templates::errors_;

// Joins the keys with commas for a failure message; an empty set gives an empty string.
std::string Keys(const std::set<std::wstring> &keys) {
  std::string s;
  for (const std::wstring &k : keys) s += (s.empty() ? "" : ", ") + Narrow(k);
  return s;
}

// Turns literals into a set of strings so that comparison goes by content and not by pointer. The
// order and any repetition in the list make no difference.
std::set<std::wstring> KeySet(std::initializer_list<const wchar_t *> keys) { return {keys.begin(), keys.end()}; }

// ---------------------------------------------------------------------------------------------------------------
// The set of templates.

TEST_F(Templates, AreThe196NamedAnd17NumberedOnesEachReadable) {
  // Names and numbers go into one set of keys, 196 + 17 = 213, which is the number of entries
  // expected below.
  std::set<std::wstring> want(std::begin(kNamed), std::end(kNamed));
  for (WORD n : kNumbered) want.insert(std::to_wstring(n));
  std::set<std::wstring> got;
  for (const Entry &e : entries_) got.insert(e.key);
  // Counts the vector and not the set, because a key that occurred twice would collapse into one
  // element of the set and go unnoticed.
  EXPECT_EQ(213u, entries_.size());
  std::set<std::wstring> missing, extra;
  // set_difference needs both ranges sorted in the same way, which std::set provides. Taking it in
  // both directions tells a template that was lost from one that was added without an entry in the
  // lists.
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::inserter(missing, missing.end()));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::inserter(extra, extra.end()));
  EXPECT_TRUE(missing.empty()) << "missing: " << Keys(missing);
  EXPECT_TRUE(extra.empty()) << "not in the catalogue: " << Keys(extra);
  for (const auto &[key, error] : errors_) EXPECT_TRUE(error.empty()) << Narrow(key) << ": " << error;
}

TEST_F(Templates, AreFiledUnderRussianAloneAndFoundByNameInAnyCase) {
  // Comparing whole vectors demands exactly one language per template: a second translation in the
  // same library fails just as a different LANGID does.
  for (const Entry &e : entries_) EXPECT_EQ(std::vector<LANGID>{kRussian}, e.languages) << Narrow(e.key);
  // Windows ignores case when it looks up resource names, so program code may use mixed spellings
  // of EDITOLEDLG and LABELLAYOUTDLG. The call goes to FindResourceW and not to Find, whose own
  // comparison would prove nothing about Windows.
  EXPECT_NE(nullptr, FindResourceW(module_.get(), L"EditOLEDlg", RT_DIALOG));
  EXPECT_NE(nullptr, FindResourceW(module_.get(), L"labelLayoutDlg", RT_DIALOG));
}

TEST_F(Templates, UseTheClassicFormatButOneAndNoMenuExtendedStyleOrHelpId) {
  // The two layouts differ in their header and in the width of some fields. A resource editor that
  // saves a template in the extended layout makes its key show up in this set.
  EXPECT_EQ(KeySet({L"IDD_TXTOPTIONS2"}), Which([](const DialogTemplate &t) { return t.extended; }));
  EXPECT_EQ(std::set<std::wstring>(),
            Which([](const DialogTemplate &t) { return !t.menu.empty() || t.exStyle != 0 || t.helpId != 0; }));
}

TEST_F(Templates, SetTheirFontsAsListed) {
  // Exactly two templates use Helv. The loop below lets that face pass and holds the others to MS
  // Shell Dlg, while the size of 8 points applies to all of them.
  EXPECT_EQ(KeySet({L"NSDLGFILEOPENWITHSKETCH", L"NSDLGFILESAVE"}),
            Which([](const DialogTemplate &t) { return t.face == L"Helv"; }));
  for (const Entry &e : entries_) {
    SCOPED_TRACE(Narrow(e.key));
    EXPECT_TRUE(e.t.hasFont);
    EXPECT_EQ(8, e.t.pointSize);
    if (e.t.face != L"Helv") {
      EXPECT_EQ(L"MS Shell Dlg", e.t.face);
    }
  }
  // Weight, italic and charset are stored only in the extended layout, so IDD_TXTOPTIONS2 is the
  // one template where they can be checked.
  const DialogTemplate &ex = T(L"IDD_TXTOPTIONS2");
  EXPECT_EQ(0, ex.weight);
  EXPECT_EQ(0, ex.italic);
  EXPECT_EQ(0, ex.charset);
}

TEST_F(Templates, NameTheDialogClassInItsTwoSpellings) {
  // The class is compared without regard to case, but the templates keep the spelling they were written with.
  std::set<std::wstring> upper = Which([](const DialogTemplate &t) { return t.windowClass == L"tsvnDialog24"; });
  std::set<std::wstring> lower = Which([](const DialogTemplate &t) { return t.windowClass == L"tsvndialog24"; });
  EXPECT_EQ(38u, upper.size());
  EXPECT_EQ(175u, lower.size());
  for (WORD n : kNumbered) {
    std::wstring key = std::to_wstring(n);
    // Sixteen of the seventeen numbered templates have the spelling with the capital D; 1003 must
    // not be among them. That leaves 22 named templates in the group of 38.
    EXPECT_EQ(n != 1003, upper.count(key) == 1) << n;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Window styles and sizes.

TEST_F(Templates, ArePopUpsWithCaptionButSixChildTemplates) {
  const std::set<std::wstring> children = KeySet({L"201", L"EDITRTFOBJDLGASCHILD", L"NSDLGFILEOPEN",
                                                  L"NSDLGFILEOPENWITHSKETCH", L"NSDLGFILESAVE", L"NSDLGDWGLOAD"});
  EXPECT_EQ(children, Which([](const DialogTemplate &t) { return (t.style & WS_CHILD) != 0; }));
  // The mask is compared with == and not with != 0, because all of its bits must be set.
  // WS_CAPTION alone consists of two bits, WS_BORDER and WS_DLGFRAME, and a window with just a
  // border would pass a test for non-zero.
  constexpr DWORD popup = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_FIXEDSYS;
  std::set<std::wstring> popups = Which([](const DialogTemplate &t) { return (t.style & popup) == popup; });
  // The 213 templates less the six children. Together with the check that no child is in this set,
  // it accounts for the whole library.
  EXPECT_EQ(207u, popups.size());
  for (const std::wstring &c : children) EXPECT_EQ(0u, popups.count(c)) << Narrow(c);
  // Five of the six children also have DS_CONTROL, which lets the keyboard move between the
  // controls of the child and those of the surrounding dialog. NSDLGDWGLOAD is the one without it.
  EXPECT_EQ(
      KeySet({L"201", L"EDITRTFOBJDLGASCHILD", L"NSDLGFILEOPEN", L"NSDLGFILEOPENWITHSKETCH", L"NSDLGFILESAVE"}),
      Which([](const DialogTemplate &t) { return (t.style & (WS_CHILD | DS_CONTROL)) == (WS_CHILD | DS_CONTROL); }));
}

// The counts overlap, since one template can carry several of the bits. Adding or removing a
// template, or changing a single style, means adjusting the rows it touches.
TEST_F(Templates, CarryEachStyleBitInAsManyTemplatesAsListed) {
  const struct {
    const char *name;
    DWORD bit;
    size_t count;
  } rows[] = {
      {"WS_SYSMENU", WS_SYSMENU, 204},          {"DS_MODALFRAME", DS_MODALFRAME, 181}, {"WS_VISIBLE", WS_VISIBLE, 73},
      {"WS_CLIPCHILDREN", WS_CLIPCHILDREN, 49}, {"WS_THICKFRAME", WS_THICKFRAME, 47},  {"DS_3DLOOK", DS_3DLOOK, 7},
      {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX, 1},
  };
  for (const auto &r : rows) {
    DWORD bit = r.bit;
    EXPECT_EQ(r.count, Which([bit](const DialogTemplate &t) { return (t.style & bit) != 0; }).size()) << r.name;
  }
  // These three explain the first row of the table: 207 pop-ups less three without a system menu
  // make 204.
  EXPECT_EQ(KeySet({L"EDITREPORTPARTS", L"EDITTEMPLATES", L"206"}),
            Which([](const DialogTemplate &t) { return (t.style & WS_POPUP) && !(t.style & WS_SYSMENU); }));
  EXPECT_EQ(KeySet({L"STATPROJECTRESULTDLG"}),
            Which([](const DialogTemplate &t) { return (t.style & WS_MAXIMIZEBOX) != 0; }));
}

TEST_F(Templates, SpanTheListedSizesAndControlCounts) {
  // The starting values lie outside the range of real sizes, so the first template replaces them.
  // Sizes are in dialog units, not pixels.
  int minW = 10000, minH = 10000, maxW = 0, maxH = 0;
  size_t minN = 10000, maxN = 0;
  for (const Entry &e : entries_) {
    minW = std::min<int>(minW, e.t.cx), maxW = std::max<int>(maxW, e.t.cx);
    minH = std::min<int>(minH, e.t.cy), maxH = std::max<int>(maxH, e.t.cy);
    minN = std::min(minN, e.t.items.size()), maxN = std::max(maxN, e.t.items.size());
  }
  EXPECT_EQ(139, minW);
  EXPECT_EQ(32, minH);
  EXPECT_EQ(496, maxW);
  EXPECT_EQ(246, maxH);
  // Both minima belong to the same template, and both maxima to another. Naming them shows which
  // dialog has changed when one of the limits moves.
  EXPECT_EQ(139, T(L"CHOOSECOLORDLG").cx);
  EXPECT_EQ(32, T(L"CHOOSECOLORDLG").cy);
  EXPECT_EQ(496, T(L"DLGDRILLDOWNWIZARD").cx);
  EXPECT_EQ(246, T(L"DLGDRILLDOWNWIZARD").cy);
  EXPECT_EQ(1u, minN);
  EXPECT_EQ(44u, maxN);
  EXPECT_EQ(KeySet({L"LABELLAYOUTDLG"}), Which([](const DialogTemplate &t) { return t.items.size() == 44; }));
}

// ---------------------------------------------------------------------------------------------------------------
// Controls.

TEST_F(Templates, HoldTheListedNumberOfControlsOfEachClass) {
  // The counts add up to 2007, the total checked below. A control that changes its class therefore
  // shifts two rows and leaves the total alone, while an added one changes the total too.
  const std::map<std::wstring, int> want = {
      {L"tsvnBUTTON24", 855},     {L"tsvnSTATIC24", 530},
      {L"COMBOBOX", 135},         {L"EDIT", 122},
      {L"tsvnGROUP24", 103},      {L"STATIC", 67},
      {L"LISTBOX", 49},           {L"tsvnSCROLLBAR24", 32},
      {L"tsvnPROPLIST24", 30},    {L"tsvnCARD24", 28},
      {L"tsvnBROWSER24", 21},     {L"tsvnTRANSPARENCYCTL24", 11},
      {L"MSCTLS_TRACKBAR32", 10}, {L"tsvnCOMBOCOLORCTL24", 6},
      {L"tsvnENHLISTBOX24", 3},   {L"BUTTON", 2},
      {L"RICHEDIT20A", 1},        {L"OLE2UIICONBOX", 1},
      {L"OLE2UIRESIMAGE", 1},
  };
  // Standard classes count alike whether stored as an atom or by name; the control library's keep their spelling.
  std::map<std::wstring, int> got;
  int total = 0;
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items) {
      std::wstring c = i.windowClass;
      // Brings a standard class to one spelling, so "Button" is counted as BUTTON. SCROLLBAR is in
      // this list but not in the table: a plain scroll bar would be reported as an unexpected
      // class.
      for (const wchar_t *name : {L"BUTTON", L"EDIT", L"STATIC", L"LISTBOX", L"COMBOBOX", L"SCROLLBAR"})
        if (SameText(c, name)) c = name;
      ++got[c];
      ++total;
    }
  EXPECT_EQ(2007, total);
  // Looking up an absent class in got adds it with 0. That does not disturb the next loop, because
  // such a class comes from want and is therefore found there.
  for (const auto &[cls, n] : want) EXPECT_EQ(n, got[cls]) << Narrow(cls);
  for (const auto &[cls, n] : got)
    EXPECT_EQ(1u, want.count(cls)) << "unexpected class " << Narrow(cls) << " (" << n << ")";
}

TEST_F(Templates, GiveTwoControlsAnExtendedStyleAndNoneCreationData) {
  // A multiset keeps repetitions, so the comparison proves that exactly two controls have an
  // extended style, one of each kind. With a set, a second WS_EX_CLIENTEDGE would go unseen.
  std::multiset<DWORD> ex;
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items) {
      if (i.exStyle) ex.insert(i.exStyle);
      EXPECT_EQ(0, i.creationDataSize) << Narrow(e.key) << " control " << i.id;
      EXPECT_EQ(0u, i.helpId) << Narrow(e.key) << " control " << i.id;
    }
  EXPECT_EQ((std::multiset<DWORD>{WS_EX_TRANSPARENT, WS_EX_CLIENTEDGE}), ex);
}

TEST_F(Templates, LeaveThe374LabelsAndFramesWithoutAnIdOfTheirOwn) {
  // 65535 in both layouts: the extended template writes it into its 32-bit field as well.
  EXPECT_EQ(374, CountItems([](const DialogTemplate &, const DialogItem &i) { return i.id == 0xFFFF; }));
  // An id of -1 fills a 16-bit field with 0xFFFF but a 32-bit one with 0xFFFFFFFF. This check
  // catches an extended template saved with the wider form, which the comparison above would not
  // count.
  EXPECT_EQ(0, CountItems([](const DialogTemplate &, const DialogItem &i) { return i.id > 0xFFFF; }));
}

// Returns the first control with the id, or null. Outside 0xFFFF the id is unique within a
// template, as a later test demands, so the first is also the only one.
const DialogItem *ById(const DialogTemplate &t, DWORD id) {
  for (const DialogItem &i : t.items)
    if (i.id == id) return &i;
  return nullptr;
}

// Ids 1 and 2 are IDOK and IDCANCEL. Captions are tallied over the whole library, so a translation
// that departs from the convention appears as an extra key or a changed count.
TEST_F(Templates, CaptionOkCancelAndHelpAsTheConventionsSay) {
  std::map<std::wstring, int> ok, cancel, help;
  for (const Entry &e : entries_) {
    SCOPED_TRACE(Narrow(e.key));
    int n1 = 0, n2 = 0, n18 = 0;
    for (const DialogItem &i : e.t.items) {
      if (i.id == 1) {
        ++n1, ++ok[i.text];
        EXPECT_EQ(L"tsvnBUTTON24", i.windowClass);
      }
      if (i.id == 2) ++n2, ++cancel[i.text];
      if (i.id == 18) {
        ++n18;
        EXPECT_EQ(L"tsvnBUTTON24", i.windowClass);
        // Text and size form one key, since most help buttons have no text at all: such a button
        // of 16 by 14 is counted under " 16x14", with the blank in front.
        ++help[i.text + L" " + std::to_wstring(i.cx) + L"x" + std::to_wstring(i.cy)];
      }
    }
    // At most one of each per template means that the tallies below count dialogs as well as
    // buttons: 118 with an OK button, 118 with a Cancel button and 77 with help.
    EXPECT_LE(n1, 1);
    EXPECT_LE(n2, 1);
    EXPECT_LE(n18, 1);
  }
  EXPECT_EQ((std::map<std::wstring, int>{{L"OK", 112}, {L"&Найти", 1}, {L"На&чать", 2}, {L"&Закончить", 3}}), ok);
  EXPECT_EQ((std::map<std::wstring, int>{{L"Отмена", 117}, {L"Закрыть", 1}}), cancel);
  EXPECT_EQ(
      (std::map<std::wstring, int>{{L" 16x14", 62}, {L" 18x14", 13}, {L":Подсказка 16x14", 1}, {L"&Помощь 60x14", 1}}),
      help);
}

TEST_F(Templates, MarkSplittersWithTheirDirectives) {
  // Keyed by the text of the control, which is the directive itself. The text is part of the
  // layout and has to stay as it is when captions are translated.
  std::map<std::wstring, std::set<std::wstring>> splitters;
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items)
      if (i.id == 999) {
        splitters[i.text].insert(e.key);
        EXPECT_EQ(L"tsvnSTATIC24", i.windowClass) << Narrow(e.key);
        // Accepts either direction, since a splitter may be thin in width or in height.
        EXPECT_TRUE(i.cx == 4 || i.cy == 4) << Narrow(e.key) << ": a splitter is 4 units thin";
      }
  EXPECT_EQ(5u, splitters[L"SPLITTER:30%;L-1;R+1"].size());
  EXPECT_EQ(KeySet({L"EDITTABLELINEXDLG"}), splitters[L"SPLITTER:50%;L-1;R+1"]);
  EXPECT_EQ(KeySet({L"CHARTDLG", L"CONDITIONDLG2"}), splitters[L"SPLITTER:60%;L-1;R+1"]);
  // Has to come after the lookups. They can add only the three directives named above, so a size
  // of 3 proves that there is no fourth text in use.
  EXPECT_EQ(3u, splitters.size());
}

TEST_F(Templates, PlaceTheFileDialogControlsAt1119InTheFiveExtensions) {
  // These are the child templates without EDITRTFOBJDLGASCHILD. The test asks for the class as
  // well as the id, so another kind of control numbered 1119 would not count.
  EXPECT_EQ(KeySet({L"201", L"NSDLGFILEOPEN", L"NSDLGFILEOPENWITHSKETCH", L"NSDLGFILESAVE", L"NSDLGDWGLOAD"}),
            Which([](const DialogTemplate &t) {
              const DialogItem *i = ById(t, 1119);
              return i && i->windowClass == L"tsvnSTATIC24";
            }));
}

TEST_F(Templates, GiveImageButtonsTheImageNumberOfTheirAction) {
  // The toolbar image numbers of the actions; 18 is the help button, 168 the formula button of EDITOLEDLG.
  const std::set<DWORD> images = {20,  28,  41,  77,  79,  80,  81,  82,  142, 143, 144, 145, 146,
                                  147, 148, 149, 150, 151, 152, 153, 154, 160, 161, 164, 165};
  int n = 0;
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items) {
      // Only texts that begin with a colon are examined. Help buttons with an empty text are left
      // to the test of captions.
      if (i.text.empty() || i.text[0] != L':') continue;
      ++n;
      SCOPED_TRACE(Narrow(e.key) + " " + Narrow(i.text));
      EXPECT_EQ(L"tsvnBUTTON24", i.windowClass);
      EXPECT_TRUE(i.cx >= 14 && i.cx <= 16 && i.cy == 14) << i.cx << "x" << i.cy;
      // The two special ids are tied to their circumstances: 18 passes only with the help text and
      // 168 only in EDITOLEDLG. Used anywhere else behind a colon, they fail like an unlisted
      // number.
      bool known =
          images.count(i.id) || (i.id == 18 && i.text == L":Подсказка") || (i.id == 168 && e.key == L"EDITOLEDLG");
      EXPECT_TRUE(known) << "id " << i.id;
    }
  EXPECT_EQ(266, n);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // {&.
  EXPECT_GT(CountItems([](const DialogTemplate &, const DialogItem &i) { return i.text.rfind(L"{&", 0) == 0; }), 0)
      << "image buttons with a mnemonic in braces";
}

TEST_F(Templates, KeepLayoutDirectivesAndTheEnterButtonsAtZeroSize) {
  const std::set<std::wstring> directives = {L"{FMT:w}", L"{FMT:w,h}", L"{FMT:r,b}", L"{FMTG:*}", L"{FMTG:r}"};
  std::set<std::wstring> where;
  std::set<std::pair<std::wstring, DWORD>> buttons;
  int statics = 0;
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items) {
      // Both dimensions must be zero. A control with only one of them at zero is not picked out
      // here.
      if (i.cx != 0 || i.cy != 0) continue;
      if (i.windowClass == L"tsvnSTATIC24") {
        ++statics;
        where.insert(e.key);
        // The directives are compared as whole strings, so a translated or retyped one fails. The
        // nine statics are spread over just two templates.
        EXPECT_EQ(1u, directives.count(i.text)) << Narrow(i.text);
      } else {
        EXPECT_EQ(L"tsvnBUTTON24", i.windowClass) << Narrow(e.key);
        buttons.insert({e.key, i.id});
      }
    }
  EXPECT_EQ(9, statics);
  EXPECT_EQ(KeySet({L"CHARTDLGPREVIEWCONTROLDLG", L"REPLACETEXTDLG"}), where);
  EXPECT_EQ((std::set<std::pair<std::wstring, DWORD>>{{L"CHARTDLGPREVIEWCONTROLDLG", 2002}, {L"REPLACETEXTDLG", 1}}),
            buttons);
}

TEST_F(Templates, NameTheListedIconGroupsInIconStatics) {
  std::map<std::wstring, std::set<std::wstring>> icons;
  // The type of a static is a number in the low bits and not a set of flags, hence the mask and
  // the ==. SS_ICON is 3; a test for its bits alone would also accept SS_SIMPLE, which is 0x0B.
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items)
      if (SameText(i.windowClass, L"STATIC") && (i.style & SS_TYPEMASK) == SS_ICON) icons[i.text].insert(e.key);
  std::set<std::wstring> want = {L"ICON_ORDER_HORZ",
                                 L"ICON_ORDER_HORZR",
                                 L"ICON_ORDER_VERT",
                                 L"ICON_ORDER_VERTR",
                                 L"QK_DELTA",
                                 L"QK_OFFS",
                                 L"QK_SIZE",
                                 L"ICON_OBJTYPE_CHART",
                                 L"ICON_OBJTYPE_CROSSTAB",
                                 L"ICON_OBJTYPE_GANTT",
                                 L"ICON_OBJTYPE_TABLE",
                                 L"MBICON_INFORMATION"};
  // Adds twelve arrange icons to the twelve names above, so 24 are expected in all. Each of these
  // must belong to ARRANGEOBJECTSDLG and to no other dialog.
  for (const wchar_t *a : {L"TOP", L"BOTTOM", L"LEFT", L"RIGHT", L"HCENTER", L"VCENTER", L"HCONST", L"VCONST", L"HDIST",
                           L"VDIST", L"HRESIZE", L"VRESIZE"}) {
    std::wstring name = std::wstring(L"ICON_ARRANGE_") + a;
    want.insert(name);
    EXPECT_EQ(KeySet({L"ARRANGEOBJECTSDLG"}), icons[name]) << Narrow(name);
  }
  std::set<std::wstring> got;
  for (const auto &[name, keys] : icons) got.insert(name);
  EXPECT_EQ(want, got);
  // The information icon is the one whose number of dialogs is checked instead of their names.
  EXPECT_EQ(4u, icons[L"MBICON_INFORMATION"].size());
}

TEST_F(Templates, NameIconGroupsOfTheLibraryExceptTheDesignersThirteen) {
  // The 24 names of the previous test are divided here into eleven that this library must hold and
  // thirteen that it must not. An icon added there needs a place in one of the two lists.
  const wchar_t *const own[] = {
      L"ICON_ORDER_HORZ",   L"ICON_ORDER_HORZR", L"ICON_ORDER_VERT",    L"ICON_ORDER_VERTR",      L"QK_DELTA",
      L"QK_OFFS",           L"QK_SIZE",          L"ICON_OBJTYPE_CHART", L"ICON_OBJTYPE_CROSSTAB", L"ICON_OBJTYPE_GANTT",
      L"ICON_OBJTYPE_TABLE"};
  const wchar_t *const designers[] = {L"ICON_ARRANGE_TOP",    L"ICON_ARRANGE_BOTTOM",  L"ICON_ARRANGE_LEFT",
                                      L"ICON_ARRANGE_RIGHT",  L"ICON_ARRANGE_HCENTER", L"ICON_ARRANGE_VCENTER",
                                      L"ICON_ARRANGE_HCONST", L"ICON_ARRANGE_VCONST",  L"ICON_ARRANGE_HDIST",
                                      L"ICON_ARRANGE_VDIST",  L"ICON_ARRANGE_HRESIZE", L"ICON_ARRANGE_VRESIZE",
                                      L"MBICON_INFORMATION"};
  // Skips only when not one of the eleven is present. As soon as a single one has been added, the
  // checks below require the rest as well.
  if (std::none_of(std::begin(own), std::end(own),
                   [](const wchar_t *n) { return FindResourceW(module_.get(), n, RT_GROUP_ICON); }))
    GTEST_SKIP() << "the library holds none of its icon groups yet";
  for (const wchar_t *n : own) EXPECT_NE(nullptr, FindResourceW(module_.get(), n, RT_GROUP_ICON)) << Narrow(n);
  // The absence is checked too: an icon group from this list that turned up in the library would
  // mean that the division above no longer holds.
  for (const wchar_t *n : designers) EXPECT_EQ(nullptr, FindResourceW(module_.get(), n, RT_GROUP_ICON)) << Narrow(n);
}

TEST_F(Templates, MaskExactlyThePasswordFields) {
  std::set<std::pair<std::wstring, DWORD>> masked;
  for (const Entry &e : entries_)
    for (const DialogItem &i : e.t.items)
      if (i.windowClass == L"EDIT" && (i.style & ES_PASSWORD)) masked.insert({e.key, i.id});
  // Works both ways: a password field that lost its masking is missing from the set, and an
  // ordinary field that gained it is one too many.
  EXPECT_EQ((std::set<std::pair<std::wstring, DWORD>>{
                {L"IDD_PDFOPTIONS_SECURITY", 141}, {L"IDD_PDFOPTIONS_SECURITY", 142}, {L"PASSWORDDLG", 198}}),
            masked);
}

TEST_F(Templates, KeepThePasteSpecialPlaceholdersAndPictureClasses) {
  // If the template were absent, T would return an empty one and the four counts below would be 0
  // instead of 1.
  const DialogTemplate &t = T(L"1003");
  std::set<std::wstring> texts, classes;
  for (const DialogItem &i : t.items) texts.insert(i.text), classes.insert(i.windowClass);
  // The placeholders must stay untranslated and exact to the character, as the comparison is by
  // whole text.
  EXPECT_EQ(1u, texts.count(L"<< source text goes here >>"));
  EXPECT_EQ(1u, texts.count(L"<< result text goes here >>"));
  EXPECT_EQ(1u, classes.count(L"OLE2UIICONBOX"));
  EXPECT_EQ(1u, classes.count(L"OLE2UIRESIMAGE"));
}

// ---------------------------------------------------------------------------------------------------------------
// Layout: what a translator's change to a template most easily breaks.

bool IsFrame(const DialogItem &i) {
  // Frames are the controls that may enclose others without this counting as an overlap: group
  // boxes, cards and statics drawn as a black, grey or white frame.
  if (i.windowClass == L"tsvnGROUP24" || i.windowClass == L"tsvnCARD24") return true;
  DWORD type = i.style & SS_TYPEMASK;
  return SameText(i.windowClass, L"STATIC") && (type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME);
}

// The area a control covers while the dialog is at rest, in dialog units.
RECT Visible(const DialogItem &i) {
  // A combo box's height in the template includes its drop-down list.
  int h = i.cy;
  // The closed part is taken as 14 units, or less if the template says less. A combo box at y 20
  // with a height of 80 ends at 34 and not at 100, so controls under its open list are no overlap.
  if (i.windowClass == L"COMBOBOX" || i.windowClass == L"tsvnCOMBOCOLORCTL24") h = std::min(h, 14);
  return RECT{i.x, i.y, i.x + i.cx, i.y + h};
}

// Shared edges count as inside, so a control may fill its frame or the dialog completely.
bool Inside(const RECT &outer, const RECT &inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

TEST_F(Templates, KeepControlsInsideTheDialogAndApartUnlessFramed) {
  for (const Entry &e : entries_) {
    SCOPED_TRACE(Narrow(e.key));
    const RECT dialog{0, 0, e.t.cx, e.t.cy};
    std::vector<const DialogItem *> shown;
    for (const DialogItem &i : e.t.items) {
      // Controls of zero size take up no room, and their position says nothing about the layout.
      if (i.cx == 0 && i.cy == 0) continue;  // layout directives and Enter buttons
      EXPECT_TRUE(Inside(dialog, Visible(i))) << "control " << i.id << " \"" << Narrow(i.text) << "\" lies outside";
      shown.push_back(&i);
    }
    // Compares each pair once, starting the inner index after the outer one. That is quadratic,
    // but with at most 44 controls it comes to no more than 946 pairs for a dialog.
    for (size_t a = 0; a < shown.size(); ++a)
      for (size_t b = a + 1; b < shown.size(); ++b) {
        RECT ra = Visible(*shown[a]), rb = Visible(*shown[b]), both;
        // Right and bottom edges do not belong to the rectangle, so neighbours may touch: one that
        // spans 10 to 50 and one that starts at 50 do not intersect.
        if (!IntersectRect(&both, &ra, &rb)) continue;
        // The frame has to contain the other control entirely. A label that grew in translation
        // and sticks out over the edge of its group box is reported, although one of the two is a
        // frame.
        bool framed = (IsFrame(*shown[a]) && Inside(ra, rb)) || (IsFrame(*shown[b]) && Inside(rb, ra));
        EXPECT_TRUE(framed) << "controls " << shown[a]->id << " \"" << Narrow(shown[a]->text) << "\" and "
                            << shown[b]->id << " \"" << Narrow(shown[b]->text) << "\" overlap";
      }
  }
}

TEST_F(Templates, GiveEachControlIdToOneControlOfATemplate) {
  for (const Entry &e : entries_) {
    std::map<DWORD, int> ids;
    // 0xFFFF is exempt because many labels share it. For the others a repeated id matters:
    // GetDlgItem returns just the first match, so the second control could not be reached by its
    // id.
    for (const DialogItem &i : e.t.items)
      if (i.id != 0xFFFF) ++ids[i.id];
    for (const auto &[id, n] : ids) EXPECT_EQ(1, n) << Narrow(e.key) << ": id " << id;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Creating the dialogs with the control library's window classes.

INT_PTR CALLBACK QuietDialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Adds to the parsed templates what Windows needs to turn them into windows: the DLLs that
// register the control classes and a parent for the child templates. The classes must exist before
// Create is called, because they are looked up at that moment.
class CreatedTemplates : public Templates {
 public:
  // This static function hides the one of the base class, so gtest calls only this one and the
  // templates have to be loaded explicitly.
  static void SetUpTestSuite() {
    Templates::SetUpTestSuite();
    controls_ = LoadLibraryW(QK_BIN_DIR L"\\TSCT24.dll");  // registers the tsvn* classes and the OLE picture classes
    // Loading this DLL registers the RichEdit20A class, which one control of the templates uses.
    // It has to stay loaded while dialogs are being created.
    richEdit_.reset(LoadLibraryW(L"riched20.dll"));
    // ICC_BAR_CLASSES covers the trackbar, the class of the ten MSCTLS_TRACKBAR32 controls.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // A plain STATIC window serves as parent because its class belongs to Windows and is not
    // affected when a test unloads the control library. Without WS_VISIBLE it stays off the
    // screen.
    parent_ = CreateWindowExW(0, L"STATIC", L"parent of the child templates", WS_POPUP, 0, 0, 640, 480, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  static void TearDownTestSuite() {
    if (parent_) DestroyWindow(parent_);
    richEdit_.reset();
    if (controls_) FreeLibrary(controls_);
    parent_ = nullptr;
    // Last, because it releases the module that holds the memory of the templates.
    Templates::TearDownTestSuite();
  }

 protected:
  // Checks the templates first and then what was added for creating windows, so a missing DLL is
  // named directly instead of showing up as a dialog that cannot be made.
  void SetUp() override {
    Templates::SetUp();
    ASSERT_NE(nullptr, controls_) << "cannot load TSCT24.dll from " << Narrow(QK_BIN_DIR);
    ASSERT_NE(nullptr, richEdit_.get());
    ASSERT_NE(nullptr, parent_);
  }

  // Creates a modeless dialog straight from the resource memory; the caller has to destroy it. A
  // template with WS_CHILD cannot exist without a parent, so it gets parent_, while pop-ups have
  // no owner. QuietDialog leaves messages to the default handling and accepts the standard focus.
  static HWND Create(const Entry &e) {
    HWND owner = (e.t.style & WS_CHILD) ? parent_ : nullptr;
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), static_cast<LPCDLGTEMPLATEW>(e.data), owner,
                                      QuietDialog, 0);
  }

  static HMODULE controls_;  // unloaded and loaded again by hand in a test
  static qk::UniqueModule richEdit_;
  static HWND parent_;
};

HMODULE CreatedTemplates::controls_ = nullptr;
qk::UniqueModule CreatedTemplates::richEdit_;
HWND CreatedTemplates::parent_ = nullptr;

TEST_F(CreatedTemplates, EveryTemplateMakesItsDialogWithAllItsControls) {
  for (const Entry &e : entries_) {
    SCOPED_TRACE(Narrow(e.key));
    HWND dialog = Create(e);
    // Unless a template has DS_NOFAILCREATE, Windows gives up the whole dialog when one control
    // cannot be created. A single unknown class is therefore enough to end the test here.
    ASSERT_NE(nullptr, dialog) << "error " << GetLastError();
    wchar_t cls[64] = {};
    GetClassNameW(dialog, cls, 64);
    // Windows may report the class in the spelling it was registered with, and the templates use
    // two, so case is ignored.
    EXPECT_TRUE(SameText(e.t.windowClass, cls)) << Narrow(cls);
    size_t children = 0;
    // GW_CHILD and GW_HWNDNEXT visit only the direct children. Windows that a control creates
    // within itself, such as the edit field of a combo box, do not add to the count.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(e.t.items.size(), children);
    // Each dialog is destroyed before the next one is made, so the windows do not pile up over 213
    // templates.
    EXPECT_TRUE(DestroyWindow(dialog));
  }
}

TEST_F(CreatedTemplates, FailAsAWholeWhileTheControlClassesAreNotRegistered) {
  // TSCT24 unregisters its classes when it is unloaded: then no template that names them can be used.
  const Entry *ole = Find(L"EDITOLEDLG");
  // Checked before anything is unloaded, so that a missing template ends the test with the control
  // library still in place.
  ASSERT_NE(nullptr, ole);
  // The classes disappear only if this gives up the last reference to the DLL, which is why the
  // handle is kept as a plain HMODULE that can be released at a chosen moment.
  ASSERT_TRUE(FreeLibrary(controls_));
  // Cleared at once: if a later assertion ends the test, the teardown must not free the library a
  // second time.
  controls_ = nullptr;
  HWND dialog = Create(*ole);
  EXPECT_EQ(nullptr, dialog);
  if (dialog) DestroyWindow(dialog);
  // Loads the library again for the tests that follow and for the teardown, both of which use
  // controls_.
  controls_ = LoadLibraryW(QK_BIN_DIR L"\\TSCT24.dll");
  ASSERT_NE(nullptr, controls_);
  // The counter-check: the same template works again once the classes are back, so the failure
  // before was due to them and not to the template.
  dialog = Create(*ole);
  EXPECT_NE(nullptr, dialog);
  if (dialog) DestroyWindow(dialog);
}

}  // namespace
