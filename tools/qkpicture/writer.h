// Turning a picture list into picture files and the resource script fragment that names them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picturelist.h"
#include "raster.h"

namespace qkpic {

struct OutputFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

struct Pictures {
  std::vector<OutputFile> files;     // bitmap/NAME.bmp, icon/NAME.ico, rcdata/NAME.bmp below the output folder
  std::string fragment;              // resource script naming them, one statement per resource
  std::vector<std::string> sources;  // SVG sources read, each once, in list order
};

// Draws a source at a size; RasteriseSvgFile in the tool, a stand-in in tests.
using RenderFn = std::function<Image(const std::string &source, int width, int height)>;

// Renders every picture (each source and size once) and writes it in its format. The fragment opens with
// `LANGUAGE <language>` when a language is given; icon groups appear at the line of their first image.
// Throws ListError naming the list line of a picture that cannot be drawn or written.
Pictures MakePictures(const std::vector<Picture> &list, const std::string &listName, const std::string &outDir,
                      const std::string &language, const RenderFn &render);

}  // namespace qkpic
