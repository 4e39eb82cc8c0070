// Engine stand-in: recording implementations of the engine interfaces the extension module calls.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interf.h"
#include "qkown.h"

namespace qkengine {

class Engine;

// A reference-counted engine object behind one interface; every count change is visible to tests.
template <class I>
class EngineObject : public I {
 public:
  explicit EngineObject(Engine *engine) : engine_(engine) {}
  virtual ~EngineObject() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&ref_)); }
  LONG RefCount() const { return ref_; }

 protected:
  Engine *engine_;
  LONG ref_ = 0;  // the Engine owns the object; counts only track the module's references
};

// The engine of one test or host run. Owns its interface objects; they stay alive until the
// Engine is destroyed, whatever their reference counts, so a faulty release shows as a count
// that does not return to where it started instead of a crash.
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  // The interfaces handed to the module. Not AddRef'd: the caller passes them on.
  IQkBase *Base();
  IQkXObjectNtfySink *ObjectSink();

  // Which interfaces IQkBase::QueryInterface offers (all by default).
  void Offer(const IID &iid, bool offered);

  // Call log: one line per call, e.g. "fnQkExprParseW 7 'a.bmp' -1".
  const std::vector<std::wstring> &Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  void Record(const std::wstring &line) { calls_.push_back(line); }

  // Reference counts currently held on the engine's objects, summed.
  LONG OutstandingRefs() const;

  // Formula language: named values of the current record.
  void SetValue(const std::wstring &name, const std::wstring &value) { values_[name] = value; }
  void ClearValue(const std::wstring &name) { values_.erase(name); }
  void ClearValues() { values_.clear(); }
  const std::map<std::wstring, std::wstring> &Values() const { return values_; }
  // Parsed expressions not freed yet.
  size_t LiveExpressions() const;

  // Formula editor: the text it leaves in the caller's buffer (none: the buffer stays as it was).
  void SetEditLineAnswer(const std::wstring *answer);
  // ConvertToGlobal's conversion (default: "local:" prefix removed, else unchanged); a failing
  // call returns E_FAIL and leaves the text.
  void SetConvertToGlobal(std::function<std::wstring(const std::wstring &)> fn) { toGlobal_ = std::move(fn); }
  void SetConvertToGlobalFails(bool fails) { toGlobalFails_ = fails; }
  // ScalarSCMToUnit adds this to the value it converts.
  void SetScalarOffset(ULONG offset) { scalarOffset_ = offset; }
  // The font that IQkFont::Select puts into a device context.
  HFONT Font() const { return font_.get(); }

  // Internal state used by the interface objects.
  struct Impl;
  Impl &impl() { return *impl_; }
  std::function<std::wstring(const std::wstring &)> toGlobal_;
  bool toGlobalFails_ = false;
  ULONG scalarOffset_ = 0;
  bool hasEditAnswer_ = false;
  std::wstring editAnswer_;

 private:
  std::vector<std::wstring> calls_;
  std::map<std::wstring, std::wstring> values_;
  qk::UniqueFont font_;
  std::unique_ptr<Impl> impl_;
};

// Evaluates a formula of the stand-in's language against named values: string literals in
// double or single quotes, names (letters, digits, '.', '_'), '+' concatenation, parentheses.
// Returns false for a syntax error; sets *missing when a name has no value.
bool EvaluateFormula(const std::wstring &formula, const std::map<std::wstring, std::wstring> &values,
                     std::wstring *result, bool *missing);

}  // namespace qkengine
