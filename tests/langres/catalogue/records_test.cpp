// Catalogue check of tsqk24ru, record rows: choice and filter lists, code and key rows, property lists, export
// headers, the error code table, markup, templates, placeholders and barcode tables, each by the form its clients
// split it in.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "catalogue.h"

namespace qkcat {
namespace {

// Holds only the library and not the data files, because the expected numbers and forms of these
// rows are written into the tests themselves.
class Records : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.loaded()) << "LoadLibraryExW error " << lib.loadError(); }
  const std::wstring &S(int n) const { return lib[n]; }
  const Library &lib = Library::Get();
};

// Both ends belong to the range. Where a list has a closing row, last is the number of that row
// and not of the last value.
struct Range {
  int first;
  int last;
};

// The pattern has to cover the whole text, so callers need no anchors; a stray character at either
// end makes it false.
bool Matches(const std::wstring &s, const wchar_t *pattern) { return std::regex_match(s, std::wregex(pattern)); }

// The placeholder styles a text uses: printf (%s, %02d, %c), positional (%1, %1!d!) and braces ({0}).
struct Placeholders {
  bool printf = false;
  bool positional = false;
  bool braces = false;
};

// Reads each '%' as flags, digits, an optional precision and a conversion letter. "%02d" skips the
// flag 0, reads the digit 2 and meets d, so it is printf. "%1!d!" has one digit directly after the
// sign and then '!', so it is positional. One text can set several of the styles.
Placeholders PlaceholdersOf(const std::wstring &s) {
  Placeholders p;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != L'%') continue;
    // Both signs are passed over together. Otherwise the second sign of "%%1" would start a
    // placeholder "%1" that the text does not have.
    if (i + 1 < s.size() && s[i + 1] == L'%') {  // a literal percent sign
      ++i;
      continue;
    }
    // The zero test is needed because wcschr also finds the terminator of its flag string, so a
    // zero character inside a text would count as a flag.
    size_t j = i + 1;
    while (j < s.size() && s[j] != 0 && wcschr(L"-+ 0#", s[j])) ++j;
    // The start of the digits is kept to tell whether flags came before them: positional needs
    // exactly one digit right after the sign, so neither "%12" nor "%-1" qualifies.
    const size_t digitsAt = j;
    while (j < s.size() && iswdigit(s[j])) ++j;
    const size_t digits = j - digitsAt;
    // The digits are already counted, so a full stop that merely ends a sentence after "%1" does
    // not stop it from being positional.
    if (j < s.size() && s[j] == L'.') {
      ++j;
      while (j < s.size() && iswdigit(s[j])) ++j;
    }
    if (j < s.size() && (s[j] == L's' || s[j] == L'd' || s[j] == L'c'))
      p.printf = true;
    else if (digits == 1 && digitsAt == i + 1)
      p.positional = true;
  }
  // Only a single digit between the braces counts; "{0}" matches and "{10}" does not.
  p.braces = std::regex_search(s, std::wregex(L"\\{[0-9]\\}"));
  return p;
}

std::wstring Upper(const std::wstring &s) {
  std::wstring out(s.size(), L'\0');
  // The invariant locale keeps the result independent of the user's settings. Both lengths are
  // passed, so neither buffer needs a terminator, and simple uppercasing keeps the number of
  // characters.
  LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, s.data(), static_cast<int>(s.size()), &out[0],
               static_cast<int>(out.size()));
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// General designer texts.

TEST_F(Records, DesignerTagsAndTheTranslatorNote) {
  EXPECT_TRUE(StartsWith(S(19), L"@")) << Describe(19);
  EXPECT_TRUE(StartsWith(S(30), L"@")) << Describe(30);
  EXPECT_TRUE(PlaceholdersOf(S(22)).printf) << Describe(22);
  EXPECT_FALSE(HasCyrillic(S(23))) << Describe(23);
  EXPECT_NE(std::wstring::npos, S(23).find(L"22")) << "the note names the row it explains: " << Describe(23);
}

