// Catalogue check support: reading the library's strings and the expected data files, and the text tools.
#include "catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "qkown.h"
#include "qkpaths.h"

namespace qkcat {

namespace {

// The last argument carries the address of the set to fill. TRUE asks Windows for the next name;
// FALSE would end the enumeration early.
BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  // String blocks are always numbered; a named one would be a compiler fault, kept as block 0 so a test sees it.
  const int id = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0;
  reinterpret_cast<std::set<int> *>(out)->insert(id);
  return TRUE;
}

// The empty string that operator[] refers to for numbers out of range, so that it can return a
// reference in every case.
const std::wstring kNone;

}  // namespace

const Library &Library::Get() {
  // Built on the first call and shared after that, so the strings are loaded once however many
  // tests ask for them.
  static const Library library;
  return library;
}

// There is one slot for each 16-bit string number, so the number itself is the index, and an empty
// slot means that there is no text.
Library::Library() : text_(65536) {
  // Loading as data maps the resources without running any code of the library.
  module_ = LoadLibraryExW(QK_LANGRES_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module_) {
    // The error code is taken at once, before another call can replace it. The slots all stay
    // empty, so lookups still work after a failed load.
    loadError_ = GetLastError();
    return;
  }
  // A block holds 16 strings, and string n lies in block n / 16 + 1; string 100, for example, is
  // in block 7.
  EnumResourceNamesW(module_, RT_STRING, CollectBlock, reinterpret_cast<LONG_PTR>(&blocks_));
  // Every possible number is tried. LoadStringW returns 0 both for a missing string and for an
  // empty one, so the two look the same here; the blocks show which groups exist.
  for (int n = 0; n < 65536; ++n) {
    const wchar_t *p = nullptr;
    // cchBufferMax 0: the loader hands out a pointer into the resource and the length; the text is not
    // terminated there.
    const int length = LoadStringW(module_, static_cast<UINT>(n), reinterpret_cast<LPWSTR>(&p), 0);
    if (length > 0 && p) text_[n].assign(p, static_cast<size_t>(length));
  }
  // The library stays mapped for the whole run; the process end releases it.
}

// The reference stays valid for the rest of the run, because the one Library is never changed
// after it is built.
const std::wstring &Library::operator[](int n) const {
  if (n < 0 || n >= static_cast<int>(text_.size())) return kNone;
  return text_[static_cast<size_t>(n)];
}

// Both ends are included and cut to the valid range, so -5 to 70000 searches 0 to 65535. The
// result is in ascending order, and is empty when first is above last.
std::vector<int> Library::Numbers(int first, int last) const {
  std::vector<int> out;
  for (int n = std::max(first, 0); n <= std::min(last, 65535); ++n)
    if (!text_[static_cast<size_t>(n)].empty()) out.push_back(n);
  return out;
}

// ---------------------------------------------------------------------------------------------------------------

const Data &Data::Get() {
  static const Data data;
  return data;
}

