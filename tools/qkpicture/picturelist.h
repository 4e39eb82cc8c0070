// The picture list: one line per picture naming its resource, size, format and SVG source.
//
//   # comment (from a '#' at the line start or after a blank)
//   defaults ppm=3779 alpha=graded          (applies to every later line the key applies to)
//   bitmap OLE_CONT_RIBBON_SMALL 16x16 32 olecontainer/ribbon.svg alpha=binary ppm=3780
//   icon   OLE_CONT_OBJICON      16x16 4  olecontainer/objicon.svg
//   icon   OLE_CONT_OBJICON      16x16 32 olecontainer/objicon.svg     (more lines of a name: more images)
//   rcdata WIZREPBMP             160x512 32 wizard/side.svg trailing=2
//
// Kinds: bitmap (BITMAP resource), icon (an image of the ICON group of that name, in line order),
// rcdata (a whole bitmap file, file header included, as RCDATA). Names are numbers 1 to 65535 or
// identifiers of letters, digits, '_' and '.', kept in upper case. Depths: bitmap and rcdata 4, 8, 24, 32;
// icon 4, 8, 32. Sources are relative to the list's folder and contain no blanks.
// Options: alpha=binary|graded|none (32 bits only; icons binary or graded), ppm=N (resolution fields),
// matte=RRGGBB (bitmaps: ground under see-through parts, colour kept by fully transparent pixels),
// trailing=N (rcdata: zero bytes after the pixels, counted in the image size).
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dib.h"

namespace qkpic {

enum class PictureKind { Bitmap, Icon, RawBitmap };

struct Picture {
  PictureKind kind = PictureKind::Bitmap;
  std::string name;  // upper case, or a decimal number
  int width = 0, height = 0, bpp = 0;
  std::string source;  // resolved against the list's folder
  Alpha alpha = Alpha::Binary;
  Colour matte{255, 255, 255};
  std::int32_t ppm = 0;
  std::uint32_t trailing = 0;
  int line = 0;  // line of the list, for messages
};

// "list:line: message"
class ListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a picture list; `listName` is used in messages, `baseDir` resolves the sources ("" keeps them as written).
std::vector<Picture> ParsePictureList(std::istream &in, const std::string &listName, const std::string &baseDir);

}  // namespace qkpic
