// The ribbon markup source as read from XML: elements with their attributes in document order and line numbers.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qkrib {

// The namespace of the framework's markup schema; the root element must be in it.
extern const char kRibbonNamespace[];

class MarkupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Element {
  std::string name;                                             // local name, e.g. "Command.LabelTitle"
  std::vector<std::pair<std::string, std::string>> attributes;  // document order
  std::vector<Element> children;                                // elements only
  std::string text;                                             // character data, surrounding blanks removed
  int line = 0;

  // The attribute's value, or null when it is absent.
  const std::string *Find(const std::string &attr) const;
};

// Parses markup text; `source` names it in messages. Throws MarkupError with "source:line: ...".
Element ParseMarkup(const std::string &text, const std::string &source);
// Reads and parses a markup file.
Element ReadMarkupFile(const std::string &path);

}  // namespace qkrib
