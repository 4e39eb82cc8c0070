// Tests of the bitmap and icon writers: sizes of the formats, row order, padding, alpha kinds, masks, palettes.
#include <gtest/gtest.h>

#include "dib.h"
#include "dibread.h"

using namespace qkpic;

namespace {

Image Filled(int w, int h, Rgba p) {
  Image img(w, h);
  for (auto &px : img.pixels) px = p;
  return img;
}

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0};

}  // namespace

// Byte counts of the resource forms the language library must hold (a bitmap resource is the file less its
// 14-byte file header; an icon image is stored as written).
TEST(PictureFormats, ResourceSizes) {
  struct Row {
    const char *what;
    bool icon;
    int w, h, bpp;
    std::size_t bytes;
  };
  // Sizes are the 40-byte header, 4 bytes per palette entry, rows padded to 4 bytes and, for
  // icons, a 1-bit mask padded the same way. The 15x15 4-bit bitmap has 60-bit rows stored in 8
  // bytes: 40 + 64 + 15 * 8 = 224. The 16x15 8-bit icon takes 40 + 1024 + 15 * 16 + 15 * 4 = 1364.
  const Row rows[] = {
      {"ribbon small", false, 16, 16, 32, 1064},        {"ribbon large", false, 32, 32, 32, 4136},
      {"print dialog picture", false, 16, 16, 24, 808}, {"formula mark, odd width", false, 15, 15, 4, 224},
      {"16-colour icon", true, 16, 16, 4, 296},         {"256-colour icon", true, 16, 16, 8, 1384},
      {"alpha icon", true, 16, 16, 32, 1128},           {"15 high icon", true, 16, 15, 8, 1364},
  };
  for (const Row &r : rows) {
    const Image img = Filled(r.w, r.h, kRed);
    std::size_t size;
    if (r.icon) {
      IconFormat f;
      f.bpp = r.bpp;
      size = IconImage(img, f).size();
    } else {
      BitmapFormat f;
      f.bpp = r.bpp;
      size = BitmapFile(img, f).size() - 14;
    }
    EXPECT_EQ(r.bytes, size) << r.what;
  }
}

TEST(PictureFormats, BitmapHeaderAndBottomUpRows) {
  Image img(2, 2);
  img.at(0, 0) = img.at(1, 0) = kRed;   // top row
  img.at(0, 1) = img.at(1, 1) = kBlue;  // bottom row
  BitmapFormat f;
  f.bpp = 24;
  f.pixelsPerMetre = 3779;
  const auto b = BitmapFile(img, f);
  ASSERT_EQ(14u + 40 + 2 * 8, b.size());
  EXPECT_EQ('B', b[0]);
  EXPECT_EQ('M', b[1]);
  EXPECT_EQ(b.size(), U32(b, 2));
  // Pixels start after the 14-byte file header and the 40-byte info header. The info header itself
  // begins at byte 14, so the offsets checked below are its field positions plus 14.
  EXPECT_EQ(54u, U32(b, 10));
  EXPECT_EQ(40u, U32(b, 14));
  EXPECT_EQ(2, I32(b, 18));
  EXPECT_EQ(2, I32(b, 22)) << "positive height: bottom-up";
  EXPECT_EQ(1u, U16(b, 26));
  EXPECT_EQ(24u, U16(b, 28));
  EXPECT_EQ(0u, U32(b, 30)) << "uncompressed";
  // The image size counts the padding: two rows of 8 bytes, not of 6.
  EXPECT_EQ(16u, U32(b, 34));
  EXPECT_EQ(3779, I32(b, 38));
  EXPECT_EQ(3779, I32(b, 42));
  EXPECT_EQ(0u, U32(b, 46));
  // First stored row is the picture's bottom row (blue, stored B G R), padded from 6 to 8 bytes.
  const std::vector<std::uint8_t> first(b.begin() + 54, b.begin() + 62);
  EXPECT_EQ((std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}), first);
  // The second row starts at 54 + 8 = 62, and red is the third byte of a B G R pixel.
  EXPECT_EQ(255, b[62 + 2]) << "second stored row is the red top row";
}

TEST(PictureFormats, FourBitPixelsPackHighNibbleFirst) {
  Image img(3, 1);
  img.at(0, 0) = kRed;
  img.at(1, 0) = kBlue;
  img.at(2, 0) = kWhite;
  BitmapFormat f;
  f.bpp = 4;
  const auto b = BitmapFile(img, f);
  // A 4-bit file carries all 16 palette entries of 4 bytes, even though this picture uses three
  // colours. Its single row needs 12 bits and is padded to 4 bytes.
  const std::size_t pixels = 14 + 40 + 16 * 4;
  ASSERT_EQ(pixels + 4, b.size());
  EXPECT_EQ(0x9C, b[pixels]) << "red (9) then blue (12)";
  EXPECT_EQ(0xF0, b[pixels + 1]) << "white (15), low nibble unused";
  EXPECT_EQ(0, b[pixels + 2]);
  EXPECT_EQ(0, b[pixels + 3]);
}

