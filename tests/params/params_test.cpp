// Tests of TParamList (block format on an IStream), GetString and MyLoadStr.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "qkstream.h"
#include "stparam.h"
#include "sttools.h"

namespace {

// Checks the byte format that TParamList writes and reads: values in the ANSI code page, each
// closed by 0x17, with a 0 byte after the last. Lists built by Of go through SaveToStream and are
// compared byte by byte, while LoadFromStream gets hand-made blocks, whole and damaged, and is
// checked for fields, offset and length. The rules for cutting fields and loading strings are
// tested after that. kEOF is what a field beyond the stored ones reads as, which keeps it apart
// from a field that is present but empty. Results depend on the process's code page, so the
// double-byte tests skip themselves unless it is 932.
const std::wstring kEOF = L"<@EOF@>";

std::string Saved(const TParamList &list) {
  auto s = StreamOf("");
  list.SaveToStream(s.Get());
  return BytesOf(s.Get());
}

TParamList Of(std::initializer_list<const wchar_t *> items) {
  TParamList l;
  for (auto i : items) l.Add(i);
  return l;
}

// The literals are split after \x17 because a hex escape takes every hex digit that follows:
// "\x171" would be one character. The length 7 is given explicitly and the 0 byte appended, since
// a std::string made from a bare literal ends before the first 0.
TEST(ParamBlock, WritesItemsEachFollowedBySeparatorThenNul) {
  EXPECT_EQ(std::string("2\x17"
                        "1\x17"
                        "ab\x17",
                        7) +
                '\0',
            Saved(Of({L"2", L"1", L"ab"})));
  // An empty list still writes its terminator, so its block is one byte long.
  EXPECT_EQ(std::string(1, '\0'), Saved(TParamList()));
}

// Saving neither rewinds nor truncates first: from position 1 the three bytes 7, 0x17, 0 replace
// "yz" and lengthen the stream to four bytes, with the x kept.
TEST(ParamBlock, WritesAtTheCurrentPosition) {
  auto s = StreamOf("xyz");
  LARGE_INTEGER one;
  one.QuadPart = 1;
  s->Seek(one, STREAM_SEEK_SET, nullptr);
  Of({L"7"}).SaveToStream(s.Get());
  EXPECT_EQ(std::string("x7\x17", 3) + '\0', BytesOf(s.Get()));
}

struct LoadCase {
  const char *name;
  std::string bytes;
  int nParams;
  std::vector<std::wstring> items;
  // Expected offset: the byte length of each requested field plus 1 for its separator, plus 1 for
  // the terminator. Fields that read as kEOF count too, with 7 + 1 bytes, so the result is the
  // true end of the block only when nParams matches what was saved.
  LONGLONG offset;
};

class ParamLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ParamLoad, ReadsFieldsOffsetAndLength) {
  const LoadCase &c = GetParam();
  auto s = StreamOf(c.bytes);
  TParamList list;
  // Loading must replace the old contents; if it appended, the count below would be one too high.
  list.Add(L"stale");
  LONGLONG offset = -1, length = -1;
  list.LoadFromStream(s.Get(), c.nParams, offset, length);
  ASSERT_EQ(static_cast<int>(c.items.size()), list.Count());
  for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(c.items[i], list.Get(static_cast<int>(i))) << "item " << i;
  EXPECT_EQ(c.offset, offset);
  // The length is that of the whole stream, including data after the block, not that of the block.
  EXPECT_EQ(static_cast<LONGLONG>(c.bytes.size()), length);
}

const std::string kBlock = std::string(
                               "2\x17"
                               "1\x17"
                               "ab\x17",
                               7) +
                           '\0';

// In "five" the block's last separator opens an empty fourth field, and only the fifth is kEOF: 2
// + 2 + 3 + 1 + 8 + 1 = 17, though the stream has 8 bytes. "one" stops after a single field: 2 + 1
// = 3, which lies inside the block.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamLoad,
    ::testing::Values(LoadCase{"three", kBlock, 3, {L"2", L"1", L"ab"}, 8}, LoadCase{"one", kBlock, 1, {L"2"}, 3},
                      LoadCase{"five", kBlock, 5, {L"2", L"1", L"ab", L"", kEOF}, 17},
                      LoadCase{"empty stream", "", 2, {kEOF, kEOF}, 17},
                      LoadCase{"no nul",
                               std::string("5\x17"
                                           "x",
                                           3),
                               3,
                               {L"5", L"x", kEOF},
                               2 + 2 + 8 + 1},
                      LoadCase{"data after the block", kBlock + "BDOC....", 3, {L"2", L"1", L"ab"}, 8},
                      LoadCase{"separator after nul is not a field",
                               std::string("a\0\x17"
                                           "b",
                                           4),
                               2,
                               {L"a", kEOF},
                               2 + 8 + 1}),
    [](const ::testing::TestParamInfo<LoadCase> &i) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "no nul"
      // becomes no_nul. Case names must still differ after the replacement.
      std::string n = i.param.name;
      for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Whether the process's ANSI code page holds the character (the suite runs under 1252, 1251 and 932).