TEST_F(Records, ListRowsFillTheirColumns) {
  // Tabs separate the columns, so a tab lost or added in translation shows as a wrong count.
  const struct {
    int n;
    size_t columns;
  } lists[] = {{60, 3}, {61, 3}, {62, 3}, {63, 2}, {4040, 3}, {4041, 3}, {4226, 3}, {4741, 3}, {4948, 2}};
  for (const auto &l : lists) {
    const auto columns = Split(S(l.n), L'\t');
    EXPECT_EQ(l.columns, columns.size()) << Describe(l.n);
    for (const auto &c : columns) EXPECT_FALSE(c.empty()) << Describe(l.n);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Choice lists and file filter lists.

TEST_F(Records, ChoiceListsAreClosedByThreeDashes) {
  // The last number of each range is the "---" row: 1000 to 1005 means five values, 1000 to 1004,
  // and the end mark at 1005.
  const Range lists[] = {{1000, 1005}, {1010, 1017}, {1020, 1025}, {1040, 1047}, {2985, 2988}, {2990, 2993}};
  std::set<int> ends;
  for (const Range &l : lists) {
    for (int n = l.first; n < l.last; ++n) {
      EXPECT_TRUE(lib.Has(n)) << "choice list " << l.first << "-" << l.last << " has a gap at " << n;
      EXPECT_NE(L"---", S(n)) << "choice list " << l.first << "-" << l.last << " closed early at " << n;
    }
    EXPECT_EQ(L"---", S(l.last)) << Describe(l.last);
    ends.insert(l.last);
  }
  // The opposite check: a "---" that is not an expected end would cut a list short. Only the first
  // four lists lie in this range, so the ends 2988 and 2993 take no part.
  for (int n : lib.Numbers(1000, 1047))
    if (S(n) == L"---") {
      EXPECT_EQ(1u, ends.count(n)) << "a \"---\" outside the four lists at " << n;
    }
}

TEST_F(Records, FileFilterListsPairDescriptionsWithPatterns) {
  // Every row naming a pattern "(*." is a filter list; all of them end in "||" but the OLE container object's.
  const std::set<int> unclosed = {2206};
  size_t filters = 0;
  for (int n : lib.Numbers()) {
    if (S(n).find(L"(*.") == std::wstring::npos) continue;
    ++filters;
    bool closed = false;
    // Asking for more than 0 refuses both the -1 of fields that do not pair up and a list without
    // pairs.
    EXPECT_GT(FilterPairs(S(n), &closed), 0) << "fields do not pair up in " << Describe(n);
    EXPECT_EQ(unclosed.count(n) == 0, closed) << Describe(n);
  }
  EXPECT_GE(filters, 30u);

  // The loop above accepts any positive number of pairs; these rows have theirs fixed, so a pair
  // dropped together with its pattern is noticed here.
  const struct {
    int n;
    int pairs;
    bool closed;
  } telling[] = {{779, 1, true},  {2003, 2, true}, {2206, 1, false}, {4958, 3, true}, {9160, 2, true},
                 {9161, 2, true}, {9162, 2, true}, {9163, 2, true},  {9164, 2, true}, {41006, 2, true}};
  for (const auto &t : telling) {
    bool closed = false;
    EXPECT_EQ(t.pairs, FilterPairs(S(t.n), &closed)) << Describe(t.n);
    EXPECT_EQ(t.closed, closed) << Describe(t.n);
  }
  EXPECT_TRUE(EndsWith(S(2003), L"|*.zip||")) << "the second pair of " << Describe(2003) << " is the ZIP archive";
}

// ---------------------------------------------------------------------------------------------------------------
// Key rows.

// Rows of two parts around a separator: every number of the run holds one. (The character sets, project
// parameter keys and colour schemes are quoted whole in the data files.)
enum class Part { Latin, LowerLatin, Russian };
struct KeyedRun {
  int first;
  int last;
  wchar_t separator;
  // Latin only demands a head that is not empty and has no Cyrillic letter, while LowerLatin
  // demands the letters a to z throughout.
  Part head;              // the part before the separator
  const wchar_t *prefix;  // the head begins with it (or nullptr)
  // False means that the tail is not tested for Russian, not that it must be free of it.
  bool russianTail;       // the part after it is Russian
};

TEST_F(Records, KeyedRowsSplitIntoTwoParts) {
  const KeyedRun runs[] = {
      {3070, 3088, L':', Part::Latin, L"DXImageTransform.Microsoft.", true},  // page transition effects
      {3889, 3895, L':', Part::LowerLatin, nullptr, true},                    // animation keys
      {9111, 9113, L',', Part::Russian, nullptr, false},                      // conditions: caption, formula
      {10150, 10157, L':', Part::Russian, nullptr, true},                     // clipboard formats
  };
  for (const KeyedRun &r : runs) {
    for (int n = r.first; n <= r.last; ++n) {
      SCOPED_TRACE(Describe(n));
      const std::wstring &s = S(n);
      // Exactly one separator is a precondition of the split: with none, find would give npos and
      // the head and tail below would be meaningless.
      ASSERT_EQ(1u, CountOf(s, r.separator));
      const auto at = s.find(r.separator);
      const std::wstring head = s.substr(0, at), tail = s.substr(at + 1);
      EXPECT_FALSE(tail.empty());
      if (r.russianTail) {
        EXPECT_TRUE(HasCyrillic(tail));
      }
      if (r.prefix) {
        EXPECT_TRUE(StartsWith(head, r.prefix));
      }
      switch (r.head) {
        case Part::Latin: EXPECT_TRUE(!head.empty() && !HasCyrillic(head)); break;
        case Part::LowerLatin: EXPECT_TRUE(Matches(head, L"[a-z]+")); break;
        case Part::Russian: EXPECT_TRUE(HasCyrillic(head)); break;
      }
    }
  }
  // Its head is empty, which the pattern for lower-case heads refuses, so the run of animation
  // keys starts at 3889 and this row is tested alone.
  EXPECT_EQ(L":", S(3888)) << "the animation with empty key and caption";
  // The run above leaves the tails of these rows open, so the rule that a formula has no Cyrillic
  // letters is checked here, from the first comma on.
  for (int n = 9111; n <= 9113; ++n)
    EXPECT_FALSE(HasCyrillic(S(n).substr(S(n).find(L',') + 1))) << "formula of " << Describe(n);
}

TEST_F(Records, TextsThatStayUntranslated) {
  const Range runs[] = {{23, 23},       {3910, 3912},   {9162, 9162},   {10164, 10165}, {10300, 10344},
                        {34270, 34274}, {41100, 41102}, {41208, 41215}, {17957, 17957}};
  for (const Range &r : runs)
    for (int n = r.first; n <= r.last; ++n) {
      // Tested separately because an empty text has no Cyrillic letters either and would pass the
      // next check.
      EXPECT_TRUE(lib.Has(n)) << n;
      EXPECT_FALSE(HasCyrillic(S(n))) << Describe(n);
    }
  for (int n = 41100; n <= 41102; ++n) EXPECT_TRUE(StartsWith(S(n), L"tsvnQKPW.")) << Describe(n);
}

TEST_F(Records, TranslatorNotesStandInAngleBrackets) {
  const int notes[] = {3069,  3466,  3887,  4299,  4320,  10029, 10059, 10089, 10149, 10199, 10299, 10999,
                       11399, 11499, 17249, 17957, 23060, 34000, 34030, 34050, 34070, 34090, 34110};
  // Exactly one pair of brackets around the whole text, with no further bracket inside it.
  for (int n : notes) EXPECT_TRUE(Matches(S(n), L"<[^<>]+>")) << Describe(n);
}

// ---------------------------------------------------------------------------------------------------------------
// Property lists.

TEST_F(Records, PropertyListPairsNamesWithDescriptions) {
  // From 1302 on a row is a category (digit, full stop, caption) or a property name directly followed by its
  // description, which ends with a full stop.
  const std::vector<int> numbers = lib.Numbers(1302, 1799);
  // Steps over one row for a category and two for a property. With a category at 1302, a name at
  // 1303 and its description at 1304, the second pass checks both 1303 and 1304 and the third
  // starts behind them.
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (IsCategoryRow(S(n))) continue;
    SCOPED_TRACE("property name " + Describe(n));
    EXPECT_FALSE(EndsWith(S(n), L"."));
    // Numbers leaves out empty numbers, so the neighbour in the vector must also be the next
    // number. The check is fatal because after a missing description every later name and
    // description would be taken for the other.
    ASSERT_TRUE(i + 1 < numbers.size() && numbers[i + 1] == n + 1) << "no description after it";
    EXPECT_TRUE(EndsWith(S(n + 1), L".")) << Describe(n + 1);
    EXPECT_FALSE(IsCategoryRow(S(n + 1))) << Describe(n + 1);
    // Consumes the description; the loop's own step then moves on to the next name or category.
    ++i;
  }
}

TEST_F(Records, CategoryRowsCarryTheOrderingPrefix) {
  const Range runs[] = {{1302, 1302}, {1324, 1324}, {3000, 3000}, {3100, 3100}, {3200, 3200},
                        {3300, 3300}, {3420, 3420}, {3500, 3500}, {3850, 3850}, {4100, 4105},
                        {4500, 4506}, {5120, 5125}, {5200, 5204}, {5300, 5303}, {5440, 5440}};
  for (const Range &r : runs)
    for (int n = r.first; n <= r.last; ++n) EXPECT_TRUE(IsCategoryRow(S(n))) << Describe(n);
  // In the further property texts a category opens a run of properties: a name, then its description.
  for (int c : {3000, 3100, 3200, 3300, 3420, 3500, 3850}) {
    EXPECT_FALSE(EndsWith(S(c + 1), L".")) << "property name " << Describe(c + 1);
    EXPECT_TRUE(EndsWith(S(c + 2), L".")) << "its description " << Describe(c + 2);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Export modules.

TEST_F(Records, ExportHeadersAreFollowedByTheProducerName) {
  const std::set<int> headers = {2000, 2100, 2300, 2400, 2600, 2700, 2800, 2870, 2890, 2900, 2970};
  std::set<int> found;
  for (int n : lib.Numbers(2000, 2995))
    if (EndsWith(S(n), L"String-Resources:")) found.insert(n);
  // Comparing whole sets reports a header that is missing as well as one at an unexpected number.
  EXPECT_EQ(headers, found);

  const std::wstring producer = L"Tessvane\u00AE Vellox\u00AE Report Generator";
  std::set<int> producers;
  // Searches the whole library, not just the export modules, so a copy of the name anywhere else
  // fails the comparison below.
  for (int n : lib.Numbers())
    if (S(n) == producer) producers.insert(n);
  std::set<int> afterHeaders;
  for (int h : headers)
    if (h != 2970) afterHeaders.insert(h + 1);
  EXPECT_EQ(10u, afterHeaders.size());
  EXPECT_EQ(afterHeaders, producers)
      << "the producer name stands directly after each exporter's header, and only there";
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's error codes.

TEST_F(Records, ErrorCodeTableInRowOrder) {
  // The order is that of the rows, not of the values: -41 and -61 to -66 come after -1100. A new
  // row needs its code at the matching place here.
  const int codes[] = {-1,    -2,    -3,    -4,    -5,    -6,    -7,    -10,   -11,   -12,   -13,   -15,   -16,   -17,
                       -18,   -19,   -20,   -22,   -23,   -24,   -25,   -26,   -27,   -28,   -29,   -31,   -32,   -33,
                       -34,   -35,   -36,   -37,   -38,   -39,   -43,   -44,   -45,   -46,   -47,   -48,   -52,   -53,
                       -54,   -55,   -56,   -57,   -58,   -59,   -60,   -99,   -100,  -102,  -104,  -106,  -996,  -997,
                       -998,  -1000, -1001, -1002, -1003, -1004, -1005, -1006, -1007, -1008, -1009, -1010, -1011, -1012,
                       -1013, -1014, -1015, -1017, -1019, -1100, -41,   -61,   -62,   -63,   -64,   -65,   -66};
  const std::vector<int> numbers = lib.Numbers(9232, 9319);
  // The 83 codes are spread over 88 numbers, so rows are matched by position among the numbers in
  // use. The check is fatal because codes[i] would be read past its end if there were more rows
  // than codes.
  ASSERT_EQ(sizeof codes / sizeof codes[0], numbers.size());
  // The code is negative and has no leading zero, and the text after the equals sign must not be
  // empty.
  const std::wregex row(L"(-[1-9][0-9]*)=(.+)");
  for (size_t i = 0; i < numbers.size(); ++i) {
    std::wsmatch m;
    const std::wstring &s = S(numbers[i]);
    ASSERT_TRUE(std::regex_match(s, m, row)) << Describe(numbers[i]);
    EXPECT_EQ(codes[i], std::stoi(m[1].str())) << Describe(numbers[i]);
    EXPECT_TRUE(HasCyrillic(m[2].str())) << Describe(numbers[i]);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's text markup and string references.

TEST_F(Records, EngineMarkupRows) {
  // The message row 9050: items separated by '~', each a known code.
  const wchar_t *const codes[] = {L".xIf", L".sb:", L".s:", L".b:", L".tc", L".f", L".l"};
  for (const auto &item : Split(S(9050), L'~')) {
    bool known = false;
    for (const wchar_t *c : codes) known = known || StartsWith(item, c);
    EXPECT_TRUE(known) << "item \"" << U8(item) << "\" of " << Describe(9050);
  }
  EXPECT_NE(std::wstring::npos, S(9050).find(L".s:#9051"));
  EXPECT_TRUE(lib.Has(9051));
  EXPECT_TRUE(lib.Has(9502) && lib.Has(9503)) << "a dialog shows them through .s:#9502~.s:#9503~.xIf";

  // Chart types: caption, '|', then the fixed markup naming two strings.
  const std::wregex chartType(L"[^|~]+\\|\\.sb:#([0-9]+)~\\.l~\\.s:#([0-9]+)~\\.xIf");
  for (const Range &r : {Range{4459, 4479}, Range{5410, 5419}})
    for (int n = r.first; n <= r.last; ++n) {
      std::wsmatch m;
      // The match results point into the text they were made from, so it is bound by reference to
      // the library's own string, which outlives them.
      const std::wstring &s = S(n);
      ASSERT_TRUE(std::regex_match(s, m, chartType)) << Describe(n);
      EXPECT_TRUE(lib.Has(std::stoi(m[1].str()))) << Describe(n);
      EXPECT_TRUE(lib.Has(std::stoi(m[2].str()))) << Describe(n);
    }
  // The same markup must not turn up elsewhere in these two areas, so moving or extending a chart
  // type run means changing its limits here as well as above.
  for (const Range &area : {Range{4000, 4999}, Range{5006, 5496}})
    for (int n : lib.Numbers(area.first, area.last))
      if ((n < 4459 || n > 4479) && (n < 5410 || n > 5419)) {
        EXPECT_EQ(std::wstring::npos, S(n).find(L"|.sb:"))
            << "chart type markup outside the chart types: " << Describe(n);
      }
}

TEST_F(Records, AggregateFunctionsAndChartLabelPresets) {
  // Three fields: a Russian caption, a text that must keep its "%1", and a key in Latin capitals
  // that is not translated.
  for (int n = 4300; n <= 4310; ++n) {
    const auto f = Split(S(n), L'|');
    ASSERT_EQ(3u, f.size()) << Describe(n);
    EXPECT_TRUE(HasCyrillic(f[0])) << Describe(n);
    EXPECT_NE(std::wstring::npos, f[1].find(L"%1")) << Describe(n);
    EXPECT_TRUE(Matches(f[2], L"[A-Z]+")) << Describe(n);
  }

  // Section keys are single texts between the preset rows. A preset has three fields, the last of
  // them "#" and a number, while 4321 to 4323 have only two.
  const std::set<int> sections = {4330, 4340, 4350, 4360, 4370, 4380, 4390};
  for (int n = 4321; n <= 4323; ++n) EXPECT_EQ(2u, Split(S(n), L'~').size()) << Describe(n);
  for (int n : lib.Numbers(4324, 4393)) {
    if (sections.count(n)) {
      EXPECT_EQ(0u, CountOf(S(n), L'~')) << "section key " << Describe(n);
      continue;
    }
    const auto f = Split(S(n), L'~');
    ASSERT_EQ(3u, f.size()) << Describe(n);
    EXPECT_FALSE(f[0].empty() || f[1].empty()) << Describe(n);
    EXPECT_TRUE(Matches(f[2], L"#[0-9]+")) << Describe(n);
  }
  // The loop above visits only numbers in use and would pass over a missing section key, so their
  // presence is checked here.
  for (int s : sections) EXPECT_TRUE(lib.Has(s)) << "section key " << s;
}

TEST_F(Records, ChartValueFormulasHaveOneTab) {
  for (int n : lib.Numbers(5006, 5103)) {
    const auto f = Split(S(n), L'\t');
    ASSERT_EQ(2u, f.size()) << Describe(n);
    EXPECT_TRUE(HasCyrillic(f[1])) << Describe(n);
    std::wstring unquoted;  // the formula without its quoted texts
    // Holds the character that opened the quoted text, and only the same one closes it. In "a'b"+x
    // the apostrophe is therefore part of the text, and just +x is left as formula.
    wchar_t quote = 0;
    for (wchar_t c : f[0]) {
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == L'\'' || c == L'"') {
        quote = c;
      } else {
        unquoted += c;
      }
    }
    EXPECT_FALSE(HasCyrillic(unquoted)) << Describe(n);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Placeholders.

TEST_F(Records, PlaceholderStylesByArea) {
  for (int n : lib.Numbers(4400, 4428)) {
    const Placeholders p = PlaceholdersOf(S(n));
    EXPECT_FALSE(p.printf) << "object messages fill by position only: " << Describe(n);
  }
  for (int n : lib.Numbers(33440, 33485)) {
    const Placeholders p = PlaceholdersOf(S(n));
    EXPECT_FALSE(p.printf || p.positional) << "web designer texts use {0} only: " << Describe(n);
  }
  // Shows that the braces are really in use, since the loop above would also pass if the texts had
  // lost all their placeholders.
  EXPECT_TRUE(PlaceholdersOf(S(33447)).braces);
  for (int n : {18005, 18006, 66, 9081, 4414}) EXPECT_TRUE(PlaceholdersOf(S(n)).positional) << Describe(n);
  for (int n : {3, 22, 763}) EXPECT_TRUE(PlaceholdersOf(S(n)).printf) << Describe(n);
}

// ---------------------------------------------------------------------------------------------------------------
// Format templates and format choice lists.

TEST_F(Records, FormatTemplates) {
  for (int n : lib.Numbers(17140, 17189))
    EXPECT_NE(std::wstring::npos, S(n).find(L'%')) << "date template " << Describe(n);
  // Finding no other character means that the row consists of template characters alone, so a
  // letter or digit from a translation fails.
  for (int n : lib.Numbers(17200, 17226))
    EXPECT_EQ(std::wstring::npos, S(n).find_first_not_of(L"?&#$,.-+()% ")) << "number template " << Describe(n);
  // The part after '~' is optional. If present it is Russian, and the template before it must have
  // no Cyrillic letters.
  for (int n : lib.Numbers(17250, 17267)) {
    EXPECT_TRUE(StartsWith(S(n), L"%")) << "time template " << Describe(n);
    const auto f = Split(S(n), L'~');
    EXPECT_LE(f.size(), 2u) << Describe(n);
    if (f.size() == 2) {
      EXPECT_TRUE(HasCyrillic(f[1]) && !HasCyrillic(f[0])) << Describe(n);
    }
  }
}

TEST_F(Records, CountedFormatListsHoldTheirCount) {
  const std::set<int> countRows = {17800, 17804, 17808, 17813, 17818};
  const std::wregex countRow(L"([0-9]+) \\(number of described formulas\\)");
  // A name, an equals sign and one text in double quotes that fills the rest of the row.
  const std::wregex formatRow(L"[^=]+=\"[^\"]+\"");
  std::set<int> found;
  for (int n : lib.Numbers(17320, 17999))
    if (S(n).find(L"(number of described formulas)") != std::wstring::npos) found.insert(n);
  EXPECT_EQ(countRows, found);
  for (int c : countRows) {
    std::wsmatch m;
    ASSERT_TRUE(std::regex_match(S(c), m, countRow)) << Describe(c);
    const int count = std::stoi(m[1].str());
    EXPECT_GT(count, 0) << Describe(c);
    // The count row's own number decides which rows are formats: if 17800 said 3, these would be
    // 17801 to 17803.
    for (int n = c + 1; n <= c + count; ++n) EXPECT_TRUE(std::regex_match(S(n), formatRow)) << Describe(n);
    // Catches a count that is too small: the row after the last counted one must be empty or the
    // count row of the next list. In the same example that is 17804.
    EXPECT_TRUE(!lib.Has(c + count + 1) || countRows.count(c + count + 1))
        << "after the list of " << c << ": " << Describe(c + count + 1);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Message box buttons and Gantt sample data.

TEST_F(Records, ButtonAccessKeysDifferWithinEachSet) {
  // The access key of a caption: the letter after a single '&' ("&&" is a literal ampersand).
  auto keyOf = [&](int n, int *keys) {
    const std::wstring &s = S(n);
    *keys = 0;
    wchar_t key = 0;
    // Stops one character early, so s[i + 1] exists and an ampersand at the very end is no access
    // key.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i] != L'&') continue;
      if (s[i + 1] == L'&') {
        ++i;
        continue;
      }
      ++*keys;
      // Folded to upper case so that "&a" and "&A" count as the same key within a set.
      key = Upper(s.substr(i + 1, 1))[0];
    }
    return key;
  };
  for (int n = 17321; n <= 17333; ++n) {
    int keys = 0;
    keyOf(n, &keys);
    EXPECT_LE(keys, 1) << Describe(n);
  }
  // Each set must have distinct keys, but a button may belong to several sets. 17322 is in three
  // of them, so a new key for it must differ from those of 17324, 17326, 17327, 17330 and 17331.
  const std::vector<std::vector<int>> sets = {
      {17323, 17324, 17325}, {17326, 17327, 17322}, {17324, 17322}, {17322, 17330, 17331}};
  for (const auto &set : sets) {
    std::set<wchar_t> seen;
    for (int n : set) {
      int keys = 0;
      const wchar_t key = keyOf(n, &keys);
      ASSERT_EQ(1, keys) << Describe(n);
      EXPECT_TRUE(seen.insert(key).second) << "access key of " << Describe(n) << " used twice in its set";
    }
  }
}

TEST_F(Records, GanttSampleData) {
  EXPECT_TRUE(Matches(S(17957), L"<[^<>]+>")) << Describe(17957);
  for (int n = 17958; n <= 17960; ++n) {
    const auto f = Split(S(n), L'|');
    ASSERT_EQ(6u, f.size()) << Describe(n);
    // The pattern has no repetition, so the first field is exactly one digit; the fifth may be
    // empty but otherwise holds only digits.
    EXPECT_TRUE(Matches(f[0], L"[0-9]")) << Describe(n);
    EXPECT_FALSE(f[1].empty()) << Describe(n);
    EXPECT_TRUE(f[4].empty() || IsDigits(f[4])) << Describe(n);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Formula template lists.

TEST_F(Records, FormulaTemplateListsRunFromTheNoteToTheEndMarker) {
  const std::wstring note = L"<do not translate the formula before the first '|'!>";
  const Range lists[] = {{34000, 34007}, {34030, 34035}, {34050, 34054}, {34070, 34074},
                         {34090, 34092}, {34110, 34114}, {23060, 23062}};
  std::set<int> ends;
  for (const Range &l : lists) {
    EXPECT_EQ(U8(note), U8(S(l.first))) << l.first;
    EXPECT_EQ("<end of list>", U8(S(l.last))) << l.last;
    ends.insert(l.last);
    // Only the rows between the note and the end marker are templates; the shortest lists, such as
    // 34090 to 34092, have a single one.
    for (int n = l.first + 1; n < l.last; ++n) {
      const auto f = Split(S(n), L'|');
      ASSERT_EQ(3u, f.size()) << Describe(n);
      EXPECT_NE(std::wstring::npos, f[0].find(L"%1")) << Describe(n);
      EXPECT_FALSE(f[1].empty() || f[2].empty()) << Describe(n);
    }
  }
  // The second range covers all six lists from 34000 on and the numbers between them, so an end
  // marker left behind in a gap is found too.
  for (const Range &area : {Range{23060, 23062}, Range{34000, 34274}})
    for (int n : lib.Numbers(area.first, area.last))
      if (S(n) == L"<end of list>") {
        EXPECT_EQ(1u, ends.count(n)) << "end marker outside a list at " << n;
      }
}

// ---------------------------------------------------------------------------------------------------------------
// Barcodes.

TEST_F(Records, BarcodeFormatsAndKeywords) {
  // name;name:allowed content:allowed characters
  // The formats of 10200 to 10245 may leave a number free; the two-dimensional ones fill 41200 to 41207.
  for (int n = 41200; n <= 41207; ++n) EXPECT_TRUE(lib.Has(n)) << n;
  for (const Range &r : {Range{10200, 10245}, Range{41200, 41207}})
    for (int n : lib.Numbers(r.first, r.last)) {
      // Three fields mean exactly two colons, so no name or character list in these rows can
      // contain a colon itself.
      const auto f = Split(S(n), L':');
      ASSERT_EQ(3u, f.size()) << Describe(n);
      for (const auto &field : f) EXPECT_FALSE(field.empty()) << Describe(n);
      for (const auto &name : Split(f[0], L';')) EXPECT_FALSE(name.empty()) << Describe(n);
    }
  // Shared by all rows of the run, so a keyword may not come back in another row either.
  std::set<std::wstring> keywords;
  for (int n = 10300; n <= 10344; ++n)
    for (const auto &k : Split(S(n), L';')) {
      EXPECT_TRUE(Matches(k, L"[A-Z0-9+-]+")) << "keyword \"" << U8(k) << "\" in " << Describe(n);
      EXPECT_TRUE(keywords.insert(k).second) << "keyword \"" << U8(k) << "\" again in " << Describe(n);
    }
  // Letters or digits, a slash, and a number that must have a decimal point: "X1/2.5" fits and
  // "X1/2" does not.
  for (int n = 41208; n <= 41215; ++n) EXPECT_TRUE(Matches(S(n), L"[A-Za-z0-9]+/[0-9]+\\.[0-9]+")) << Describe(n);
}

TEST_F(Records, TwoDimensionalBarcodeOptionGroups) {
  const std::set<int> groups = {41220, 41250, 41270, 41300, 41330, 41350, 41365, 41375};
  std::set<int> found;
  const std::vector<int> numbers = lib.Numbers(41220, 41385);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (StartsWith(S(n), L"Опции ")) found.insert(n);
    if (S(n) != L"---") continue;
    // A "---" closes a run of choice values: the row before it is a value, not a group title or another "---".
    ASSERT_GT(i, 0u);
    // The check above makes this index valid: i is unsigned, and i - 1 would wrap round if the
    // first row were a "---".
    const int before = numbers[i - 1];
    EXPECT_EQ(n - 1, before) << "gap before the closing row " << n;
    EXPECT_NE(L"---", S(before)) << n;
    EXPECT_FALSE(StartsWith(S(before), L"Опции ")) << n;
  }
  // Group titles are recognised by their first word, so a title translated differently is missing
  // from found and fails here.
  EXPECT_EQ(groups, found);
}

// ---------------------------------------------------------------------------------------------------------------
// The HTML object's block.

TEST_F(Records, HtmlObjectBlock) {
  for (int n = 41000; n <= 41007; ++n) EXPECT_TRUE(lib.Has(n)) << n;
  // The numbers on either side must be empty, which limits the run to exactly the eight strings
  // 41000 to 41007.
  EXPECT_FALSE(lib.Has(40999));
  EXPECT_FALSE(lib.Has(41008));
}

}  // namespace
}  // namespace qkcat
