// Catalogue check of tsqk24ru, formula language: the operator catalogue (10029 to 10092) and the function
// catalogue (signatures, category and type names, descriptions, examples and parameter rows of 10999 to 15220).
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "catalogue.h"

namespace qkcat {
namespace {

// One index k leads to all the rows of a function: signature 11000+k, description 12000+k, example
// 12500+k and parameter rows from 13000+10k. For the last index, 222, these are 11222, 12222,
// 12722 and 15220.
constexpr int kFunctionSlots = 223;  // indices 0 to 222
// These indices must have no signature, description or parameter rows. Taking one into use also
// changes the 220 names (223 slots less 3) that the data file test expects.
const std::set<int> kFreeFunctions = {84, 187, 221};

class Formula : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test reads rows from a library
  // that did not load.
  void SetUp() override { ASSERT_TRUE(lib.loaded()) << "LoadLibraryExW error " << lib.loadError(); }
  const std::wstring &S(int n) const { return lib[n]; }
  const Library &lib = Library::Get();
  const Data &data = Data::Get();
};

// The keys before a separator in a run of key rows, e.g. "MATH" of "MATH:Вычисление и Конкатенация".
std::set<std::wstring> KeysOf(int first, int last, wchar_t separator) {
  std::set<std::wstring> keys;
  for (int n : Library::Get().Numbers(first, last)) {
    const std::wstring &s = Library::Get()[n];
    // A row without the separator gives find's npos and is kept whole as its own key. Equal keys
    // fall together in the set, so a caller that compares the size also notices duplicates.
    keys.insert(s.substr(0, s.find(separator)));
  }
  return keys;
}

// ---------------------------------------------------------------------------------------------------------------
// Operators.

TEST_F(Formula, OperatorRowsHaveFourColumnsAndAKnownGroup) {
  const std::set<std::wstring> groups = KeysOf(10090, 10092, L':');
  EXPECT_EQ((std::set<std::wstring>{L"MATH", L"BOOL", L"RELATION"}), groups);
  for (int n = 10090; n <= 10092; ++n) {
    const auto f = Split(S(n), L':');
    ASSERT_EQ(2u, f.size()) << Describe(n);
    EXPECT_TRUE(HasCyrillic(f[1])) << Describe(n);
  }
  for (int n = 10030; n <= 10050; ++n) {
    SCOPED_TRACE(Describe(n));
    const auto f = Split(S(n), L'\t');
    ASSERT_EQ(4u, f.size());
    EXPECT_FALSE(f[0].empty());
    EXPECT_NE(std::wstring::npos, f[1].find(f[0])) << "the syntax shows the operator";
    EXPECT_TRUE(HasCyrillic(f[2]));
    EXPECT_EQ(1u, groups.count(f[3]));
  }
  // Numbers gives only numbers that hold a string, so this loop rejects anything from 10051 to
  // 10058 without demanding that 10059 exists.
  for (int n : lib.Numbers(10051, 10059)) EXPECT_EQ(10059, n) << "only the note between operators and descriptions";
}

TEST_F(Formula, OneDescriptionPerOperator) {
  // Descriptions run 30 numbers behind their operators: 10060 belongs to 10030, and 10080 to
  // 10050.
  for (int n = 10060; n <= 10080; ++n) {
    EXPECT_TRUE(HasCyrillic(S(n))) << Describe(n);
    EXPECT_EQ(0u, CountOf(S(n), L'\t')) << Describe(n);
  }
  // 10060 to 10076 describe 10030 to 10046; the dotted forms are described as synonyms of the plain ones.
  const struct {
    int description;
    const wchar_t *synonym;
  } dotted[] = {{10077, L"or"}, {10078, L"xor"}, {10079, L"and"}, {10080, L"not"}};
  for (const auto &d : dotted)
    EXPECT_NE(std::wstring::npos, S(d.description).find(std::wstring(L"(то же, что ") + d.synonym + L")"))
        << Describe(d.description);
  for (int n : lib.Numbers(10081, 10089)) EXPECT_EQ(10089, n) << "only the note between descriptions and groups";
}

// ---------------------------------------------------------------------------------------------------------------
// Functions.

// A signature's call form: the name and its parameters, each with its types and whether it is optional.
struct Parameter {
  std::vector<std::wstring> types;
  bool optional = false;
};
struct Signature {
  std::wstring name;
  std::vector<Parameter> parameters;
  std::vector<std::wstring> resultTypes;
  std::vector<std::wstring> categories;
};

// "Name({T}[,{T|U}])\t{R}\tCAT,CAT"; false when the row does not have that form.
bool ParseSignature(const std::wstring &row, Signature *sig, std::string *why) {
  // Walks the parameter list once, tracking bracket depth and whether a comma may come next.
  // "F({A}[,{B|C}])", "{D}" and "E,G" as columns give the name F, a required parameter of type A,
  // an optional one of types B and C, the result type D and the categories E and G. On false, why
  // holds the reason and sig may be partly filled.
  const auto columns = Split(row, L'\t');
  if (columns.size() != 3) return *why = "not 3 tab-separated columns", false;
  const std::wstring &call = columns[0];
  const auto open = call.find(L'(');
  // The search result is tested first, so back() is reached only when the text holds at least the
  // "(".
  if (open == std::wstring::npos || open == 0 || call.back() != L')') return *why = "call form is not Name(...)", false;
  sig->name = call.substr(0, open);
  // The 2 takes off both round brackets. The checks above guarantee that both are there, so the
  // length cannot wrap below zero; "F()" gives 3 - 1 - 2 = 0, an empty list without parameters.
  const std::wstring list = call.substr(open + 1, call.size() - open - 2);
  int depth = 0;
  bool expectComma = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const wchar_t c = list[i];
    if (c == L'[') {
      ++depth;
    } else if (c == L']') {
      if (--depth < 0) return *why = "unbalanced ]", false;
    } else if (c == L',') {
      if (!expectComma) return *why = "comma without a parameter before it", false;
      expectComma = false;
    } else if (c == L'{') {
      const auto close = list.find(L'}', i);
      // A type group needs a closing brace, and after an earlier group it needs a comma first, so
      // "{A}{B}" is refused.
      if (close == std::wstring::npos || expectComma) return *why = "misplaced {", false;
      // Any open square bracket makes the parameter optional, so in "[,{A}[,{B}]]" both are.
      sig->parameters.push_back(Parameter{Split(list.substr(i + 1, close - i - 1), L'|'), depth > 0});
      // Jumps to the closing brace, so the type names and the '|' between them are never judged as
      // list characters.
      i = close;
      expectComma = true;
    } else {
      return *why = "unexpected character in the parameter list", false;
    }
  }
  if (depth != 0) return *why = "unbalanced [", false;
  // The minimum of three characters refuses "{}", so at least one character is left between the
  // braces.
  if (columns[1].size() < 3 || columns[1].front() != L'{' || columns[1].back() != L'}')
    return *why = "result type is not in braces", false;
  sig->resultTypes = Split(columns[1].substr(1, columns[1].size() - 2), L'|');
  sig->categories = Split(columns[2], L',');
  return true;
}

