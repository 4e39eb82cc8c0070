// Tests of TParamList (block format on an IStream), GetString and MyLoadStr.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "qkstream.h"
#include "stparam.h"
#include "sttools.h"

namespace {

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

TEST(ParamBlock, WritesItemsEachFollowedBySeparatorThenNul) {
  EXPECT_EQ(std::string("2\x17"
                        "1\x17"
                        "ab\x17",
                        7) +
                '\0',
            Saved(Of({L"2", L"1", L"ab"})));
  EXPECT_EQ(std::string(1, '\0'), Saved(TParamList()));
}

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
  LONGLONG offset;
};

class ParamLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ParamLoad, ReadsFieldsOffsetAndLength) {
  const LoadCase &c = GetParam();
  auto s = StreamOf(c.bytes);
  TParamList list;
  list.Add(L"stale");
  LONGLONG offset = -1, length = -1;
  list.LoadFromStream(s.Get(), c.nParams, offset, length);
  ASSERT_EQ(static_cast<int>(c.items.size()), list.Count());
  for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(c.items[i], list.Get(static_cast<int>(i))) << "item " << i;
  EXPECT_EQ(c.offset, offset);
  EXPECT_EQ(static_cast<LONGLONG>(c.bytes.size()), length);
}

const std::string kBlock = std::string(
                               "2\x17"
                               "1\x17"
                               "ab\x17",
                               7) +
                           '\0';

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
      std::string n = i.param.name;
      for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ParamBlock, RoundTripsReplacementCharacterOutsideTheCodePage) {
  auto s = StreamOf("");
  Of({L"\x0416"}).SaveToStream(s.Get());  // Cyrillic is outside code page 1252
  TParamList back;
  LONGLONG off, len;
  back.LoadFromStream(s.Get(), 1, off, len);
  EXPECT_EQ(L"?", back.Get(0));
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
  s->Seek(zero, STREAM_SEEK_CUR, &at);
  EXPECT_EQ(bytes.size(), at.QuadPart);
}

// A block without its terminator within the bound is refused and the list keeps what it held.
TEST(ParamBlock, BlockBeyondItsBoundIsRefusedAndTheListKept) {
  auto s = StreamOf(std::string(TParamList::kMaxBlock + 10, 'x'));
  TParamList list = Of({L"2", L"1", L"1", L"0", L"name"});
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

TEST(MyLoadStrTest, LoadsAtMost255Characters) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_EQ(L"short", MyLoadStr(self, 100));
  EXPECT_EQ(255u, MyLoadStr(self, 101).size());
  EXPECT_EQ(255u, MyLoadStr(self, 102).size());
  EXPECT_EQ(L"", MyLoadStr(self, 103));
  EXPECT_EQ(L"", MyLoadStr(nullptr, 9999));
}

}  // namespace
