// Catalogue check of tsqk24ru, whole-catalogue part: the data files, the area table, counts, totals and blocks,
// every quoted row, lengths, control characters and string references.
#include "catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace qkcat {
namespace {

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << "LoadLibraryExW of the language library failed, error " << lib.loadError();
  }
  const Library &lib = Library::Get();
  const Data &data = Data::Get();
};

// True when the library holds any ribbon text. The ribbon areas are then checked like every other area, so a
// library with only part of the ribbon texts fails on their counts.
bool RibbonPresent() {
  for (const Area &a : Data::Get().table)
    if (a.ribbon && !Library::Get().Numbers(a.first, a.last).empty()) return true;
  return false;
}

const Area *AreaOf(int n) {
  for (const Area &a : Data::Get().table)
    if (n >= a.first && n <= a.last) return &a;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The data files.

TEST(CatalogueData, FilesAreWellFormed) {
  const Data &data = Data::Get();
  EXPECT_GE(data.files, 14) << "areas.txt and the data files of the areas";
  for (const std::string &e : data.errors) ADD_FAILURE() << e;
  EXPECT_FALSE(data.table.empty()) << "areas.txt holds no table record";
}

TEST(CatalogueData, AreaTableAddsUpAndTheDataFilesCoverIt) {
  const Data &data = Data::Get();
  ASSERT_FALSE(data.table.empty());
  int all = 0, withoutRibbon = 0;
  std::set<int> ribbonBlocks, otherBlocks;
  for (size_t i = 0; i < data.table.size(); ++i) {
    const Area &a = data.table[i];
    if (i > 0) {
      EXPECT_GT(a.first, data.table[i - 1].last) << a.where << ": areas overlap";
    }
    all += a.count;
    if (!a.ribbon) withoutRibbon += a.count;
    for (int b = a.first / 16; b <= a.last / 16; ++b) (a.ribbon ? ribbonBlocks : otherBlocks).insert(b);
  }
  EXPECT_EQ(kStrings, all);
  EXPECT_EQ(kStringsWithoutRibbon, withoutRibbon);
  EXPECT_EQ(kStrings - kStringsWithoutRibbon, all - withoutRibbon);
  // Every block of the ribbon ranges holds ribbon texts, and no block is shared with another area: the ribbon
  // texts account for exactly the difference in blocks.
  EXPECT_EQ(static_cast<size_t>(kBlocks - kBlocksWithoutRibbon), ribbonBlocks.size());
  for (int b : ribbonBlocks) EXPECT_EQ(0u, otherBlocks.count(b)) << "block of 16 from " << b * 16 << " is shared";

  // The area records of the data files: each one is an area of the table, and every area but the ribbon ones
  // has one.
  std::set<int> covered;
  for (const Area &r : data.areas) {
    const auto t =
        std::find_if(data.table.begin(), data.table.end(), [&](const Area &a) { return a.first == r.first; });
    if (t == data.table.end()) {
      ADD_FAILURE() << r.where << ": area " << r.first << "-" << r.last << " is not in the area table";
      continue;
    }
    EXPECT_EQ(t->last, r.last) << r.where;
    EXPECT_EQ(t->count, r.count) << r.where;
    EXPECT_TRUE(covered.insert(r.first).second) << r.where << ": area " << r.first << " recorded twice";
  }
  for (const Area &a : data.table)
    if (!a.ribbon) {
      EXPECT_EQ(1u, covered.count(a.first)) << a.where << ": no data file checks area " << a.first << "-" << a.last;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Counts, totals and blocks.

TEST_F(Catalogue, EveryStringLiesInAnArea) {
  for (int n : lib.Numbers()) EXPECT_NE(nullptr, AreaOf(n)) << "stray " << Describe(n);
}

TEST_F(Catalogue, EachAreaHoldsItsCount) {
  const bool ribbon = RibbonPresent();
  for (const Area &a : data.table) {
    if (a.ribbon && !ribbon) continue;
    EXPECT_EQ(static_cast<size_t>(a.count), lib.Numbers(a.first, a.last).size())
        << "area " << a.first << "-" << a.last << " (" << a.where << ")";
  }
}

TEST_F(Catalogue, TotalsAndBlocksWithOrWithoutTheRibbonTexts) {
  // The only allowed difference between the two states is the ribbon texts of their own two files.
  const bool ribbon = RibbonPresent();
  SCOPED_TRACE(ribbon ? "library with the ribbon texts" : "library without the ribbon texts");
  const std::vector<int> numbers = lib.Numbers();
  EXPECT_EQ(static_cast<size_t>(ribbon ? kStrings : kStringsWithoutRibbon), numbers.size());
  EXPECT_EQ(static_cast<size_t>(ribbon ? kBlocks : kBlocksWithoutRibbon), lib.blocks().size());

  ASSERT_FALSE(numbers.empty());
  EXPECT_GE(numbers.front(), 1) << "strings are numbered from 1";
  // The blocks that the resource directory lists are exactly those that hold a string: no block of empty
  // strings only (an empty text written into a script makes one).
  std::set<int> holding;
  for (int n : numbers) holding.insert(n / 16 + 1);
  EXPECT_EQ(holding, lib.blocks());
}

// ---------------------------------------------------------------------------------------------------------------
// Texts.

TEST_F(Catalogue, QuotedRowsReadExactly) {
  EXPECT_FALSE(data.rows.empty());
  for (const auto &[n, row] : data.rows) EXPECT_EQ(Shown(row.text), Shown(lib[n])) << row.where << ": string " << n;
}

TEST_F(Catalogue, EmptyRecordsReadEmpty) {
  for (const auto &[n, where] : data.empties) EXPECT_FALSE(lib.Has(n)) << where << ": " << Describe(n);
}

TEST_F(Catalogue, LengthsAreAtMost255ExceptTheLongestRow) {
  for (int n : lib.Numbers()) {
    if (n == kLongestRow)
      EXPECT_EQ(kLongestRowLength, lib[n].size()) << Describe(n);
    else
      EXPECT_LE(lib[n].size(), kMaxLength) << Describe(n);
  }
  // A client reading into 256 units gets the first 255 characters.
  wchar_t buffer[256];
  ASSERT_EQ(255, LoadStringW(lib.module(), kLongestRow, buffer, 256));
  EXPECT_EQ(lib[kLongestRow].substr(0, 255), std::wstring(buffer, 255));
}

TEST_F(Catalogue, ControlCharactersAreTabsLineBreaksAndTwoCarriageReturns) {
  std::set<int> withCr, quotedWithCr;
  for (const auto &[n, row] : data.rows)
    if (row.text.find(L'\r') != std::wstring::npos) quotedWithCr.insert(n);
  size_t tabs = 0, breaks = 0;
  for (int n : lib.Numbers()) {
    const std::wstring &s = lib[n];
    for (size_t i = 0; i < s.size(); ++i) {
      const wchar_t c = s[i];
      if (c == L'\t') ++tabs;
      if (c == L'\n') ++breaks;
      if (c == L'\r') {
        withCr.insert(n);
        EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == L'\n')
            << "carriage return without a line break after it in " << Describe(n);
      } else if (c < 0x20 && c != L'\t' && c != L'\n') {
        ADD_FAILURE() << "control character " << static_cast<unsigned>(c) << " in " << Describe(n);
      }
    }
  }
  EXPECT_GT(tabs, 0u);
  EXPECT_GT(breaks, 0u);
  EXPECT_EQ(2u, withCr.size());
  EXPECT_EQ(quotedWithCr, withCr) << "the rows with a carriage return are quoted in the data files";
}

TEST_F(Catalogue, NoStrayBlanksLeftoverEscapesOrMisreadCharacters) {
  for (int n : lib.Numbers()) {
    const std::wstring &s = lib[n];
    EXPECT_TRUE(s.find_first_of(L" \t\r\n") != 0 && s.find_last_of(L" \t\r\n") != s.size() - 1)
        << "white space at an end of " << Describe(n);
    // A doubled backslash in a script leaves a backslash and an "n" or "t" instead of the control character.
    // Backslashes stand in paths, regular expressions and RTF control words (rtf1, b0), never before n or t.
    EXPECT_EQ(std::wstring::npos, s.find(L"\\n")) << Describe(n);
    EXPECT_EQ(std::wstring::npos, s.find(L"\\t")) << Describe(n);
    // A UTF-8 script compiled with another code page turns every Cyrillic letter into U+00D0 or U+00D1 and a
    // second character; bytes that no code page maps come out as U+FFFD.
    for (wchar_t c : s) {
      EXPECT_TRUE(c != 0xFFFD && c != 0x00D0 && c != 0x00D1 && !(c >= 0x80 && c <= 0x9F))
          << "misread character U+" << std::hex << static_cast<unsigned>(c) << std::dec << " in " << Describe(n);
    }
  }
}

TEST_F(Catalogue, StringReferencesPointAtStrings) {
  // "#" and a number after the markup codes .s: and .sb:, or as a field after "~", names another string.
  const std::wregex reference(L"(?:\\.sb?:|~)#(\\d+)");
  size_t seen = 0;
  for (int n : lib.Numbers()) {
    const std::wstring &s = lib[n];
    for (std::wsregex_iterator it(s.begin(), s.end(), reference), end; it != end; ++it) {
      const int target = std::stoi((*it)[1].str());
      ++seen;
      EXPECT_NE(n, target) << Describe(n);
      EXPECT_TRUE(lib.Has(target)) << Describe(n) << " refers to the empty string " << target;
    }
  }
  EXPECT_GT(seen, 50u);
}

}  // namespace
}  // namespace qkcat
