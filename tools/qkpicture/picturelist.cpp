// Parsing and checking of picture lists.
#include "picturelist.h"

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace qkpic {
namespace {

// Turns a picture list into Picture records, line by line. A line loses its comment, is split into
// words and is either a defaults line, which affects the lines after it, or a picture line, whose
// fields are checked before its options are merged with the defaults. Options leaves each setting
// empty until given, so a value on the line can be told from one that falls back. Problems go
// through LineContext::Fail, which throws, so the first one ends the parsing and no partial list
// is returned.
struct Options {
  std::optional<Alpha> alpha;
  std::optional<Colour> matte;
  std::optional<std::int32_t> ppm;
  std::optional<std::uint32_t> trailing;
};

// Keeps a reference to the list name, so that string must outlive the object; ParsePictureList
// makes a new one for each line.
class LineContext {
 public:
  LineContext(const std::string &list, int line) : list_(list), line_(line) {}
  // Never returns. Callers rely on this when they use a value right after the check that would
  // have failed, as with *v in ParseOptions.
  [[noreturn]] void Fail(const std::string &msg) const {
    throw ListError(list_ + ":" + std::to_string(line_) + ": " + msg);
  }

 private:
  const std::string &list_;
  int line_;
};

// Accepts plain decimal digits only: "0" passes, while "+5", "007" and the empty string give
// nullopt.
std::optional<long> Number(const std::string &s, long lo, long hi) {
  // Nine digits fit even a 32-bit long, so stol below cannot go out of range.
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  const long v = std::stol(s);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// A leading digit makes the whole word a number, so "12ab" is refused instead of being taken as a
// name. Names are returned in upper case, which lets the duplicate checks treat "Logo" and "LOGO"
// as one.
std::string ResourceName(const std::string &s, const LineContext &ctx) {
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
    if (!Number(s, 1, 65535)) ctx.Fail("resource number \"" + s + "\" must be 1 to 65535 without leading zeros");
    return s;
  }
  if (s.empty() || s.size() > 255) ctx.Fail("resource name must have 1 to 255 characters");
  std::string upper;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Depending on the locale, isalnum may accept bytes above 0x7F, so these are excluded
    // separately.
    if (!(std::isalnum(u) || c == '_' || c == '.') || u > 0x7F)
      ctx.Fail("resource name \"" + s + "\" may hold only letters, digits, '_' and '.'");
    upper.push_back(char(std::toupper(u)));
  }
  return upper;
}

// Reads the words from index from onward as key=value. Each key may occur once per line, and
// settings not mentioned stay empty for the caller to fill in.
Options ParseOptions(const std::vector<std::string> &words, std::size_t from, const LineContext &ctx) {
  Options o;
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string &w = words[i];
    const auto eq = w.find('=');
    if (eq == std::string::npos || eq == 0) ctx.Fail("expected key=value, got \"" + w + "\"");
    const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    if (key == "alpha") {
      if (o.alpha) ctx.Fail("alpha given twice");
      if (value == "binary")
        o.alpha = Alpha::Binary;
      else if (value == "graded")
        o.alpha = Alpha::Graded;
      else if (value == "none")
        o.alpha = Alpha::None;
      else
        ctx.Fail("alpha must be binary, graded or none, not \"" + value + "\"");
    } else if (key == "ppm") {
      if (o.ppm) ctx.Fail("ppm given twice");
      auto v = Number(value, 0, 1000000);
      if (!v) ctx.Fail("ppm must be a number of pixels per metre, 0 to 1000000");
      o.ppm = std::int32_t(*v);
    } else if (key == "matte") {
      if (o.matte) ctx.Fail("matte given twice");
      std::string hex = (!value.empty() && value[0] == '#') ? value.substr(1) : value;
      if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        ctx.Fail("matte must be a colour RRGGBB in hexadecimal");
      // The text is known to be six hexadecimal digits, so the conversion cannot fail. 102030
      // splits into 0x10, 0x20 and 0x30, the casts dropping the higher bits.
      const unsigned long rgb = std::stoul(hex, nullptr, 16);
      o.matte = Colour{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
    } else if (key == "trailing") {
      if (o.trailing) ctx.Fail("trailing given twice");
      auto v = Number(value, 0, 65536);
      if (!v) ctx.Fail("trailing must be a number of bytes, 0 to 65536");
      o.trailing = std::uint32_t(*v);
    } else {
      ctx.Fail("unknown option \"" + key + "\" (known: alpha, ppm, matte, trailing)");
    }
  }
  return o;
}

// Leaves absolute sources alone and joins others to the base with exactly one added slash where it
// lacks one: "/pics" and "a.svg" give "/pics/a.svg".
std::string Resolve(const std::string &baseDir, const std::string &source) {
  if (baseDir.empty() || (!source.empty() && source[0] == '/')) return source;
  return baseDir.back() == '/' ? baseDir + source : baseDir + "/" + source;
}

}  // namespace

