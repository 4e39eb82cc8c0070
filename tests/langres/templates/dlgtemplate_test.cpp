// Tests of the template reader on small templates written out by hand, in both layouts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dlgtemplate.h"

namespace {

// Builds a template word by word, the way the resource compiler lays it out.
class Bytes {
 public:
  // Stores the low byte first, as templates do, and returns the builder so that calls can be
  // chained in field order.
  Bytes &W(std::uint16_t v) {
    b_.push_back(std::uint8_t(v)), b_.push_back(std::uint8_t(v >> 8));
    return *this;
  }
  Bytes &D(std::uint32_t v) { return W(std::uint16_t(v)).W(std::uint16_t(v >> 16)); }
  // Writes the terminating zero too, so an empty string is the single word 0, the same as an
  // absent menu, class or title.
  Bytes &S(const wchar_t *s) {
    for (; *s; ++s) W(std::uint16_t(*s));
    return W(0);
  }
  // Pads to a multiple of 4 counted from the start of the template; each control must begin on
  // such a boundary. In Classic the header ends at byte 94, so two zeros are added.
  Bytes &Align() {
    while (b_.size() % 4) b_.push_back(0);
    return *this;
  }
  // The reference is valid only while the builder lives and is not appended to, so tests keep the
  // builder in a local variable.
  const std::vector<std::uint8_t> &data() const { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

// A classic template with a class by name, a font and two controls: a button by atom and a class by name.
Bytes Classic() {
  Bytes b;
  b.D(WS_POPUP | DS_SETFONT).D(0).W(2).W(1).W(2).W(100).W(50);
  // No menu, then class and caption; point size and face follow only because the style has
  // DS_SETFONT.
  b.W(0).S(L"tsvnDialog24").S(L"Заголовок").W(8).S(L"MS Shell Dlg");
  b.Align().D(WS_CHILD | BS_PUSHBUTTON).D(WS_EX_CLIENTEDGE).W(7).W(8).W(60).W(14).W(1);
  // 0xFFFF announces an atom instead of a name, and 0x80 is the button class. The last word is the
  // length of the creation data, here none.
  b.W(0xFFFF).W(0x80).S(L"OK").W(0);
  b.Align().D(WS_CHILD).D(0).W(0).W(0).W(0).W(0).W(0xFFFF);
  b.S(L"tsvnSTATIC24").W(0xFFFF).W(5).W(0);
  return b;
}

TEST(DialogTemplateReader, ReadsTheClassicLayout) {
  qkdlg::DialogTemplate t;
  std::string error;
  Bytes b = Classic();
  ASSERT_TRUE(qkdlg::ReadDialogTemplate(b.data().data(), b.data().size(), t, error)) << error;
  EXPECT_FALSE(t.extended);
  EXPECT_EQ(DWORD(WS_POPUP | DS_SETFONT), t.style);
  EXPECT_EQ(100, t.cx);
  EXPECT_EQ(50, t.cy);
  EXPECT_EQ(L"tsvnDialog24", t.windowClass);
  EXPECT_EQ(L"Заголовок", t.caption);
  EXPECT_EQ(8, t.pointSize);
  EXPECT_EQ(L"MS Shell Dlg", t.face);
  ASSERT_EQ(2u, t.items.size());
  EXPECT_EQ(L"BUTTON", t.items[0].windowClass);
  EXPECT_TRUE(t.items[0].classByAtom);
  EXPECT_EQ(DWORD(WS_EX_CLIENTEDGE), t.items[0].exStyle);
  EXPECT_EQ(1u, t.items[0].id);
  EXPECT_EQ(L"OK", t.items[0].text);
  EXPECT_EQ(L"tsvnSTATIC24", t.items[1].windowClass);
  EXPECT_EQ(0xFFFFu, t.items[1].id);
  EXPECT_EQ(L"#5", t.items[1].text) << "a text stored as an ordinal";
}

TEST(DialogTemplateReader, ReadsTheExtendedLayoutWithItsFontFieldsAnd32BitIds) {
  Bytes b;
  // The words 1 and 0xFFFF mark the extended layout, in which a help id and the extended style
  // come before the style.
  b.W(1).W(0xFFFF).D(0).D(0).D(WS_POPUP | DS_SETFONT).W(1).W(0).W(0).W(80).W(40);
  // Italic and charset are single bytes sharing one word: the low byte is 1, the high byte 204.
  b.W(0).W(0).W(0).W(8).W(700).W(0x0001 | (204 << 8)).S(L"MS Shell Dlg");
  b.Align().D(0).D(0).D(WS_CHILD | ES_PASSWORD).W(1).W(2).W(3).W(4).D(0xFFFF);
  b.W(0xFFFF).W(0x81).W(0).W(0);
  qkdlg::DialogTemplate t;
  std::string error;
  ASSERT_TRUE(qkdlg::ReadDialogTemplate(b.data().data(), b.data().size(), t, error)) << error;
  EXPECT_TRUE(t.extended);
  EXPECT_EQ(700, t.weight);
  EXPECT_EQ(1, t.italic);
  EXPECT_EQ(204, t.charset);
  ASSERT_EQ(1u, t.items.size());
  EXPECT_EQ(L"EDIT", t.items[0].windowClass);
  EXPECT_EQ(0xFFFFu, t.items[0].id);
  EXPECT_EQ(L"", t.items[0].text);
}

TEST(DialogTemplateReader, RejectsEveryTruncationInsteadOfReadingPastTheEnd) {
  Bytes b = Classic();
  const std::vector<std::uint8_t> &full = b.data();
  // Stops short of the full size, which is valid. Even the longest cut loses half of the final
  // creation-data length, so it must fail too.
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + n);  // a copy, so a read past it is caught by tools
    qkdlg::DialogTemplate t;
    std::string error;
    EXPECT_FALSE(qkdlg::ReadDialogTemplate(cut.data(), cut.size(), t, error)) << n << " bytes";
  }
}

TEST(DialogTemplateReader, RejectsAnUnknownPredefinedClass) {
  Bytes b;
  b.D(WS_POPUP).D(0).W(1).W(0).W(0).W(10).W(10).W(0).W(0).W(0);
  // Predefined classes run from 0x80 to 0x85, so 0x86 is the first value beyond them.
  b.Align().D(WS_CHILD).D(0).W(0).W(0).W(1).W(1).W(7).W(0xFFFF).W(0x86).W(0).W(0);
  qkdlg::DialogTemplate t;
  std::string error;
  EXPECT_FALSE(qkdlg::ReadDialogTemplate(b.data().data(), b.data().size(), t, error));
  // Checks the reason as well, so that a rejection for some other defect in the bytes does not
  // pass.
  EXPECT_NE(std::string::npos, error.find("class")) << error;
}

}  // namespace