// What the fourth byte and the colour bytes of a 32-bit pixel become for each alpha kind.
TEST(PictureFormats, ThirtyTwoBitAlphaKinds) {
  const Colour matte{0x10, 0x20, 0x30};
  const Rgba none{0, 0, 0, 0}, faint{255, 0, 0, 64}, most{0, 255, 0, 200}, full{0, 0, 255, 255};
  struct Row {
    Alpha alpha;
    Rgba in;
    Rgba out;
  };
  // Binary cuts at half coverage, so 64 becomes 0 and 200 becomes 255, while Graded keeps the
  // value. None blends with the matte and writes 0 as the fourth byte: for faint, red is (255 * 64
  // + 16 * 191) / 255, about 76 or 0x4C, and green is 32 * 191 / 255, about 24 or 0x18.
  const Row rows[] = {
      {Alpha::Binary, none, {0x10, 0x20, 0x30, 0}},
      {Alpha::Binary, faint, {255, 0, 0, 0}},  // made transparent, keeps its straight colour
      {Alpha::Binary, most, {0, 255, 0, 255}},
      {Alpha::Binary, full, {0, 0, 255, 255}},
      {Alpha::Graded, none, {0x10, 0x20, 0x30, 0}},
      {Alpha::Graded, faint, {255, 0, 0, 64}},  // straight, not premultiplied
      {Alpha::Graded, most, {0, 255, 0, 200}},
      {Alpha::None, faint, {0x4C, 0x18, 0x24, 0}},  // laid on the matte
      {Alpha::None, full, {0, 0, 255, 0}},
  };
  for (const Row &r : rows) {
    BitmapFormat f;
    f.alpha = r.alpha;
    f.matte = matte;
    const auto b = BitmapFile(Filled(1, 1, r.in), f);
    ASSERT_EQ(14u + 40 + 4, b.size());
    // The pixel is stored as B G R A from byte 54 on, so the colour indexes run backwards to fill
    // Rgba in its own order.
    const Rgba got{b[56], b[55], b[54], b[57]};
    EXPECT_EQ(r.out.r, got.r) << int(r.alpha) << " a=" << int(r.in.a);
    EXPECT_EQ(r.out.g, got.g) << int(r.alpha) << " a=" << int(r.in.a);
    EXPECT_EQ(r.out.b, got.b) << int(r.alpha) << " a=" << int(r.in.a);
    EXPECT_EQ(r.out.a, got.a) << int(r.alpha) << " a=" << int(r.in.a);
  }
}

TEST(PictureFormats, TrailingBytesCountInImageSize) {
  // The depth is left at its default of 32 bits: 160 * 512 * 4 = 327680 pixel bytes. The 2
  // trailing bytes make the image size 327682, and the 54 header bytes make the file 327736.
  BitmapFormat f;
  f.trailing = 2;
  f.pixelsPerMetre = 3779;
  const auto b = BitmapFile(Filled(160, 512, kBlue), f);
  EXPECT_EQ(327736u, b.size());
  EXPECT_EQ(327736u, U32(b, 2));
  EXPECT_EQ(54u, U32(b, 10));
  EXPECT_EQ(327682u, U32(b, 34));
  EXPECT_EQ(0, b[b.size() - 1]);
  EXPECT_EQ(0, b[b.size() - 2]);
  EXPECT_EQ(255, b[b.size() - 3]) << "last pixel's alpha";
}

// A 17-wide picture: mask rows need a second word; transparent pixels are black in the colour part.
TEST(PictureFormats, IconMaskAndColourPart) {
  Image img = Filled(17, 2, kRed);
  img.at(0, 0) = kClear;                 // top row, first pixel
  img.at(16, 1) = Rgba{0, 0, 255, 100};  // bottom row, last pixel: under one half
  for (int bpp : {4, 8, 32}) {
    IconFormat f;
    f.bpp = bpp;
    const auto b = IconImage(img, f);
    const std::size_t palette = bpp == 4 ? 64 : bpp == 8 ? 1024 : 0;
    // The parts follow each other as header, palette, colour rows, mask rows. A 17-pixel row takes
    // 12, 20 or 68 bytes at 4, 8 and 32 bits, and a mask row of 17 bits takes 4 bytes at every
    // depth.
    const std::size_t colourRow = RowBytes(17, bpp), colour = 40 + palette, mask = colour + 2 * colourRow;
    ASSERT_EQ(mask + 2 * 4, b.size()) << bpp;
    EXPECT_EQ(17, I32(b, 4)) << bpp;
    EXPECT_EQ(4, I32(b, 8)) << "double height " << bpp;
    // The image size covers the colour rows and both 4-byte mask rows, but not the palette.
    EXPECT_EQ(2 * colourRow + 8, U32(b, 20)) << bpp;
    // Bottom row first: its last pixel is transparent; then the top row with its first pixel transparent.
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x00}),
              std::vector<std::uint8_t>(b.begin() + mask, b.begin() + mask + 4))
        << bpp;
    // Mask bits run from the highest bit down, so pixel 0 is 0x80 of the first byte, just as pixel
    // 16 was 0x80 of the third byte in the row before.
    EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0x00, 0x00, 0x00}),
              std::vector<std::uint8_t>(b.begin() + mask + 4, b.begin() + mask + 8))
        << bpp;
    // Colour rows are stored bottom-up like the mask, so the top row is the second one.
    const std::size_t topRow = colour + colourRow;
    if (bpp == 32) {
      EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0}),
                std::vector<std::uint8_t>(b.begin() + topRow, b.begin() + topRow + 4));
      EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 255, 255}),
                std::vector<std::uint8_t>(b.begin() + topRow + 4, b.begin() + topRow + 8));
    } else if (bpp == 8) {
      EXPECT_EQ(0, b[topRow]) << "black";
      EXPECT_EQ(9, b[topRow + 1]) << "red";
    } else {
      EXPECT_EQ(0x09, b[topRow]) << "black then red";
    }
  }
}

