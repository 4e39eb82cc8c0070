// The sample OLE document server: the picture object, its class factories, registration and test entry points.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "picture.h"
#include "qksample.h"
#include "qkown.h"

using Microsoft::WRL::ComPtr;
using qksample::Picture;

namespace {

// DllMain stores the DLL's own handle here so that DllRegisterServer can ask for the path of this
// module rather than that of the host program.
HMODULE g_hModule = nullptr;
volatile LONG g_nLocks = 0;  // IClassFactory::LockServer

// Live objects and the call log; the server is apartment-threaded, the lock only keeps the
// test entry points safe when a test calls them from another thread.
CRITICAL_SECTION g_lock;
// State shared by the pictures, the log and the test entry points. It lives on the heap because
// DllMain creates it after g_lock is ready and deletes it before g_lock goes, so code that reads
// it checks g_state for null under the lock.
struct Globals {
  // Plain pointers that hold no reference: the constructor adds an entry and the destructor
  // removes it. Order is creation order, and QkSampleGetObject indexes into it.
  std::vector<class SamplePicture *> live;
  std::wstring log;
};
Globals *g_state = nullptr;

const wchar_t kStreamName[] = L"QkPicture";
// Files and storage streams larger than this are refused.
constexpr ULONGLONG kMaxDocumentBytes = 64ull << 20;

// Past this many characters an untaken log starts again, so that a long run stays small.
constexpr size_t kMaxLogChars = 1 << 20;

// Appends one line under g_lock. The catch sits between enter and leave, so when memory runs out
// the line is dropped, the lock is still released and the caller carries on.
void Log(const std::wstring &line) {
  EnterCriticalSection(&g_lock);
  if (g_state) {
    try {
      // The size is tested before the append, so the log can exceed the limit by the last line
      // written; the call after that empties it first.
      if (g_state->log.size() > kMaxLogChars) g_state->log.clear();
      g_state->log += line;
      g_state->log += L'\n';
    } catch (...) {
    }
  }
  LeaveCriticalSection(&g_lock);
}

std::wstring Quoted(LPCOLESTR s) { return s ? L"'" + std::wstring(s) + L"'" : std::wstring(L"(null)"); }

// Replaces the string in a caller's slot. The old value is freed, so the slot must hold null or a
// valid BSTR on entry. The copy is made before the free, which leaves the slot untouched when
// allocation fails.
HRESULT PutBstr(BSTR *slot, const std::wstring &value) {
  if (!slot) return E_POINTER;
  BSTR s = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  if (!s) return E_OUTOFMEMORY;
  SysFreeString(*slot);
  *slot = s;
  return S_OK;
}

// Registering the same name again returns the same id, so these three helpers can be called for
// each comparison. Registered ids lie in 0xC000 to 0xFFFF and fit the 16 bits of CLIPFORMAT.
CLIPFORMAT EmbedSourceFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Embed Source")); }
CLIPFORMAT EmbeddedObjectFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Embedded Object")); }
CLIPFORMAT PictureTextFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"QkPicture")); }

