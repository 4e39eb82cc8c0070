// Tests of the menus and accelerator tables of tsqk24ru, read from the built library mapped as a resource image.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "qkown.h"
#include "qkpaths.h"

namespace {

// The library is mapped once for the whole run, without running its entry point.
HMODULE Library() {
  // The initialiser runs on the first call alone, so a failed mapping is remembered too and later
  // calls return the same null handle. That is why the tests assert Library() before they read
  // anything from it.
  static qk::UniqueModule library(
      LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  return library.get();
}

// The first call measures and the second fills. The length is passed explicitly, so n counts no
// terminator and fits the string exactly: "Файл" has 4 characters and gives n = 8. For an empty
// string the measuring call returns 0 and the result is empty.
std::string Narrow(const std::wstring &s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Raw bytes of a resource of the library, empty when it is missing.
std::vector<uint8_t> ResourceBytes(const wchar_t *type, const wchar_t *name) {
  HRSRC info = FindResourceW(Library(), name, type);
  if (!info) return {};
  HGLOBAL data = LoadResource(Library(), info);
  auto *bytes = static_cast<const uint8_t *>(LockResource(data));
  if (!bytes) return {};
  // The resource pointer leads into the mapped library and is not freed. Copying the bytes gives
  // callers a vector with its own size, which they check before indexing.
  return std::vector<uint8_t>(bytes, bytes + SizeofResource(Library(), info));
}

// Resource names as strings, numbered ones as "#n".
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto *out = reinterpret_cast<std::vector<std::wstring> *>(param);
  // A numbered resource arrives as a small integer in place of a pointer and must not be read as a
  // string; number 5 becomes "#5". Named ones are copied into the vector, so nothing depends on
  // the pointer after the callback returns.
  out->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name)) : name);
  // TRUE keeps the enumeration going; FALSE would stop it after the first name.
  return TRUE;
}

// Adds one entry per language a resource is stored under, so a second language shows up as a
// second element in ResourceLanguages.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD> *>(param)->push_back(language);
  return TRUE;
}

std::vector<std::wstring> ResourceNames(const wchar_t *type) {
  std::vector<std::wstring> names;
  EnumResourceNamesW(Library(), type, CollectName, reinterpret_cast<LONG_PTR>(&names));
  // Sorted because callers run binary_search on the result or compare it with an ascending list.
  // When the type is absent, the vector is simply empty.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<WORD> ResourceLanguages(const wchar_t *type, const wchar_t *name) {
  std::vector<WORD> languages;
  EnumResourceLanguagesW(Library(), type, name, CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}

// Tries the normal loader first and then builds the menu from the raw template. The result is
// empty when both ways fail, so callers must test it.
qk::UniqueMenu LoadMenuByName(const wchar_t *name) {
  HMENU menu = LoadMenuW(Library(), name);
  if (!menu) {
    // Not every loader accepts a data-file handle here; the template itself is enough.
    std::vector<uint8_t> bytes = ResourceBytes(RT_MENU, name);
    // The template bytes are needed only during this call; the menu does not refer to them
    // afterwards. The emptiness check keeps a missing resource from being passed on as a null
    // template.
    if (!bytes.empty()) menu = LoadMenuIndirectW(bytes.data());
  }
  return qk::UniqueMenu(menu);
}

// ---------------------------------------------------------------------------------------------------------
// Menus

enum class Kind { Popup, Command, Separator };

// One entry of a menu flattened into a list. The tree survives only in depth and order: an item
// belongs to the nearest popup above it whose depth is one less.
struct Item {
  int depth;
  Kind kind;
  UINT id;  // 0 for popups and separators
  std::wstring text;
  // MFS_GRAYED covers both the grayed and the disabled bit, so either of them sets this.
  bool grayed;
};

// Every item of the menu, depth first, submenus right after their own item.
void Walk(HMENU menu, int depth, std::vector<Item> &out) {
  // On failure the count is -1, the loop does not run and the menu adds no items.
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    // The structure is set up afresh for each item because cch is both input and output: it goes
    // in as the buffer size and comes back as the text length. Reused as it stands, it would cut
    // the next caption to the length of the last one.
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = ARRAYSIZE(text);
    // TRUE makes i a position; with FALSE it would be taken as a command id. An item that cannot
    // be read is reported and left out, so counts taken from the list will differ as well.
    if (!GetMenuItemInfoW(menu, i, TRUE, &info)) {
      ADD_FAILURE() << "GetMenuItemInfoW failed at depth " << depth << ", position " << i;
      continue;
    }
    // Starts out as a command and is corrected below if it turns out to be a popup or a separator.
    Item item{depth, Kind::Command, info.wID, text, (info.fState & MFS_GRAYED) != 0};
    if (info.hSubMenu) {
      item.kind = Kind::Popup;
      // Whatever wID holds for a popup is dropped, so that popups compare equal to the rows made
      // by Pop, which carry id 0.
      item.id = 0;
    } else if (info.fType & MFT_SEPARATOR) {
      // The loader may mark separators grayed; their state means nothing.
      item = Item{depth, Kind::Separator, 0, L"", false};
    }
    out.push_back(item);
    if (info.hSubMenu) Walk(info.hSubMenu, depth + 1, out);
  }
}

