// The ribbon markup resource DESIGNERRIBBON_RIBBON of the language library and the strings and pictures it names.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <vector>

#include "qkown.h"
#include "qkpaths.h"
#include "reader.h"

namespace {

BOOL CALLBACK CollectNumbered(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::set<uint32_t> *>(param)->insert(static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(name)));
  return TRUE;
}

class LibraryRibbon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library.reset(LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_NE(nullptr, library.get());
    HRSRC res = FindResourceW(library.get(), L"DESIGNERRIBBON_RIBBON", L"UIFILE");
    ASSERT_NE(nullptr, res);
    const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(library.get(), res)));
    markup.assign(p, p + SizeofResource(library.get(), res));
  }
  static void TearDownTestSuite() { library.reset(); }
  static qk::UniqueModule library;
  static std::vector<uint8_t> markup;
};
qk::UniqueModule LibraryRibbon::library;
std::vector<uint8_t> LibraryRibbon::markup;

TEST_F(LibraryRibbon, IsCompiledMarkupThatTheStrictReaderAccepts) {
  ASSERT_GT(markup.size(), 16u);
  EXPECT_EQ(0, memcmp(markup.data() + 9, "SCBin", 5));
  qkrib::ReadResult r;
  try {
    r = qkrib::ReadBml(markup);
  } catch (const qkrib::FormatError &e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(242u, r.doc.commands.size());
}

TEST_F(LibraryRibbon, EveryResourceItNamesIsInTheLibraryAndEveryNumberedBitmapIsNamedOnce) {
  qkrib::ReadResult r = qkrib::ReadBml(markup);
  std::map<uint32_t, int> pictureUses;
  size_t strings = 0;
  for (const qkrib::CommandResources &c : r.doc.commands) {
    for (const qkrib::Resource &res : c.resources) {
      if (qkrib::IsImageKind(res.kind)) {
        ++pictureUses[res.id];
        EXPECT_NE(nullptr, FindResourceW(library.get(), MAKEINTRESOURCEW(res.id), reinterpret_cast<LPCWSTR>(RT_BITMAP)))
            << "command " << c.id << " names bitmap " << res.id;
      } else {
        ++strings;
        // The string's block is present; its text is empty only where the catalogue keeps it so (60171).
        EXPECT_NE(nullptr,
                  FindResourceW(library.get(), MAKEINTRESOURCEW(res.id / 16 + 1), reinterpret_cast<LPCWSTR>(RT_STRING)))
            << "command " << c.id << " names string " << res.id;
        const wchar_t *text = nullptr;
        int n = LoadStringW(library.get(), res.id, reinterpret_cast<LPWSTR>(&text), 0);
        if (res.id == 60171) {
          EXPECT_EQ(0, n);
        } else {
          EXPECT_GT(n, 0) << "command " << c.id << " names string " << res.id;
        }
      }
    }
  }
  EXPECT_EQ(800u, strings) << "216 labels, 55 descriptions, 152 keytips, 182 tooltip titles, 195 tooltips";
  EXPECT_EQ(377u, pictureUses.size());
  for (auto &use : pictureUses) EXPECT_EQ(1, use.second) << "bitmap " << use.first;

  // Every numbered bitmap of the library is one the ribbon names.
  std::set<uint32_t> numbered;
  EnumResourceNamesW(library.get(), reinterpret_cast<LPCWSTR>(RT_BITMAP), CollectNumbered,
                     reinterpret_cast<LONG_PTR>(&numbered));
  EXPECT_EQ(377u, numbered.size());
  for (uint32_t id : numbered) EXPECT_EQ(1u, pictureUses.count(id)) << "bitmap " << id << " is named by no command";
}

// The ribbon's pictures: small ones 16 x 16 (one of 24 x 24 at 60392), large ones 32 x 32, all 32 bits with a
// straight alpha, graded in 258 of them (with the engine's other 41 graded pictures: 299 in all).
TEST_F(LibraryRibbon, PicturesHaveTheirSizeDepthAndAlpha) {
  qkrib::ReadResult r = qkrib::ReadBml(markup);
  int graded = 0, binary = 0, large = 0, small = 0;
  for (const qkrib::CommandResources &c : r.doc.commands) {
    for (const qkrib::Resource &res : c.resources) {
      if (!qkrib::IsImageKind(res.kind)) continue;
      HRSRC h = FindResourceW(library.get(), MAKEINTRESOURCEW(res.id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
      if (!h) continue;  // reported by the test above
      const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(library.get(), h)));
      BITMAPINFOHEADER bi;
      memcpy(&bi, p, sizeof(bi));
      bool isLarge = res.kind == qkrib::kResLargeImage;
      LONG expected = isLarge ? 32 : (res.id == 60392 ? 24 : 16);
      (isLarge ? large : small)++;
      EXPECT_EQ(40u, bi.biSize) << res.id;
      EXPECT_EQ(expected, bi.biWidth) << res.id;
      EXPECT_EQ(expected, bi.biHeight) << res.id << " (bottom-up)";
      EXPECT_EQ(32, bi.biBitCount) << res.id;
      EXPECT_EQ(static_cast<DWORD>(BI_RGB), bi.biCompression) << res.id;
      EXPECT_TRUE(bi.biXPelsPerMeter == 3779 || bi.biXPelsPerMeter == 3780) << res.id;
      ASSERT_EQ(sizeof(bi) + static_cast<size_t>(expected * expected * 4), SizeofResource(library.get(), h)) << res.id;
      const BYTE *px = p + sizeof(bi);
      bool partial = false;
      for (LONG i = 0; i < expected * expected; ++i) {
        BYTE a = px[4 * i + 3];
        partial = partial || (a != 0 && a != 255);
      }
      (partial ? graded : binary)++;
    }
  }
  EXPECT_EQ(192, large);
  EXPECT_EQ(185, small);
  EXPECT_EQ(258, graded);
  EXPECT_EQ(119, binary);
}

// Keytips as a user types them: within a tab (its controls and the items of its drop-downs taken together, so that a
// key sequence never means two commands on one tab) and within every drop-down or split button, wherever it stands.
bool IsDropDown(const qkrib::Entry &e) {
  return e.kind == qkrib::Entry::kNode && (e.type == 18 || e.type == 19 || e.type == 20 || e.type == 21);
}

// The commands under `e`. In a drop-down (`menu`) its button item is left out, and a drop-down nested in it counts
// with its own command only: its items are a level of their own.
void CollectCommands(const qkrib::Entry &e, std::vector<uint32_t> *out, bool menu) {
  if (e.kind == qkrib::Entry::kArray && menu && e.type == 0x48) return;
  if (e.kind == qkrib::Entry::kNode) {
    int64_t id = qkrib::CommandOfNode(e);
    if (id > 0) out->push_back(static_cast<uint32_t>(id));
    if (menu && IsDropDown(e)) return;
  }
  for (const qkrib::Entry &c : e.children) CollectCommands(c, out, menu);
}

void CollectScopes(const qkrib::Entry &e, std::vector<std::pair<std::string, std::vector<uint32_t>>> *scopes) {
  if (e.kind == qkrib::Entry::kNode && (e.type == 26 || IsDropDown(e))) {
    std::vector<uint32_t> ids;
    for (const qkrib::Entry &c : e.children) CollectCommands(c, &ids, e.type != 26);
    std::string name = (e.type == 26 ? "tab " : "drop-down ") + std::to_string(qkrib::CommandOfNode(e));
    scopes->emplace_back(name, ids);
  }
  for (const qkrib::Entry &c : e.children) CollectScopes(c, scopes);
}

TEST_F(LibraryRibbon, KeytipsAreUniqueWithinEachTabAndEachDropDown) {
  qkrib::ReadResult r = qkrib::ReadBml(markup);
  std::map<uint32_t, uint32_t> keytipOf;
  for (const qkrib::CommandResources &c : r.doc.commands)
    for (const qkrib::Resource &res : c.resources)
      if (res.kind == qkrib::kResKeytip) keytipOf[c.id] = res.id;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> scopes;
  CollectScopes(r.doc.root, &scopes);
  int tabs = 0;
  for (const auto &scope : scopes) {
    if (scope.first.rfind("tab ", 0) == 0) ++tabs;
    // A split button and its button item name one keytip string: that is one keytip, not two.
    std::map<std::wstring, std::pair<uint32_t, uint32_t>> owner;  // keytip -> command, string
    for (uint32_t id : std::set<uint32_t>(scope.second.begin(), scope.second.end())) {
      auto k = keytipOf.find(id);
      if (k == keytipOf.end()) continue;
      wchar_t text[16] = {};
      ASSERT_GT(LoadStringW(library.get(), k->second, text, 16), 0) << "keytip " << k->second;
      CharUpperW(text);
      auto placed = owner.emplace(text, std::make_pair(id, k->second));
      EXPECT_TRUE(placed.second || placed.first->second.second == k->second)
          << scope.first << ": commands " << placed.first->second.first << " and " << id << " share a keytip (string "
          << k->second << ")";
    }
  }
  EXPECT_EQ(8, tabs);
}

}  // namespace