bool AnsiHolds(wchar_t ch) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a similar-looking character could stand in for a missing one and
  // count as held.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &ch, 1, bytes, sizeof bytes, nullptr, &usedDefault);
  return n > 0 && !usedDefault;
}

TEST(ParamBlock, KeepsWhatTheCodePageHoldsAndReplacesTheRest) {
  // Cyrillic: in 1251 and 932, not in 1252; a CJK ideograph: in 932 only; Thai: in none of the three.
  for (const wchar_t *item : {L"\x0416", L"\x4E00", L"\x0E01"}) {
    auto s = StreamOf("");
    Of({item}).SaveToStream(s.Get());
    TParamList back;
    LONGLONG off, len;
    // The stream stands at its end after the save and is not rewound here: loading has to start
    // from the beginning by itself.
    back.LoadFromStream(s.Get(), 1, off, len);
    std::wstring expected = AnsiHolds(item[0]) ? item : L"?";
    EXPECT_EQ(expected, back.Get(0)) << "U+" << std::hex << static_cast<unsigned>(item[0]) << " in code page "
                                     << std::dec << GetACP();
    // With one item saved and one requested, the offset covers the whole stream. A replaced
    // character gives "?", 0x17, 0, so both are 3; a two-byte character makes both 4.
    EXPECT_EQ(len, off);
  }
}

// Blocks in a code page of one- and two-byte characters (932): the offsets count bytes, and a damaged
// value that ends inside a character does not swallow the separator or the terminator after it.
const std::wstring kAny = L"(any)";  // the decoding of a lone lead byte is the code page's business

struct DbcsCase {
  const char *name;
  std::string bytes;
  int nParams;
  std::vector<std::wstring> items;
  // Follows the same sum as in LoadCase, with values measured in bytes of the code page rather
  // than in characters.
  LONGLONG offset;
};

class ParamLoadDbcs : public ::testing::TestWithParam<DbcsCase> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (GetACP() != 932) GTEST_SKIP() << "needs code page 932, this process has " << GetACP();
  }
};

TEST_P(ParamLoadDbcs, CountsBytesAndKeepsFields) {
  const DbcsCase &c = GetParam();
  auto s = StreamOf(c.bytes);
  TParamList list;
  LONGLONG offset = -1, length = -1;
  list.LoadFromStream(s.Get(), c.nParams, offset, length);
  ASSERT_EQ(static_cast<int>(c.items.size()), list.Count());
  for (size_t i = 0; i < c.items.size(); ++i) {
    // A kAny field is still counted and still adds to the offset; only its text is left unchecked.
    if (c.items[i] != kAny) {
      EXPECT_EQ(c.items[i], list.Get(static_cast<int>(i))) << "item " << i;
    }
  }
  EXPECT_EQ(c.offset, offset);
  EXPECT_EQ(static_cast<LONGLONG>(c.bytes.size()), length);
}

// 日本 = 93 FA 96 7B; 表 = 95 5C (its trail byte is the backslash); 93 alone is a lead byte cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamLoadDbcs,
    ::testing::Values(
        DbcsCase{"lead bytes in values, data after the block",
                 std::string("\x93\xFA\x96\x7B\x17\x95\x5C\x17\0BDOC", 13),
                 2,
                 {L"\x65E5\x672C", L"\x8868"},
                 9},
        DbcsCase{"odd length value before the terminator",
                 std::string("a\x93\xFA\x17\0BDOC", 9),
                 2,
                 {L"a\x65E5", L""},
                 4 + 1 + 1},
        DbcsCase{"lead byte before the separator",
                 std::string("\x93\x17"
                             "b\x17\0",
                             5),
                 2,
                 {kAny, L"b"},
                 2 + 2 + 1},
        DbcsCase{"lead byte before the terminator", std::string("x\x17\x93\0BDOC", 8), 2, {L"x", kAny}, 2 + 2 + 1},
        DbcsCase{"value cut at a lead byte by the end of the stream",
                 std::string("5\x17\x93", 3),
                 3,
                 {L"5", kAny, kEOF},
                 2 + 2 + 8 + 1}),
    [](const ::testing::TestParamInfo<DbcsCase> &i) {
      std::string n = i.param.name;
      for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ParamBlock, TwoByteItemsRoundTripWithTheirByteOffset) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932, this process has " << GetACP();
  auto s = StreamOf("");
  Of({L"\x65E5\x672C", L"a\x8868", L"\x0416"}).SaveToStream(s.Get());
  // Each 932 value is two bytes per non-ASCII character: 4 + 1, 3 + 1 and 2 + 1 bytes, and the
  // terminator makes 13.
  EXPECT_EQ(std::string("\x93\xFA\x96\x7B\x17"
                        "a\x95\x5C\x17\x84\x47\x17\0",
                        13),
            BytesOf(s.Get()));
  const std::string tail = "BDOC";
  ULONG written = 0;
  // The tail must land directly behind the block, giving 13 + 4 = 17 bytes, so this relies on
  // BytesOf leaving the position at the end.
  s->Write(tail.data(), static_cast<ULONG>(tail.size()), &written);
  TParamList back;
  LONGLONG off = 0, len = 0;
  back.LoadFromStream(s.Get(), 3, off, len);
  ASSERT_EQ(3, back.Count());
  EXPECT_EQ(L"\x65E5\x672C", back.Get(0));
  EXPECT_EQ(L"a\x8868", back.Get(1));
  EXPECT_EQ(L"\x0416", back.Get(2));
  EXPECT_EQ(13, off);
  EXPECT_EQ(17, len);
}