// Returns copies of the captions, so the list stays valid after the menu handle is released. If
// the menu does not load, the failure is already recorded and the list is empty, so callers must
// check the size before indexing.
std::vector<Item> Items(const wchar_t *name) {
  std::vector<Item> items;
  qk::UniqueMenu menu = LoadMenuByName(name);
  if (!menu) {
    ADD_FAILURE() << "menu " << Narrow(name) << " does not load, error " << GetLastError();
    return items;
  }
  Walk(menu.get(), 0, items);
  return items;
}

// The access keys of a caption, lower case: one per alternative of a caption with a tilde, none for "&&".
std::set<wchar_t> AccessKeys(const std::wstring &text) {
  std::set<wchar_t> keys;
  size_t start = 0;
  // The comparison includes start == size, so an empty text or an empty last alternative gets one
  // pass without keys. After the last piece end is the text size, start becomes size + 1 and the
  // loop ends. Example: "Т&аблица\tCtrl+E~&Контейнер отчета\tCtrl+C" is split in two and gives the
  // keys "а" and "к".
  while (start <= text.size()) {
    size_t end = text.find(L'~', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring caption = text.substr(start, end - start);
    // Drops the shortcut text after the tab, so that an ampersand there is not taken for an access
    // key. Without a tab, find returns npos and substr keeps the whole caption.
    caption = caption.substr(0, caption.find(L'\t'));
    // Written as i + 1 < size because size - 1 would wrap around for an empty caption. It also
    // ignores an ampersand at the very end, which has no character after it.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != L'&') continue;
      if (caption[i + 1] == L'&') {
        // Steps over both ampersands of a pair. Otherwise the second one would be read as marking
        // the next character, and "R&&D" would yield "d".
        ++i;
        continue;
      }
      wchar_t key = caption[i + 1];
      // Folds case, Cyrillic included, so that "&Ф" and "&ф" count as the same key.
      CharLowerBuffW(&key, 1);
      keys.insert(key);
      break;
    }
    start = end + 1;
  }
  // Being a set, it merges alternatives of one caption that share a key, so an item does not clash
  // with itself.
  return keys;
}

struct MenuShape {
  const wchar_t *name;
  int topPopups;
  int topCommands;
  // Commands at the top level are counted here too: the 99 of FRAMEMENU are 98 inside popups plus
  // command 707, which stands directly in the menu bar.
  int commands;  // in all submenus together, separators not counted
  UINT minId;
  UINT maxId;
};

// Keep the names in ascending order: the test of the library's contents runs binary_search over
// them without sorting. They also become test name suffixes, so they must be unique and consist of
// letters, digits and underscores.
const MenuShape kMenus[] = {
    {L"ACCUMULATIONVARCOLUMNCONTEXTMENU", 1, 0, 3, 759, 761},
    {L"CHART3DMENU", 4, 0, 18, 1, 18},
    {L"CONDITIONALFORMATTERDEFAULTFORMULAMENU", 1, 0, 1, 99, 99},
    {L"CONTEXTMENU", 1, 0, 32, 139, 921},
    {L"CONTEXTMENUTEMPLATEOBJECT", 1, 0, 1, 600, 600},
    {L"COORDLABELMENU", 1, 0, 6, 8, 13},
    {L"COORDLABELMENUZ", 1, 0, 3, 5, 7},
    {L"CTXENVTABLENEWLINEMENU", 1, 0, 5, 1, 5},
    {L"EXPRESSIONERRORCONTEXTMENU", 1, 0, 1, 80, 80},
    {L"FONTSELECTMENU", 1, 0, 2, 1, 2},
    {L"FRAMEMENU", 6, 1, 99, 102, 921},
    {L"HELPLINESCONTEXTMENU", 1, 0, 7, 102, 595},
    {L"LABELMENU", 1, 0, 3, 0, 2},
    {L"LAYERMENU", 1, 0, 6, 596, 720},
    {L"OBJLISTDROPCONTEXTMENU", 1, 0, 2, 100, 101},
    {L"PROPLISTFAVORITESBUTTONCONTEXTMENU", 1, 0, 1, 10, 10},
    {L"PRVSEARCHCASESENSOPTIONS", 1, 0, 2, 1, 2},
    {L"RELATIONCONTAINERMENU", 2, 0, 10, 130, 138},
    {L"RTFLINEPARASPACINGMENU", 1, 0, 19, 10800, 10824},
    {L"RTFMENU", 1, 0, 25, 10502, 10841},
    {L"SCICONTEXTMENU", 1, 0, 6, 10, 16},
    {L"TABBARPOSMENU", 1, 0, 2, 10, 11},
    {L"TABLELINETREECONTEXTMENU", 1, 0, 17, 10, 516},
    {L"TITLEMENU", 1, 0, 3, 0, 2},
    {L"VARTREECONTEXTMENU", 1, 0, 1, 10, 10},
    {L"VARTREESUMUSERVARCONTEXTMENU", 1, 0, 1, 10, 10},
};

// GoogleTest finds this by argument type and prints the menu name for a parameter instead of the
// raw bytes of the structure.
void PrintTo(const MenuShape &shape, std::ostream *os) { *os << Narrow(shape.name); }

