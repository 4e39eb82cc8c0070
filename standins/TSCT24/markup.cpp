// The engine's text markup of static captions, read into runs of text, pictures and line breaks.
#include "markup.h"

#include <cwchar>
#include <cwctype>

namespace qkmarkup {
namespace {

// Splits at single tildes; "~~" is a tilde of the text.
std::vector<std::wstring> Items(const std::wstring &s) {
  std::vector<std::wstring> items(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'~') {
      // The pair is tested before the single tilde, so ".t:a~~b~.xI" gives the items ".t:a~b" and
      // ".xI", and three tildes in a row give a tilde of the text and then a split.
      if (i + 1 < s.size() && s[i + 1] == L'~') {
        items.back().push_back(L'~');
        ++i;
      } else {
        items.emplace_back();
      }
    } else {
      items.back().push_back(s[i]);
    }
  }
  return items;
}

bool StartsWith(const std::wstring &s, const wchar_t *prefix) { return s.compare(0, wcslen(prefix), prefix) == 0; }

// "12,3,255" into numbers; false for anything else or a count other than `want`.
bool Numbers(const std::wstring &s, size_t want, std::vector<long> *out) {
  out->clear();
  size_t i = 0;
  // The bound lets the loop run once more at the end of the string, so a trailing comma as in
  // "12," meets an empty number and fails, as an empty string does.
  while (i <= s.size()) {
    size_t start = i;
    if (i < s.size() && s[i] == L'-') ++i;
    size_t digits = i;
    while (i < s.size() && iswdigit(s[i])) ++i;
    // At most six characters, sign included, which keeps wcstol far from overflow.
    if (i == digits || i - start > 6) return false;
    out->push_back(wcstol(s.c_str() + start, nullptr, 10));
    if (i == s.size()) break;
    if (s[i] != L',') return false;
    ++i;
  }
  return out->size() == want;
}

// Walks the items in order and appends runs to the caller's result. The two references must
// outlive the reader; style and open are copies, so a nested reader can change them without
// touching the outer one.
struct Reader {
  const RowReader &rows;
  Result &result;
  Run style;               // the font and colour in force
  std::vector<UINT> open;  // rows being read, to catch loops

  // A fault goes into the list and also becomes a bracketed run at the place where it occurred, in
  // the default style. Reading then goes on with the next item.
  void Problem(const std::wstring &text) {
    result.problems.push_back(text);
    Run r;
    r.kind = Run::kText;
    r.problem = true;
    r.text = L"\u27E8" + text + L"\u27E9";
    result.runs.push_back(r);
  }

  void Text(const std::wstring &text, bool bold) {
    if (text.empty()) return;
    Run r = style;
    r.kind = Run::kText;
    r.text = text;
    r.bold = style.bold || bold;
    result.runs.push_back(r);
  }

  // The text of .s: and .sb:: a row reference, or text as written.
  void StringItem(const std::wstring &arg, bool bold) {
    if (StartsWith(arg, L"##")) return Text(arg.substr(1), bold);
    if (arg.empty() || arg[0] != L'#') return Text(arg, bold);
    std::wstring digits = arg.substr(1);
    bool number = !digits.empty() && digits.size() <= 5;
    for (wchar_t ch : digits) number = number && iswdigit(ch);
    unsigned long n = number ? wcstoul(digits.c_str(), nullptr, 10) : 0;
    if (!number || n == 0 || n > 65535) return Problem(L"bad row reference '" + arg + L"'");
    std::wstring row;
    if (!rows || !rows(static_cast<UINT>(n), &row) || row.empty()) return Problem(L"row " + digits + L" is missing");
    if (!IsMarkup(row)) return Text(row, bold);
    // Loops are tested before depth so that they get their own message. Only rows on the current
    // path are in open, so one row may be used twice side by side.
    for (UINT o : open)
      if (o == n) return Problem(L"row " + digits + L" refers back to itself");
    if (open.size() >= 4) return Problem(L"row " + digits + L" nests too deeply");
    open.push_back(static_cast<UINT>(n));
    Run saved = style;
    if (bold) style.bold = true;
    // The row is read into its own Result, so its .xI closes the row but not the caption around
    // it, and its wrap setting is dropped. Only runs and problems are carried over.
    Result inner;
    Reader nested{rows, inner, style, open};
    nested.Read(row);
    for (const Run &r : inner.runs) result.runs.push_back(r);
    for (const std::wstring &p : inner.problems) result.problems.push_back(p);
    style = saved;
    open.pop_back();
  }

