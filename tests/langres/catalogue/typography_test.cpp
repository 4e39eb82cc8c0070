// The typographic rules of the glossary in the catalogue's prose: a dash is "—", no space before ? ! : ;, a mouse
// button is "кнопка мыши". Quoted rows keep their own forms; formulas, examples and format templates are no prose.
#include <gtest/gtest.h>

#include <regex>

#include "catalogue.h"

namespace qkcat {
namespace {

bool IsCyrillic(wchar_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }

bool HasCyrillic(const std::wstring &s) {
  for (wchar_t c : s)
    if (IsCyrillic(c)) return true;
  return false;
}

// Areas whose rows are formulas, formula examples or templates rather than prose.
bool IsCode(int n) {
  const int areas[][2] = {{10029, 10092}, {12500, 12722}, {17140, 17267}, {34000, 34274}, {5006, 5103}, {33500, 33551}};
  for (const auto &a : areas)
    if (n >= a[0] && n <= a[1]) return true;
  return false;
}

TEST(CatalogueTypography, ProseUsesTheGlossarysDashSignsAndMouseButton) {
  const Library &lib = Library::Get();
  ASSERT_TRUE(lib.loaded());
  const Data &data = Data::Get();
  int checked = 0;
  for (int n : lib.Numbers()) {
    const std::wstring &s = lib[n];
    if (data.rows.count(n) || (n >= 2200 && n <= 2206) || IsCode(n) || !HasCyrillic(s)) continue;
    ++checked;
    EXPECT_EQ(std::wstring::npos, s.find(L" - ")) << Describe(n) << ": a dash is \"—\"";
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      bool sign = s[i + 1] == L'?' || s[i + 1] == L'!' || s[i + 1] == L':' || s[i + 1] == L';';
      bool word = i + 2 < s.size() && (IsCyrillic(s[i + 2]) || iswalnum(s[i + 2]));
      EXPECT_FALSE(IsCyrillic(s[i - 1]) && s[i] == L' ' && sign && !word)
          << Describe(n) << ": no space before " << U8(std::wstring(1, s[i + 1]));
    }
    EXPECT_EQ(std::wstring::npos, s.find(L"Правая клавиша")) << Describe(n) << ": a mouse button is \"кнопка мыши\"";
  }
  EXPECT_GT(checked, 3000);
}

}  // namespace
}  // namespace qkcat

namespace qkcat {
namespace {

// The variants that langres/glossary.md replaces by its chosen terms (a part of each word, so that every case form
// is caught). Rows quoted exactly keep their wording.
const wchar_t *const kReplacedVariants[] = {L"етализаци",
                                            L"тчет с подробными данными",
                                            L"ункция агрегирования",
                                            L"ункцией агрегирования",
                                            L"грегация",
                                            L"грегирование",
                                            L"еременные суммы",
                                            L"еременная суммы",
                                            L"ользовательские переменные",
                                            L"ользовательская переменная",
                                            L"торичная ось",
                                            L"торичную ось",
                                            L"торичной оси",
                                            L"тчетный контейнер",
                                            L"как гистограмм",
                                            L"исловое табло",
                                            L"Процент от итога",
                                            L"Процент от общего итога",
                                            L"Править",
                                            L"Масштаб выделения",
                                            L"Жирный",
                                            L" жирн"};

TEST(CatalogueGlossary, ReplacedVariantsAppearOnlyInQuotedRows) {
  const Library &lib = Library::Get();
  ASSERT_TRUE(lib.loaded());
  const Data &data = Data::Get();
  for (int n : lib.Numbers()) {
    if (data.rows.count(n) || (n >= 2200 && n <= 2206)) continue;  // and the OLE container's block, given whole
    const std::wstring &s = lib[n];
    for (const wchar_t *v : kReplacedVariants)
      EXPECT_EQ(std::wstring::npos, s.find(v)) << Describe(n) << " holds the replaced variant \"" << U8(v) << "\"";
  }
}

// Names quoted in prose stand in «»: a file, object or field name filled in by a placeholder is «%s», not '%s'.
TEST(CatalogueTypography, ProseQuotesPlaceholdersInGuillemets) {
  const Library &lib = Library::Get();
  ASSERT_TRUE(lib.loaded());
  const Data &data = Data::Get();
  const std::wregex apostrophes(L"'%(s|c|[1-9](![a-z]+!)?)'|\"%(s|c|[1-9])\"");
  for (int n : lib.Numbers()) {
    const std::wstring &s = lib[n];
    if (data.rows.count(n) || (n >= 2200 && n <= 2206) || IsCode(n) || (n >= 10999 && n <= 15220) || !HasCyrillic(s))
      continue;
    EXPECT_FALSE(std::regex_search(s, apostrophes)) << Describe(n) << ": a name in prose is quoted «%s»";
  }
}

}  // namespace
}  // namespace qkcat