TEST(LangResMenus, LibraryHoldsExactlyTheTwentySixMenus) {
  ASSERT_NE(nullptr, Library()) << "cannot map " << Narrow(QK_LANGRES_DLL) << ", error " << GetLastError();
  std::vector<std::wstring> expected;
  for (const MenuShape &m : kMenus) expected.push_back(m.name);
  std::vector<std::wstring> actual = ResourceNames(RT_MENU);
  // The two loops below find missing and unexpected names, but a name listed twice would pass
  // both; comparing the sizes catches that.
  EXPECT_EQ(expected.size(), actual.size());
  for (const std::wstring &name : expected)
    EXPECT_TRUE(std::binary_search(actual.begin(), actual.end(), name)) << "missing " << Narrow(name);
  for (const std::wstring &name : actual)
    EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), name)) << "unexpected " << Narrow(name);
}

class MenuTest : public ::testing::TestWithParam<MenuShape> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests of this fixture can
  // use the library without checking it again.
  void SetUp() override { ASSERT_NE(nullptr, Library()) << "cannot map " << Narrow(QK_LANGRES_DLL); }
};

TEST_P(MenuTest, IsAClassicTemplateFiledUnderRussianOnly) {
  std::vector<uint8_t> bytes = ResourceBytes(RT_MENU, GetParam().name);
  // The two header words take four bytes; the fatal check protects the indexing below when the
  // resource is missing or cut short.
  ASSERT_GE(bytes.size(), 4u);
  // Classic header: version 0 and header size 0 (an extended template has version 1).
  EXPECT_EQ(0, bytes[0] | bytes[1] << 8) << "version";
  EXPECT_EQ(0, bytes[2] | bytes[3] << 8) << "header size";
  // The expected id is 0x0019, language 0x19 with sublanguage 0. Comparing whole vectors rejects
  // an extra language as well as Russian filed under another sublanguage, such as 0x0419.
  EXPECT_EQ(std::vector<WORD>{MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL)}, ResourceLanguages(RT_MENU, GetParam().name));
}

TEST_P(MenuTest, HasItsTopLevelCommandCountAndIdRange) {
  const MenuShape &shape = GetParam();
  std::vector<Item> items = Items(shape.name);
  int topPopups = 0, topCommands = 0, topOthers = 0, commands = 0;
  // The range starts inverted, so a menu without commands keeps UINT_MAX as its minimum and fails
  // the comparison instead of passing as 0.
  UINT minId = UINT_MAX, maxId = 0;
  for (const Item &item : items) {
    if (item.depth == 0) {
      if (item.kind == Kind::Popup)
        ++topPopups;
      else if (item.kind == Kind::Command)
        ++topCommands;
      else
        ++topOthers;
    }
    // Popups and separators carry id 0 and would pull the minimum down to 0. For LABELMENU and
    // TITLEMENU 0 is a real command id, so the kind decides here, not the id.
    if (item.kind != Kind::Command) continue;
    ++commands;
    minId = std::min(minId, item.id);
    maxId = std::max(maxId, item.id);
    EXPECT_FALSE(item.text.empty()) << "command " << item.id << " has no caption";
  }
  EXPECT_EQ(shape.topPopups, topPopups);
  EXPECT_EQ(shape.topCommands, topCommands);
  EXPECT_EQ(0, topOthers) << "separators at the top level";
  EXPECT_EQ(shape.commands, commands);
  EXPECT_EQ(shape.minId, minId);
  EXPECT_EQ(shape.maxId, maxId);
}

// Two items of one menu level with the same access key leave the second unreachable from the keyboard.
TEST_P(MenuTest, AccessKeysAreUniqueWithinEachLevel) {
  std::vector<Item> items = Items(GetParam().name);
  // Depth first: an item of depth d belongs to the level opened by the last popup of depth d - 1.
  std::vector<std::map<wchar_t, std::wstring>> levels(1);  // per open level: access key -> caption
  for (const Item &item : items) {
    // Sets the number of open levels to depth + 1. Coming back from depth 2 to depth 1 shrinks the
    // vector from 3 maps to 2 and forgets the keys of the closed submenu, so the next submenu
    // starts empty and may use the same keys again.
    levels.resize(item.depth + 1);
    for (wchar_t key : AccessKeys(item.text)) {
      // emplace does not overwrite an existing key. On a clash the iterator points to the earlier
      // item, which lets the message name both captions.
      auto [it, fresh] = levels[item.depth].emplace(key, item.text);
      EXPECT_TRUE(fresh) << "\"" << Narrow(item.text) << "\" and \"" << Narrow(it->second) << "\" share the access key "
                         << Narrow(std::wstring(1, key));
    }
    if (item.kind == Kind::Popup) levels.emplace_back();
  }
}

// The generator puts the menu name in place of the index, giving names such as
// All/MenuTest.AccessKeysAreUniqueWithinEachLevel/FRAMEMENU.
INSTANTIATE_TEST_SUITE_P(All, MenuTest, ::testing::ValuesIn(kMenus),
                         [](const ::testing::TestParamInfo<MenuShape> &info) { return Narrow(info.param.name); });

