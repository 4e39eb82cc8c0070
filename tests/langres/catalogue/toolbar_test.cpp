// Catalogue check of tsqk24ru, toolbar definitions (29879 to 31092): title, order and item rows of each toolbar.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "catalogue.h"

namespace qkcat {
namespace {

// Checks the toolbar rows of the string catalogue against two tables written out here, one of
// toolbars with their row numbers and one of item classes with their styles and counts. The first
// test compares the tabled numbers with the rows present in the area, and the later tests walk the
// same ranges through kToolbars. An item is either "-" for a separator or a colon followed by
// fields parted by "@", which the item and image tests split themselves. The fixture reads through
// one shared Library and keeps no state between tests, so their order does not matter.
struct Toolbar {
  int title;
  int order;  // 0: none
  int firstItem;
  int lastItem;
};

// A toolbar with an order row takes title - 1 for it: 29999 has its order in 29998 and its 13
// items in 30000 to 30012. A new item row must widen the range here as well as raise a count
// below.
const Toolbar kToolbars[] = {
    {29879, 0, 29880, 29880},     {29999, 29998, 30000, 30012}, {30199, 30198, 30200, 30245},
    {30399, 30398, 30400, 30431}, {30449, 30448, 30450, 30481}, {30499, 30498, 30500, 30515},
    {30599, 0, 30600, 30602},     {30799, 0, 30800, 30812},     {30999, 0, 31000, 31007},
    {31019, 0, 31020, 31023},     {31039, 0, 31040, 31046},     {31059, 0, 31060, 31069},
    {31079, 0, 31080, 31083},     {31089, 0, 31090, 31092},
};

// The classes of toolbar items, the style numbers each may carry, how many items use it and whether it is an
// input control (which takes an input number and a width).
struct ItemClass {
  const wchar_t *name;
  std::set<unsigned long> styles;
  size_t items;
  bool input;
};
// A class is matched by its exact name and a style by the whole number, so a new combination of
// bits needs its own entry: 33280 is 32768 + 512 and therefore counts as a right-button style.
const ItemClass kClasses[] = {
    {L"tsvnButton", {0, 512, 32768, 33280}, 141, false},
    {L"Combobox", {0, 66, 2097218}, 6, true},
    {L"EDIT", {128}, 2, true},
};
// The ranges above span 192 item rows, which is 141 + 6 + 2 classed items and these 43 separators.
constexpr size_t kSeparators = 43;
constexpr unsigned long kRightButton = 32768;  // style bit: a second action on the right mouse button

class Toolbars : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.loaded()) << "LoadLibraryExW error " << lib.loadError(); }
  const std::wstring &S(int n) const { return lib[n]; }
  const Library &lib = Library::Get();
};

TEST_F(Toolbars, EveryRowOfTheAreaIsATitleAnOrderRowOrAnItem) {
  std::set<int> expected;
  for (const Toolbar &t : kToolbars) {
    SCOPED_TRACE("toolbar " + Describe(t.title));
    EXPECT_TRUE(lib.Has(t.title));
    EXPECT_EQ(std::wstring::npos, S(t.title).find_first_of(L"@:|")) << "a title is a plain caption";
    expected.insert(t.title);
    if (t.order) {
      EXPECT_EQ(t.title - 1, t.order);
      expected.insert(t.order);
    } else {
      EXPECT_FALSE(lib.Has(t.title - 1)) << "nothing stands directly before a title without an order row: "
                                         << Describe(t.title - 1);
    }
    EXPECT_EQ(t.title + 1, t.firstItem) << "the items follow the title directly";
    for (int n = t.firstItem; n <= t.lastItem; ++n) {
      EXPECT_TRUE(lib.Has(n)) << "item " << n;
      expected.insert(n);
    }
  }
  // Comparing whole sets catches a row outside the table as well as a tabled row that is absent.
  const std::vector<int> numbers = lib.Numbers(29879, 31092);
  EXPECT_EQ(expected, std::set<int>(numbers.begin(), numbers.end()));
}

