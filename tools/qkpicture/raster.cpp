// SVG rasterising through librsvg and cairo, and the conversion of cairo's premultiplied pixels to straight RGBA.
#include "raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace qkpic {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using UniqueHandle = std::unique_ptr<RsvgHandle, GObjectUnref>;
using UniqueSurface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using UniqueCairo = std::unique_ptr<cairo_t, CairoDestroy>;

// Takes ownership of a GError and turns it into an exception.
[[noreturn]] void ThrowGError(GError *err, const std::string &what, const char *doing) {
  std::string msg = what + ": " + doing;
  // Without a GError the message ends after the action, as in "a.svg: cannot draw"; with one, the
  // library's own text follows.
  if (err) {
    msg += ": ";
    msg += err->message;
    // The text is already copied into msg, and the throw below leaves no later chance to free the
    // error.
    g_error_free(err);
  }
  throw std::runtime_error(msg);
}

void RejectText(const std::string &svg, const std::string &what) {
  // The name must be followed by a blank, '/' or '>', so "<text x='0'>" matches and an element
  // whose name merely begins with "text" does not. Being static, the expression is built once and
  // reused for later documents.
  static const std::regex text_element("<\\s*(svg:)?(text|tspan|textPath)[\\s>/]");
  if (std::regex_search(svg, text_element))
    throw std::runtime_error(
        what + ": holds a text element; draw the letters as paths so every machine draws the same pixels");
}

Image Render(RsvgHandle *handle, int width, int height, const std::string &what) {
  if (width <= 0 || height <= 0) throw std::runtime_error(what + ": picture size must be positive");
  UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(what + ": cannot create a drawing surface");
  {
    // The context is destroyed at the end of this block, before the surface is flushed and its
    // pixels are read.
    UniqueCairo cr(cairo_create(surface.get()));
    RsvgRectangle viewport{0.0, 0.0, double(width), double(height)};
    GError *err = nullptr;
    if (!rsvg_handle_render_document(handle, cr.get(), &viewport, &err)) ThrowGError(err, what, "cannot draw");
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error(what + ": drawing failed");
  }
  // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
  // reached it.
  cairo_surface_flush(surface.get());

  // cairo keeps 0xAARRGGBB words in native byte order with the colours premultiplied by alpha.
  const unsigned char *data = cairo_image_surface_get_data(surface.get());
  // The stride is in bytes and chosen by cairo, so each row is located by it and not by width * 4.
  const int stride = cairo_image_surface_get_stride(surface.get());
  Image img(width, height);
  for (int y = 0; y < height; ++y) {
    const auto *row = reinterpret_cast<const std::uint32_t *>(data + std::ptrdiff_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = row[x];
      const unsigned a = v >> 24;
      Rgba &p = img.at(x, y);
      p.a = std::uint8_t(a);
      // Image starts with zeroed pixels, so skipping leaves the colour at (0, 0, 0) and also
      // avoids a division by zero below.
      if (a == 0) continue;
      // Divides the alpha out again, rounding to nearest: c = 128 with a = 128 gives (32640 + 64)
      // / 128 = 255. A colour larger than its alpha would pass 255 (c = 129 gives 257), hence the
      // cap.
      auto straight = [a](unsigned c) {
        unsigned s = (c * 255u + a / 2u) / a;
        return std::uint8_t(s > 255u ? 255u : s);
      };
      p.r = straight((v >> 16) & 0xFFu);
      p.g = straight((v >> 8) & 0xFFu);
      p.b = straight(v & 0xFFu);
    }
  }
  return img;
}

}  // namespace

Image RasteriseSvg(const std::string &svg, int width, int height, const std::string &what) {
  RejectText(svg, what);
  GError *err = nullptr;
  UniqueHandle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &err));
  if (!handle) ThrowGError(err, what, "cannot read the SVG document");
  return Render(handle.get(), width, height, what);
}

Image RasteriseSvgFile(const std::string &path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  std::ostringstream text;
  text << in.rdbuf();
  RejectText(text.str(), path);
  GError *err = nullptr;
  // The text read above serves only the check; loading by path again is what tells librsvg the
  // folder for relative references.
  UniqueHandle handle(rsvg_handle_new_from_file(path.c_str(), &err));
  if (!handle) ThrowGError(err, path, "cannot read the SVG document");
  return Render(handle.get(), width, height, path);
}

}  // namespace qkpic