struct Expected {
  int depth;
  Kind kind;
  UINT id;
  const wchar_t *text;
  bool grayed;
};
// These four helpers build rows in the form Walk produces: id 0 for popups and separators, and
// empty text with no gray state for separators.
constexpr Expected Pop(int depth, const wchar_t *text) { return {depth, Kind::Popup, 0, text, false}; }
constexpr Expected Cmd(int depth, UINT id, const wchar_t *text) { return {depth, Kind::Command, id, text, false}; }
constexpr Expected Grayed(int depth, UINT id, const wchar_t *text) { return {depth, Kind::Command, id, text, true}; }
constexpr Expected Sep(int depth) { return {depth, Kind::Separator, 0, L"", false}; }

// Rows stand in the order of Walk and are compared by index, so a row belongs to the nearest Pop
// above it that is one level higher. Captions must match to the character, including tabs and the
// space before the tab in "&Линия \tCtrl+L". Adding or removing a row also changes the counts, and
// perhaps the id range, of FRAMEMENU in kMenus.
const Expected kFrameMenu[] = {
    Pop(0, L"&Файл"),
    Cmd(1, 524, L"&Новый"),
    Cmd(1, 519, L"&Открыть...\tCtrl+O"),
    Cmd(1, 726, L"&Импорт..."),
    Cmd(1, 509, L"Печать/&Экспорт..."),
    Cmd(1, 514, L"&Сохранить\tCtrl+S"),
    Cmd(1, 515, L"Со&хранить как..."),
    Sep(1),
    Pop(1, L"&Примеры печати"),
    Cmd(2, 513, L"Пример печати с &рамками"),
    Cmd(2, 546, L"Пример печати &без рамок"),
    Cmd(2, 549, L"Пример &печати 1-й страницы"),
    Cmd(2, 548, L"Пример печати &следующих страниц"),
    Sep(1),
    Cmd(1, 511, L"&Выход\tAlt+F4"),
    Pop(0, L"&Правка"),
    Cmd(1, 540, L"&Отмена\tCtrl+Z"),
    Cmd(1, 825, L"Вос&становление\tCtrl+Y"),
    Sep(1),
    Cmd(1, 503, L"Выре&зать\tCtrl+X"),
    Cmd(1, 502, L"&Копировать\tCtrl+C"),
    Cmd(1, 516, L"&Вставить\tCtrl+V"),
    Cmd(1, 518, L"&Удалить\tDel"),
    Cmd(1, 507, L"Удалить о&бъект"),
    Sep(1),
    Cmd(1, 919, L"&Формат по образцу"),
    Cmd(1, 920, L"Фор&мат по образцу (множественный)"),
    Sep(1),
    Cmd(1, 921, L"Копировать путь к проекту"),
    Sep(1),
    Cmd(1, 705, L"Найти..."),
    Cmd(1, 702, L"Повторный поиск"),
    Cmd(1, 809, L"Заменить..."),
    Pop(1, L"Копировать как"),
    Cmd(2, 144, L"Круговая диаграмма"),
    Cmd(2, 145, L"Столбчатая диаграмма"),
    Cmd(2, 146, L"Диаграмма с графиками"),
    Cmd(2, 148, L"Диаграмма с областями"),
    Cmd(2, 147, L"Матрица"),
    Pop(0, L"П&роект"),
    Cmd(1, 512, L"&Настройка страниц..."),
    Cmd(1, 574, L"Вк&лючить..."),
    Cmd(1, 914, L"&Разделы отчета..."),
    Cmd(1, 596, L"Сл&ои..."),
    Sep(1),
    Cmd(1, 570, L"&Сортировка данных..."),
    Cmd(1, 573, L"&Фильтр..."),
    Sep(1),
    Cmd(1, 915, L"Параметры о&тчета..."),
    Cmd(1, 725, L"Переменные &пользователя..."),
    Cmd(1, 721, L"Переменные &итогов..."),
    Cmd(1, 916, L"Переменные &коллекции..."),
    Sep(1),
    Cmd(1, 708, L"Оп&ции..."),
    Pop(0, L"&Объекты"),
    Pop(1, L"Вы&делить"),
    Cmd(2, 532, L"&Режим выделения \tCtrl+^"),
    Sep(2),
    Cmd(2, 535, L"&Выделить все\tCtrl+A"),
    Cmd(2, 536, L"&Инверт.выделение\tCtrl+Y"),
    Cmd(2, 537, L"&Следующ.объект\tNum-´+´"),
    Cmd(2, 538, L"&Предыдущ.объект\tNum-´-´"),
    Pop(1, L"Вс&тавить"),
    Cmd(2, 530, L"&Текст\tCtrl+T"),
    Cmd(2, 528, L"&Прямоугольник\tCtrl+R"),
    Cmd(2, 593, L"&Эллипс\tCtrl+I"),
    Cmd(2, 526, L"&Линия \tCtrl+L"),
    Cmd(2, 527, L"&Рисунок\tCtrl+D"),
    Cmd(2, 525, L"&Штрихкод\tCtrl+B"),
    Cmd(2, 529, L"Т&аблица\tCtrl+E~&Контейнер отчета\tCtrl+C"),
    Cmd(2, 724, L"&Форматир.текст\tCtrl+F"),
    Cmd(2, 533, L"Элемент &управления"),
    Cmd(2, 561, L"Шаблон"),
    Cmd(2, 799, L"..."),
    Sep(2),
    Cmd(2, 723, L"&Множеств.копии..."),
    Pop(1, L"У&порядочить"),
    Cmd(2, 522, L"&Вперед\tCtrl+Home"),
    Cmd(2, 520, L"&Назад\tCtrl+End"),
    Cmd(2, 523, L"&Шаг вперед\tCtrl+PgUp"),
    Cmd(2, 521, L"Шаг на&зад\tCtrl+PgDn"),
    Sep(2),
    Cmd(2, 547, L"В&ыравнивание..."),
    Cmd(1, 703, L"С&группировать\tCtrl+G"),
    Cmd(1, 704, L"&Отменить группировку\tCtrl+U"),
    Cmd(1, 722, L"Опреде&лить в слой..."),
    Cmd(1, 719, L"&Копировать в слой..."),
    Sep(1),
    Cmd(1, 501, L"Со&став объекта...\tEnter"),
    Cmd(1, 504, L"С&войства..."),
    Cmd(1, 729, L"&Шрифт..."),
    Cmd(1, 562, L"&Заблокировано"),
    Cmd(1, 730, L"Применить цветовую схему проект&а"),
    Cmd(1, 913, L"Исправить цветовую с&хему"),
    Sep(1),
    Grayed(1, 560, L"Список о&бъектов...\tNum-´*´"),
    Sep(1),
    Pop(0, L"&Вид"),
    Cmd(1, 541, L"&1:1\tAlt+1"),
    Cmd(1, 542, L"&2:1\tAlt+2"),
    Cmd(1, 543, L"&4:1\tAlt+3"),
    Cmd(1, 544, L"&8:1\tAlt+4"),
    Sep(1),
    Cmd(1, 733, L"&Разметка"),
    Cmd(1, 734, L"Р&азметка и просмотр"),
    Cmd(1, 735, L"&Просмотр"),
    Sep(1),
    Pop(1, L"&Типы линий"),
    Cmd(2, 143, L"&Заголовок"),
    Cmd(2, 142, L"&Строки данных"),
    Cmd(2, 141, L"С&троки итогов"),
    Cmd(2, 140, L"Ст&роки заголовков групп"),
    Cmd(2, 139, L"Стр&оки итогов групп"),
    Pop(1, L"&Окна"),
    Cmd(2, 104, L"&Просмотр"),
    Cmd(2, 103, L"П&еременные/Поля"),
    Cmd(2, 107, L"С&лои"),
    Cmd(2, 840, L"&Объекты"),
    Cmd(2, 111, L"&Свойства"),
    Cmd(2, 120, L"О&шибки в формулах"),
    Sep(2),
    Cmd(2, 102, L"Л&инейки"),
    Cmd(2, 105, L"Панель '&Действия'"),
    Cmd(2, 106, L"П&анель 'Объекты'"),
    Cmd(0, 707, L"Оп&ции..."),
    Pop(0, L"&?"),
    Cmd(1, 718, L"&Контекстная справка"),
    Cmd(1, 590, L"&Справка"),
    Cmd(1, 591, L"&Индекс"),
    Cmd(1, 592, L"Справка о &помощи"),
};

