// Tests of the list-to-files step (icon grouping, fragment statements, render reuse) and of SVG rasterising.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "dibread.h"
#include "raster.h"
#include "writer.h"

using namespace qkpic;

namespace {

std::vector<Picture> Parse(const std::string &text) {
  std::istringstream in(text);
  return ParsePictureList(in, "ole.pictures", "/src");
}

// Stands in for the SVG renderer: it counts the requests under keys such as "/src/obj.svg 16x16"
// and returns an opaque picture of the size asked for, so no SVG file is needed.
struct CountingRender {
  std::map<std::string, int> calls;
  Image operator()(const std::string &source, int w, int h) {
    ++calls[source + " " + std::to_string(w) + "x" + std::to_string(h)];
    Image img(w, h);
    for (auto &p : img.pixels) p = Rgba{200, 100, 50, 255};
    return img;
  }
};

// The view box is 4 units wide and high, so at 4x4 pixels one unit is exactly one pixel and shape
// edges fall on pixel borders.
const std::string kSvgHead = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4' viewBox='0 0 4 4'>";

}  // namespace

TEST(PictureWriter, GroupsIconImagesAndNamesEveryFile) {
  // The three OBJICON lines are separated by other pictures, so grouping has to work by name and
  // not by neighbouring lines.
  const auto list = Parse(
      "icon OLE_CONT_OBJICON 16x16 4 obj.svg\n"
      "bitmap OLE_CONT_RIBBON_SMALL 16x16 32 ribbon.svg\n"
      "icon OLE_CONT_OBJICON 16x16 8 obj.svg\n"
      "icon OLE_CONT_SAPOBJICON 16x15 8 sap.svg\n"
      "icon OLE_CONT_OBJICON 16x16 32 obj.svg\n"
      "rcdata WIZREPBMP 8x8 32 wiz.svg trailing=2\n");
  // The lambda below holds the counter by reference, so the counts arrive here even if the
  // callable is copied.
  CountingRender counter;
  const Pictures made = MakePictures(list, "ole.pictures", "/out/", "LANG_RUSSIAN, SUBLANG_NEUTRAL",
                                     [&](const std::string &s, int w, int h) { return counter(s, w, h); });
  // The icon group has one statement, at the place of its first line. The output folder was given
  // with a final slash, and the paths still hold a single one.
  EXPECT_EQ(
      "// Pictures of ole.pictures, written by qkpicture from their SVG sources: edit those, not this file.\n"
      "LANGUAGE LANG_RUSSIAN, SUBLANG_NEUTRAL\n"
      "OLE_CONT_OBJICON ICON \"/out/icon/OLE_CONT_OBJICON.ico\"\n"
      "OLE_CONT_RIBBON_SMALL BITMAP \"/out/bitmap/OLE_CONT_RIBBON_SMALL.bmp\"\n"
      "OLE_CONT_SAPOBJICON ICON \"/out/icon/OLE_CONT_SAPOBJICON.ico\"\n"
      "WIZREPBMP RCDATA \"/out/rcdata/WIZREPBMP.bmp\"\n",
      made.fragment);
  ASSERT_EQ(4u, made.files.size());
  const auto &ico = made.files[0].bytes;
  ASSERT_EQ(3u, U16(ico, 4)) << "three images in the group, in list order";
  // The bit depth lies 6 bytes into a directory entry; entries are 16 bytes long and follow the
  // 6-byte header.
  EXPECT_EQ(4u, U16(ico, 6 + 6));
  EXPECT_EQ(8u, U16(ico, 6 + 16 + 6));
  EXPECT_EQ(32u, U16(ico, 6 + 32 + 6));
  EXPECT_EQ(1064u + 14, made.files[1].bytes.size());
  // 8 * 8 pixels of 4 bytes make 256, followed by the 2 trailing bytes.
  EXPECT_EQ(14u + 40 + 256 + 2, made.files[3].bytes.size());
  EXPECT_EQ(1, counter.calls["/src/obj.svg 16x16"]) << "one drawing serves all depths of a size";
  // Each source is listed once, although obj.svg stands on three lines.
  EXPECT_EQ((std::vector<std::string>{"/src/obj.svg", "/src/ribbon.svg", "/src/sap.svg", "/src/wiz.svg"}),
            made.sources);
}