TEST(PictureFormats, GradedIconKeepsCoverage) {
  IconFormat f;
  f.alpha = Alpha::Graded;
  const auto b = IconImage(Filled(1, 1, Rgba{255, 0, 0, 100}), f);
  // With one pixel the layout is 40 header bytes, 4 colour bytes and then the mask at byte 44. The
  // colour part keeps the coverage of 100 while the mask still cuts at one half.
  EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 255, 100}), std::vector<std::uint8_t>(b.begin() + 40, b.begin() + 44));
  EXPECT_EQ(0x80, b[44]) << "under one half: transparent where only the mask is used";
}

TEST(PictureFormats, RejectsUnknownDepths) {
  const Image img = Filled(1, 1, kRed);
  BitmapFormat bf;
  bf.bpp = 16;
  EXPECT_THROW(BitmapFile(img, bf), std::invalid_argument);
  IconFormat icf;
  // 24 bits is a valid depth for bitmaps but not for icon images.
  icf.bpp = 24;
  EXPECT_THROW(IconImage(img, icf), std::invalid_argument);
  // Back to an accepted depth, so that the alpha kind alone can cause the next exception.
  icf.bpp = 32;
  icf.alpha = Alpha::None;
  EXPECT_THROW(IconImage(img, icf), std::invalid_argument);
  EXPECT_THROW(BitmapFile(Image(), BitmapFormat{}), std::invalid_argument);
}

TEST(PictureFormats, PalettesAndNearestColour) {
  const auto &p16 = StandardPalette(4);
  const auto &p256 = StandardPalette(8);
  ASSERT_EQ(16u, p16.size());
  ASSERT_EQ(256u, p256.size());
  EXPECT_TRUE(StandardPalette(24).empty());
  for (int i = 0; i < 16; ++i) {
    // The 256-colour palette begins with the 16-colour one, so those colours have the same index
    // at both depths.
    EXPECT_EQ(p16[i], p256[i]) << i;
    EXPECT_EQ(i, NearestIndex(p16, p16[i])) << i;
    EXPECT_EQ(i, NearestIndex(p256, p16[i])) << "the first of equal entries wins: " << i;
  }
  EXPECT_EQ(12, NearestIndex(p16, Colour{10, 20, 240})) << "near blue";
  // The components are multiples of 51 (5, 3 and 1 steps). The colour found is compared rather
  // than its index, so the test does not depend on where the cube lies in the palette.
  const Colour orange{255, 153, 51};
  EXPECT_EQ(orange, p256[NearestIndex(p256, orange)]) << "cube colours are exact in 256 colours";
}

TEST(PictureFormats, IconFileDirectory) {
  // The image bytes are mere filler: IconFile takes them as given, and the values 1 and 2 show
  // which image a byte of the result came from.
  std::vector<IconEntry> entries = {
      {16, 16, 4, std::vector<std::uint8_t>(296, 1)},
      {256, 15, 32, std::vector<std::uint8_t>(10, 2)},
  };
  const auto b = IconFile(entries);
  // A 6-byte header, two directory entries of 16 bytes, then 296 + 10 image bytes.
  ASSERT_EQ(6u + 32 + 306, b.size());
  EXPECT_EQ(0u, U16(b, 0));
  EXPECT_EQ(1u, U16(b, 2));
  EXPECT_EQ(2u, U16(b, 4));
  EXPECT_EQ(16, b[6]);
  EXPECT_EQ(16, b[7]);
  EXPECT_EQ(16, b[8]) << "colour count of a 4-bit image";
  EXPECT_EQ(1u, U16(b, 10));
  EXPECT_EQ(4u, U16(b, 12));
  EXPECT_EQ(296u, U32(b, 14));
  // The first image follows the directory at 6 + 2 * 16 = 38, and the second, checked below,
  // starts at 38 + 296 = 334. The entries themselves begin at bytes 6 and 22, with the offset in
  // their last 4 bytes.
  EXPECT_EQ(38u, U32(b, 18));
  EXPECT_EQ(0, b[22]) << "256 is stored as 0";
  EXPECT_EQ(15, b[23]);
  EXPECT_EQ(0, b[24]);
  EXPECT_EQ(32u, U16(b, 28));
  EXPECT_EQ(334u, U32(b, 34));
  EXPECT_EQ(2, b[334]);
  EXPECT_THROW(IconFile({}), std::invalid_argument);
}