TEST(LangResMenus, FrameMenuMatchesTheDesignerMenuItemByItem) {
  ASSERT_NE(nullptr, Library());
  std::vector<Item> items = Items(L"FRAMEMENU");
  // Fatal, because the loop indexes kFrameMenu by the size of the loaded list. An added or lost
  // item therefore shows up as a count difference, without a comparison item by item.
  ASSERT_EQ(ARRAYSIZE(kFrameMenu), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const Expected &e = kFrameMenu[i];
    const Item &a = items[i];
    SCOPED_TRACE("item " + std::to_string(i) + " \"" + Narrow(e.text) + "\"");
    EXPECT_EQ(e.depth, a.depth);
    // Cast to int so that a failure prints a number: 0 popup, 1 command, 2 separator.
    EXPECT_EQ(static_cast<int>(e.kind), static_cast<int>(a.kind));
    EXPECT_EQ(e.id, a.id);
    EXPECT_EQ(Narrow(e.text), Narrow(a.text));
    EXPECT_EQ(e.grayed, a.grayed);
  }
}

TEST(LangResMenus, FontItemOfLabelAndTitleMenusKeepsItsGermanCaption) {
  ASSERT_NE(nullptr, Library());
  for (const wchar_t *name : {L"LABELMENU", L"TITLEMENU"}) {
    SCOPED_TRACE(Narrow(name));
    std::vector<Item> items = Items(name);
    // A fatal check inside the loop ends the whole test, so when LABELMENU is too short TITLEMENU
    // is not looked at.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(static_cast<int>(Kind::Popup), static_cast<int>(items[0].kind));
    // The kind is checked along with the id because id 0 alone would also fit a popup or a
    // separator.
    EXPECT_EQ(static_cast<int>(Kind::Command), static_cast<int>(items[1].kind));
    EXPECT_EQ(0u, items[1].id);
    EXPECT_EQ(Narrow(L"Schriftart wählen..."), Narrow(items[1].text));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Accelerator tables

struct AccelRow {
  // Flags as in ACCEL.fVirt, without the end mark 0x80 that the stored table puts on its last
  // entry.
  BYTE flags;
  // A virtual-key code when the flags contain FVIRTKEY, otherwise a character code.
  WORD key;
  WORD command;
};

// Short names keep the rows below on one line. V | N | C is 1 + 2 + 8 = 11. FNOINVERT does not
// affect which keys match, but the flags are compared whole, so a row must carry N exactly where
// the library does.
constexpr BYTE V = FVIRTKEY, N = FNOINVERT, S = FSHIFT, C = FCONTROL, A = FALT;

// The order is part of the data: translation takes the first entry that matches, and the tests
// compare entry by entry. Letters and digits combined with V are virtual-key codes, which equal
// the upper-case ASCII characters.
const AccelRow kFormGen[] = {
    {V | A, VK_LEFT, 553},
    {V | A, VK_RIGHT, 554},
    {V | A, VK_UP, 555},
    {V | A, VK_DOWN, 556},
    {V | S, VK_F10, 731},
    {V | N | C, VK_ADD, 842},
    {V | N | C, VK_SUBTRACT, 843},
    {V | N | C, VK_OEM_PLUS, 842},
    {V | N | C, VK_OEM_MINUS, 843},
    {V | N | C, '0', 844},
    {V | N | C, VK_NUMPAD0, 844},
    {V | N | C, 'Z', 540},
    {V | N | C, 'Y', 825},
    {V, VK_F4, 825},
    {V | N | C, 'I', 593},
    {V | C, VK_CLEAR, 535},
    {V | N | C, 'O', 519},
    {V | N | C, 'X', 503},
    {V | N | C, 'C', 502},
    {V | N | C, 'V', 516},
    {V | N | C, 'G', 703},
    {V | N | C, 'U', 704},
    {V, VK_MULTIPLY, 560},
    {V | N | C, 'N', 709},
    {V | N | C, 'M', 846},
    {V | C, VK_OEM_5, 532},
    {V | N | A, 'Z', 911},
    {V | N | C, 'A', 535},
    {V | N | C, 'B', 525},
    {V | N | C, 'D', 527},
    {V | N | C, 'E', 529},
    {V | N | C, 'L', 526},
    {V | N | C, 'R', 528},
    {V | N | C, 'S', 514},
    {V | N | C, 'T', 530},
    {V | N | C, 'Y', 536},
    {V, VK_ADD, 537},
    {V | A, VK_BACK, 540},
    {V, VK_DELETE, 518},
    {V | S, VK_DELETE, 503},
    {V | C, VK_END, 520},
    {V | S | C, VK_F12, 500},
    {V | C, VK_HOME, 522},
    {V | C, VK_INSERT, 502},
    {V | S, VK_INSERT, 516},
    {V | C, VK_NEXT, 521},
    {V | C, VK_PRIOR, 523},
    {V, VK_RETURN, 501},
    {V, VK_SUBTRACT, 538},
    {V, VK_F5, 594},
    {V, VK_ESCAPE, 499},
    {V | C, 'F', 705},
    {V | C, 'H', 809},
    {V, VK_F3, 702},
};

// The first four rows lack V, so their keys are characters and case matters. The code of 'x' is
// 0x78, which as a virtual key would be VK_F9; adding V there would bind a different key.
const AccelRow kPreview[] = {
    {A, 'x', 114},
    {A, '1', 541},
    {A, '2', 542},
    {A, '3', 543},
    {V | A, VK_ADD, 100},
    {V | A, VK_SUBTRACT, 101},
    {V | A, VK_MULTIPLY, 108},
    {V, VK_ESCAPE, 123},
    {V | C, 'P', 16497},
    {V | S | C, 'P', 113},
    {V | C | A, 'P', 16496},
    {V | S | C | A, 'P', 112},
    {V | C, 'S', 116},
    {V | C, 'M', 115},
    {V | S, VK_DELETE, 109},
    {V | S, VK_F5, 126},
};

struct AccelTable {
  const wchar_t *name;
  const AccelRow *rows;
  // The pointer in rows does not carry the array length, so the count travels beside it.
  size_t count;
};

const AccelTable kAccelTables[] = {
    {L"FORMGENACCELERATORS", kFormGen, ARRAYSIZE(kFormGen)},
    {L"PPREVIEWACCELERATORS", kPreview, ARRAYSIZE(kPreview)},
};

void PrintTo(const AccelTable &table, std::ostream *os) { *os << Narrow(table.name); }

TEST(LangResAccelerators, LibraryHoldsExactlyTheTwoTables) {
  ASSERT_NE(nullptr, Library());
  // ResourceNames sorts, so this list must be ascending too. The extra parentheses keep the macro
  // from splitting its arguments at the comma inside the braces.
  EXPECT_EQ((std::vector<std::wstring>{L"FORMGENACCELERATORS", L"PPREVIEWACCELERATORS"}),
            ResourceNames(RT_ACCELERATOR));
}

class AccelTableTest : public ::testing::TestWithParam<AccelTable> {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, Library()) << "cannot map " << Narrow(QK_LANGRES_DLL); }
};