// The block is read up to its terminator; the stream is left at its end, as a whole read would leave it.
TEST(ParamBlock, ReadsUpToTheTerminatorAndLeavesTheStreamAtItsEnd) {
  std::string bytes = Saved(Of({L"2", L"1"})) + std::string(100000, '\x55');
  auto s = StreamOf(bytes);
  TParamList list;
  LONGLONG off = -1, len = -1;
  ASSERT_TRUE(list.LoadFromStream(s.Get(), 2, off, len));
  EXPECT_EQ(L"1", list.Get(1));
  EXPECT_EQ(5, off);
  EXPECT_EQ(static_cast<LONGLONG>(bytes.size()), len);
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER at = {};
  // A seek by zero from the current position only reports where the stream stands.
  s->Seek(zero, STREAM_SEEK_CUR, &at);
  EXPECT_EQ(bytes.size(), at.QuadPart);
}

// A block without its terminator within the bound is refused and the list keeps what it held.
TEST(ParamBlock, BlockBeyondItsBoundIsRefusedAndTheListKept) {
  auto s = StreamOf(std::string(TParamList::kMaxBlock + 10, 'x'));
  TParamList list = Of({L"2", L"1", L"1", L"0", L"name"});
  // Marker values: a refused load must leave both outputs untouched as well as the list.
  LONGLONG off = 77, len = 88;
  EXPECT_FALSE(list.LoadFromStream(s.Get(), 5, off, len));
  EXPECT_EQ(5, list.Count());
  EXPECT_EQ(L"name", list.Get(4));
  EXPECT_EQ(77, off);
  EXPECT_EQ(88, len);
  // Exactly at the bound, a block without terminator that ends with the stream is still read.
  auto t = StreamOf(std::string(TParamList::kMaxBlock, 'y'));
  EXPECT_TRUE(list.LoadFromStream(t.Get(), 1, off, len));
  EXPECT_EQ(TParamList::kMaxBlock, list.Get(0).size());
}

// Setting index 4 of an empty list fills 0 to 3 with empty items; setting an index that exists
// replaces the item and keeps the count.
TEST(ParamList, SetAtAppendsEmptyItemsFirst) {
  TParamList l;
  l.SetAt(4, L"x");
  ASSERT_EQ(5, l.Count());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(L"", l.Get(i));
  EXPECT_EQ(L"x", l.Get(4));
  l.SetAt(1, L"y");
  EXPECT_EQ(5, l.Count());
  EXPECT_EQ(L"y", l.Get(1));
}

TEST(ParamList, IndexOutsideTheListIsAnError) {
  TParamList l;
  l.Add(L"a");
  EXPECT_THROW(l.Get(1), std::out_of_range);
  EXPECT_THROW(l.Get(-1), std::out_of_range);
}

// Fields are numbered from 1, and any smaller number gives the first. A closing separator opens
// one more, empty field, so "a", 0x17, "b", 0x17 has three and the fourth is kEOF. An empty string
// has no field at all, while a lone separator has an empty first one.
TEST(GetStringTest, CutsFields) {
  const std::wstring ab =
      L"a\x17"
      L"b";
  EXPECT_EQ(L"b", GetString(ab, 2));
  EXPECT_EQ(L"a", GetString(ab, 1));
  EXPECT_EQ(L"a", GetString(ab, 0));
  EXPECT_EQ(L"a", GetString(ab, -3));
  EXPECT_EQ(kEOF, GetString(ab, 3));
  EXPECT_EQ(L"", GetString(L"a\x17"
                           L"b\x17",
                           3));
  EXPECT_EQ(kEOF, GetString(L"a\x17"
                            L"b\x17",
                            4));
  EXPECT_EQ(kEOF, GetString(L"", 1));
  EXPECT_EQ(L"", GetString(L"\x17", 1));
}

// The strings come from the test program's own resources. Longer text is cut to 255 characters,
// and where nothing can be loaded the result is an empty string, not kEOF.
TEST(MyLoadStrTest, LoadsAtMost255Characters) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_EQ(L"short", MyLoadStr(self, 100));
  EXPECT_EQ(255u, MyLoadStr(self, 101).size());
  EXPECT_EQ(255u, MyLoadStr(self, 102).size());
  EXPECT_EQ(L"", MyLoadStr(self, 103));
  EXPECT_EQ(L"", MyLoadStr(nullptr, 9999));
}

}  // namespace
