// Engine stand-in: IQkBase, IQK24 (all slots), IQkFont, IQkCoordinatePackage, the notification sinks and the formula
// language.
#include "qkengine.h"

#include <oleauto.h>

#include <cwchar>
#include <cwctype>
#include <set>

namespace qkengine {

namespace {

// A null pointer is logged as (null) without quotes, which keeps it apart from an empty text,
// logged as ''.
std::wstring quoted(LPCWSTR s) { return s ? L"'" + std::wstring(s) + L"'" : std::wstring(L"(null)"); }

// The cast to unsigned long keeps the low 32 bits on Windows. The # flag adds 0x except for zero:
// 16 gives 0x10, 0 gives 0.
std::wstring hex(UINT_PTR v) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%#lx", static_cast<unsigned long>(v));
  return buf;
}

// ---- formula language ----

struct Parser {
  // Text and values are held by reference, so both must outlive the parser.
  const std::wstring &s;
  size_t i = 0;
  const std::map<std::wstring, std::wstring> &values;
  // Set once a name has no value and never reset. Parsing goes on after that, so a syntax error
  // further along is still found.
  bool missing = false;

  void skip() {
    while (i < s.size() && iswspace(s[i])) ++i;
  }
  // Reads one operand: a quoted literal, a parenthesised expression or a name. After a failure i
  // may stand anywhere in the text, so callers give up the whole parse instead of trying another
  // reading.
  bool term(std::wstring *out) {
    skip();
    if (i >= s.size()) return false;
    wchar_t c = s[i];
    if (c == L'"' || c == L'\'') {
      ++i;
      std::wstring text;
      for (;;) {
        // The text ended before the closing quote, which is a syntax error.
        if (i >= s.size()) return false;
        // Only the quote character that opened the literal can end it; the other kind is plain
        // text. Doubled, it stands for itself: 'it''s' yields it's.
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {  // doubled quote
            text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += s[i++];
      }
      *out = text;
      return true;
    }
    if (c == L'(') {
      ++i;
      // The recursion handles nesting. The inner expression stops at the closing parenthesis
      // without consuming it, and the check below insists on finding it.
      if (!expr(out)) return false;
      skip();
      if (i >= s.size() || s[i] != L')') return false;
      ++i;
      return true;
    }
    // A dot counts only from the second character on, so a.bmp is one name while .bmp is a syntax
    // error. Digits may start a name, so 12 is looked up like any other name and is not a number.
    if (iswalnum(c) || c == L'_') {
      size_t start = i;
      while (i < s.size() && (iswalnum(s[i]) || s[i] == L'_' || s[i] == L'.')) ++i;
      std::wstring name = s.substr(start, i - start);
      // For an unknown name the output is left alone. expr passes in an empty string, so such a
      // name adds nothing to the result.
      auto it = values.find(name);
      if (it == values.end())
        missing = true;
      else
        *out = it->second;
      return true;
    }
    return false;
  }
  // Joins operands from left to right and stops at the first character that is not a plus, leaving
  // it for the caller to judge. A plus at the end fails, because term finds no operand after it.
  bool expr(std::wstring *out) {
    std::wstring acc;
    if (!term(&acc)) return false;
    for (;;) {
      skip();
      if (i < s.size() && s[i] == L'+') {
        ++i;
        std::wstring next;
        if (!term(&next)) return false;
        acc += next;
      } else {
        break;
      }
    }
    *out = acc;
    return true;
  }
};

}  // namespace

// Both outputs are written only on success. A name without a value is still a success, reported
// through missing. An empty formula is a syntax error, since at least one operand is required.
bool EvaluateFormula(const std::wstring &formula, const std::map<std::wstring, std::wstring> &values,
                     std::wstring *result, bool *missing) {
  Parser p{formula, 0, values};
  std::wstring out;
  if (!p.expr(&out)) return false;
  p.skip();
  // Anything left over makes the formula invalid: in 'a' 'b' the parse stops before the second
  // literal.
  if (p.i != formula.size()) return false;
  *result = out;
  *missing = p.missing;
  return true;
}

// ---- interface objects ----

struct Expression {
  // The source text is kept instead of a parsed form, so each evaluation parses it again and sees
  // the values set at that moment.
  std::wstring text;
};

class FontObject : public EngineObject<IQkFont> {
 public:
  using EngineObject::EngineObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  HRESULT STDMETHODCALLTYPE SetDescr(BSTR) override { return Unused(L"SetDescr"); }
  HRESULT STDMETHODCALLTYPE SetDefault() override {
    engine_->Record(L"IQkFont.SetDefault");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescr(BSTR *) override { return Unused(L"GetDescr"); }
  HRESULT STDMETHODCALLTYPE GetDefault(QKBOOL8 *) override { return Unused(L"GetDefault"); }
  HRESULT STDMETHODCALLTYPE Edit(HWND) override { return Unused(L"Edit"); }
  HRESULT STDMETHODCALLTYPE Rotate(LONG) override { return Unused(L"Rotate"); }
  HRESULT STDMETHODCALLTYPE Scale(double) override { return Unused(L"Scale"); }
  HRESULT STDMETHODCALLTYPE GetDisplayString(BSTR *) override { return Unused(L"GetDisplayString"); }
  HRESULT STDMETHODCALLTYPE GetSize() override { return Unused(L"GetSize"); }
  // Remembers the font it replaces, per device context, so that Deselect can put it back.
  HRESULT STDMETHODCALLTYPE Select(HDC hDC) override {
    engine_->Record(L"IQkFont.Select");
    // A context that already has an entry is skipped. Storing again would replace the caller's
    // font with the engine's own, and Deselect would then restore the wrong one. Two Selects are
    // therefore undone by one Deselect.
    if (hDC && !previous_.count(hDC)) previous_[hDC] = static_cast<HFONT>(SelectObject(hDC, engine_->Font()));
    return S_OK;
  }
  // Restores the remembered font and drops the entry, so a later Select starts afresh. A context
  // without an entry is only logged, and the call still succeeds.
  HRESULT STDMETHODCALLTYPE Deselect(HDC hDC) override {
    engine_->Record(L"IQkFont.Deselect");
    auto it = previous_.find(hDC);
    if (it != previous_.end()) {
      SelectObject(hDC, it->second);
      previous_.erase(it);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(void *) override { return Unused(L"Clone"); }

 private:
  HRESULT Unused(const wchar_t *name) {
    engine_->Record(std::wstring(L"IQkFont.") + name);
    return E_NOTIMPL;
  }
  // The caller's font for each device context that currently has the engine font selected.
  std::map<HDC, HFONT> previous_;
};

class Coordinates : public EngineObject<IQkCoordinatePackage> {
 public:
  using EngineObject::EngineObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  HRESULT STDMETHODCALLTYPE GetOption(ULONG, VARIANT *) override { return Unused(L"GetOption"); }
  HRESULT STDMETHODCALLTYPE RectUnitToSCM(RECT *) override { return Unused(L"RectUnitToSCM"); }
  HRESULT STDMETHODCALLTYPE RectSCMToUnit(RECT *) override { return Unused(L"RectSCMToUnit"); }
  HRESULT STDMETHODCALLTYPE ScalarUnitToSCM(ULONG *) override { return Unused(L"ScalarUnitToSCM"); }
  // The log shows the value before conversion: with an offset of 5, an input of 100 is logged as
  // 100 and returned as 105. A null pointer is logged and still gives S_OK.
  HRESULT STDMETHODCALLTYPE ScalarSCMToUnit(ULONG *pnValue) override {
    engine_->Record(L"IQkCoordinatePackage.ScalarSCMToUnit " + (pnValue ? std::to_wstring(*pnValue) : L"(null)"));
    if (pnValue) *pnValue += engine_->scalarOffset_;
    return S_OK;
  }

 private:
  HRESULT Unused(const wchar_t *name) {
    engine_->Record(std::wstring(L"IQkCoordinatePackage.") + name);
    return E_NOTIMPL;
  }
};

// Shared behaviour of both notification sinks. They differ in the prefix put before each log line,
// which tells a test through which interface the call came.
template <class I>
class NtfySinkBase : public EngineObject<I> {
 public:
  using EngineObject<I>::EngineObject;
  HRESULT STDMETHODCALLTYPE InvokeHelp(ULONG nHelpContext) override {
    // The this-> is required because the base class depends on the template parameter, so the
    // compiler would not look up a bare engine_ there.
    this->engine_->Record(prefix() + L"InvokeHelp " + std::to_wstring(nHelpContext));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IncDataCounter() override { return Unused(L"IncDataCounter"); }
  HRESULT STDMETHODCALLTYPE ClearListOfUsedVars(LONG) override { return Unused(L"ClearListOfUsedVars"); }
  HRESULT STDMETHODCALLTYPE GetListOfUsedVars(LONG, BSTR *) override { return Unused(L"GetListOfUsedVars"); }
  HRESULT STDMETHODCALLTYPE SetProjectDirty() override { return Unused(L"SetProjectDirty"); }

 protected:
  virtual std::wstring prefix() const = 0;
  HRESULT Unused(const wchar_t *name) {
    this->engine_->Record(prefix() + name);
    return E_NOTIMPL;
  }
};

class NtfySink : public NtfySinkBase<IQkNtfySink> {
 public:
  using NtfySinkBase::NtfySinkBase;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;

 protected:
  std::wstring prefix() const override { return L"IQkNtfySink."; }
};

class NtfySink2 : public NtfySinkBase<IQkNtfySink2> {
 public:
  using NtfySinkBase::NtfySinkBase;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
  HRESULT STDMETHODCALLTYPE ConvertToLocal(BSTR *) override { return Unused(L"ConvertToLocal"); }
  // Replaces the caller's string in place. The call is logged before any check, so failing calls
  // show up too. A null BSTR counts as empty text and may also be replaced by a new string, which
  // the caller then owns.
  HRESULT STDMETHODCALLTYPE ConvertToGlobal(BSTR *psText) override {
    // The stored BSTR length is used, so embedded NUL characters survive.
    std::wstring text = (psText && *psText) ? std::wstring(*psText, SysStringLen(*psText)) : std::wstring();
    engine_->Record(L"IQkNtfySink2.ConvertToGlobal '" + text + L"'");
    if (!psText) return E_POINTER;
    if (engine_->toGlobalFails_) return E_FAIL;
    std::wstring global = engine_->toGlobal_(text);
    // The new string is allocated before the old one is freed, so running out of memory leaves the
    // caller's text intact.
    BSTR replaced = SysAllocStringLen(global.data(), static_cast<UINT>(global.size()));
    if (!replaced) return E_OUTOFMEMORY;
    SysFreeString(*psText);
    *psText = replaced;
    return S_OK;
  }

 protected:
  std::wstring prefix() const override { return L"IQkNtfySink2."; }
};

class ObjectSinkObject : public EngineObject<IQkXObjectNtfySink> {
 public:
  using EngineObject::EngineObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only IUnknown is answered here; a query for any other interface fails.
    if (!QkIsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateView(ULONG nFlags, QKBOOL8 bRedraw) override {
    engine_->Record(L"UpdateView " + std::to_wstring(nFlags) + L" " + std::to_wstring(bRedraw));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetActive(QKBOOL8 bActive) override {
    engine_->Record(L"SetActive " + std::to_wstring(bActive));
    return S_OK;
  }
};

// Body for a slot that is only logged: it records the bare method name and returns E_NOTIMPL. The
// empty wide literal in front turns the stringized name into wide text.
#define QK24_IMPLEMENT_UNUSED(slot, name)     \
  HRESULT STDMETHODCALLTYPE name() override { \
    engine_->Record(L"" #name);               \
    return E_NOTIMPL;                         \
  }
// Expands to nothing, because the slots listed with it have their overrides written out by hand in
// Api.
#define QK24_IMPLEMENT_CALLED(slot, name)

class Api : public EngineObject<IQK24> {
 public:
  using EngineObject::EngineObject;
  // Frees the expressions that were parsed but never handed back through fnQkExprFree.
  ~Api() override {
    for (Expression *e : live_) delete e;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;

  QK24_SLOT_LIST(QK24_IMPLEMENT_UNUSED, QK24_IMPLEMENT_CALLED)

  LONG STDMETHODCALLTYPE fnQkDlgEditLineExW(LONG hJob, HWND hParent, LPWSTR pszText, ULONG nCapacity, ULONG nTypeMask,
                                            LPWSTR pszTitle, BOOL bFlag, scQkDlgEditLineExParams12a *pParams) override {
    std::wstring rec = L"fnQkDlgEditLineExW " + std::to_wstring(hJob) + L" " +
                       std::wstring(hParent ? L"window" : L"null") + L" " + quoted(pszText) + L" " +
                       std::to_wstring(nCapacity) + L" " + hex(nTypeMask) + L" " + quoted(pszTitle) + L" " +
                       std::to_wstring(bFlag);
    // The parameter block appears in the log only when one was passed, so its absence is visible
    // there as well.
    if (pParams)
      rec += L" {" + std::to_wstring(pParams->_nSize) + L"," + std::to_wstring(pParams->_bEnableAskString) + L"," +
             std::to_wstring(pParams->_bIncludeChartFields) + L"," + quoted(pParams->_pszwAllowedSourceTables) + L"," +
             hex(pParams->_nFlags) + L"}";
    engine_->Record(rec);
    // With an answer set, the buffer is overwritten and 1 returned; otherwise the buffer stays as
    // it was and the result is 0. An empty answer still counts as an answer, hence the separate
    // flag.
    if (engine_->hasEditAnswer_ && pszText && nCapacity > 0) {
      size_t n = engine_->editAnswer_.size();
      // The capacity counts characters including the terminator: a capacity of 8 keeps at most 7
      // characters of the answer.
      if (n > nCapacity - 1) n = nCapacity - 1;
      wmemcpy(pszText, engine_->editAnswer_.data(), n);
      pszText[n] = 0;
      return 1;
    }
    return 0;
  }

  QKEXPR STDMETHODCALLTYPE fnQkExprParseW(LONG hJob, LPWSTR pszFormula, BOOL bFlag) override {
    engine_->Record(L"fnQkExprParseW " + std::to_wstring(hJob) + L" " + quoted(pszFormula) + L" " +
                    std::to_wstring(bFlag));
    std::wstring text = pszFormula ? pszFormula : L"";
    std::wstring result;
    bool missing = false;
    // Parsing only checks the syntax, so it runs against an empty set of values and ignores the
    // missing flag. A name without a value is thus accepted here and reported by
    // fnQkExprEvaluateVar.
    std::map<std::wstring, std::wstring> none;
    if (!EvaluateFormula(text, none, &result, &missing)) return 0;  // syntax error: no handle
    Expression *e = new Expression{text};
    // The handle is the object's address. Listing it here lets the other calls recognise a valid
    // handle without dereferencing it.
    live_.insert(e);
    return reinterpret_cast<QKEXPR>(e);
  }

  void STDMETHODCALLTYPE fnQkExprFree(LONG hJob, QKEXPR hExpr) override {
    engine_->Record(L"fnQkExprFree " + std::to_wstring(hJob) + L" " + (hExpr ? L"expr" : L"nil"));
    Expression *e = reinterpret_cast<Expression *>(hExpr);
    // Erasing first tells whether the handle is live, so a null, unknown or already freed handle
    // is logged but not deleted.
    if (live_.erase(e)) delete e;
  }

  LONG STDMETHODCALLTYPE fnQkExprEvaluateVar(LONG hJob, QKEXPR hExpr, VARIANT *pResult, ULONG nFlags) override {
    Expression *e = reinterpret_cast<Expression *>(hExpr);
    engine_->Record(L"fnQkExprEvaluateVar " + std::to_wstring(hJob) + L" " + (hExpr ? L"expr" : L"nil") + L" " +
                    std::to_wstring(nFlags));
    // The handle is looked up before its text is read, because a freed one would point to released
    // memory.
    if (!e || !live_.count(e) || !pResult) return -1;
    std::wstring result;
    bool missing = false;
    if (!EvaluateFormula(e->text, engine_->Values(), &result, &missing)) return -1;
    // A missing value has its own return code, apart from the -1 for errors. In both cases the
    // caller's variant is unchanged.
    if (missing) return QK_EXPR_NO_VALUE;
    // Releases what the variant held before, so the caller must pass an initialised one. The
    // string stored next belongs to the caller.
    VariantClear(pResult);
    pResult->vt = VT_BSTR;
    pResult->bstrVal = SysAllocStringLen(result.data(), static_cast<UINT>(result.size()));
    return 0;
  }

  size_t Live() const { return live_.size(); }

 private:
  // Expressions handed out and not yet freed; this object owns them.
  std::set<Expression *> live_;
};

class BaseObject : public EngineObject<IQkBase> {
 public:
  using EngineObject::EngineObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
};

struct Engine::Impl {
  // Runs while the Engine is still being constructed, so the objects may only store the pointer
  // here and not call through it.
  explicit Impl(Engine *e) : base(e), api(e), font(e), coords(e), sink(e), sink2(e), objectSink(e) {}
  BaseObject base;
  Api api;
  FontObject font;
  Coordinates coords;
  NtfySink sink;
  NtfySink2 sink2;
  ObjectSinkObject objectSink;
  // Holds names as iidName returns them, so Offer and the query must both go through that
  // function.
  std::set<std::wstring> withheld;  // interfaces IQkBase does not offer
};

namespace {

// The result serves both as log text and as key of the withheld set. An unlisted interface gets
// its GUID in braces, 38 characters, which fits the buffer.
std::wstring iidName(REFIID riid) {
  if (QkIsEqualIID(riid, IID_IQK24)) return L"IQK24";
  if (QkIsEqualIID(riid, IID_IQkFont)) return L"IQkFont";
  if (QkIsEqualIID(riid, IID_IQkCoordinatePackage)) return L"IQkCoordinatePackage";
  if (QkIsEqualIID(riid, IID_IQkNtfySink)) return L"IQkNtfySink";
  if (QkIsEqualIID(riid, IID_IQkNtfySink2)) return L"IQkNtfySink2";
  if (QkIsEqualIID(riid, IID_IUnknown)) return L"IUnknown";
  wchar_t buf[64];
  StringFromGUID2(riid, buf, 64);
  return buf;
}

// Query for the objects behind IQkBase: each answers its own interface and IUnknown and does not
// lead back to the base. Unlike queries on IQkBase, these are not logged.
template <class T>
HRESULT answerSelf(T *self, REFIID own, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!QkIsEqualIID(riid, IID_IUnknown) && !QkIsEqualIID(riid, own)) return E_NOINTERFACE;
  *ppv = self;
  self->AddRef();
  return S_OK;
}

}  // namespace

HRESULT FontObject::QueryInterface(REFIID riid, void **ppv) { return answerSelf(this, IID_IQkFont, riid, ppv); }
HRESULT Coordinates::QueryInterface(REFIID riid, void **ppv) {
  return answerSelf(this, IID_IQkCoordinatePackage, riid, ppv);
}
HRESULT NtfySink::QueryInterface(REFIID riid, void **ppv) { return answerSelf(this, IID_IQkNtfySink, riid, ppv); }
HRESULT NtfySink2::QueryInterface(REFIID riid, void **ppv) { return answerSelf(this, IID_IQkNtfySink2, riid, ppv); }
HRESULT Api::QueryInterface(REFIID riid, void **ppv) { return answerSelf(this, IID_IQK24, riid, ppv); }

// The entry point from which the other interfaces are reached.
HRESULT BaseObject::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::wstring name = iidName(riid);
  // Logged before the decision, so refused queries appear as well.
  engine_->Record(L"IQkBase.QueryInterface " + name);
  Engine::Impl &impl = engine_->impl();
  // Checked ahead of the lookup, so a withheld interface fails exactly like an unknown one.
  if (impl.withheld.count(name)) return E_NOINTERFACE;
  IUnknown *answer = nullptr;
  if (QkIsEqualIID(riid, IID_IUnknown))
    answer = static_cast<IQkBase *>(this);
  else if (QkIsEqualIID(riid, IID_IQK24))
    answer = &impl.api;
  else if (QkIsEqualIID(riid, IID_IQkFont))
    answer = &impl.font;
  else if (QkIsEqualIID(riid, IID_IQkCoordinatePackage))
    answer = &impl.coords;
  else if (QkIsEqualIID(riid, IID_IQkNtfySink))
    answer = &impl.sink;
  else if (QkIsEqualIID(riid, IID_IQkNtfySink2))
    answer = &impl.sink2;
  if (!answer) return E_NOINTERFACE;
  // The reference is counted on the object handed out, not on the base: asking for IQkFont raises
  // the font's count alone. The matching Release must go through the returned pointer.
  answer->AddRef();
  *ppv = answer;
  return S_OK;
}

Engine::Engine() : impl_(new Impl(this)) {
  // Only a leading prefix is removed: local:Name becomes Name, while Name or a local: further
  // inside stays as it is.
  toGlobal_ = [](const std::wstring &text) {
    const std::wstring prefix = L"local:";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
  };
  // A negative height asks for a character height of 13 logical units instead of a cell height.
  font_.reset(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma"));
}

Engine::~Engine() {
  // The interface objects go first, since the font object selects the font released after them.
  impl_.reset();
  font_.reset();
}

IQkBase *Engine::Base() { return &impl_->base; }
IQkXObjectNtfySink *Engine::ObjectSink() { return &impl_->objectSink; }

// Affects later queries only; pointers already handed out keep working. Repeating a call changes
// nothing.
void Engine::Offer(const IID &iid, bool offered) {
  std::wstring name = iidName(iid);
  if (offered)
    impl_->withheld.erase(name);
  else
    impl_->withheld.insert(name);
}

// Counts start at zero and are signed, so a single Release too many shows as a negative number.
LONG Engine::OutstandingRefs() const {
  const Impl &i = *impl_;
  return i.base.RefCount() + i.api.RefCount() + i.font.RefCount() + i.coords.RefCount() + i.sink.RefCount() +
         i.sink2.RefCount() + i.objectSink.RefCount();
}

size_t Engine::LiveExpressions() const { return impl_->api.Live(); }

// Copies the text, so the caller's string need not live on. Null removes the answer, whereas an
// empty string sets an empty one.
void Engine::SetEditLineAnswer(const std::wstring *answer) {
  hasEditAnswer_ = answer != nullptr;
  editAnswer_ = answer ? *answer : std::wstring();
}

}  // namespace qkengine