TEST_P(AccelTableTest, ReadsBackEntryByEntryInOrder) {
  const AccelTable &table = GetParam();
  qk::UniqueAccel accel(LoadAcceleratorsW(Library(), table.name));
  ASSERT_TRUE(accel) << "error " << GetLastError();
  // With a null buffer the call copies nothing and returns the number of entries, which sizes the
  // vector below.
  int count = CopyAcceleratorTableW(accel.get(), nullptr, 0);
  // Fatal, since the loop reads table.rows up to this count.
  ASSERT_EQ(static_cast<int>(table.count), count);
  std::vector<ACCEL> entries(count);
  ASSERT_EQ(count, CopyAcceleratorTableW(accel.get(), entries.data(), count));
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + ", command " + std::to_string(table.rows[i].command));
    EXPECT_EQ(table.rows[i].flags, entries[i].fVirt);
    EXPECT_EQ(table.rows[i].key, entries[i].key);
    EXPECT_EQ(table.rows[i].command, entries[i].cmd);
  }
}

// The stored table: eight bytes per entry, the end mark on the last entry alone, Russian only.
TEST_P(AccelTableTest, StoredEntriesEndWithTheLastOne) {
  const AccelTable &table = GetParam();
  std::vector<uint8_t> bytes = ResourceBytes(RT_ACCELERATOR, table.name);
  // The preview table, for example, has 16 rows and must take 128 bytes. The check is fatal
  // because the loop reads eight bytes for every expected row.
  ASSERT_EQ(table.count * 8, bytes.size());
  for (size_t i = 0; i < table.count; ++i) {
    const uint8_t *entry = &bytes[i * 8];
    // Words are stored low byte first: bytes 0 and 1 are the flags, 6 and 7 the padding. The key
    // and the command lie between them and are compared in ReadsBackEntryByEntryInOrder.
    WORD flags = static_cast<WORD>(entry[0] | entry[1] << 8);
    WORD padding = static_cast<WORD>(entry[6] | entry[7] << 8);
    // Checks both directions: the last entry must have the mark and an earlier one must not, as a
    // reader would stop there.
    EXPECT_EQ(i + 1 == table.count, (flags & 0x80) != 0) << "end mark of entry " << i;
    // Masks off the end mark. The last preview row has the flags V | S = 5 and is stored as 0x85,
    // which gives 5 again.
    EXPECT_EQ(table.rows[i].flags, flags & 0x7f) << "flags of entry " << i;
    EXPECT_EQ(0, padding) << "entry " << i;
  }
  EXPECT_EQ(std::vector<WORD>{MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL)},
            ResourceLanguages(RT_ACCELERATOR, table.name));
}

