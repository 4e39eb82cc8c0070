// The recording hosted-object double: IOleObject, IViewObject2, IPersistStorage and, on demand, IOleLink.
#include "hostdouble.h"

#include <wrl/client.h>

#include <cstring>
#include <new>

#include "qkown.h"
#include "qkstream.h"

using Microsoft::WRL::ComPtr;

namespace rendertest {

namespace {

// {6F0C2D1E-4B7A-4C55-9E31-2A8D5B0C7E41}
const CLSID CLSID_RenderDouble = {0x6f0c2d1e, 0x4b7a, 0x4c55, {0x9e, 0x31, 0x2a, 0x8d, 0x5b, 0x0c, 0x7e, 0x41}};

// These globals are shared by DoubleClass and all live objects, because the container creates the
// objects through COM and a test has no direct hold on them. Nothing locks the configuration or
// the log, so tests and drawing must stay on one thread.
DoubleConfig g_config;
std::vector<std::wstring> g_log;
int g_lastMode = 0;
// Unlike the other globals this is not reset by DoubleClass, so an object that was never released
// stays in the count for later tests.
volatile LONG g_live = 0;

void Log(const std::wstring &line) { g_log.push_back(line); }

// Any aspect other than DVASPECT_ICON takes the content slot, so a thumbnail request also gets
// entry 0.
const ExtentAnswer &Answer(const ExtentAnswer (&answers)[2], DWORD aspect) {
  return answers[aspect == DVASPECT_ICON ? 1 : 0];
}

HRESULT Give(const ExtentAnswer &a, SIZEL *size) {
  if (!size) return E_POINTER;
  if (SUCCEEDED(a.hr)) *size = a.size;
  return a.hr;
}

// All the interfaces share one reference count and one set of overrides. The two GetExtent methods
// differ in their parameters and have separate answers, so a test can tell which one the container
// relied on. The private destructor leaves Release as the way to destroy an object.
class RecordingObject final : public IOleObject, public IViewObject2, public IPersistStorage, public IOleLink {
 public:
  RecordingObject() { InterlockedIncrement(&g_live); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The question is logged before the switch is looked at, so a refused interface still shows up
    // in the log. Requests for the other interfaces are not logged.
    if (IsEqualIID(riid, IID_IViewObject2)) {
      Log(L"QI IViewObject2");
      if (g_config.offerViewObject2) *ppv = static_cast<IViewObject2 *>(this);
    } else if (IsEqualIID(riid, IID_IViewObject)) {
      Log(L"QI IViewObject");
      if (g_config.offerViewObject) *ppv = static_cast<IViewObject *>(this);
    } else if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) {
      *ppv = static_cast<IOleObject *>(this);
    } else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersistStorage *>(this);
    } else if (IsEqualIID(riid, IID_IOleLink) && g_config.offerLink) {
      *ppv = static_cast<IOleLink *>(this);
    }
    // A pointer that is still null covers both an unknown interface and one that the configuration
    // switches off.
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_nRef)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object's members are gone once delete has run.
    LONG n = InterlockedDecrement(&m_nRef);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite *site) override {
    // Holds a reference on the site until another one, or null, is set or the object dies.
    m_Site = site;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite **site) override {
    if (!site) return E_POINTER;
    *site = nullptr;
    // With no site set this succeeds and hands out null; otherwise the caller gets its own
    // reference.
    return m_Site.CopyTo(site);
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **mk) override {
    // COM wants out pointers cleared on failure, so that a caller which releases them anyway does
    // no harm. The other unimplemented getters do the same.
    if (mk) *mk = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject **data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite *, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB **e) override {
    if (e) *e = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Update() override {
    // IOleLink's Update logs a different line, so the log shows which of the two was called.
    Log(L"Update");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_RenderDouble;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR *type) override {
    if (type) *type = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL *size) override {
    // Aspects are logged as plain numbers: DVASPECT_CONTENT is 1 and DVASPECT_ICON is 4, so an
    // icon query reads "IOleObject.GetExtent 4".
    Log(L"IOleObject.GetExtent " + std::to_wstring(aspect));
    return Give(Answer(g_config.oleExtent, aspect), size);
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink *, DWORD *connection) override {
    if (connection) *connection = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA **e) override {
    if (e) *e = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD *status) override {
    if (!status) return E_POINTER;
    *status = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

  // IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG lindex, void *aspectData, DVTARGETDEVICE *ptd, HDC target, HDC draw,
                                 LPCRECTL bounds, LPCRECTL wBounds, BOOL(STDMETHODCALLTYPE *cont)(ULONG_PTR),
                                 ULONG_PTR contArg) override {
    // A content draw with lindex -1 into (10, 10)-(110, 60) logs "Draw 1 -1 [10 10 110 60]". Null
    // bounds leave the brackets out.
    std::wstring line = L"Draw " + std::to_wstring(aspect) + L" " + std::to_wstring(lindex);
    if (bounds)
      line += L" [" + std::to_wstring(bounds->left) + L" " + std::to_wstring(bounds->top) + L" " +
              std::to_wstring(bounds->right) + L" " + std::to_wstring(bounds->bottom) + L"]";
    if (aspectData || ptd || wBounds || cont || contArg || target != draw) line += L" odd";
    Log(line);
    // Recorded before the failure check, like the log line, so a draw set up to fail can still be
    // examined. A real DC gives GM_COMPATIBLE (1) or GM_ADVANCED (2), which leaves 0 for no DC.
    g_lastMode = draw ? GetGraphicsMode(draw) : 0;
    HRESULT hr = g_config.draw[aspect == DVASPECT_ICON ? 1 : 0];
    if (FAILED(hr) || !draw || !bounds) return hr;
    // RECTL and RECT are distinct types with the same fields, and FillRect takes a RECT. It leaves
    // out the right and bottom edges: bounds of 10 to 110 fill 10 to 109 when units are pixels.
    RECT r = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    qk::UniqueBrush brush(CreateSolidBrush(aspect == DVASPECT_ICON ? kDoubleIconColour : kDoubleContentColour));
    if (brush) FillRect(draw, &r, brush.get());
    // The configured code goes back unchanged, so a success code other than S_OK also reaches the
    // container.
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void *, DVTARGETDEVICE *, HDC, LOGPALETTE **set) override {
    // S_FALSE with a null set says that the object has no colours of its own to offer.
    if (set) *set = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void *, DWORD *freeze) override {
    if (freeze) *freeze = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD, DWORD, IAdviseSink *sink) override {
    ComPtr<IAdviseSink> old = m_ViewSink;  // the new one is held before the old one goes
    m_ViewSink = sink;
    old.Reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD *aspects, DWORD *advf, IAdviseSink **sink) override {
    // The aspect and flags are fixed answers, since SetAdvise keeps nothing but the sink.
    if (aspects) *aspects = DVASPECT_CONTENT;
    if (advf) *advf = 0;
    if (sink) {
      *sink = nullptr;
      m_ViewSink.CopyTo(sink);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG lindex, DVTARGETDEVICE *ptd, LPSIZEL size) override {
    // A target device is noted in the log but does not change the answer.
    Log(L"IViewObject2.GetExtent " + std::to_wstring(aspect) + L" " + std::to_wstring(lindex) + (ptd ? L" ptd" : L""));
    return Give(Answer(g_config.viewExtent, aspect), size);
  }

  // IPersistStorage
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID *clsid) override { return GetUserClassID(clsid); }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE InitNew(IStorage *) override { return S_OK; }
  // Reads nothing from the storage, so one that holds just the class id, as Serialisation builds
  // it, is enough to load from.
  HRESULT STDMETHODCALLTYPE Load(IStorage *stg) override { return stg ? S_OK : E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE Save(IStorage *stg, BOOL) override {
    // OleLoad finds the class to create through this id, so a saved object can be loaded again.
    return stg ? WriteClassStg(stg, CLSID_RenderDouble) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage *) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override { return S_OK; }

  // IOleLink: only its presence matters.
  HRESULT STDMETHODCALLTYPE SetUpdateOptions(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUpdateOptions(DWORD *options) override {
    if (options) *options = OLEUPDATE_ALWAYS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSourceMoniker(IMoniker *, REFCLSID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSourceMoniker(IMoniker **mk) override {
    if (mk) *mk = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetSourceDisplayName(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSourceDisplayName(LPOLESTR *name) override {
    if (name) *name = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BindToSource(DWORD, IBindCtx *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BindIfRunning() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBoundSource(IUnknown **unk) override {
    if (unk) *unk = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnbindSource() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update(IBindCtx *) override {
    Log(L"IOleLink.Update");
    return S_OK;
  }

 private:
  ~RecordingObject() { InterlockedDecrement(&g_live); }

  // Starts at the creator's own reference, which CreateInstance gives back with its Release.
  volatile LONG m_nRef = 1;
  ComPtr<IOleClientSite> m_Site;
  ComPtr<IAdviseSink> m_ViewSink;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory *>(this);
    // No AddRef is needed, because the factory is a static object whose lifetime does not depend
    // on a count.
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    RecordingObject *object = new (std::nothrow) RecordingObject;
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // After a successful QueryInterface the count drops from 2 to 1, the caller's reference. After
    // a failed one it drops from 1 to 0 and the object is deleted here.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

// Starts each test from default behaviour and an empty log. Since that state is shared, keep one
// DoubleClass alive at a time. COM must already be initialised on the thread, or the registration
// fails and Registered answers false.
DoubleClass::DoubleClass() {
  g_config = DoubleConfig();
  g_log.clear();
  g_lastMode = 0;
  if (FAILED(CoRegisterClassObject(CLSID_RenderDouble, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
    cookie_ = 0;
}

DoubleClass::~DoubleClass() {
  // Revoking stops new objects from being created. Those already handed out live on until their
  // last Release.
  if (cookie_) CoRevokeClassObject(cookie_);
}

DoubleConfig &DoubleClass::Config() { return g_config; }
// This is the live log, not a copy, so a test can clear it between two steps.
std::vector<std::wstring> &DoubleClass::Log() { return g_log; }
int DoubleClass::LastDrawGraphicsMode() { return g_lastMode; }
LONG DoubleClass::LiveObjects() { return g_live; }

std::string DoubleClass::Serialisation() {
  ComPtr<ILockBytes> bytes;
  ComPtr<IStorage> storage;
  // TRUE ties the memory block to the lock bytes, so it is freed with their last reference. The ||
  // chain stops at the first failure, and the answer is then an empty string.
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
      FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                          &storage)) ||
      FAILED(WriteClassStg(storage.Get(), CLSID_RenderDouble)) || FAILED(storage->Commit(STGC_DEFAULT)))
    return {};
  // The storage is closed before its bytes are read, so that the compound file is complete. The
  // lock bytes have their own reference and stay valid.
  storage.Reset();
  return SerialisationOf(bytes.Get());
}

}  // namespace rendertest
