// Catalogue check support: the strings of tsqk24ru read back through the platform's string loader, the expected
// data of the *.txt files beside this header, and small text tools for the record-shaped rows.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qkcat {

// The ribbon texts (25004-25029 and 60001-61129) come from their own two script files. A library built without
// them lacks exactly their 799 strings and 74 blocks; nothing else may differ between the two states.
constexpr int kStrings = 6138;
constexpr int kBlocks = 636;
constexpr int kStringsWithoutRibbon = 5339;
constexpr int kBlocksWithoutRibbon = 562;

// The one row longer than 255 characters, and its length.
constexpr int kLongestRow = 4651;
constexpr size_t kLongestRowLength = 339;
constexpr size_t kMaxLength = 255;

// Every string of the library, read once with LoadStringW's read-only pointer form (cchBufferMax 0), so texts
// longer than a client's buffer are seen whole.
class Library {
 public:
  static const Library &Get();

  HMODULE module() const { return module_; }
  DWORD loadError() const { return loadError_; }
  bool loaded() const { return module_ != nullptr; }

  // The text of number n; empty when the number holds none.
  const std::wstring &operator[](int n) const;
  bool Has(int n) const { return !(*this)[n].empty(); }
  // Numbers holding a string, in order, within [first, last].
  std::vector<int> Numbers(int first, int last) const;
  std::vector<int> Numbers() const { return Numbers(0, 65535); }
  // String blocks as the resource directory lists them (block k holds 16(k-1) to 16(k-1)+15).
  const std::set<int> &blocks() const { return blocks_; }

 private:
  Library();
  HMODULE module_ = nullptr;
  DWORD loadError_ = 0;
  std::vector<std::wstring> text_;
  std::set<int> blocks_;
};

// One area of the catalogue: a number range and how many strings it holds.
struct Area {
  int first = 0;
  int last = 0;
  int count = 0;
  bool ribbon = false;  // a ribbon area of the table (written in the ribbon scripts)
  std::string where;    // file:line of the record
};

struct Quoted {
  std::wstring text;
  std::string where;
};

// The records of every *.txt file of this folder:
//   table<TAB>first<TAB>last<TAB>count[<TAB>ribbon]   the complete area table (areas.txt)
//   area<TAB>first<TAB>last<TAB>count                  an area checked by a data file
//   row<TAB>number<TAB>text                            a row quoted exactly (escapes \t \n \r \\)
//   empty<TAB>number                                   a number that reads as empty
//   function<TAB>index<TAB>name                        the formula function with index k
// Blank lines and lines beginning with '#' are comments.
struct Data {
  static const Data &Get();

  int files = 0;
  std::vector<std::string> errors;  // malformed records, as file:line: message
  std::vector<Area> table;          // in number order
  std::vector<Area> areas;          // in number order
  std::map<int, Quoted> rows;
  std::map<int, std::string> empties;
  std::map<int, std::wstring> functions;  // index k -> name

 private:
  Data();
  void ReadFile(const std::wstring &path, const std::string &name);
};

// Text tools.
std::string U8(const std::wstring &w);
std::wstring W(const std::string &utf8);
// A text with the data files' escapes (\t \n \r \\), as a failure message shows it.
std::string Shown(const std::wstring &w);
// "string 1234 "text"" for failure messages.
std::string Describe(int n);

std::vector<std::wstring> Split(const std::wstring &s, wchar_t sep);
bool StartsWith(const std::wstring &s, const std::wstring &prefix);
bool EndsWith(const std::wstring &s, const std::wstring &suffix);
bool HasCyrillic(const std::wstring &s);
bool IsDigits(const std::wstring &s);
size_t CountOf(const std::wstring &s, wchar_t c);
// A category row of the property lists: one digit, a full stop, then a caption.
bool IsCategoryRow(const std::wstring &s);
// A file filter list: description|pattern pairs. Gives the number of pairs, or -1 when the fields do not pair up
// (an empty description or pattern, or a field left over); closed tells whether the list ends in "||".
int FilterPairs(const std::wstring &s, bool *closed);

}  // namespace qkcat