INSTANTIATE_TEST_SUITE_P(Both, AccelTableTest, ::testing::ValuesIn(kAccelTables),
                         [](const ::testing::TestParamInfo<AccelTable> &info) { return Narrow(info.param.name); });

// A small window that records the commands an accelerator sends it.
std::vector<WORD> g_commands;

// A window procedure gets no fixture object, so it records into the global g_commands.
LRESULT CALLBACK RecordingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    // The low word of wParam is the command id, the high word the notification code.
    g_commands.push_back(LOWORD(wParam));
    EXPECT_EQ(1, HIWORD(wParam)) << "an accelerator's command carries notification code 1";
    return 0;
  }
  // Everything else, including the messages sent while the window is being created, needs the
  // default handling; creation would fail if WM_NCCREATE were answered with 0.
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct Keystroke {
  // Used as the test name suffix, so it must be unique and made of letters, digits and
  // underscores.
  const char *what;
  const wchar_t *table;
  // Decides which entries can match: key-down messages are compared with virtual-key entries,
  // character messages with character entries.
  UINT message;
  WPARAM key;
  // Generic codes such as VK_CONTROL; the test adds the left-hand key for each.
  std::vector<BYTE> held;  // modifier keys down
  int command;             // -1: the table does not translate it
};

void PrintTo(const Keystroke &k, std::ostream *os) { *os << k.what; }

class TranslateTest : public ::testing::TestWithParam<Keystroke> {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, Library()) << "cannot map " << Narrow(QK_LANGRES_DLL);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecordingWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QkAccelRecorder";
    RegisterClassW(&wc);  // fails harmlessly when an earlier case registered it
    // The window has no WS_VISIBLE and stays hidden. It belongs to the test's thread, so a message
    // posted to it can be fetched there without a message loop.
    window_.reset(
        CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr));
    ASSERT_TRUE(window_) << "error " << GetLastError();
    // The list is global and still holds the commands of the previous case.
    g_commands.clear();
  }
  // Releases the modifiers in the thread's key state. It runs even after a failed assertion in the
  // test body, so a held Ctrl or Alt does not leak into the next case.
  void TearDown() override {
    BYTE none[256] = {};
    SetKeyboardState(none);
  }
  qk::UniqueHwnd window_;
};

