// Writers of the Windows bitmap, icon image and icon file formats, and the fixed palettes.
#include "dib.h"

#include <stdexcept>
#include <string>

namespace qkpic {
namespace {

// Builds bitmap files, icon images and icon files as byte vectors. BitmapFile and IconImage take
// the same steps: check the image, write header and palette through Bytes, then let Rows append
// the pixel rows while a lambda picks each pixel's colour or palette index. Bytes and these
// helpers append to the same vector, so the calls must follow the order of the format. IconImage
// adds a mask after the colours, and IconFile sets a directory before finished images. Multi-byte
// values go out low byte first, whatever the machine's own order.
class Bytes {
 public:
  explicit Bytes(std::vector<std::uint8_t> &out) : out_(out) {}
  void u8(unsigned v) { out_.push_back(std::uint8_t(v)); }
  void u16(unsigned v) {
    u8(v & 0xFFu);
    u8((v >> 8) & 0xFFu);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFFu);
    u16(v >> 16);
  }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

 private:
  std::vector<std::uint8_t> &out_;
};

constexpr unsigned kOpaqueFrom = 128;  // coverage from one half up counts as opaque

bool Opaque(const Rgba &p) { return p.a >= kOpaqueFrom; }

Colour Straight(const Rgba &p) { return Colour{p.r, p.g, p.b}; }

// The pixel laid on the matte colour.
Colour OnMatte(const Rgba &p, Colour m) {
  // Weighted mean of pixel and ground; adding 127 rounds to the nearest value. Full coverage
  // returns c exactly and zero coverage returns g, while black at 128 on white gives (0 + 255 *
  // 127 + 127) / 255 = 127.
  auto mix = [a = unsigned(p.a)](unsigned c, unsigned g) {
    return std::uint8_t((c * a + g * (255u - a) + 127u) / 255u);
  };
  return Colour{mix(p.r, m.r), mix(p.g, m.g), mix(p.b, m.b)};
}

// A positive height declares bottom-up rows, which is the order Rows and Mask use. Icon images
// pass twice their real height.
void InfoHeader(Bytes &b, int width, int height, int bpp, std::uint32_t imageSize, std::int32_t ppm) {
  b.u32(40);
  b.u32(std::uint32_t(width));
  b.u32(std::uint32_t(height));
  b.u16(1);
  b.u16(unsigned(bpp));
  b.u32(0);  // BI_RGB, uncompressed
  b.u32(imageSize);
  b.u32(std::uint32_t(ppm));
  b.u32(std::uint32_t(ppm));
  b.u32(0);  // colours used: all of the palette
  b.u32(0);  // colours important: all
}

void Palette(Bytes &b, int bpp) {
  // Entries are stored blue, green, red and a zero byte. For 24 and 32 bits the palette is empty
  // and nothing is written.
  for (const Colour &c : StandardPalette(bpp)) {
    b.u8(c.b);
    b.u8(c.g);
    b.u8(c.r);
    b.u8(0);
  }
}

// Writes the rows bottom-up; colourOf(x, y) gives the colour or, for palette depths, the index (in .r).
template <typename PixelFn>
void Rows(std::vector<std::uint8_t> &out, int width, int height, int bpp, PixelFn pixel) {
  const std::size_t row = RowBytes(width, bpp);
  for (int y = height - 1; y >= 0; --y) {
    // Starting from zeros gives clean padding at the row's end and is needed by the 4-bit case,
    // which only sets bits.
    std::vector<std::uint8_t> line(row, 0);
    for (int x = 0; x < width; ++x) {
      const Rgba v = pixel(x, y);
      switch (bpp) {
        case 32:
          line[std::size_t(x) * 4 + 0] = v.b;
          line[std::size_t(x) * 4 + 1] = v.g;
          line[std::size_t(x) * 4 + 2] = v.r;
          line[std::size_t(x) * 4 + 3] = v.a;
          break;
        case 24:
          line[std::size_t(x) * 3 + 0] = v.b;
          line[std::size_t(x) * 3 + 1] = v.g;
          line[std::size_t(x) * 3 + 2] = v.r;
          break;
        case 8: line[std::size_t(x)] = v.r; break;
        // Two pixels share a byte, the left one in the high half: indexes 3 and 10 give 0x3A.
        case 4: line[std::size_t(x) / 2] |= std::uint8_t((x % 2 == 0) ? (v.r << 4) : (v.r & 0x0Fu)); break;
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
}

// One bit per pixel, set where the pixel is transparent, with the leftmost pixel in the top bit: x
// = 10 sets 0x20 in the second byte.
void Mask(std::vector<std::uint8_t> &out, const Image &img) {
  const std::size_t row = RowBytes(img.width, 1);
  for (int y = img.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> line(row, 0);
    for (int x = 0; x < img.width; ++x)
      if (!Opaque(img.at(x, y))) line[std::size_t(x) / 8] |= std::uint8_t(0x80u >> (x % 8));
    out.insert(out.end(), line.begin(), line.end());
  }
}

void CheckImage(const Image &img) {
  // The signs are tested first, since a negative side would turn into a huge number when cast to
  // size_t.
  if (img.width <= 0 || img.height <= 0 || img.pixels.size() != std::size_t(img.width) * std::size_t(img.height))
    throw std::invalid_argument("picture has no pixels");
}

// Carries a palette index in the red field, where Rows looks for it at 4 and 8 bits.
Rgba Index(int i) { return Rgba{std::uint8_t(i), 0, 0, 0}; }
Rgba Px(Colour c, std::uint8_t a) { return Rgba{c.r, c.g, c.b, a}; }

}  // namespace

const std::vector<Colour> &StandardPalette(int bpp) {
  static const std::vector<Colour> sixteen = {
      {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
      {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
      {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
      {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
  };
  // Starts with a copy of the sixteen, so indexes 0 to 15 mean the same colour at both depths. The
  // cube adds 216 entries, with r, g, b at 16 + 36r + 6g + b, and the greys 24, which makes 256.
  static const std::vector<Colour> full = [] {
    std::vector<Colour> p = sixteen;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          p.push_back(Colour{std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
    for (int i = 0; i < 24; ++i) {
      // Greys run from 8 to 238 in steps of 10; black and white are already in the sixteen.
      const auto v = std::uint8_t(8 + i * 10);
      p.push_back(Colour{v, v, v});
    }
    return p;
  }();
  static const std::vector<Colour> none;
  if (bpp == 4) return sixteen;
  if (bpp == 8) return full;
  return none;
}

int NearestIndex(const std::vector<Colour> &palette, Colour c) {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long dr = long(c.r) - palette[i].r, dg = long(c.g) - palette[i].g, db = long(c.b) - palette[i].b;
    const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    // A negative distance marks that nothing has been compared yet. The strict comparison keeps
    // the earlier entry: pure red stands at 9 and again at 196 in the large palette, and 9 is
    // returned.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return best;
}

// Adding 31 before the division rounds up to whole words: 5 pixels of 4 bits are 20 bits, (20 +
// 31) / 32 = 1 word, so 4 bytes.
std::size_t RowBytes(int width, int bpp) { return (std::size_t(width) * std::size_t(bpp) + 31u) / 32u * 4u; }

std::vector<std::uint8_t> BitmapFile(const Image &img, const BitmapFormat &fmt) {
  CheckImage(img);
  if (fmt.bpp != 4 && fmt.bpp != 8 && fmt.bpp != 24 && fmt.bpp != 32)
    throw std::invalid_argument("bitmaps have 4, 8, 24 or 32 bits per pixel, not " + std::to_string(fmt.bpp));
  const std::size_t paletteBytes = StandardPalette(fmt.bpp).size() * 4;
  const std::size_t pixelBytes = RowBytes(img.width, fmt.bpp) * std::size_t(img.height);
  // The pixels start at 54 without a palette, at 118 with 16 entries and at 1078 with 256.
  const std::size_t offBits = 14 + 40 + paletteBytes;
  const std::size_t fileSize = offBits + pixelBytes + fmt.trailing;

  std::vector<std::uint8_t> out;
  out.reserve(fileSize);
  Bytes b(out);
  b.u8('B');
  b.u8('M');
  b.u32(std::uint32_t(fileSize));
  b.u32(0);
  b.u32(std::uint32_t(offBits));
  InfoHeader(b, img.width, img.height, fmt.bpp, std::uint32_t(pixelBytes + fmt.trailing), fmt.pixelsPerMetre);
  Palette(b, fmt.bpp);

  const auto &pal = StandardPalette(fmt.bpp);
  Rows(out, img.width, img.height, fmt.bpp, [&](int x, int y) -> Rgba {
    const Rgba &p = img.at(x, y);
    if (fmt.bpp == 32) {
      switch (fmt.alpha) {
        // Partly covered pixels pass through unchanged; only those with zero coverage take the
        // matte colour, still with alpha 0.
        case Alpha::Graded: return p.a == 0 ? Px(fmt.matte, 0) : p;
        case Alpha::Binary:
          if (p.a == 0) return Px(fmt.matte, 0);
          return Px(Straight(p), Opaque(p) ? 255 : 0);  // a pixel made transparent keeps its own colour
        case Alpha::None: return Px(OnMatte(p, fmt.matte), 0);
      }
    }
    // Depths below 32 bits have no alpha here, so coverage is blended into the matte before the
    // nearest palette entry is sought.
    const Colour c = OnMatte(p, fmt.matte);
    if (fmt.bpp == 24) return Px(c, 0);
    return Index(NearestIndex(pal, c));
  });
  b.zeros(fmt.trailing);
  return out;
}

std::vector<std::uint8_t> IconImage(const Image &img, const IconFormat &fmt) {
  CheckImage(img);
  if (fmt.bpp != 4 && fmt.bpp != 8 && fmt.bpp != 32)
    throw std::invalid_argument("icon images have 4, 8 or 32 bits per pixel, not " + std::to_string(fmt.bpp));
  if (fmt.bpp == 32 && fmt.alpha == Alpha::None)
    throw std::invalid_argument("a 32-bit icon image needs an alpha channel");
  const std::size_t colourBytes = RowBytes(img.width, fmt.bpp) * std::size_t(img.height);
  const std::size_t maskBytes = RowBytes(img.width, 1) * std::size_t(img.height);

  std::vector<std::uint8_t> out;
  Bytes b(out);
  // The height counts colour and mask rows together, so a 32-pixel image declares 64; the image
  // size likewise sums both parts.
  InfoHeader(b, img.width, img.height * 2, fmt.bpp, std::uint32_t(colourBytes + maskBytes), fmt.pixelsPerMetre);
  Palette(b, fmt.bpp);
  const auto &pal = StandardPalette(fmt.bpp);
  const int black = fmt.bpp == 32 ? 0 : NearestIndex(pal, Colour{0, 0, 0});
  Rows(out, img.width, img.height, fmt.bpp, [&](int x, int y) -> Rgba {
    const Rgba &p = img.at(x, y);
    if (fmt.bpp == 32) {
      // Partial coverage stays in the alpha byte, while the mask written below still cuts at one
      // half.
      if (fmt.alpha == Alpha::Graded) return p.a == 0 ? Rgba{} : p;
      return Opaque(p) ? Px(Straight(p), 255) : Rgba{};
    }
    // Nothing is blended here: a pixel that counts as opaque keeps its full colour, so icon edges
    // take on no ground colour.
    return Opaque(p) ? Index(NearestIndex(pal, Straight(p))) : Index(black);
  });
  Mask(out, img);
  return out;
}

std::vector<std::uint8_t> IconFile(const std::vector<IconEntry> &entries) {
  if (entries.empty() || entries.size() > 0xFFFF) throw std::invalid_argument("an icon holds 1 to 65535 images");
  std::vector<std::uint8_t> out;
  Bytes b(out);
  b.u16(0);
  b.u16(1);  // icon, not cursor
  b.u16(unsigned(entries.size()));
  // The directory comes before all images, so offsets are worked out ahead. With two entries the
  // first image starts at 6 + 32 = 38 and the second at 38 plus the size of the first.
  std::size_t offset = 6 + 16 * entries.size();
  for (const IconEntry &e : entries) {
    if (e.width < 1 || e.width > 256 || e.height < 1 || e.height > 256)
      throw std::invalid_argument("icon images are 1 to 256 pixels wide and high");
    b.u8(unsigned(e.width & 0xFF));  // 0 stands for 256
    b.u8(unsigned(e.height & 0xFF));
    // Holds 16 for 4-bit images; 256 would not fit in the byte, so 8 bits and more are written as
    // 0.
    b.u8(e.bpp < 8 ? (1u << e.bpp) : 0u);
    b.u8(0);
    b.u16(1);
    b.u16(unsigned(e.bpp));
    b.u32(std::uint32_t(e.image.size()));
    b.u32(std::uint32_t(offset));
    offset += e.image.size();
  }
  // The images must follow in directory order without gaps, since the offsets above were summed
  // that way.
  for (const IconEntry &e : entries) out.insert(out.end(), e.image.begin(), e.image.end());
  return out;
}

}  // namespace qkpic
