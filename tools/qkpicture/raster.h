// Rasterising SVG pictures with librsvg into straight (not premultiplied) RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qkpic {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Pixels row by row, top row first. Colours are straight; a pixel with a == 0 carries no colour (0, 0, 0).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h)) {}
  Rgba &at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  const Rgba &at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Renders an SVG document scaled into width x height pixels. `what` names the source in error messages.
// Throws std::runtime_error when librsvg cannot read or draw the document, or when it holds text
// (text would be drawn with whatever fonts the build machine has, so the bytes would differ between machines).
Image RasteriseSvg(const std::string &svg, int width, int height, const std::string &what);

// Reads an SVG file and renders it as RasteriseSvg does; references inside it resolve against its folder.
Image RasteriseSvgFile(const std::string &path, int width, int height);

}  // namespace qkpic