TEST_P(TranslateTest, SendsTheCommandOfTheFirstMatchingEntry) {
  const Keystroke &k = GetParam();
  qk::UniqueAccel accel(LoadAcceleratorsW(Library(), k.table));
  ASSERT_TRUE(accel);

  BYTE state[256] = {};
  bool alt = false;
  for (BYTE vk : k.held) {
    // The high bit, 0x80, means that the key is down.
    state[vk] = 0x80;
    // A real key press marks the generic code and the left or right one together, and these lines
    // do the same. CtrlShiftP thus sets four entries: VK_CONTROL, VK_LCONTROL, VK_SHIFT and
    // VK_LSHIFT.
    if (vk == VK_CONTROL) state[VK_LCONTROL] = 0x80;
    if (vk == VK_SHIFT) state[VK_LSHIFT] = 0x80;
    // The comma joins both assignments under the if, so alt becomes true for VK_MENU alone.
    if (vk == VK_MENU) state[VK_LMENU] = 0x80, alt = true;
  }
  // The message does not say whether Ctrl or Shift is held; the translation takes modifiers from
  // the key state, so this must come before it.
  ASSERT_TRUE(SetKeyboardState(state));

  // Repeat count 1; with Alt down the context code (bit 29) is set, as the system does.
  LPARAM lParam = 1 | (alt ? 0x20000000 : 0);
  ASSERT_TRUE(PostMessageW(window_.get(), k.message, k.key, lParam));
  MSG msg = {};
  // Filters on the window and this one message, so other messages that may be queued are not
  // picked up by mistake.
  ASSERT_TRUE(PeekMessageW(&msg, window_.get(), k.message, k.message, PM_REMOVE));
  // WM_COMMAND is sent, not posted: RecordingWndProc has already run when this returns, and
  // g_commands can be checked at once.
  int translated = TranslateAcceleratorW(window_.get(), accel.get(), &msg);

  if (k.command < 0) {
    EXPECT_EQ(0, translated);
    EXPECT_TRUE(g_commands.empty()) << "command " << (g_commands.empty() ? 0 : g_commands[0]);
  } else {
    EXPECT_NE(0, translated);
    // Compares the whole list, so a second command fails as well: Ctrl+Y must give 825 alone, not
    // 825 followed by 536.
    EXPECT_EQ(std::vector<WORD>{static_cast<WORD>(k.command)}, g_commands);
  }
}

// The expected commands repeat those in kFormGen and kPreview and must change with them. Modifiers
// have to match exactly: VK_ADD with Ctrl gives 842, while VK_ADD alone passes over that entry and
// reaches 537.
const Keystroke kKeystrokes[] = {
    // Ctrl+Y stands twice in the designer's table: redo (825) first, invert selection (536) later.
    {"CtrlY_Redo_FirstEntryWins", L"FORMGENACCELERATORS", WM_KEYDOWN, 'Y', {VK_CONTROL}, 825},
    {"CtrlClear_SelectAll", L"FORMGENACCELERATORS", WM_KEYDOWN, VK_CLEAR, {VK_CONTROL}, 535},
    {"CtrlA_SelectAll", L"FORMGENACCELERATORS", WM_KEYDOWN, 'A', {VK_CONTROL}, 535},
    {"CtrlNumPlus_ZoomIn", L"FORMGENACCELERATORS", WM_KEYDOWN, VK_ADD, {VK_CONTROL}, 842},
    {"CtrlEquals_ZoomIn", L"FORMGENACCELERATORS", WM_KEYDOWN, VK_OEM_PLUS, {VK_CONTROL}, 842},
    {"NumPlus_SelectNext", L"FORMGENACCELERATORS", WM_KEYDOWN, VK_ADD, {}, 537},
    {"ShiftDel_Cut", L"FORMGENACCELERATORS", WM_KEYDOWN, VK_DELETE, {VK_SHIFT}, 503},
    // The menu shows Alt+4 beside 8:1, but no table binds it.
    {"Alt4_Unbound", L"FORMGENACCELERATORS", WM_SYSKEYDOWN, '4', {VK_MENU}, -1},
    {"Alt4Key_UnboundInPreview", L"PPREVIEWACCELERATORS", WM_SYSKEYDOWN, '4', {VK_MENU}, -1},
    {"Alt4Char_UnboundInPreview", L"PPREVIEWACCELERATORS", WM_SYSCHAR, '4', {VK_MENU}, -1},
    // The preview's Alt+digit and Alt+x entries are character codes.
    {"Alt1Char_Zoom1", L"PPREVIEWACCELERATORS", WM_SYSCHAR, '1', {VK_MENU}, 541},
    {"Alt3Char_Zoom4", L"PPREVIEWACCELERATORS", WM_SYSCHAR, '3', {VK_MENU}, 543},
    {"AltxChar_Close", L"PPREVIEWACCELERATORS", WM_SYSCHAR, 'x', {VK_MENU}, 114},
    {"AltNumPad1_NotACharacter", L"PPREVIEWACCELERATORS", WM_SYSKEYDOWN, VK_NUMPAD1, {VK_MENU}, -1},
    {"AltNumPlus_VirtualKey", L"PPREVIEWACCELERATORS", WM_SYSKEYDOWN, VK_ADD, {VK_MENU}, 100},
    // Four entries for P, told apart by the modifiers alone.
    {"CtrlP", L"PPREVIEWACCELERATORS", WM_KEYDOWN, 'P', {VK_CONTROL}, 16497},
    {"CtrlShiftP", L"PPREVIEWACCELERATORS", WM_KEYDOWN, 'P', {VK_CONTROL, VK_SHIFT}, 113},
    {"CtrlAltP", L"PPREVIEWACCELERATORS", WM_SYSKEYDOWN, 'P', {VK_CONTROL, VK_MENU}, 16496},
    {"CtrlShiftAltP", L"PPREVIEWACCELERATORS", WM_SYSKEYDOWN, 'P', {VK_CONTROL, VK_SHIFT, VK_MENU}, 112},
};

INSTANTIATE_TEST_SUITE_P(Keys, TranslateTest, ::testing::ValuesIn(kKeystrokes),
                         [](const ::testing::TestParamInfo<Keystroke> &info) { return std::string(info.param.what); });

}  // namespace