// Problems are collected in errors instead of stopping the load, so one run can report them all.
Data::Data() {
  const std::wstring dir = std::wstring(QK_SOURCE_DIR) + L"\\tests\\langres\\catalogue\\";
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  qk::UniqueFindFile find(FindFirstFileW((dir + L"*.txt").c_str(), &found));
  if (!find) {
    errors.push_back(U8(dir) + ": no data files (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  do {
    // CMakeLists.txt of the same folder is no data file.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && lstrcmpiW(found.cFileName, L"CMakeLists.txt") != 0)
      names.push_back(found.cFileName);
  } while (FindNextFileW(find.get(), &found));
  find.reset();
  // Windows promises no order of names. Sorting makes the result repeatable: of two records for
  // the same number, the first in name order is kept and the later one is reported.
  std::sort(names.begin(), names.end());
  for (const auto &name : names) ReadFile(dir + name, U8(name));
  auto byNumber = [](const Area &a, const Area &b) { return a.first < b.first; };
  // Sorting waits until every file is read, since the ranges may be spread over several files.
  std::sort(table.begin(), table.end(), byNumber);
  std::sort(areas.begin(), areas.end(), byNumber);
}

namespace {

// A decimal number in 0..65535; false when the field is anything else.
bool ParseNumber(const std::string &field, int *out) {
  // Five digits at most keep atoi from overflowing; 99999 passes this test and fails the range
  // check at the end. Signs and spaces fail the digit test.
  if (field.empty() || field.size() > 5) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(field.c_str());
  return *out <= 65535;
}

// The escapes of a row's text: \t \n \r \\. Anything else after a backslash is an error.
bool Unescape(const std::wstring &in, std::wstring *out, std::string *error) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const wchar_t c = in[i];
    // A row is split into at most three fields, so an extra tab ends up in the text and is caught
    // here, as is the carriage return of a Windows line ending.
    if (c == L'\t' || c == L'\r') {
      *error = "raw control character in the text (write \\t or \\r)";
      return false;
    }
    if (c != L'\\') {
      *out += c;
      continue;
    }
    // The step takes the escaped character along with its backslash, so two backslashes followed
    // by n give one backslash and the letter n, not a line feed.
    if (++i == in.size()) {
      *error = "backslash at the end of the text";
      return false;
    }
    switch (in[i]) {
      case L't': *out += L'\t'; break;
      case L'n': *out += L'\n'; break;
      case L'r': *out += L'\r'; break;
      case L'\\': *out += L'\\'; break;
      default: *error = std::string("unknown escape \\") + static_cast<char>(in[i] < 0x80 ? in[i] : '?'); return false;
    }
  }
  return true;
}

