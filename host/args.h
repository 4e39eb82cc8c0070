// The host programs' command line read one argument at a time, with messages under the program's name.
#pragma once

#include <windows.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

class ArgCursor;

// The options the host programs' jobs share, with the same meaning in each.
struct JobOptions {
  std::wstring module;   // path of qkoc.qkx
  std::wstring langres;  // path of the language resource library (optional)
  std::wstring server;   // an OLE server DLL to register for the run (optional)
  std::wstring file;     // a document to give the object its content from (optional)
  std::wstring save;     // where to save the object's stream
  std::wstring png;      // where to write what the object draws
  LONG job = 1;          // the engine job handle
};
// True when the cursor's current argument is one of the job options: its value is taken (or the failure said).
bool TakeJobOption(ArgCursor &args, JobOptions *o);

// How a decimal whole number reads: a number in range, no number at all, or one beyond the range.
enum class NumberText { Ok, NotANumber, OutOfRange };
NumberText ReadNumber(const std::wstring &text, LONG min, LONG max, LONG *value);

// Walks the arguments: Next() takes one as the current argument, until the line ends or something was wrong with
// it (said once, under the program's name; Failed() tells afterwards).
class ArgCursor {
 public:
  ArgCursor(const wchar_t *program, std::vector<std::wstring> args);
  ArgCursor(const wchar_t *program, int argc, wchar_t **argv);

  bool Next();
  const std::wstring &Current() const { return current_; }
  bool Failed() const { return failed_; }

  // An option that takes a text, and where the text goes.
  struct TextOption {
    const wchar_t *name;
    std::wstring *value;
  };
  // True when the current argument is one of these options: its value is taken into the option's text.
  bool Text(std::initializer_list<TextOption> options);
  // The current option's value; false (said) when the line ends there.
  bool Value(std::wstring *out);
  // The current option's value as a whole number from min to max; false (said) when it is not one.
  bool Number(LONG *out, LONG min = LONG_MIN, LONG max = LONG_MAX);
  // Says that the current argument is not an option of the program; false.
  bool Unknown();
  // Says what is wrong (format and arguments as for Print); false.
  bool Fail(const wchar_t *format, ...);

 private:
  std::wstring program_;
  std::vector<std::wstring> args_;
  size_t next_ = 0;
  std::wstring current_;
  bool failed_ = false;
};