std::vector<Picture> ParsePictureList(std::istream &in, const std::string &listName, const std::string &baseDir) {
  std::vector<Picture> out;
  Options defaults;
  // The kind is part of the key, so a bitmap and an rcdata entry may share a name.
  std::set<std::pair<PictureKind, std::string>> names;          // bitmaps and raw bitmaps
  // An icon name may appear on several lines, as long as width, height or depth differs.
  std::set<std::tuple<std::string, int, int, int>> iconImages;  // group, width, height, depth
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    const LineContext ctx(listName, lineNo);
    // A comment starts with '#' at the line start or after a blank ("matte=#102030" is no comment).
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
        text.erase(i);
        break;
      }
    // Extraction splits at any whitespace, so a carriage return at the line's end disappears as
    // well.
    std::istringstream words_in(text);
    std::vector<std::string> words;
    for (std::string w; words_in >> w;) words.push_back(w);
    if (words.empty()) continue;

    if (words[0] == "defaults") {
      const Options o = ParseOptions(words, 1, ctx);
      // Only settings named on this line are replaced; those from earlier defaults lines stay in
      // force. Pictures already read are not changed.
      if (o.alpha) defaults.alpha = o.alpha;
      if (o.matte) defaults.matte = o.matte;
      if (o.ppm) defaults.ppm = o.ppm;
      if (o.trailing) defaults.trailing = o.trailing;
      continue;
    }

    Picture p;
    p.line = lineNo;
    if (words[0] == "bitmap")
      p.kind = PictureKind::Bitmap;
    else if (words[0] == "icon")
      p.kind = PictureKind::Icon;
    else if (words[0] == "rcdata")
      p.kind = PictureKind::RawBitmap;
    else
      ctx.Fail("unknown kind \"" + words[0] + "\" (known: bitmap, icon, rcdata, defaults)");
    if (words.size() < 5) ctx.Fail("expected: " + words[0] + " NAME WIDTHxHEIGHT BITS SOURCE [options]");

    p.name = ResourceName(words[1], ctx);

    const std::string &size = words[2];
    const auto x = size.find('x');
    // An icon directory stores each side in one byte, with 0 for 256, which sets the limit for
    // icons.
    const long maxSide = p.kind == PictureKind::Icon ? 256 : 4096;
    std::optional<long> w, h;
    if (x != std::string::npos) {
      // The split is at the first x, so "32x32x8" leaves "32x8" as the height, which Number
      // refuses.
      w = Number(size.substr(0, x), 1, maxSide);
      h = Number(size.substr(x + 1), 1, maxSide);
    }
    if (!w || !h) ctx.Fail("size \"" + size + "\" must be WIDTHxHEIGHT, each 1 to " + std::to_string(maxSide));
    p.width = int(*w);
    p.height = int(*h);

    const auto bpp = Number(words[3], 1, 32);
    const bool isIcon = p.kind == PictureKind::Icon;
    if (!bpp || (*bpp != 4 && *bpp != 8 && *bpp != 32 && (isIcon || *bpp != 24)))
      ctx.Fail("bits per pixel \"" + words[3] + "\" must be " + (isIcon ? "4, 8 or 32" : "4, 8, 24 or 32"));
    p.bpp = int(*bpp);
    p.source = Resolve(baseDir, words[4]);

    const Options o = ParseOptions(words, 5, ctx);
    // These checks look only at options on the line itself. A default may be unsuitable for some
    // pictures, such as alpha for 8 bits, and is then passed over instead of failing.
    if (o.alpha && p.bpp != 32) ctx.Fail("alpha applies to 32 bits per pixel only");
    if (o.alpha && isIcon && *o.alpha == Alpha::None)
      ctx.Fail("a 32-bit icon image needs alpha=binary or alpha=graded");
    if (o.matte && isIcon) ctx.Fail("matte does not apply to icons: their transparent pixels are black");
    if (o.trailing && p.kind != PictureKind::RawBitmap) ctx.Fail("trailing applies to rcdata only");

    if (p.bpp == 32) {
      // The order of preference is the line, then the defaults, then the built-in value; the other
      // settings follow the same order.
      p.alpha = o.alpha.value_or(defaults.alpha.value_or(Alpha::Binary));
      if (isIcon && p.alpha == Alpha::None) p.alpha = Alpha::Binary;  // a default of none does not reach icons
    }
    if (!isIcon) p.matte = o.matte.value_or(defaults.matte.value_or(Colour{255, 255, 255}));
    p.ppm = o.ppm.value_or(defaults.ppm.value_or(isIcon ? 0 : 3780));
    if (p.kind == PictureKind::RawBitmap) p.trailing = o.trailing.value_or(defaults.trailing.value_or(0));

    if (isIcon) {
      // emplace records the image and tells in one step whether the same key was there before.
      if (!iconImages.emplace(p.name, p.width, p.height, p.bpp).second)
        ctx.Fail("icon " + p.name + " already has a " + size + " image of " + words[3] + " bits");
    } else if (!names.emplace(p.kind, p.name).second) {
      ctx.Fail(words[0] + " " + p.name + " is listed twice");
    }
    out.push_back(std::move(p));
  }
  // The loop ends alike at the end of the input and on a read error; only the bad state tells them
  // apart, and without this test a truncated list would pass as complete.
  if (in.bad()) throw ListError(listName + ": cannot read");
  return out;
}

}  // namespace qkpic
