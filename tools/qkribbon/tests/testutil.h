// Helpers shared by the compiler's tests: files, compiling markup text, and the first differing byte.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bml.h"
#include "compiler.h"
#include "markup.h"

namespace qkrib::test {

inline bool ReadFile(const std::string &path, std::vector<uint8_t> &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

inline std::vector<uint8_t> CompileText(const std::string &xml, const std::string &source = "test.xml") {
  return WriteBml(Compile(ParseMarkup(xml, source), source));
}

// The message of the MarkupError or FormatError that compiling throws, or "(no error)".
inline std::string CompileError(const std::string &xml) {
  try {
    CompileText(xml);
  } catch (const std::exception &e) {
    return e.what();
  }
  return "(no error)";
}

// "identical", or where and how two byte strings first differ.
inline std::string FirstDifference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want) {
  const size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i)
    if (got[i] != want[i]) {
      std::ostringstream s;
      s << "first difference at offset " << i << ": got " << int(got[i]) << ", want " << int(want[i]);
      return s.str();
    }
  if (got.size() != want.size())
    return "sizes differ: got " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
  return "identical";
}

// A markup with the given commands (Name=Id pairs as XML) and views.
inline std::string Markup(const std::string &commands, const std::string &views) {
  return "<Application xmlns=\"http://schemas.microsoft.com/windows/2009/Ribbon\">\n"
         "<Application.Commands>\n" +
         commands +
         "</Application.Commands>\n"
         "<Application.Views>\n" +
         views + "</Application.Views>\n</Application>\n";
}

}  // namespace qkrib::test