  void Item(const std::wstring &item) {
    std::vector<long> n;
    if (item.empty()) return;  // a tilde at the end or two in a row around nothing
    if (item[0] != L'.') return Problem(L"text outside a code: '" + item + L"'");
    std::wstring code = item.substr(1);
    if (StartsWith(code, L"t:")) return Text(code.substr(2), false);
    if (StartsWith(code, L"sb:")) return StringItem(code.substr(3), true);
    if (StartsWith(code, L"s:")) return StringItem(code.substr(2), false);
    if (StartsWith(code, L"b:")) {
      std::wstring name = code.substr(2);
      if (!StandardPicture(name)) return Problem(L"unknown picture '" + name + L"'");
      Run r;
      r.kind = Run::kPicture;
      r.text = name;
      result.runs.push_back(r);
      return;
    }
    if (code == L"l") {
      Run r;
      r.kind = Run::kBreak;
      result.runs.push_back(r);
      return;
    }
    if (code == L"xI" || code == L"xIf") {
      result.ended = true;
      result.wrap = code == L"xIf";
      return;
    }
    if (StartsWith(code, L"tc")) {
      // Numbers has to come first, since n is sure to have three entries only when it succeeds.
      if (!Numbers(code.substr(2), 3, &n) || n[0] < 0 || n[0] > 255 || n[1] < 0 || n[1] > 255 || n[2] < 0 || n[2] > 255)
        return Problem(L"bad colour '" + item + L"'");
      style.colour = RGB(n[0], n[1], n[2]);
      return;
    }
    if (StartsWith(code, L"f")) {
      if (!Numbers(code.substr(1), 2, &n) || n[0] < -8 || n[0] > 32 || n[1] < 0 || n[1] > 1)
        return Problem(L"bad font '" + item + L"'");
      // Both values replace those in force and do not add up: after .f2,1 a .f1,0 gives one point
      // more and no bold.
      style.sizeStep = static_cast<int>(n[0]);
      style.bold = n[1] == 1;
      return;
    }
    Problem(L"unknown code '" + item + L"'");
  }

  void Read(const std::wstring &markup) {
    for (const std::wstring &item : Items(markup)) {
      // Empty items after the end are let through, so a closing tilde is no fault.
      if (result.ended) {
        if (!item.empty()) Problem(L"'" + item + L"' after the end");
        continue;
      }
      Item(item);
    }
  }
};

}  // namespace

bool IsMarkup(const std::wstring &caption) {
  if (caption.size() < 2 || caption[0] != L'.') return false;
  static const wchar_t *const kCodes[] = {L".t:", L".s:", L".sb:", L".b:", L".tc", L".f", L".l", L".xI"};
  for (const wchar_t *c : kCodes)
    if (StartsWith(caption, c)) return true;
  return false;
}

Result Interpret(const std::wstring &markup, const RowReader &rows) {
  Result result;
  Reader reader{rows, result, Run{}, {}};
  reader.Read(markup);
  // Only the outermost markup is checked for an end; a row read by StringItem may lack one.
  if (!result.ended) reader.Problem(L"no .xI or .xIf at the end");
  return result;
}

LPCWSTR StandardPicture(const std::wstring &name) {
  // The IDI_ values are resource numbers cast to pointers, as LoadIcon takes them; they must not
  // be read as text.
  if (name == L"WIN_WARNING") return IDI_WARNING;
  if (name == L"WIN_INFORMATION") return IDI_INFORMATION;
  if (name == L"WIN_ERROR") return IDI_ERROR;
  if (name == L"WIN_QUESTION") return IDI_QUESTION;
  if (name == L"WIN_APPLICATION") return IDI_APPLICATION;
  return nullptr;
}

}  // namespace qkmarkup
