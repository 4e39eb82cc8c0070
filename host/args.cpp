// The host programs' command line read one argument at a time.
#include "args.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "hostutil.h"

// Turns a list of argument strings into option values. Next makes one argument current, and Text,
// Value and Number take the argument after it, moving the same index on. Fail prints a message and
// sets the flag that makes Next return false, so a parse loop ends by itself and its caller asks
// Failed afterwards. ReadNumber does the decimal conversion and writes its result only on success.
NumberText ReadNumber(const std::wstring &text, LONG min, LONG max, LONG *value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  if (i == text.size()) return NumberText::NotANumber;
  unsigned long long magnitude = 0;
  bool beyond = false;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return NumberText::NotANumber;
    // Keeps the product from overflowing: magnitude is at most 2^32 when it is multiplied by 10.
    // For 99999999999 the first ten digits already pass the limit, so the eleventh only sets
    // beyond. A letter further on still makes the text NotANumber, not OutOfRange.
    if (magnitude > (1ULL << 32))
      beyond = true;  // already past every LONG; keep checking the digits
    else
      magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - L'0');
  }
  const long long n = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (beyond || n < min || n > max) return NumberText::OutOfRange;
  *value = static_cast<LONG>(n);
  return NumberText::Ok;
}

ArgCursor::ArgCursor(const wchar_t *program, std::vector<std::wstring> args)
    : program_(program), args_(std::move(args)) {}

// Leaves out argv[0]; with argc 0 or 1 both ends of the range are argv, which gives an empty list.
ArgCursor::ArgCursor(const wchar_t *program, int argc, wchar_t **argv)
    : program_(program), args_(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv) {}

bool ArgCursor::Next() {
  if (failed_ || next_ >= args_.size()) return false;
  current_ = args_[next_++];
  return true;
}

bool ArgCursor::Text(std::initializer_list<TextOption> options) {
  for (const TextOption &option : options) {
    if (current_ == option.name) {
      // The result is ignored on purpose of the return value: true means the option was
      // recognised, and a missing value is remembered in failed_, which stops the following Next.
      Value(option.value);
      return true;
    }
  }
  return false;
}

bool TakeJobOption(ArgCursor &args, JobOptions *o) {
  if (args.Current() == L"--job") {
    args.Number(&o->job);
    return true;
  }
  return args.Text({{L"--module", &o->module},
                    {L"--langres", &o->langres},
                    {L"--server", &o->server},
                    {L"--file", &o->file},
                    {L"--save", &o->save},
                    {L"--png", &o->png}});
}

bool ArgCursor::Value(std::wstring *out) {
  if (next_ >= args_.size()) return Fail(L"%ls needs a value", current_.c_str());
  *out = args_[next_++];
  return true;
}

bool ArgCursor::Number(LONG *out, LONG min, LONG max) {
  std::wstring text;
  if (!Value(&text)) return false;
  switch (ReadNumber(text, min, max, out)) {
    case NumberText::Ok: return true;
    case NumberText::NotANumber: return Fail(L"%ls needs a number, not '%ls'", current_.c_str(), text.c_str());
    default:
      return Fail(L"%ls needs a number from %ld to %ld, not '%ls'", current_.c_str(), static_cast<long>(min),
                  static_cast<long>(max), text.c_str());
  }
}

bool ArgCursor::Unknown() { return Fail(L"unknown option '%ls' (try --help)", current_.c_str()); }

bool ArgCursor::Fail(const wchar_t *format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  vsnwprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  // A message longer than the buffer may be left without its terminator, so the last element is
  // set to zero in any case.
  text[sizeof text / sizeof text[0] - 1] = 0;
  Print(stderr, L"%ls: %ls\n", program_.c_str(), text);
  failed_ = true;
  return false;
}