// One embedded picture, seen by the container through several interfaces that share the same
// state. A container normally gives it a site and a storage (InitNew or Load), draws it or asks
// for renderings, and saves with Save followed by SaveCompleted. SetCell is the edit path: it
// marks the picture dirty and tells the view and data sinks. The destructor is private, so an
// object must be created with new and ended through Release.
class SamplePicture final : public IOleObject,
                            public IViewObject2,
                            public IDataObject,
                            public IPersistStorage,
                            public IPersistFile,
                            public IQkSamplePicture {
 public:
  // The count starts at 1, which belongs to the creator. Adding the object to the live list is
  // what makes DllCanUnloadNow answer S_FALSE while it exists.
  explicit SamplePicture(bool withView) : m_bWithView(withView), m_Picture(qksample::DefaultPicture()) {
    EnterCriticalSection(&g_lock);
    if (g_state) g_state->live.push_back(this);
    LeaveCriticalSection(&g_lock);
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown and IOleObject give the same pointer, and IUnknown must give that one from every
    // interface, because COM compares IUnknown pointers to decide object identity.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
      *ppv = static_cast<IOleObject *>(this);
    else if (m_bWithView && IsEqualIID(riid, IID_IViewObject2))
      *ppv = static_cast<IViewObject2 *>(this);
    else if (m_bWithView && IsEqualIID(riid, IID_IViewObject))
      *ppv = static_cast<IViewObject *>(static_cast<IViewObject2 *>(this));
    else if (IsEqualIID(riid, IID_IDataObject))
      *ppv = static_cast<IDataObject *>(this);
    else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist))
      *ppv = static_cast<IPersistStorage *>(this);
    else if (IsEqualIID(riid, IID_IPersistFile))
      *ppv = static_cast<IPersistFile *>(this);
    else if (IsEqualIID(riid, IID_IQkSamplePicture))
      *ppv = static_cast<IQkSamplePicture *>(this);
    else
      return E_NOINTERFACE;
    // The reference is taken after a match, so the E_NOINTERFACE path leaves the count alone and
    // the result null.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_nRef)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&m_nRef);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite *pClientSite) override {
    Log(pClientSite ? L"SetClientSite set" : L"SetClientSite null");
    // The smart pointer takes a reference on the site and drops the previous one. A site that also
    // holds this object forms a cycle, which passing null here breaks.
    m_Site = pClientSite;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite **ppClientSite) override {
    if (!ppClientSite) return E_POINTER;
    *ppClientSite = nullptr;
    // CopyTo adds a reference for the caller. With no site set the result is null and the call
    // still succeeds.
    return m_Site.CopyTo(ppClientSite);
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override {
    Log(L"SetHostNames " + Quoted(szContainerApp) + L" " + Quoted(szContainerObj));
    try {
      m_sHostApp = szContainerApp ? szContainerApp : L"";
      m_sHostObj = szContainerObj ? szContainerObj : L"";
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override {
    Log(L"Close " + std::to_wstring(dwSaveOption));
    // Any option other than OLECLOSE_NOSAVE counts as a wish to save, so the prompting option
    // saves without asking. The site does the work by calling back into Save, which is why this
    // comes before the close notice goes out.
    if (dwSaveOption != OLECLOSE_NOSAVE && m_bDirty && m_Site) m_Site->SaveObject();
    if (m_OleAdvise) m_OleAdvise->SendOnClose();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **ppmk) override {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject **ppDataObject) override {
    if (ppDataObject) *ppDataObject = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG, IOleClientSite *pActiveSite, LONG, HWND, LPCRECT) override {
    Log(L"DoVerb " + std::to_wstring(iVerb));
    switch (iVerb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_OPEN: {
        // The document opens "in its own window": this server has none, it only tells the site.
        IOleClientSite *site = pActiveSite ? pActiveSite : m_Site.Get();
        // The caller's active site takes precedence over the stored one. With neither, the verb
        // still succeeds and nothing is shown.
        if (site) site->ShowObject();
        return S_OK;
      }
      case OLEIVERB_HIDE: return S_OK;
      // An unknown positive verb gets a success code that tells the container the verb was not
      // valid, while an unhandled negative one fails. For example, verb 5 gives
      // OLEOBJ_S_INVALIDVERB and verb -4 gives E_NOTIMPL.
      default: return iVerb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB **ppEnumOleVerb) override {
    // The verbs come from the registry entries that RegisterClass writes under the class, so the
    // list depends on registration and not on the cases in DoVerb. A new verb needs both places
    // changed.
    return OleRegEnumVerbs(ClassId(), ppEnumOleVerb);
  }
  HRESULT STDMETHODCALLTYPE Update() override {
    Log(L"Update");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID *pClsid) override {
    if (!pClsid) return E_POINTER;
    *pClsid = ClassId();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR *pszUserType) override {
    return OleRegGetUserType(ClassId(), dwFormOfType, pszUserType);
  }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL *psizel) override {
    if (!psizel) return E_POINTER;
    // A size can be set for the content aspect alone, but Extent also reports it for the thumbnail
    // and print aspects. It does not alter the picture's cells or the renderings made by GetData.
    if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
    m_Extent = *psizel;
    m_bExtentSet = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL *psizel) override {
    return Extent(dwDrawAspect, psizel);
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink *pAdvSink, DWORD *pdwConnection) override {
    if (!m_OleAdvise) {
      // The holder is created on first use. Taking the address of a ComPtr releases what it holds,
      // so this must stay inside the test for an empty pointer or earlier connections would be
      // lost.
      HRESULT hr = CreateOleAdviseHolder(&m_OleAdvise);
      if (FAILED(hr)) return hr;
    }
    return m_OleAdvise->Advise(pAdvSink, pdwConnection);
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) override {
    return m_OleAdvise ? m_OleAdvise->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA **ppenumAdvise) override {
    if (!ppenumAdvise) return E_POINTER;
    *ppenumAdvise = nullptr;
    // With no holder yet there are no connections, and the caller gets S_OK with a null
    // enumerator. EnumDAdvise answers the same situation with an error code instead.
    return m_OleAdvise ? m_OleAdvise->EnumAdvise(ppenumAdvise) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD *pdwStatus) override {
    // Zero matches the MiscStatus value written at registration; change the two together so that
    // containers see the same flags from the registry and from the object.
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

  // IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD dwDrawAspect, LONG, void *, DVTARGETDEVICE *, HDC, HDC hdcDraw,
                                 LPCRECTL lprcBounds, LPCRECTL, BOOL(STDMETHODCALLTYPE *)(ULONG_PTR),
                                 ULONG_PTR) override {
    Log(L"Draw " + std::to_wstring(dwDrawAspect));
    if (!hdcDraw || !lprcBounds) return E_INVALIDARG;
    switch (dwDrawAspect) {
      case DVASPECT_CONTENT:
      case DVASPECT_THUMBNAIL:
      case DVASPECT_DOCPRINT:
        // The behaviour flags let a test make content drawing and icon drawing fail separately.
        // They are tested after the argument checks, so bad arguments still give E_INVALIDARG.
        if (m_nBehaviour & kQkSampleFailContentDraw) return E_FAIL;
        qksample::DrawPicture(hdcDraw, *lprcBounds, m_Picture);
        return S_OK;
      case DVASPECT_ICON:
        if (m_nBehaviour & kQkSampleFailIconDraw) return E_FAIL;
        qksample::DrawIcon(hdcDraw, *lprcBounds, m_Picture);
        return S_OK;
      default: return DV_E_DVASPECT;
    }
  }
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void *, DVTARGETDEVICE *, HDC, LOGPALETTE **ppColorSet) override {
    if (ppColorSet) *ppColorSet = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void *, DWORD *pdwFreeze) override {
    if (pdwFreeze) *pdwFreeze = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink *pAdvSink) override {
    Log(L"SetAdvise " + std::to_wstring(aspects) + L" " + std::to_wstring(advf) + (pAdvSink ? L" set" : L" null"));
    m_ViewSink = pAdvSink;  // the new sink is held before the old one is let go
    m_nViewAspects = aspects;
    m_nViewAdvf = advf;
    // A sink that asks for ADVF_PRIMEFIRST is told at once. This must follow the assignments
    // above, since SendViewChange reads the stored sink, aspects and flags; with ADVF_ONLYONCE set
    // as well, this first notice is also the last.
    if (pAdvSink && (advf & ADVF_PRIMEFIRST)) SendViewChange();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD *pAspects, DWORD *pAdvf, IAdviseSink **ppAdvSink) override {
    // Each output may be null on its own, so a caller can ask for just the part it needs. The sink
    // is handed out with its own reference.
    if (pAspects) *pAspects = m_nViewAspects;
    if (pAdvf) *pAdvf = m_nViewAdvf;
    if (ppAdvSink) {
      *ppAdvSink = nullptr;
      m_ViewSink.CopyTo(ppAdvSink);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE *, LPSIZEL lpsizel) override {
    return Extent(dwDrawAspect, lpsizel);
  }

  // IDataObject
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC *pformatetcIn, STGMEDIUM *pmedium) override {
    if (!pformatetcIn || !pmedium) return E_INVALIDARG;
    Log(L"GetData " + std::to_wstring(pformatetcIn->cfFormat) + L" " + std::to_wstring(pformatetcIn->tymed));
    // Clearing the medium first leaves it as TYMED_NULL on failure. It also leaves pUnkForRelease
    // null, so on success the caller owns the handle and frees it with ReleaseStgMedium.
    std::memset(pmedium, 0, sizeof *pmedium);
    // The medium field is a bit mask, so a request may name several media and matches if the right
    // one is among them. A request for CF_METAFILEPICT with TYMED_MFPICT and TYMED_HGLOBAL
    // combined still gets the metafile.
    if (pformatetcIn->cfFormat == CF_METAFILEPICT && (pformatetcIn->tymed & TYMED_MFPICT))
      return RenderMetafile(pmedium);
    if (pformatetcIn->cfFormat == CF_ENHMETAFILE && (pformatetcIn->tymed & TYMED_ENHMF))
      return RenderEnhMetafile(pmedium);
    if (pformatetcIn->cfFormat == PictureTextFormat() && (pformatetcIn->tymed & TYMED_HGLOBAL))
      return RenderText(pmedium);
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *pformatetc, STGMEDIUM *pmedium) override {
    if (!pformatetc || !pmedium) return E_INVALIDARG;
    Log(L"GetDataHere " + std::to_wstring(pformatetc->cfFormat) + L" " + std::to_wstring(pformatetc->tymed));
    bool embed = pformatetc->cfFormat == EmbedSourceFormat() || pformatetc->cfFormat == EmbeddedObjectFormat();
    // The caller supplies the storage here, so both descriptions must name exactly TYMED_ISTORAGE
    // and the pointer must be set; a mask with further bits is refused, unlike in GetData.
    if (!embed || pformatetc->tymed != TYMED_ISTORAGE || pmedium->tymed != TYMED_ISTORAGE || !pmedium->pstg)
      return DV_E_FORMATETC;
    // The class id is written first so that whoever opens the storage later can tell which server
    // loads it. SaveTo then adds the picture stream, and the commit comes last so that it takes in
    // both; a failed step skips those after it.
    HRESULT hr = WriteClassStg(pmedium->pstg, ClassId());
    if (SUCCEEDED(hr)) hr = SaveTo(pmedium->pstg);
    if (SUCCEEDED(hr)) hr = pmedium->pstg->Commit(STGC_DEFAULT);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *pformatetc) override {
    if (!pformatetc) return E_INVALIDARG;
    CLIPFORMAT cf = pformatetc->cfFormat;
    // These pairs mirror what GetData and GetDataHere deliver. A format added to or removed from
    // either must be changed here too, or containers will be told something that the later request
    // contradicts.
    if ((cf == CF_METAFILEPICT && (pformatetc->tymed & TYMED_MFPICT)) ||
        (cf == CF_ENHMETAFILE && (pformatetc->tymed & TYMED_ENHMF)) ||
        (cf == PictureTextFormat() && (pformatetc->tymed & TYMED_HGLOBAL)) ||
        ((cf == EmbedSourceFormat() || cf == EmbeddedObjectFormat()) && (pformatetc->tymed & TYMED_ISTORAGE)))
      return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *pformatetcOut) override {
    if (pformatetcOut) pformatetcOut->ptd = nullptr;
    // The rendering does not depend on a target device, so the device pointer is cleared and the
    // caller is told that the format is equivalent to the one it passed.
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC **ppenumFormatEtc) override {
    if (ppenumFormatEtc) *ppenumFormatEtc = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *pformatetc, DWORD advf, IAdviseSink *pAdvSink,
                                    DWORD *pdwConnection) override {
    if (!m_DataAdvise) {
      HRESULT hr = CreateDataAdviseHolder(&m_DataAdvise);
      if (FAILED(hr)) return hr;
    }
    // The holder records the connection and later calls GetData on the object passed to
    // SendOnDataChange when a sink wants the data itself.
    return m_DataAdvise->Advise(static_cast<IDataObject *>(this), pformatetc, advf, pAdvSink, pdwConnection);
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) override {
    return m_DataAdvise ? m_DataAdvise->Unadvise(dwConnection) : OLE_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **ppenumAdvise) override {
    if (!ppenumAdvise) return E_POINTER;
    *ppenumAdvise = nullptr;
    return m_DataAdvise ? m_DataAdvise->EnumAdvise(ppenumAdvise) : OLE_E_ADVISENOTSUPPORTED;
  }

  // IPersist (shared by IPersistStorage and IPersistFile)
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = ClassId();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return m_bDirty ? S_OK : S_FALSE; }

  // IPersistStorage
  HRESULT STDMETHODCALLTYPE InitNew(IStorage *pStg) override {
    Log(L"InitNew");
    if (!pStg) return E_INVALIDARG;
    // Holding the storage keeps it alive until HandsOffStorage or a replacement. A new picture
    // counts as dirty, so Close with a saving option asks the site to store it even when no cell
    // was changed.
    m_Storage = pStg;
    m_Picture = qksample::DefaultPicture();
    m_sOrigin = L"new";
    m_bDirty = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Load(IStorage *pStg) override {
    Log(L"Load storage");
    if (!pStg) return E_INVALIDARG;
    ComPtr<IStream> stream;
    HRESULT hr = pStg->OpenStream(kStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    STATSTG stat = {};
    // STATFLAG_NONAME leaves out the stream name, which would otherwise be allocated and have to
    // be freed here.
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // The limit is tested before the allocation, so a damaged size cannot demand a huge buffer. It
    // also keeps the later cast to ULONG exact: 64 MiB is 67108864, well inside 32 bits.
    if (stat.cbSize.QuadPart > kMaxDocumentBytes) return STG_E_DOCFILECORRUPT;
    std::vector<char> bytes;
    try {
      bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    ULONG got = 0;
    hr = bytes.empty() ? S_OK : stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    if (FAILED(hr)) return hr;
    // Parsing goes into a local picture, and the members change after it succeeds. A short read or
    // bad contents therefore leave the current picture and storage as they were.
    Picture picture;
    if (got != bytes.size() || !qksample::ParsePicture(bytes.data(), bytes.size(), &picture))
      return STG_E_DOCFILECORRUPT;
    m_Picture = std::move(picture);
    m_Storage = pStg;
    m_sOrigin = L"storage";
    m_bDirty = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(IStorage *pStgSave, BOOL fSameAsLoad) override {
    Log(L"Save storage " + std::to_wstring(fSameAsLoad ? 1 : 0));
    if (!pStgSave) return E_INVALIDARG;
    // The test flag is checked here and not in SaveTo, so GetDataHere keeps working while saving
    // is made to fail.
    if (m_nBehaviour & kQkSampleFailSave) return STG_E_MEDIUMFULL;
    // Neither the commit nor the dirty flag is handled here: the caller commits its storage, and
    // SaveCompleted clears the flag once the save has gone through.
    return SaveTo(pStgSave);
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage *pStgNew) override {
    Log(pStgNew ? L"SaveCompleted set" : L"SaveCompleted null");
    // Null means that the storage already held stays in use. After HandsOffStorage nothing is
    // held, so the container passes the storage to continue with.
    if (pStgNew) m_Storage = pStgNew;
    m_bDirty = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override {
    Log(L"HandsOffStorage");
    // Letting go of the reference allows the container to rename or replace the underlying
    // storage. The picture itself stays in memory, so drawing and GetData go on working.
    m_Storage.Reset();
    return S_OK;
  }

  // IPersistFile
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
    Log(L"Load file " + Quoted(pszFileName));
    if (!pszFileName) return E_INVALIDARG;
    // Sharing for reading alone keeps other programs from opening the file for writing while it is
    // open here, so the size queried below still fits when the bytes are read.
    qk::UniqueFile file(CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size = {};
    std::vector<char> bytes;
    HRESULT hr = S_OK;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<ULONGLONG>(size.QuadPart) > kMaxDocumentBytes) {
      hr = STG_E_READFAULT;
    } else {
      try {
        bytes.resize(static_cast<size_t>(size.QuadPart));
      } catch (...) {
        hr = E_OUTOFMEMORY;
      }
      DWORD got = 0;
      // An empty file skips the read and goes on to the parser with zero bytes. A read that
      // returns fewer bytes than the size counts as a failure.
      if (SUCCEEDED(hr) && !bytes.empty() &&
          (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()))
        hr = STG_E_READFAULT;
    }
    file.reset();
    if (FAILED(hr)) return hr;
    Picture picture;
    if (!qksample::ParsePicture(bytes.data(), bytes.size(), &picture)) return STG_E_INVALIDHEADER;
    // The two strings can run out of memory, while the move below needs no new copy of the cells.
    // Doing the strings first means that a failure here leaves the picture and its dirty flag
    // unchanged.
    try {
      m_sFileName = pszFileName;
      m_sOrigin = L"file " + m_sFileName;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    m_Picture = std::move(picture);
    m_bDirty = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
    // A null name means the current file. If no file has been loaded or remembered that name is
    // empty, and the call ends with E_INVALIDARG before anything is opened.
    const wchar_t *name = pszFileName ? pszFileName : m_sFileName.c_str();
    Log(L"Save file " + Quoted(name));
    if (!*name) return E_INVALIDARG;
    // The text is built before the file is opened, because CREATE_ALWAYS empties an existing file
    // at once.
    std::string text = qksample::FormatPicture(m_Picture);
    qk::UniqueFile file(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    file.reset();
    if (!ok || written != text.size()) return STG_E_WRITEFAULT;
    // The name is kept after a complete write, and when the caller asks for it. Saving a copy with
    // fRemember false leaves later saves going to the earlier file.
    if (pszFileName && fRemember) m_sFileName = pszFileName;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *ppszFileName) override {
    if (!ppszFileName) return E_POINTER;
    // With no current file the caller gets a default pattern, an asterisk plus the extension, and
    // S_FALSE to tell it from a real path. The conditional yields a temporary string, whose life
    // the const reference extends to the end of the method.
    const std::wstring &name = m_sFileName.empty() ? std::wstring(L"*" QKSAMPLE_EXTENSION) : m_sFileName;
    // The count includes the terminating null: a name of 5 characters needs (5 + 1) * 2 = 12
    // bytes. The block comes from the COM task allocator, and the caller frees it with
    // CoTaskMemFree.
    size_t bytes = (name.size() + 1) * sizeof(wchar_t);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*ppszFileName) return E_OUTOFMEMORY;
    std::memcpy(*ppszFileName, name.c_str(), bytes);
    return m_sFileName.empty() ? S_FALSE : S_OK;
  }

  // IQkSamplePicture
  HRESULT STDMETHODCALLTYPE GetSize(LONG *pnWidth, LONG *pnHeight) override {
    if (!pnWidth || !pnHeight) return E_POINTER;
    *pnWidth = m_Picture.Width;
    *pnHeight = m_Picture.Height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCell(LONG x, LONG y, COLORREF *pColor) override {
    if (!pColor) return E_POINTER;
    // Valid positions run from 0 to the width or height minus one; in a picture 4 cells wide, x =
    // 3 is accepted and x = 4 is refused. At is called after this check has passed.
    if (x < 0 || y < 0 || x >= m_Picture.Width || y >= m_Picture.Height) return E_INVALIDARG;
    *pColor = m_Picture.At(x, y);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCell(LONG x, LONG y, COLORREF color) override {
    if (x < 0 || y < 0 || x >= m_Picture.Width || y >= m_Picture.Height) return E_INVALIDARG;
    Log(L"SetCell " + std::to_wstring(x) + L" " + std::to_wstring(y));
    // The mask keeps the three colour bytes of a COLORREF and drops the top byte, so 0xFF123456 is
    // stored as 0x123456. The new colour and the dirty flag are in place before any sink is told,
    // so a sink that redraws or reads back sees the change.
    m_Picture.At(x, y) = color & 0xFFFFFF;
    m_bDirty = true;
    SendViewChange();
    // The local reference keeps the holder alive for the whole notification, whatever a sink does
    // to this object during the call.
    ComPtr<IDataAdviseHolder> data = m_DataAdvise;
    if (data) data->SendOnDataChange(static_cast<IDataObject *>(this), 0, 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHostNames(BSTR *pbsContainerApp, BSTR *pbsContainerObj) override {
    HRESULT hr = PutBstr(pbsContainerApp, m_sHostApp);
    return SUCCEEDED(hr) ? PutBstr(pbsContainerObj, m_sHostObj) : hr;
  }
  HRESULT STDMETHODCALLTYPE SetBehaviour(DWORD flags) override {
    m_nBehaviour = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOrigin(BSTR *pbsOrigin) override { return PutBstr(pbsOrigin, m_sOrigin); }

 private:
  // Runs from Release when the count reaches zero. Taking the pointer off the live list stops the
  // test entry points from handing it out and lets DllCanUnloadNow count one object fewer.
  ~SamplePicture() {
    Log(L"Destroy");
    EnterCriticalSection(&g_lock);
    if (g_state) {
      auto &live = g_state->live;
      live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    LeaveCriticalSection(&g_lock);
  }

  const CLSID &ClassId() const { return m_bWithView ? CLSID_QkSamplePicture : CLSID_QkSamplePictureNoView; }

  HRESULT Extent(DWORD aspect, SIZEL *size) {
    if (!size) return E_POINTER;
    // This flag is tested before the aspect, so even the icon size fails while it is set.
    if (m_nBehaviour & kQkSampleNoExtent) return E_FAIL;
    if (aspect == DVASPECT_ICON) {
      *size = SIZEL{847, 847};  // 32 pixels at 96 per inch
      return S_OK;
    }
    if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_THUMBNAIL && aspect != DVASPECT_DOCPRINT) return DV_E_DVASPECT;
    *size = m_bExtentSet ? m_Extent : HimetricSize();
    return S_OK;
  }

  // Tells the view sink that the whole content changed. Nothing is sent when no sink is set or
  // when its registration left out the content aspect.
  void SendViewChange() {
    ComPtr<IAdviseSink> sink = m_ViewSink;  // the sink may drop the connection while being told
    if (!sink || !(m_nViewAspects & DVASPECT_CONTENT)) return;
    // A one-time sink is dropped before the call, so a change made by the sink from inside
    // OnViewChange does not notify it again. The local reference above keeps it alive until the
    // call returns.
    if (m_nViewAdvf & ADVF_ONLYONCE) m_ViewSink.Reset();
    sink->OnViewChange(DVASPECT_CONTENT, -1);
  }

  // Writes the picture as text into its named stream, shared by Save and GetDataHere. It does not
  // commit, which remains with the caller.
  HRESULT SaveTo(IStorage *storage) {
    std::string text;
    try {
      text = qksample::FormatPicture(m_Picture);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream left by an earlier save, and streams inside a storage must be
    // opened with exclusive sharing.
    HRESULT hr = storage->CreateStream(kStreamName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr)) return hr;
    ULARGE_INTEGER size;
    size.QuadPart = text.size();
    stream->SetSize(size);
    ULONG written = 0;
    hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    // A write can report success with fewer bytes than asked; treating that as a full medium keeps
    // a cut-off picture from passing as saved.
    if (SUCCEEDED(hr) && written != text.size()) hr = STG_E_MEDIUMFULL;
    return hr;
  }

  // The picture's own size: kQkSampleCellHimetric a cell.
  SIZEL HimetricSize() const {
    return SIZEL{m_Picture.Width * kQkSampleCellHimetric, m_Picture.Height * kQkSampleCellHimetric};
  }

  // Converts the size from 0.01 mm units to pixels of the given device, or at 96 per inch without
  // one. A width of 5080 units at 96 per inch gives 5080 * 96 / 2540 = 192 pixels.
  SIZEL PixelSize(HDC reference) const {
    SIZEL himetric = HimetricSize();
    int dpiX = reference ? GetDeviceCaps(reference, LOGPIXELSX) : 96;
    int dpiY = reference ? GetDeviceCaps(reference, LOGPIXELSY) : 96;
    return SIZEL{MulDiv(himetric.cx, dpiX, 2540), MulDiv(himetric.cy, dpiY, 2540)};
  }

  HRESULT RenderMetafile(STGMEDIUM *medium) {
    const SIZEL size = HimetricSize();
    const LONG cx = size.cx, cy = size.cy;
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) return E_OUTOFMEMORY;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // The window covers the picture in 0.01 mm units, and no viewport is recorded. Whoever plays
    // the metafile sets the viewport and so scales the picture to any rectangle, which is what
    // MM_ANISOTROPIC below announces.
    SetWindowExtEx(dc, cx, cy, nullptr);
    qksample::DrawPicture(dc, RECTL{0, 0, cx, cy}, m_Picture);
    HMETAFILE mf = CloseMetaFile(dc);
    if (!mf) return E_OUTOFMEMORY;
    qk::UniqueHGlobal h(GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)));
    {
      qk::GlobalLockGuard pict(h.get());
      if (!pict) {
        // Until its handle is stored in the memory block the metafile has no other owner, so it
        // must be deleted by hand when the block could not be allocated or locked.
        DeleteMetaFile(mf);
        return E_OUTOFMEMORY;
      }
      *static_cast<METAFILEPICT *>(pict.get()) = METAFILEPICT{MM_ANISOTROPIC, cx, cy, mf};
    }
    medium->tymed = TYMED_MFPICT;
    // The inner scope has ended, so the block is unlocked before it is handed over. Releasing the
    // wrapper passes ownership to the medium and keeps the block from being freed on return.
    medium->hMetaFilePict = h.release();
    return S_OK;
  }

  HRESULT RenderEnhMetafile(STGMEDIUM *medium) {
    const SIZEL size = HimetricSize();
    // The frame of an enhanced metafile is given in 0.01 mm, so the picture's size goes in
    // unchanged. Drawing is done in device pixels, which is why the rectangle below is converted
    // with the metafile's own device context.
    RECT frame = {0, 0, size.cx, size.cy};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    if (!dc) return E_OUTOFMEMORY;
    SIZEL px = PixelSize(dc);
    qksample::DrawPicture(dc, RECTL{0, 0, px.cx, px.cy}, m_Picture);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    if (!emf) return E_OUTOFMEMORY;
    medium->tymed = TYMED_ENHMF;
    medium->hEnhMetaFile = emf;
    return S_OK;
  }

  HRESULT RenderText(STGMEDIUM *medium) {
    std::string text;
    try {
      text = qksample::FormatPicture(m_Picture);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    // One more byte holds the terminating null. The system may round a global block up, so a
    // reader should find the end of the text by the terminator and not by the block size.
    qk::UniqueHGlobal h(GlobalAlloc(GMEM_MOVEABLE, text.size() + 1));
    {
      qk::GlobalLockGuard p(h.get());
      if (!p) return E_OUTOFMEMORY;
      std::memcpy(p.get(), text.c_str(), text.size() + 1);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = h.release();
    return S_OK;
  }

  volatile LONG m_nRef = 1;
  // Fixed at creation, it decides both the class id and whether the view interfaces are offered.
  // Being constant, it keeps the answers of QueryInterface the same for the object's whole life,
  // as COM requires.
  const bool m_bWithView;
  Picture m_Picture;
  // Set by InitNew and SetCell; cleared by both Load methods and by SaveCompleted for storages.
  // Close reads it to decide whether to ask the site for a save.
  bool m_bDirty = false;
  bool m_bExtentSet = false;
  // Has meaning once m_bExtentSet is true; until then the size is worked out from the cells.
  SIZEL m_Extent = {0, 0};
  DWORD m_nBehaviour = 0;
  std::wstring m_sHostApp, m_sHostObj, m_sFileName, m_sOrigin = L"new";
  ComPtr<IOleClientSite> m_Site;
  ComPtr<IStorage> m_Storage;
  ComPtr<IOleAdviseHolder> m_OleAdvise;
  ComPtr<IDataAdviseHolder> m_DataAdvise;
  ComPtr<IAdviseSink> m_ViewSink;
  DWORD m_nViewAspects = 0;
  DWORD m_nViewAdvf = 0;
};

// Makes pictures of one kind, chosen by the flag that DllGetClassObject passes in. Factories are
// not on the live list, so a client that wants the DLL kept loaded while it holds just a factory
// uses LockServer.
class Factory final : public IClassFactory {
 public:
  explicit Factory(bool withView) : m_bWithView(withView) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_nRef)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&m_nRef);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused because the picture's IUnknown methods do not forward to an outer
    // object.
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    Log(m_bWithView ? L"CreateInstance picture" : L"CreateInstance picture-noview");
    SamplePicture *object = new (std::nothrow) SamplePicture(m_bWithView);
    if (!object) return E_OUTOFMEMORY;
    // The new object starts with one reference, QueryInterface adds one for the caller, and
    // Release gives up the first: 1, 2, 1. If the interface is not supported, Release takes the
    // count from 1 to 0 and the object is deleted, with the caller's pointer left null.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
    if (fLock)
      InterlockedIncrement(&g_nLocks);
    else
      InterlockedDecrement(&g_nLocks);
    return S_OK;
  }

 private:
  volatile LONG m_nRef = 1;
  const bool m_bWithView;
};

// ---- registration ----

bool RunningOnWine() {
  // Wine exports this function from its ntdll and Windows does not, so its presence tells the two
  // apart without calling it.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Windows looks up classes of the user under HKCU\Software\Classes; Wine only under
// HKEY_CLASSES_ROOT (its class lookup ignores the per-user keys).
HKEY OpenClassesRoot(REGSAM access) {
  // This is a predefined handle, so the access argument plays no part on this path. The other path
  // opens a real key that the caller must hand to CloseClassesRoot.
  if (RunningOnWine()) return HKEY_CLASSES_ROOT;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, access, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

void CloseClassesRoot(HKEY root) {
  // Accepts what OpenClassesRoot returned, null included, and closes the key when it was really
  // opened.
  if (root && root != HKEY_CLASSES_ROOT) RegCloseKey(root);
}

// Creates the key, with any missing parents, and writes one string. A null name writes the default
// value of the key. The byte count includes the terminator, so the text 0 is stored as (1 + 1) * 2
// = 4 bytes.
LSTATUS SetValue(HKEY root, const std::wstring &path, const wchar_t *name, const std::wstring &value) {
  qk::UniqueHKey key;
  LSTATUS s = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr);
  if (s != ERROR_SUCCESS) return s;
  return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring GuidText(const GUID &g) {
  // The text form with braces has 38 characters, or 39 with the terminator, so the buffer is large
  // enough and the call does not fail for size.
  wchar_t buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

struct ClassEntry {
  const CLSID *clsid;
  const wchar_t *progId;
  const wchar_t *userType;
  const wchar_t *extension;
};

// Registration and removal both walk this table. A further class also needs a branch in
// DllGetClassObject, which compares class ids itself.
const ClassEntry kClasses[] = {
    {&CLSID_QkSamplePicture, QKSAMPLE_PROGID, QKSAMPLE_USERTYPE, QKSAMPLE_EXTENSION},
    {&CLSID_QkSamplePictureNoView, QKSAMPLE_NOVIEW_PROGID, QKSAMPLE_NOVIEW_USERTYPE, QKSAMPLE_NOVIEW_EXTENSION},
};

LSTATUS RegisterClass(HKEY root, const ClassEntry &c, const std::wstring &path) {
  const std::wstring clsid = L"CLSID\\" + GuidText(*c.clsid);
  const std::wstring progId = c.progId;
  struct Value {
    std::wstring key;
    const wchar_t *name;
    std::wstring data;
  } values[] = {
      {c.extension, nullptr, progId},
      {progId, nullptr, c.userType},
      {progId + L"\\CLSID", nullptr, GuidText(*c.clsid)},
      {progId + L"\\Insertable", nullptr, L""},
      {clsid, nullptr, c.userType},
      {clsid + L"\\ProgID", nullptr, progId},
      {clsid + L"\\InprocServer32", nullptr, path},
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {clsid + L"\\Insertable", nullptr, L""},
      {clsid + L"\\DefaultIcon", nullptr, path + L",0"},
      {clsid + L"\\MiscStatus", nullptr, L"0"},
      {clsid + L"\\AuxUserType\\2", nullptr, L"Sample Picture"},
      {clsid + L"\\Verb\\0", nullptr, L"&Edit,0,2"},
  };
  for (const Value &v : values) {
    LSTATUS s = SetValue(root, v.key, v.name, v.data);
    if (s != ERROR_SUCCESS) return s;
  }
  return ERROR_SUCCESS;
}

// Results are ignored, so removing a class that is partly or not at all registered does no harm.
// The second call of each pair removes the key itself if the tree deletion left it in place.
void UnregisterClass(HKEY root, const ClassEntry &c) {
  RegDeleteTreeW(root, (L"CLSID\\" + GuidText(*c.clsid)).c_str());
  RegDeleteKeyW(root, (L"CLSID\\" + GuidText(*c.clsid)).c_str());
  RegDeleteTreeW(root, c.progId);
  RegDeleteKeyW(root, c.progId);
  RegDeleteTreeW(root, c.extension);
  RegDeleteKeyW(root, c.extension);
}

}  // namespace

// ---- exports ----

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_ATTACH) {
    g_hModule = hInstance;
    DisableThreadLibraryCalls(hInstance);
    // The lock must exist before g_state, because code that tests g_state enters the lock first.
    InitializeCriticalSection(&g_lock);
    g_state = new (std::nothrow) Globals;
    // Returning FALSE makes loading fail, and the system then calls again with DLL_PROCESS_DETACH.
    // That branch copes, since deleting a null pointer does nothing and the lock has been
    // initialised.
    if (!g_state) return FALSE;
  } else if (dwReason == DLL_PROCESS_DETACH) {
    delete g_state;
    g_state = nullptr;
    DeleteCriticalSection(&g_lock);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  bool withView;
  if (IsEqualCLSID(rclsid, CLSID_QkSamplePicture))
    withView = true;
  else if (IsEqualCLSID(rclsid, CLSID_QkSamplePictureNoView))
    withView = false;
  else
    return CLASS_E_CLASSNOTAVAILABLE;
  Factory *factory = new (std::nothrow) Factory(withView);
  if (!factory) return E_OUTOFMEMORY;
  // The same counting as in CreateInstance: the caller's reference is added before the first one
  // is dropped, so a refused interface destroys the factory here.
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  EnterCriticalSection(&g_lock);
  // Both conditions are needed: locks cover clients that hold no picture, and the live list covers
  // pictures made without a server lock.
  bool idle = g_nLocks == 0 && (!g_state || g_state->live.empty());
  LeaveCriticalSection(&g_lock);
  return idle ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameW(g_hModule, path, MAX_PATH);
  // A path that does not fit is cut off and reported with a length of MAX_PATH, so that value is
  // refused as well as zero; otherwise a shortened path would be registered.
  if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
  HKEY root = OpenClassesRoot(KEY_ALL_ACCESS);
  if (!root) return SELFREG_E_CLASS;
  LSTATUS s = ERROR_SUCCESS;
  for (const ClassEntry &c : kClasses)
    if (s == ERROR_SUCCESS) s = RegisterClass(root, c, std::wstring(path, n));
  CloseClassesRoot(root);
  return s == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  // A test run that registered the server once for all its programs keeps the registration until it ends.
  wchar_t held[2] = L"";
  // The buffer holds one character and the terminator, enough for the value 1. When the variable
  // is not set the call returns 0 and the removal goes ahead.
  if (GetEnvironmentVariableW(L"QK_SAMPLE_REGISTERED", held, 2) && held[0] == L'1') return S_OK;
  HKEY root = OpenClassesRoot(KEY_ALL_ACCESS);
  if (!root) return SELFREG_E_CLASS;
  for (const ClassEntry &c : kClasses) UnregisterClass(root, c);
  CloseClassesRoot(root);
  return S_OK;
}

extern "C" ULONG STDAPICALLTYPE QkSampleLiveObjects() {
  EnterCriticalSection(&g_lock);
  ULONG n = g_state ? static_cast<ULONG>(g_state->live.size()) : 0;
  LeaveCriticalSection(&g_lock);
  return n;
}

// Hands out a live picture by its position in creation order. Positions move down when an earlier
// picture is destroyed, so an index is good for the moment and not a lasting name. The lock is
// held across QueryInterface so that the list cannot change between the range check and the use of
// the entry.
extern "C" HRESULT STDAPICALLTYPE QkSampleGetObject(ULONG index, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  EnterCriticalSection(&g_lock);
  HRESULT hr = E_INVALIDARG;
  if (g_state && index < g_state->live.size())
    hr = static_cast<IOleObject *>(g_state->live[index])->QueryInterface(riid, ppv);
  LeaveCriticalSection(&g_lock);
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE QkSampleTakeLog(BSTR *pbsLog) {
  if (!pbsLog) return E_POINTER;
  std::wstring log;
  EnterCriticalSection(&g_lock);
  // Swapping empties the shared log and takes its text in one step without copying, so a line
  // logged by another thread lands either in this result or in the next. The BSTR is made after
  // the lock is released.
  if (g_state) log.swap(g_state->log);
  LeaveCriticalSection(&g_lock);
  return PutBstr(pbsLog, log);
}
