// Windows picture formats: device-independent bitmaps with or without palette, icon images with masks, icon files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster.h"

namespace qkpic {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour &o) const { return r == o.r && g == o.g && b == o.b; }
};

// What the fourth byte of a 32-bit pixel holds.
enum class Alpha {
  Binary,  // 0 or 255: coverage below one half is transparent
  Graded,  // the picture's coverage, 0 to 255
  None,    // always 0; the picture is laid on the matte colour
};

// The fixed palettes: 16 entries are the 16 standard colours of Windows (black first, white last);
// 256 entries are those 16, a 6 x 6 x 6 colour cube and 24 greys. Other depths have none.
const std::vector<Colour> &StandardPalette(int bpp);

// Index of the palette entry nearest to c (weighted RGB distance); the lowest index on a tie.
int NearestIndex(const std::vector<Colour> &palette, Colour c);

// Bytes of one pixel row of a DIB: rows are padded to whole 32-bit words.
std::size_t RowBytes(int width, int bpp);

struct BitmapFormat {
  int bpp = 32;                 // 4, 8, 24 or 32
  Alpha alpha = Alpha::Binary;  // 32 bits only
  Colour matte{255, 255, 255};  // ground under see-through parts; the colour fully transparent 32-bit pixels keep
  std::int32_t pixelsPerMetre = 3780;
  std::uint32_t trailing = 0;  // zero bytes after the pixels, counted in the header's image size
};

// A complete bitmap file: 14-byte file header, 40-byte header, palette, pixel rows bottom-up, trailing bytes.
// 32-bit colours are straight, never premultiplied. Throws std::invalid_argument for an unknown depth.
std::vector<std::uint8_t> BitmapFile(const Image &img, const BitmapFormat &fmt);

struct IconFormat {
  int bpp = 32;                 // 4, 8 or 32
  Alpha alpha = Alpha::Binary;  // 32 bits only: Binary or Graded
  std::int32_t pixelsPerMetre = 0;
};

// One icon image as an icon resource stores it: 40-byte header of double height, palette, colour rows,
// mask rows (both bottom-up). Pixels with coverage below one half are transparent in the mask and black
// in the colour part, so the image also shows correctly where only the mask is used.
std::vector<std::uint8_t> IconImage(const Image &img, const IconFormat &fmt);

struct IconEntry {
  int width = 0, height = 0, bpp = 0;
  std::vector<std::uint8_t> image;  // as IconImage writes it
};

// An icon file (directory and images, in the given order), the form a resource compiler reads.
std::vector<std::uint8_t> IconFile(const std::vector<IconEntry> &entries);

}  // namespace qkpic
