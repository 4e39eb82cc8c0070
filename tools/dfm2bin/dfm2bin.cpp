// dfm2bin: text form ("object Name: TClass ... end") to binary form stream ("TPF0"), as the class library's resource
// compiler writes it.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Converts one textual form into a binary stream in a single pass. After the four signature bytes,
// main finds the first object line and hands it to component, which reads up to the matching end
// and calls itself for nested objects. All levels share one input stream, one line counter and one
// Writer, so bytes come out in the order the source is read. A syntax problem is thrown as Error
// with its line and caught in main before the output file is opened, so bad input leaves an
// existing output untouched.
struct Error {
  int line;
  std::string what;
};

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

class Writer {
 public:
  std::vector<uint8_t> out;
  void byte(uint8_t b) { out.push_back(b); }
  // The length goes into a single byte ahead of the characters, hence the limit of 255.
  void shortString(const std::string &s, int line) {
    if (s.size() > 255) throw Error{line, "name longer than 255 characters: " + s};
    byte(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  // Takes the narrowest of four widths that holds the number and writes a type byte, then the
  // value low byte first: 300 (0x012C) becomes 3, 2C, 01, and -1 becomes 2, FF.
  void integer(long long v) {
    if (v >= -128 && v <= 127) {
      byte(2);
      byte(static_cast<uint8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
      byte(3);
      for (int i = 0; i < 2; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      byte(4);
      for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    } else {
      byte(19);
      for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  // The first character selects the kind of value. The text must arrive trimmed, because closing
  // quotes and brackets are looked for at its very end.
  void value(const std::string &v, int line) {
    if (v.empty()) throw Error{line, "missing value"};
    if (v.front() == '\'') {
      if (v.size() < 2 || v.back() != '\'') throw Error{line, "unterminated string: " + v};
      std::string text;
      for (size_t i = 1; i + 1 < v.size(); ++i) {
        // The bound on i + 2 keeps the closing quote from being taken as the second half of a
        // pair; 'it''s' yields it's.
        if (v[i] == '\'' && i + 2 < v.size() && v[i + 1] == '\'') ++i;  // doubled quote
        text += v[i];
      }
      if (text.size() <= 255) {
        byte(6);
        shortString(text, line);
      } else {
        byte(12);
        uint32_t n = static_cast<uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(n >> (8 * i)));
        out.insert(out.end(), text.begin(), text.end());
      }
      return;
    }
    if (v.front() == '[') {
      if (v.back() != ']') throw Error{line, "unterminated set: " + v};
      byte(11);
      std::stringstream items(v.substr(1, v.size() - 2));
      std::string item;
      // Blank items are skipped because a zero-length name would write the same 0 byte that closes
      // the set. [a, b] becomes 11, 1, a, 1, b, 0.
      while (std::getline(items, item, ','))
        if (!trim(item).empty()) shortString(trim(item), line);
      byte(0);
      return;
    }
    if (v == "True" || v == "False") {
      byte(v == "True" ? 9 : 8);
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(v.front())) || v.front() == '-' || v.front() == '+') {
      size_t used = 0;
      // A lone sign or a number beyond 64 bits makes stoll throw a standard exception, which main
      // reports with the current line; "1.5" stops after one character and fails the check below.
      long long n = std::stoll(v, &used, 10);
      if (used != v.size()) throw Error{line, "bad number: " + v};
      integer(n);
      return;
    }
    for (char c : v)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) throw Error{line, "bad identifier: " + v};
    byte(7);
    shortString(v, line);
  }
};

// Writes class, name, properties, a 0, the children and another 0. Because lineNo is a reference,
// the caller goes on counting where the nested call stopped.
void component(std::istream &in, int &lineNo, const std::string &header, Writer &w) {
  // header: "object Name: TClass"
  std::string rest = trim(header.substr(6));
  size_t colon = rest.find(':');
  if (colon == std::string::npos) throw Error{lineNo, "expected 'object Name: TClass'"};
  std::string name = trim(rest.substr(0, colon));
  std::string cls = trim(rest.substr(colon + 1));
  w.shortString(cls, lineNo);
  w.shortString(name, lineNo);
  std::vector<std::string> children;
  std::string line;
  bool propsDone = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = trim(line);
    if (t.empty()) continue;
    if (t == "end") {
      // The first 0 closes the property list and the second the child list. If there was a child,
      // the first was already written ahead of it.
      if (!propsDone) w.byte(0);
      w.byte(0);
      return;
    }
    if (t.compare(0, 7, "object ") == 0) {
      if (!propsDone) {
        w.byte(0);
        propsDone = true;
      }
      component(in, lineNo, t, w);
      continue;
    }
    if (propsDone) throw Error{lineNo, "property after a child component"};
    size_t eq = t.find('=');
    if (eq == std::string::npos) throw Error{lineNo, "expected 'Name = value'"};
    w.shortString(trim(t.substr(0, eq)), lineNo);
    w.value(trim(t.substr(eq + 1)), lineNo);
  }
  throw Error{lineNo, "missing 'end'"};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: dfm2bin <form.dfm> <form.bin>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "dfm2bin: cannot open " << argv[1] << "\n";
    return 1;
  }
  Writer w;
  w.out = {'T', 'P', 'F', '0'};
  int lineNo = 0;
  try {
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo;
      std::string t = trim(line);
      if (t.empty()) continue;
      if (t.compare(0, 7, "object ") != 0) throw Error{lineNo, "expected 'object'"};
      component(in, lineNo, t, w);
      break;
    }
    // Four bytes are just the signature, so the input was empty or held only blank lines.
    if (w.out.size() == 4) throw Error{lineNo, "no component"};
  } catch (const Error &e) {
    std::cerr << argv[1] << ":" << e.line << ": " << e.what << "\n";
    return 1;
  } catch (const std::exception &e) {
    std::cerr << argv[1] << ":" << lineNo << ": " << e.what() << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char *>(w.out.data()), static_cast<std::streamsize>(w.out.size()));
  return out ? 0 : 1;
}
