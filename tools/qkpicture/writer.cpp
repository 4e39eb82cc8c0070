// Rendering the pictures of a list, grouping icon images and writing the resource script fragment.
#include "writer.h"

#include <map>
#include <set>
#include <tuple>

#include "dib.h"

namespace qkpic {
namespace {

// Resource script strings end at a quote and read a backslash as an escape, so such a path is
// refused instead of escaped. The caller passes the list position that opens the message.
std::string Quoted(const std::string &path, const std::string &where) {
  if (path.find_first_of("\"\\\n\r") != std::string::npos)
    throw ListError(where + ": the path " + path +
                    " cannot be written in a resource script (quote, backslash or line break)");
  return "\"" + path + "\"";
}

std::string Where(const std::string &listName, const Picture &p) { return listName + ":" + std::to_string(p.line); }

// Runs f; a std::invalid_argument of the writers becomes a ListError naming the picture's line.
template <typename F>
auto AtLine(const std::string &listName, const Picture &p, F f) {
  try {
    // Only std::invalid_argument and types derived from it are translated here; anything else f
    // throws leaves unchanged.
    return f();
  } catch (const std::invalid_argument &e) {
    throw ListError(Where(listName, p) + ": " + e.what());
  }
}

}  // namespace

Pictures MakePictures(const std::vector<Picture> &list, const std::string &listName, const std::string &outDir,
                      const std::string &language, const RenderFn &render) {
  Pictures out;
  // Drawings are kept by source, width and height, so an icon image and a bitmap of one source at
  // 32 by 32 share one rendering. The references draw returns stay valid while more pictures are
  // added, because a std::map does not move its elements.
  std::map<std::tuple<std::string, int, int>, Image> drawn;
  std::set<std::string> seenSources;
  for (const Picture &p : list)
    if (seenSources.insert(p.source).second) out.sources.push_back(p.source);
  auto draw = [&](const Picture &p) -> const Image & {
    const auto key = std::make_tuple(p.source, p.width, p.height);
    auto it = drawn.find(key);
    if (it != drawn.end()) return it->second;
    try {
      Image img = render(p.source, p.width, p.height);
      // Checked before the image is stored, so a wrong size never enters the cache. The handler
      // below turns this error into a ListError with the list line.
      if (img.width != p.width || img.height != p.height) throw std::runtime_error("drawn at the wrong size");
      return drawn.emplace(key, std::move(img)).first->second;
    } catch (const ListError &) {
      // Passed on untouched, as the handler below could otherwise put the list line in front of
      // its message.
      throw;
    } catch (const std::exception &e) {
      throw ListError(Where(listName, p) + ": " + e.what());
    }
  };

  // "out" and "out/" both become "out/"; an empty folder leaves the paths relative, such as
  // icon/NAME.ico.
  const std::string base = outDir.empty() ? std::string() : (outDir.back() == '/' ? outDir : outDir + "/");
  std::string &rc = out.fragment;
  rc += "// Pictures of " + listName + ", written by qkpicture from their SVG sources: edit those, not this file.\n";
  if (!language.empty()) rc += "LANGUAGE " + language + "\n";

  // Icon groups collect their images in list order and are written where their first image is listed.
  std::map<std::string, std::vector<IconEntry>> groups;
  std::vector<std::pair<std::string, const Picture *>> order;  // (group name, first line) or ("", bitmap)
  for (const Picture &p : list) {
    if (p.kind == PictureKind::Icon) {
      auto &images = groups[p.name];
      // The group is empty only at its first image, so its place in the output is taken once and
      // later images just join it.
      if (images.empty()) order.emplace_back(p.name, &p);
      IconFormat fmt;
      fmt.bpp = p.bpp;
      fmt.alpha = p.alpha;
      fmt.pixelsPerMetre = p.ppm;
      images.push_back(
          IconEntry{p.width, p.height, p.bpp, AtLine(listName, p, [&] { return IconImage(draw(p), fmt); })});
    } else {
      order.emplace_back(std::string(), &p);
    }
  }

  // This needs its own pass: an icon file can be written only when the whole list has been read,
  // since further images of a group may follow other pictures.
  for (const auto &[group, p] : order) {
    if (!group.empty()) {
      OutputFile f{base + "icon/" + group + ".ico", {}};
      f.bytes = AtLine(listName, *p, [&] { return IconFile(groups[group]); });
      rc += group + " ICON " + Quoted(f.path, Where(listName, *p)) + "\n";
      out.files.push_back(std::move(f));
      continue;
    }
    BitmapFormat fmt;
    fmt.bpp = p->bpp;
    fmt.alpha = p->alpha;
    fmt.matte = p->matte;
    fmt.pixelsPerMetre = p->ppm;
    fmt.trailing = p->trailing;
    const bool raw = p->kind == PictureKind::RawBitmap;
    OutputFile f{base + (raw ? "rcdata/" : "bitmap/") + p->name + ".bmp", {}};
    f.bytes = AtLine(listName, *p, [&] { return BitmapFile(draw(*p), fmt); });
    rc += p->name + (raw ? " RCDATA " : " BITMAP ") + Quoted(f.path, Where(listName, *p)) + "\n";
    out.files.push_back(std::move(f));
  }
  return out;
}

}  // namespace qkpic