// The fields of s between separators, the last one holding the rest once maxFields are there.
template <class S>
std::vector<S> Fields(const S &s, typename S::value_type sep, size_t maxFields) {
  // There is at least one field, even for an empty string. Splitting a|b|c at the bar with a
  // maximum of 2 gives a and b|c.
  std::vector<S> out;
  size_t start = 0;
  while (out.size() + 1 < maxFields) {
    const size_t at = s.find(sep, start);
    if (at == S::npos) break;
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

}  // namespace

// Reads the whole file and then goes through it line by line. A bad line adds an error with its
// file and line number and is skipped, so the lines after it still count. Inside this method the
// plain name means the member, hence the :: before the Windows call.
void Data::ReadFile(const std::wstring &path, const std::string &name) {
  qk::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    errors.push_back(name + ": cannot open (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  file.reset();
  ++files;

  int lineNo = 0;
  size_t start = 0;
  // The last line needs no line feed, and one at the end of the file starts no extra line.
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    const std::string where = name + ":" + std::to_string(lineNo);
    auto fail = [&](const std::string &message) { errors.push_back(where + ": " + message); };
    if (line.empty() || line[0] == '#') continue;
    // No output buffer is given, so this only validates. The line is not empty, so a result of 0
    // means that the conversion failed.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), static_cast<int>(line.size()), nullptr, 0) ==
        0) {
      fail("not UTF-8");
      continue;
    }
    // Only a row keeps later tabs in its last field. The other kinds may split further than they
    // need, so a surplus field shows up as a wrong count.
    const std::vector<std::string> f = Fields(line, '\t', line.compare(0, 4, "row\t") == 0 ? 3 : 8);
    const std::string &kind = f[0];
    int a = 0, b = 0, c = 0;
    if (kind == "table" || kind == "area") {
      const bool ribbonMark = kind == "table" && f.size() == 5 && f[4] == "ribbon";
      // The field count is tested first, since the later tests index the fields. The count may not
      // exceed the size of the range: 100 to 109 allows at most 10.
      if (!(f.size() == 4 || ribbonMark) || !ParseNumber(f[1], &a) || !ParseNumber(f[2], &b) ||
          !ParseNumber(f[3], &c) || a > b || c > b - a + 1) {
        fail("expected " + kind + "<TAB>first<TAB>last<TAB>count" + (kind == "table" ? "[<TAB>ribbon]" : "") +
             " with first <= last and count <= last - first + 1");
        continue;
      }
      (kind == "table" ? table : areas).push_back(Area{a, b, c, ribbonMark, where});
    } else if (kind == "row") {
      std::wstring text;
      std::string error;
      // The tests run in order and the first that fails gives the line's one error. The row is
      // stored only when all of them pass, and Unescape fills the text on the way.
      if (f.size() != 3 || !ParseNumber(f[1], &a)) {
        fail("expected row<TAB>number<TAB>text");
      } else if (f[2].empty()) {
        fail("a row record needs a text (use an empty record for an empty number)");
      } else if (!Unescape(W(f[2]), &text, &error)) {
        fail(error);
      } else if (rows.count(a) || empties.count(a)) {
        fail("number " + std::to_string(a) + " has a record already");
      } else {
        rows[a] = Quoted{text, where};
      }
    } else if (kind == "empty") {
      if (f.size() != 2 || !ParseNumber(f[1], &a)) {
        // A number may not be both empty and quoted, whichever record comes first; the row branch
        // makes the opposite check.
        fail("expected empty<TAB>number");
      } else if (rows.count(a)) {
        fail("number " + std::to_string(a) + " is quoted as a row already");
      } else {
        empties[a] = where;  // the same empty number in two files is harmless
      }
    } else if (kind == "function") {
      if (f.size() != 3 || !ParseNumber(f[1], &a) || f[2].empty()) {
        fail("expected function<TAB>index<TAB>name");
      } else if (functions.count(a)) {
        fail("function index " + std::to_string(a) + " is named twice");
      } else {
        functions[a] = W(f[2]);
      }
    } else {
      fail("unknown record kind '" + kind + "'");
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------

std::string U8(const std::wstring &w) {
  // An empty text returns early because the Windows conversion treats a length of 0 as an error.
  // Otherwise the first call measures and the second writes; the explicit length leaves the
  // terminator out of the count.
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

// Without MB_ERR_INVALID_CHARS bad bytes are not refused here. Data::ReadFile validates each line
// before it passes fields to this function.
std::wstring W(const std::string &utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
  return w;
}

// Writes the four escapes that Unescape reads. Other control characters become a hex form, such as
// \x07, which is for messages only, as Unescape rejects it.
std::string Shown(const std::wstring &w) {
  std::wstring out;
  for (wchar_t c : w) {
    switch (c) {
      case L'\t': out += L"\\t"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\\': out += L"\\\\"; break;
      default:
        if (c < 0x20) {
          wchar_t hex[8];
          swprintf(hex, 8, L"\\x%02x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return U8(out);
}

std::string Describe(int n) { return "string " + std::to_string(n) + " \"" + Shown(Library::Get()[n]) + "\""; }

std::vector<std::wstring> Split(const std::wstring &s, wchar_t sep) { return Fields(s, sep, SIZE_MAX); }

// A text shorter than the prefix compares as unequal, so no length test is needed.
bool StartsWith(const std::wstring &s, const std::wstring &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool EndsWith(const std::wstring &s, const std::wstring &suffix) {
  // The length is tested first because the subtraction would wrap round for a text shorter than
  // the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool HasCyrillic(const std::wstring &s) {
  return std::any_of(s.begin(), s.end(), [](wchar_t c) { return c >= 0x0400 && c <= 0x04FF; });
}

bool IsDigits(const std::wstring &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

size_t CountOf(const std::wstring &s, wchar_t c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

bool IsCategoryRow(const std::wstring &s) {
  // Accepts one digit, a dot and then anything but a space: 1.Text passes, while 1. Text and
  // 12.Text do not.
  return s.size() > 2 && s[0] >= L'0' && s[0] <= L'9' && s[1] == L'.' && s[2] != L' ';
}

// Counts the pairs between bars and returns -1 for an odd number of fields or an empty one.
// A|*.a|B|*.b|| is closed and gives 2; A|*.a| is not closed and leaves three fields, so it gives
// -1. The closed flag is set even when the result is -1.
int FilterPairs(const std::wstring &s, bool *closed) {
  *closed = EndsWith(s, L"||");
  const std::wstring body = *closed ? s.substr(0, s.size() - 2) : s;
  const std::vector<std::wstring> fields = Split(body, L'|');
  if (fields.size() % 2 != 0) return -1;
  for (const auto &f : fields)
    if (f.empty()) return -1;
  return static_cast<int>(fields.size() / 2);
}

}  // namespace qkcat
