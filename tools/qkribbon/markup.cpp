// Reads ribbon markup with libxml2 into a plain element tree; no network access, no entity expansion.
#include "markup.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace qkrib {

// Turns markup text into a tree of Element values that no longer depends on libxml2.
// ReadMarkupFile loads the bytes and hands them to ParseMarkup, which parses them, checks the
// root's name and namespace, and lets Convert copy the nodes recursively. Failures leave as
// MarkupError with the source name in front.
const char kRibbonNamespace[] = "http://schemas.microsoft.com/windows/2009/Ribbon";

namespace {

std::string Trim(const std::string &s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // A blank-only string has no first character to keep; without this return, substr would throw on
  // npos.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Str(const xmlChar *s) { return s ? reinterpret_cast<const char *>(s) : ""; }

struct XmlFreeChars {
  void operator()(xmlChar *p) const { xmlFree(p); }
};

Element Convert(xmlNodePtr node) {
  Element e;
  e.name = Str(node->name);
  e.line = static_cast<int>(xmlGetLineNo(node));
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    std::unique_ptr<xmlChar, XmlFreeChars> value(xmlNodeListGetString(node->doc, a->children, 1));
    e.attributes.emplace_back(Str(a->name), Str(value.get()));
  }
  // Text on both sides of a child element is joined before trimming, so " x <B/> y " gives "x  y".
  std::string text;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE)
      e.children.push_back(Convert(c));
    else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
      text += Str(c->content);
  }
  e.text = Trim(text);
  return e;
}

}  // namespace

const std::string *Element::Find(const std::string &attr) const {
  for (const auto &a : attributes)
    if (a.first == attr) return &a.second;
  return nullptr;
}

Element ParseMarkup(const std::string &text, const std::string &source) {
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), source.c_str(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) {
    // NOERROR only stops libxml2 from printing; the error record can still be read here. Its
    // message usually ends in a newline, hence the Trim.
    const xmlError *err = xmlGetLastError();
    std::ostringstream msg;
    msg << source << ":" << (err ? err->line : 0) << ": not well-formed XML";
    if (err && err->message) msg << ": " << Trim(err->message);
    throw MarkupError(msg.str());
  }
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (!root) throw MarkupError(source + ":1: no root element");
  if (Str(root->name) != "Application" || !root->ns || Str(root->ns->href) != kRibbonNamespace)
    throw MarkupError(source + ":" + std::to_string(xmlGetLineNo(root)) + ": the root must be <Application xmlns=\"" +
                      kRibbonNamespace + "\">");
  // The copy is complete before doc frees the libxml2 tree on return.
  return Convert(root);
}

Element ReadMarkupFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MarkupError(path + ": cannot be read");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseMarkup(ss.str(), path);
}

}  // namespace qkrib
