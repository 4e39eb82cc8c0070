// qkribbon: compiles a ribbon markup file into the compiled form the ribbon framework loads.
//
//   qkribbon MARKUP.xml -o OUT.bml [--depfile OUT.d]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "compiler.h"

namespace {

// Takes one markup path and the output options from the command line, compiles the markup in
// memory through CompileFile, and only then touches the disk. Usage errors end with 2 before any
// work is done; exceptions from compiling or writing meet in one handler that prints the message
// and returns 1.
const char kUsage[] =
    "usage: qkribbon MARKUP.xml -o OUT.bml [--depfile OUT.d]\n"
    "  MARKUP.xml  the ribbon markup source\n"
    "  -o          the compiled markup to write\n"
    "  --depfile   make-style list of the files read, for the build system\n"
    "  --help      this text\n"
    "Exit codes: 0 written, 1 the markup was rejected or a file could not be written, 2 a wrong command line.\n";

}  // namespace

int main(int argc, char **argv) {
  std::string input, output, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // An -o or --depfile in last place has no value and falls through to the usage error, as does
    // a second input path.
    if ((a == "-o" || a == "--depfile") && i + 1 < argc)
      (a == "-o" ? output : depfile) = argv[++i];
    else if (!a.empty() && a[0] != '-' && input.empty())
      input = a;
    else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    const std::vector<uint8_t> bml = qkrib::CompileFile(input);
    // The bytes go to a side file first, and the inner block closes it before the rename puts it
    // under the final name.
    const std::string tmp = output + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(bml.data()), static_cast<std::streamsize>(bml.size()));
      if (!out) throw std::runtime_error(tmp + ": cannot be written");
    }
    if (std::rename(tmp.c_str(), output.c_str()) != 0) throw std::runtime_error(output + ": cannot be written");
    if (!depfile.empty()) {
      std::ofstream dep(depfile, std::ios::trunc);
      dep << output << ": " << input << "\n";
      if (!dep) throw std::runtime_error(depfile + ": cannot be written");
    }
  } catch (const std::exception &e) {
    std::cerr << "qkribbon: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