TEST(PictureWriter, FailuresNameTheListLine) {
  const auto list = Parse("bitmap A 4x4 32 a.svg\n\nbitmap B 4x4 32 missing.svg\n");
  auto render = [](const std::string &s, int w, int h) -> Image {
    if (s == "/src/missing.svg") throw std::runtime_error(s + ": cannot open");
    return Image(w, h);
  };
  try {
    MakePictures(list, "ole.pictures", "/out", "", render);
    FAIL() << "no error";
  } catch (const ListError &e) {
    // The renderer's runtime_error comes back as a ListError with the list name and line put in
    // front of its text.
    EXPECT_STREQ("ole.pictures:3: /src/missing.svg: cannot open", e.what());
  }
  EXPECT_THROW(
      MakePictures(list, "ole.pictures", "/out", "", [](const std::string &, int, int) { return Image(1, 1); }),
      ListError)
      << "a drawing of the wrong size";
  EXPECT_THROW(MakePictures(Parse("bitmap A 4x4 32 a.svg\n"), "l", "/out/\"q\"", "", render), ListError)
      << "a path the resource script cannot quote";
}

// librsvg gives premultiplied coverage; the pictures need straight colours.
TEST(SvgRaster, CoverageAndStraightColours) {
  const Image img = RasteriseSvg(kSvgHead +
                                     "<rect x='0' y='0' width='2' height='4' fill='#ff8000'/>"
                                     "<rect x='2' y='0' width='2' height='4' fill='#0000ff' fill-opacity='0.5'/></svg>",
                                 4, 4, "test");
  ASSERT_EQ(4, img.width);
  ASSERT_EQ(4, img.height);
  EXPECT_EQ(255, img.at(0, 0).a);
  EXPECT_EQ(255, img.at(0, 0).r);
  EXPECT_EQ(128, img.at(0, 0).g);
  EXPECT_EQ(0, img.at(0, 0).b);
  // Half of 255 is 127.5, so the alpha may be rounded either way. The blue below must still be
  // exactly 255, because dividing by that same alpha cancels it.
  EXPECT_NEAR(128, img.at(3, 3).a, 1);
  EXPECT_EQ(255, img.at(3, 3).b) << "not premultiplied";
  EXPECT_EQ(0, img.at(3, 3).r);
}

TEST(SvgRaster, ScalesTheDocumentToTheAskedSize) {
  // Two of the four units become four of the eight pixels, so the square covers pixels 0 to 3 in
  // both directions and (4, 4) is the first one outside on the diagonal.
  const Image img =
      RasteriseSvg(kSvgHead + "<rect x='0' y='0' width='2' height='2' fill='#00ff00'/></svg>", 8, 8, "test");
  EXPECT_EQ(255, img.at(3, 3).a) << "top-left quarter covered";
  EXPECT_EQ(0, img.at(4, 4).a);
  EXPECT_EQ(0, img.at(7, 0).a);
}

TEST(SvgRaster, RejectsTextAndBrokenDocuments) {
  EXPECT_THROW(RasteriseSvg(kSvgHead + "<text x='0' y='3'>OLE</text></svg>", 4, 4, "t"), std::runtime_error);
  // A tspan is refused by itself, even without a text element around it.
  EXPECT_THROW(RasteriseSvg(kSvgHead + "<g><tspan>O</tspan></g></svg>", 4, 4, "t"), std::runtime_error);
  // This passes the text check, so the exception comes from librsvg failing to read the unfinished
  // document.
  EXPECT_THROW(RasteriseSvg("<svg", 4, 4, "t"), std::runtime_error);
  EXPECT_THROW(RasteriseSvgFile("/nonexistent/x.svg", 4, 4), std::runtime_error);
  EXPECT_NO_THROW(RasteriseSvg(kSvgHead + "<path id='textile' d='M0 0h1v1z'/></svg>", 4, 4, "t"))
      << "only elements count";
}