TEST_F(Toolbars, ItemRowsHaveTheirFields) {
  std::map<std::wstring, size_t> perClass;
  size_t separators = 0;
  for (const Toolbar &t : kToolbars)
    for (int n = t.firstItem; n <= t.lastItem; ++n) {
      SCOPED_TRACE(Describe(n));
      const std::wstring &s = S(n);
      if (s == L"-") {
        ++separators;
        continue;
      }
      // An ASSERT ends the whole test, so after a malformed row the totals at the end are not
      // checked.
      ASSERT_TRUE(StartsWith(s, L":"));
      const auto f = Split(s.substr(1), L'@');
      ASSERT_TRUE(f.size() == 5 || f.size() == 6) << f.size() << " fields";
      const std::wstring &tooltip = f[0], &image = f[1], &cls = f[2], &style = f[3], &action = f[4];
      EXPECT_FALSE(tooltip.empty());
      EXPECT_LE(CountOf(tooltip, L'\n'), 1u);
      EXPECT_LE(CountOf(tooltip, L'~'), 1u);
      EXPECT_TRUE(IsDigits(image));
      ASSERT_TRUE(IsDigits(style));
      // One letter and at least one character after it, because the checks below read action[0]
      // and the digits from position 1.
      ASSERT_GE(action.size(), 2u);
      EXPECT_TRUE(IsDigits(action.substr(1)));

      const ItemClass *c = nullptr;
      for (const ItemClass &k : kClasses)
        if (cls == k.name) c = &k;
      ASSERT_NE(nullptr, c) << "class " << U8(cls);
      ++perClass[cls];
      const unsigned long styleNumber = std::stoul(style);
      EXPECT_EQ(1u, c->styles.count(styleNumber)) << "style " << styleNumber;
      EXPECT_EQ(c->input ? L'I' : L'M', action[0]) << "buttons run a command (M), input controls name an input (I)";
      EXPECT_EQ(c->input ? 6u : 5u, f.size()) << "only input controls carry a width";
      if (f.size() == 6) {
        EXPECT_TRUE(IsDigits(f[5]) && f[5] != L"0");
      }
      // A second tooltip line names the right mouse button's action, which only right-button styles have.
      EXPECT_EQ((styleNumber & kRightButton) != 0, tooltip.find(L'\n') != std::wstring::npos);
    }
  // Looking up a class that had no items yields 0, so a class that vanished shows as a wrong
  // count.
  for (const ItemClass &k : kClasses) EXPECT_EQ(k.items, perClass[k.name]) << U8(k.name);
  EXPECT_EQ(kSeparators, separators);
}

// Image numbers are shared with the image buttons of the dialog templates; an item showing one of these images
// performs that image's action, which its tooltip names first.
TEST_F(Toolbars, SharedImagesShowTheirAction) {
  const std::map<std::wstring, std::wstring> actions = {
      {L"28", L"Нов"},      {L"41", L"Открыть"}, {L"79", L"Вырезать"}, {L"80", L"Копировать"},   {L"81", L"Вставить"},
      {L"82", L"Отменить"}, {L"142", L"Жирный"}, {L"143", L"Курсив"},  {L"144", L"Подчеркнутый"}};
  std::set<std::wstring> seen;
  for (const Toolbar &t : kToolbars)
    for (int n = t.firstItem; n <= t.lastItem; ++n) {
      if (!StartsWith(S(n), L":")) continue;
      const auto f = Split(S(n).substr(1), L'@');
      if (f.size() < 2) continue;  // reported by ItemRowsHaveTheirFields
      const auto a = actions.find(f[1]);
      if (a == actions.end()) continue;
      seen.insert(a->first);
      EXPECT_TRUE(StartsWith(f[0], a->second)) << "image " << U8(a->first) << ": " << Describe(n);
    }
  EXPECT_EQ(actions.size(), seen.size()) << "every shared image is on some toolbar";
}

TEST_F(Toolbars, OrderRowsListItemIndicesOnce) {
  for (const Toolbar &t : kToolbars) {
    if (!t.order) continue;
    SCOPED_TRACE(Describe(t.order));
    // Indices count from 0: the 13 items of toolbar 29999 allow 0 to 12. An order row may leave
    // items out, since the loop tests range and repetition but not completeness.
    const int items = t.lastItem - t.firstItem + 1;
    std::set<int> seen;
    for (const auto &index : Split(S(t.order), L'|')) {
      ASSERT_TRUE(IsDigits(index)) << "\"" << U8(index) << "\"";
      const int i = std::stoi(index);
      EXPECT_LT(i, items);
      EXPECT_TRUE(seen.insert(i).second) << "index " << i << " twice";
    }
  }
}

}  // namespace
}  // namespace qkcat
