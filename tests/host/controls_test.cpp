// The stand-in controls' pieces: the text markup interpreter, image button captions and their picture by control id.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "controls.h"
#include "markup.h"
#include "pictures.h"
#include "qkown.h"
#include "qkpaths.h"

namespace {

// The runs as one line: text as it is, [NAME] for a picture, | for a line break, *...* around bold text,
// {r,g,b ...} around coloured text, <...> around a fault note.
std::wstring Shown(const qkmarkup::Result &r) {
  std::wstring s;
  for (const qkmarkup::Run &run : r.runs) {
    if (run.kind == qkmarkup::Run::kBreak) {
      s += L"|";
    } else if (run.kind == qkmarkup::Run::kPicture) {
      s += L"[" + run.text + L"]";
    } else if (run.problem) {
      s += L"<" + run.text.substr(1, run.text.size() - 2) + L">";
    } else {
      std::wstring t = run.text;
      if (run.bold) t = L"*" + t + L"*";
      if (run.colour != CLR_INVALID)
        t = L"{" + std::to_wstring(GetRValue(run.colour)) + L"," + std::to_wstring(GetGValue(run.colour)) + L"," +
            std::to_wstring(GetBValue(run.colour)) + L" " + t + L"}";
      if (run.sizeStep) t = L"(+" + std::to_wstring(run.sizeStep) + L" " + t + L")";
      s += t;
    }
  }
  return s;
}

TEST(Markup, ReadsTheCatalogueRowsAndReportsFaults) {
  const std::map<UINT, std::wstring> catalogue = {
      {4637, L"Круговая диаграмма"}, {4638, L"Доли одного ряда"}, {9051, L"Готово"},
      {100, L".sb:#101~.xIf"},                                // a row that is markup itself
      {101, L"вложенный"},           {200, L".s:#201~.xIf"},  // two rows that refer to each other
      {201, L".s:#200~.xIf"},
  };
  qkmarkup::RowReader rows = [&catalogue](UINT n, std::wstring *text) {
    auto found = catalogue.find(n);
    if (found == catalogue.end()) return false;
    *text = found->second;
    return true;
  };
  struct Row {
    const wchar_t *markup;
    const wchar_t *shown;
    size_t problems;
    bool wrap;
  };
  const Row table[] = {
      {L".t:Выберите формат Вашей даты~.xIf", L"Выберите формат Вашей даты", 0, true},
      {L".sb:#4637~.l~.s:#4638~.xIf", L"*Круговая диаграмма*|Доли одного ряда", 0, true},
      {L".f0,0~.b:WIN_WARNING~.f0,1~.t:Уже существует.~.xI", L"[WIN_WARNING]*Уже существует.*", 0, false},
      {L".f0,0~.b:WIN_INFORMATION~.tc0,0,128~.f0,1~.s:#9051~.xIf", L"[WIN_INFORMATION]{0,0,128 *Готово*}", 0, true},
      {L".f2,0~.t:крупно~.xI", L"(+2 крупно)", 0, false},
      {L".t:a~~b~.s:##5~.xI", L"a~b#5", 0, false},  // escapes: a tilde and a leading hash
      {L".s:текст как есть~.xI", L"текст как есть", 0, false},
      {L".s:#100~.xI", L"*вложенный*", 0, false},  // nesting: the row is read as markup
      {L".q:что~.xI", L"<unknown code '.q:что'>", 1, false},
      {L".s:#4999~.xI", L"<row 4999 is missing>", 1, false},
      {L".s:#12ab~.xI", L"<bad row reference '#12ab'>", 1, false},
      {L".b:WIN_NOTHING~.xI", L"<unknown picture 'WIN_NOTHING'>", 1, false},
      {L".tc300,0,0~.t:x~.xI", L"<bad colour '.tc300,0,0'>x", 1, false},
      {L".s:#200~.xI", L"<row 200 refers back to itself>", 1, false},
      {L".t:без конца", L"без конца<no .xI or .xIf at the end>", 1, false},
      {L".t:a~.xI~.t:b", L"a<'.t:b' after the end>", 1, false},
  };
  for (const Row &row : table) {
    qkmarkup::Result r = qkmarkup::Interpret(row.markup, rows);
    EXPECT_EQ(std::wstring(row.shown), Shown(r)) << "markup #" << (&row - table);
    EXPECT_EQ(row.problems, r.problems.size()) << "markup #" << (&row - table);
    EXPECT_EQ(row.wrap, r.wrap) << "markup #" << (&row - table);
  }
  EXPECT_TRUE(qkmarkup::IsMarkup(L".s:#9502~.s:#9503~.xIf"));
  EXPECT_FALSE(qkmarkup::IsMarkup(L"Открыть..."));
  EXPECT_FALSE(qkmarkup::IsMarkup(L"..."));
}

TEST(ImageButton, TakesTheCaptionApart) {
  struct Row {
    const wchar_t *caption;
    bool split;
    const wchar_t *visible;
    wchar_t key;
    const wchar_t *description;
  };
  const Row table[] = {
      {L":Удалить выбранную переменную", true, L"", 0, L"Удалить выбранную переменную"},
      {L">:Добавить поле", true, L">", 0, L"Добавить поле"},
      {L"<<:Удалить все поля", true, L"<<", 0, L"Удалить все поля"},
      {L"{&S}:Сохранить вид", true, L"", L'S', L"Сохранить вид"},
      {L"&Правка...:Здесь можно редактировать формулу.", true, L"&Правка...", 0, L"Здесь можно редактировать формулу."},
      {L"&Имя файла:", false, L"", 0, L""},
      {L"Открыть...", false, L"", 0, L""},
  };
  for (const Row &row : table) {
    qkctl::ButtonCaption parts;
    EXPECT_EQ(row.split, qkctl::SplitButtonCaption(row.caption, &parts)) << (&row - table);
    EXPECT_EQ(std::wstring(row.visible), parts.visible) << (&row - table);
    EXPECT_EQ(row.key, parts.accessKey) << (&row - table);
    EXPECT_EQ(std::wstring(row.description), parts.description) << (&row - table);
  }
}

// The picture of an image button comes from the library's ribbon: the toolbar item with the control id as its image
// number names the command, or the same action's ribbon command where the item carries none.
TEST(ImageButton, ChoosesThePictureByControlId) {
  qk::UniqueModule library(
      LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_NE(nullptr, library.get());
  qk::UniqueModule controls(LoadLibraryW((std::wstring(QK_BIN_DIR) + L"\\TSCT24.dll").c_str()));
  ASSERT_NE(nullptr, controls.get());
  using Choose = UINT(WINAPI *)(HMODULE, UINT, LPWSTR, LONG);
  auto choose =
      reinterpret_cast<Choose>(reinterpret_cast<void *>(GetProcAddress(controls.get(), "CtlTestButtonPicture")));
  ASSERT_NE(nullptr, choose);
  std::string error;
  std::map<UINT, qkpic::RibbonCommand> commands = qkpic::RibbonCommands(library.get(), &error);
  ASSERT_FALSE(commands.empty()) << error;
  struct Row {
    UINT id;
    UINT command;  // whose small picture the button shows; 0: none
    const wchar_t *how;
  };
  const Row table[] = {
      {41, 519, L"toolbar image 41, command 519"},         // open
      {28, 524, L"toolbar image 28, command 524"},         // new: the item with command 28 has no ribbon command
      {79, 503, L"toolbar image 79, command 503"},         // cut
      {82, 540, L"toolbar image 82, command 540"},         // undo
      {161, 507, L"toolbar image 161, command 507"},       // delete
      {142, 2003, L"same action as ribbon command 2003"},  // bold: the toolbar item carries no command
      {150, 2007, L"same action as ribbon command 2007"},  // text colour
      {164, 2030, L"same action as ribbon command 2030"},  // move up
      {18, 590, L"same action as ribbon command 590"},     // help
      {168, 0, L"no picture"},
      {1500, 0, L"no picture"},
      {65535, 0, L"no picture"},
  };
  for (const Row &row : table) {
    wchar_t how[128] = {};
    UINT picture = choose(library.get(), row.id, how, 128);
    UINT expected = row.command ? commands[row.command].smallImage : 0;
    EXPECT_EQ(expected, picture) << "id " << row.id;
    EXPECT_STREQ(row.how, how) << "id " << row.id;
    if (picture) {
      qkpic::Bgra b;
      EXPECT_TRUE(qkpic::LoadBitmapResource(library.get(), MAKEINTRESOURCEW(picture), &b)) << "id " << row.id;
      EXPECT_EQ(16, b.width) << "id " << row.id;
    }
  }
  // A library without a ribbon gives no pictures.
  wchar_t how[128] = {};
  EXPECT_EQ(0u, choose(GetModuleHandleW(nullptr), 41, how, 128));
}

}  // namespace
