// Tests of picture list parsing: fields, defaults, names, and the messages for every kind of mistake.
#include <gtest/gtest.h>

#include <sstream>

#include "picturelist.h"

using namespace qkpic;

namespace {

std::vector<Picture> Parse(const std::string &text) {
  std::istringstream in(text);
  return ParsePictureList(in, "test.pictures", "/src/langres/bitmaps");
}

// Returns the message of the ListError that parsing raises. Another exception type is not caught
// and fails the calling test, and the text for the case without an error matches none of the
// expected messages.
std::string ErrorOf(const std::string &text) {
  try {
    Parse(text);
  } catch (const ListError &e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(PictureList, ReadsFieldsAndDefaults) {
  const auto list = Parse(
      "# the OLE container object\n"
      "\n"
      "bitmap ole_cont_ribbon_small 16x16 32 ole/ribbon.svg   # small\n"
      "defaults ppm=3779 alpha=graded matte=#102030\n"
      "bitmap BMPBARCODE.Large 32x32 32 /abs/barcode.svg alpha=binary\n"
      "bitmap 26002 16x16 24 p.svg\n"
      "icon OLE_CONT_OBJICON 16x15 8 ole/objicon.svg\n"
      "icon OLE_CONT_OBJICON 16x16 32 ole/objicon.svg\n"
      "rcdata WIZREPBMP 160x512 32 wiz.svg trailing=2 ppm=3780\n");
  ASSERT_EQ(6u, list.size());

  EXPECT_EQ(PictureKind::Bitmap, list[0].kind);
  EXPECT_EQ("OLE_CONT_RIBBON_SMALL", list[0].name);
  EXPECT_EQ(16, list[0].width);
  EXPECT_EQ(16, list[0].height);
  EXPECT_EQ(32, list[0].bpp);
  EXPECT_EQ("/src/langres/bitmaps/ole/ribbon.svg", list[0].source);
  EXPECT_EQ(Alpha::Binary, list[0].alpha);
  // Without an option or default, a bitmap gets 3780; for icons the built-in value is 0, as
  // IconPpmDefaultsToZero checks.
  EXPECT_EQ(3780, list[0].ppm);
  EXPECT_EQ((Colour{255, 255, 255}), list[0].matte);
  EXPECT_EQ(3, list[0].line);

  EXPECT_EQ("BMPBARCODE.LARGE", list[1].name);
  // An absolute source is kept as written instead of being joined to the base folder.
  EXPECT_EQ("/abs/barcode.svg", list[1].source);
  EXPECT_EQ(Alpha::Binary, list[1].alpha) << "the line's own option beats the default";
  EXPECT_EQ(3779, list[1].ppm);
  EXPECT_EQ((Colour{0x10, 0x20, 0x30}), list[1].matte);

  EXPECT_EQ("26002", list[2].name);
  EXPECT_EQ(24, list[2].bpp);

  EXPECT_EQ(PictureKind::Icon, list[3].kind);
  EXPECT_EQ(15, list[3].height);
  // A ppm from a defaults line replaces the built-in 0 of icons.
  EXPECT_EQ(3779, list[3].ppm);
  EXPECT_EQ(Alpha::Graded, list[4].alpha) << "defaults reach 32-bit icons too";

  EXPECT_EQ(PictureKind::RawBitmap, list[5].kind);
  EXPECT_EQ(2u, list[5].trailing);
  EXPECT_EQ(3780, list[5].ppm);
  EXPECT_EQ(9, list[5].line);
}

TEST(PictureList, IconPpmDefaultsToZero) {
  const auto list = Parse("icon A 16x16 4 a.svg\n");
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(0, list[0].ppm);
}

TEST(PictureList, MistakesNameTheirLine) {
  struct Row {
    const char *text;
    const char *message;
  };
  // Each text breaks a single rule, and its message is only the part that identifies that rule.
  // "0x16" is read as width 0 by height 16, not as a hexadecimal number, and fails the lower limit
  // of 1. The upper limit depends on the kind: 4096 for bitmaps and 256 for icons.
  const Row rows[] = {
      {"picture A 16x16 32 a.svg", "unknown kind \"picture\""},
      {"bitmap A 16x16 32", "expected: bitmap NAME WIDTHxHEIGHT BITS SOURCE"},
      {"bitmap A 16*16 32 a.svg", "size \"16*16\""},
      {"bitmap A 0x16 32 a.svg", "size \"0x16\""},
      {"bitmap A 4097x1 32 a.svg", "each 1 to 4096"},
      {"icon A 257x16 32 a.svg", "each 1 to 256"},
      {"icon A 16x16 24 a.svg", "must be 4, 8 or 32"},
      {"bitmap A 16x16 16 a.svg", "must be 4, 8, 24 or 32"},
      {"bitmap A-B 16x16 32 a.svg", "may hold only letters"},
      {"bitmap 0 16x16 32 a.svg", "1 to 65535"},
      {"bitmap 65536 16x16 32 a.svg", "1 to 65535"},
      {"bitmap 012 16x16 32 a.svg", "without leading zeros"},
      {"bitmap A 16x16 24 a.svg alpha=binary", "alpha applies to 32 bits per pixel only"},
      {"bitmap A 16x16 32 a.svg alpha=half", "alpha must be binary, graded or none"},
      {"icon A 16x16 32 a.svg alpha=none", "needs alpha=binary or alpha=graded"},
      {"icon A 16x16 32 a.svg matte=ffffff", "matte does not apply to icons"},
      {"bitmap A 16x16 32 a.svg matte=fff", "matte must be a colour RRGGBB"},
      {"bitmap A 16x16 32 a.svg trailing=2", "trailing applies to rcdata only"},
      {"bitmap A 16x16 32 a.svg ppm=-1", "ppm must be a number"},
      {"bitmap A 16x16 32 a.svg ppm=1 ppm=2", "ppm given twice"},
      {"bitmap A 16x16 32 a.svg size=2", "unknown option \"size\""},
      {"bitmap A 16x16 32 a.svg 3780", "expected key=value"},
      {"defaults colour=red", "unknown option \"colour\""},
  };
  for (const Row &r : rows) {
    const std::string err = ErrorOf(std::string("# first line\n") + r.text + "\n");
    // The list name and line number must open the message, hence position 0; the explanation
    // checked next may stand anywhere in it.
    EXPECT_EQ(0u, err.find("test.pictures:2: ")) << r.text << " -> " << err;
    EXPECT_NE(std::string::npos, err.find(r.message)) << r.text << " -> " << err;
  }
}

TEST(PictureList, NamesAreUniquePerKind) {
  // Names are compared after conversion to upper case, so "a" clashes with "A" although the size
  // and source differ.
  EXPECT_NE(std::string::npos,
            ErrorOf("bitmap A 16x16 32 a.svg\nbitmap a 32x32 32 b.svg\n").find(":2: bitmap A is listed twice"));
  // Icon lines may share a name, so they clash only when size and depth both match, even if the
  // sources differ.
  EXPECT_NE(
      std::string::npos,
      ErrorOf("icon I 16x16 8 a.svg\nicon I 16x16 8 b.svg\n").find(":2: icon I already has a 16x16 image of 8 bits"));
  // One name may serve a bitmap, an icon group and raw data at once; an icon group takes several images.
  EXPECT_EQ(5u, Parse("bitmap A 16x16 32 a.svg\nicon A 16x16 8 a.svg\nicon A 16x16 32 a.svg\n"
                      "icon A 32x32 32 a.svg\nrcdata A 16x16 32 a.svg\n")
                    .size());
}

TEST(PictureList, DefaultsOfOtherKindsDoNotBreakLines) {
  // alpha=none and a matte as defaults must not make the icon and 24-bit lines below them invalid.
  const auto list = Parse(
      "defaults alpha=none matte=000000 trailing=4\n"
      "icon A 16x16 32 a.svg\nbitmap B 16x16 24 b.svg\nbitmap C 16x16 32 c.svg\nrcdata D 4x4 32 d.svg\n");
  ASSERT_EQ(4u, list.size());
  // The default of none is not allowed for icons, so this one keeps the built-in binary alpha.
  EXPECT_EQ(Alpha::Binary, list[0].alpha);
  // Trailing bytes belong to rcdata alone, so of the four pictures only D takes the default of 4.
  EXPECT_EQ(0u, list[1].trailing);
  EXPECT_EQ(Alpha::None, list[2].alpha);
  EXPECT_EQ((Colour{0, 0, 0}), list[2].matte);
  EXPECT_EQ(4u, list[3].trailing);
}