TEST_F(Formula, DataFilesNameEveryFunctionButTheFreeIndices) {
  std::set<int> expected;
  for (int k = 0; k < kFunctionSlots; ++k)
    if (!kFreeFunctions.count(k)) expected.insert(k);
  std::set<int> named;
  for (const auto &f : data.functions) named.insert(f.first);
  EXPECT_EQ(expected, named);
  EXPECT_EQ(220u, named.size());
}

TEST_F(Formula, SignatureRowsNameTheFunctionWithKnownTypesAndCategories) {
  const std::set<std::wstring> categories = KeysOf(11400, 11414, L':');
  const std::set<std::wstring> types = KeysOf(11500, 11506, L',');
  // The ranges have 15 and 7 numbers and KeysOf drops repeated keys, so these sizes mean that
  // every number holds a row and no key occurs twice.
  EXPECT_EQ(15u, categories.size());
  EXPECT_EQ(7u, types.size());
  for (int k = 0; k < kFunctionSlots; ++k) {
    const int n = 11000 + k;
    if (kFreeFunctions.count(k)) {
      EXPECT_FALSE(lib.Has(n)) << "free index " << k << ": " << Describe(n);
      continue;
    }
    SCOPED_TRACE(Describe(n));
    Signature sig;
    std::string why;
    ASSERT_TRUE(ParseSignature(S(n), &sig, &why)) << why;
    // A missing name is passed over here because the data file test above already reports it.
    const auto named = data.functions.find(k);
    if (named != data.functions.end()) {
      EXPECT_EQ(U8(named->second), U8(sig.name)) << "function " << k;
    }
    // ParseSignature strips the braces while the keys of 11500 to 11506 keep them, so they are put
    // back for the lookup.
    for (const auto &p : sig.parameters)
      for (const auto &t : p.types) EXPECT_EQ(1u, types.count(L"{" + t + L"}")) << "type " << U8(t);
    for (const auto &t : sig.resultTypes) EXPECT_EQ(1u, types.count(L"{" + t + L"}")) << "result type " << U8(t);
    for (const auto &c : sig.categories) EXPECT_EQ(1u, categories.count(c)) << "category " << U8(c);
  }
}

