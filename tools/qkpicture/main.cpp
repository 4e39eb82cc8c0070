// qkpicture: draws the pictures of a picture list into bitmap and icon files and writes the resource script naming
// them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "picturelist.h"
#include "raster.h"
#include "writer.h"

namespace fs = std::filesystem;

namespace {

// Command-line front end that has a picture list parsed, gets all pictures made in memory and only
// then writes to disk. Picture files go first, then the optional dependency file, and the resource
// script last, so a failure earlier on leaves the script unwritten. Standard exceptions from these
// steps reach one handler that prints the message and returns 1, while wrong usage returns 2.
const char kUsage[] =
    "usage: qkpicture LIST --out DIR --rc FILE [--depfile FILE] [--language TEXT]\n"
    "  LIST        picture list: one picture per line, see picturelist.h\n"
    "  --out       folder for the bitmap, icon and raw bitmap files\n"
    "  --rc        resource script fragment naming them (written last)\n"
    "  --depfile   make-style list of the files read, for the build system\n"
    "  --language  text of the fragment's LANGUAGE statement, e.g. \"LANG_RUSSIAN, SUBLANG_NEUTRAL\"\n";

void WriteFile(const std::string &path, const void *data, std::size_t size) {
  const fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data), std::streamsize(size));
  // Closing before the test flushes the buffer, so a write that fails only at this point is
  // reported too.
  out.close();
  if (!out) throw std::runtime_error(path + ": cannot write");
}

std::string DepEscape(const std::string &path) {
  std::string s;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') s += '\\';
    if (c == '$') s += '$';
    s += c;
  }
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  std::string list, outDir, rcPath, depPath, language;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string &into) {
      if (i + 1 >= argc) {
        std::cerr << "qkpicture: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      // Moves the loop's own i forward through the captured reference, so the value is not
      // examined again as an argument.
      into = argv[++i];
    };
    if (a == "--out")
      value(outDir);
    else if (a == "--rc")
      value(rcPath);
    else if (a == "--depfile")
      value(depPath);
    else if (a == "--language")
      value(language);
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!a.empty() && a[0] != '-' && list.empty())
      list = a;
    else {
      // Unknown options, empty arguments and a second list name all end here.
      std::cerr << "qkpicture: unexpected argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (list.empty() || outDir.empty() || rcPath.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  try {
    std::ifstream in(list);
    if (!in) throw std::runtime_error(list + ": cannot open");
    // Sources are resolved against the folder of the list, so the result does not depend on the
    // directory the tool is started from.
    const std::string baseDir = fs::absolute(fs::path(list)).parent_path().string();
    const std::string listName = fs::path(list).filename().string();
    const auto pictures = qkpic::ParsePictureList(in, listName, baseDir);
    const auto made = qkpic::MakePictures(
        pictures, listName, fs::absolute(outDir).lexically_normal().string(), language,
        [](const std::string &source, int w, int h) { return qkpic::RasteriseSvgFile(source, w, h); });
    for (const auto &f : made.files) WriteFile(f.path, f.bytes.data(), f.bytes.size());
    if (!depPath.empty()) {
      // One rule: the script, spelled as on the command line, depends on the list and on each
      // source, with a backslash continuing the line before each source.
      std::string dep = DepEscape(rcPath) + ":";
      dep += " " + DepEscape(fs::absolute(list).string());
      for (const auto &s : made.sources) dep += " \\\n  " + DepEscape(s);
      dep += "\n";
      WriteFile(depPath, dep.data(), dep.size());
    }
    WriteFile(rcPath, made.fragment.data(), made.fragment.size());
  } catch (const std::exception &e) {
    std::cerr << "qkpicture: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