TEST_F(Formula, DescriptionsAndExamplesBelongToFunctions) {
  for (int k = 0; k < kFunctionSlots; ++k) {
    const bool function = lib.Has(11000 + k);
    // The comparison works both ways: a function without a description fails, and so does a
    // description at a free index. Examples, in contrast, may be absent.
    EXPECT_EQ(function, lib.Has(12000 + k)) << "description of index " << k << ": " << Describe(12000 + k);
    if (!lib.Has(12500 + k)) continue;
    ASSERT_TRUE(function) << "example without a function: " << Describe(12500 + k);
    Signature sig;
    std::string why;
    ASSERT_TRUE(ParseSignature(S(11000 + k), &sig, &why)) << Describe(11000 + k);
    EXPECT_NE(std::wstring::npos, S(12500 + k).find(sig.name + L"(")) << Describe(12500 + k);
  }
  size_t arrows = 0;
  for (int n : lib.Numbers(12500, 12722)) arrows += S(n).find(L" -> ") != std::wstring::npos;
  EXPECT_GT(arrows, lib.Numbers(12500, 12722).size() / 2) << "examples are mostly call -> result";
}

TEST_F(Formula, ParameterRowsNumberTheParametersWithoutGaps) {
  for (int k = 0; k < kFunctionSlots; ++k) {
    // Each function owns ten numbers, of which the first four can hold parameter rows: index 2 has
    // 13020 to 13023, and 13024 to 13029 must stay empty.
    const int run = 13000 + 10 * k;
    for (int j = 4; j <= 9; ++j) EXPECT_FALSE(lib.Has(run + j)) << Describe(run + j);
    Signature sig;
    std::string why;
    if (!lib.Has(11000 + k)) {
      for (int j = 0; j < 4; ++j) EXPECT_FALSE(lib.Has(run + j)) << "free index " << k << ": " << Describe(run + j);
      continue;
    }
    ASSERT_TRUE(ParseSignature(S(11000 + k), &sig, &why)) << Describe(11000 + k);
    // Counts the rows up to the first hole. With rows at offsets 0, 1 and 3 it stops at 2, and the
    // loop below then reports offset 3 as lying behind a gap.
    size_t described = 0;
    while (described < 4 && lib.Has(run + static_cast<int>(described))) ++described;
    for (size_t j = described; j < 4; ++j)
      EXPECT_FALSE(lib.Has(run + static_cast<int>(j))) << "gap before " << Describe(run + static_cast<int>(j));
    // Only an upper bound, so a function may have parameters without a row of their own.
    EXPECT_LE(described, sig.parameters.size()) << "more parameter rows than parameters of " << Describe(11000 + k);
    for (size_t j = 0; j < described && j < sig.parameters.size(); ++j) {
      const int n = run + static_cast<int>(j);
      const std::wstring number = std::to_wstring(j + 1) + L":";
      EXPECT_TRUE(StartsWith(S(n), number)) << Describe(n);
      // The mark must agree with the signature in both directions: present for a parameter in
      // square brackets, absent for one outside them.
      EXPECT_EQ(sig.parameters[j].optional, StartsWith(S(n), number + L"опц.:"))
          << (sig.parameters[j].optional ? "optional" : "required") << " parameter, " << Describe(n);
    }
  }
}

}  // namespace
}  // namespace qkcat
