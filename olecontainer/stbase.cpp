// QkXOleContainerObject: identity, lifecycle, options, persistence, content, drawing and designer answers.
#include "stbase.h"

#include <oleauto.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "ComObj.h"
#include "Dlg.h"
#include "Forms.h"
#include "OleCtnrs.h"
#include "fitrect.h"
#include "oleconf.h"
#include "qkimage.h"
#include "qkown.h"
#include "qkrefs.h"
#include "qkresult.h"
#include "sttools.h"
#include "tsvnCT24.h"
#include "tsvnUT24.h"

using Microsoft::WRL::ComPtr;

// ---- the hidden parent window and the containers it owns ----

namespace {

TForm1 *__ParentForm = nullptr;
std::vector<TOleContainer *> *g_pContainers = nullptr;  // every container on the hidden window

// While the module has windows it holds a reference on itself, taken on the thread that owns them: a window
// procedure must never outlive its code. Only that thread can destroy the windows, and an unload may run on any
// thread, so the module lets the reference go only after it has destroyed them there (StbaseReleaseWindows).
HMODULE g_hHeldModule = nullptr;
DWORD g_nWindowThread = 0;

void HoldModuleForWindows() {
  g_nWindowThread = GetCurrentThreadId();
  if (g_hHeldModule) return;
  HMODULE h = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&HoldModuleForWindows), &h))
    g_hHeldModule = h;
}

void FreeAllContainers() {
  if (!g_pContainers) return;
  std::vector<TOleContainer *> containers;
  containers.swap(*g_pContainers);
  for (TOleContainer *c : containers) delete c;
}

// Containers mostly go in the order they came, newest first: the search starts at the end.
void ForgetContainer(TOleContainer *c) {
  if (!g_pContainers) return;
  auto it = std::find(g_pContainers->rbegin(), g_pContainers->rend(), c);
  if (it != g_pContainers->rend()) g_pContainers->erase(std::next(it).base());
}

// Frees a container that the object no longer names: its hosted object, storage and window.
void FreeContainer(TOleContainer *c) {
  if (!c) return;
  ForgetContainer(c);
  delete c;
}

// Destroys the containers, the hidden parent window and the application window; on their own thread only.
void DestroyWindows() {
  FreeAllContainers();
  if (__ParentForm) {
    delete __ParentForm;
    __ParentForm = nullptr;
  }
  TApplication::Destroy();
  CKWindow::SetApplicationWindow(nullptr);
}

void UnregisterWindowClasses() {
  TForm1::UnregisterWindowClass(qk::ThisModule());
  TOleContainer::UnregisterWindowClass();
}

// Replaces the string in an in/out BSTR slot.
HRESULT PutBstr(BSTR *slot, const std::wstring &value) {
  if (!slot) return E_POINTER;
  BSTR s = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  if (!s) return E_OUTOFMEMORY;
  SysFreeString(*slot);
  *slot = s;
  return S_OK;
}

std::wstring FromBstr(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

// An existing file (symbolic links followed; a directory does not count).
bool FileExists(const std::wstring &name) {
  if (name.empty()) return false;
  qk::UniqueFile file(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  return file && GetFileInformationByHandle(file.get(), &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A reference on the object for the length of a scope. Held around every call that lets the
// hosted object go or replaces its advise sink: the old object's release of the sink must not
// bring the count to 1 while m_bAdviseSinkSet is still true, or Release would start the
// container teardown in the middle of the call.
class SelfReference {
 public:
  explicit SelfReference(IUnknown *self) : self_(self) { self_->AddRef(); }
  ~SelfReference() { self_->Release(); }
  SelfReference(const SelfReference &) = delete;
  SelfReference &operator=(const SelfReference &) = delete;

 private:
  IUnknown *self_;
};

// Thrown inside the clone constructor when the source's hosted object cannot be copied.
struct CloneFailure {};

}  // namespace

void StbaseModuleAttach() {
  UtilModuleOnAttach(QkModulePath());
  // Without memory there is no parent window; containers are then made when it exists.
  qk::NoThrow([] {
    g_pContainers = new std::vector<TOleContainer *>;
    HoldModuleForWindows();
    __ParentForm = new TForm1(qk::ThisModule(), nullptr);
  });
}

void StbaseModuleDetach(bool bProcessExit) {
  if (!bProcessExit) {
    // The windows went before the module could (see HoldModuleForWindows); this only finds some when the
    // module could not hold itself, and then only their own thread may destroy them.
    if (GetCurrentThreadId() == g_nWindowThread) DestroyWindows();
    UnregisterWindowClasses();  // fails harmlessly for a class that still has windows
  }
  delete g_pContainers;
  g_pContainers = nullptr;
  UtilModuleOnDetach(QkModulePath());
}

bool StbaseReleaseWindows() {
  // On another thread only when the windows are gone already (their thread has ended and took them along).
  bool live = (__ParentForm && __ParentForm->HandleAllocated()) || TApplication::Exists();
  if (live && GetCurrentThreadId() != g_nWindowThread) return false;
  DestroyWindows();
  UnregisterWindowClasses();
  // The caller holds the module (it is calling into it), so this reference is never the last.
  HMODULE held = g_hHeldModule;
  g_hHeldModule = nullptr;
  if (held) FreeLibrary(held);
  return true;
}

HWND StbaseParentWindow() {
  if (!__ParentForm || !__ParentForm->HandleAllocated()) {
    delete __ParentForm;  // a window that is gone has taken its children with it
    __ParentForm = nullptr;
    HoldModuleForWindows();
    HWND application = TApplication::Handle();
    CKWindow::SetApplicationWindow(application);
    __ParentForm = new TForm1(qk::ThisModule(), application);
  }
  return __ParentForm->Handle();
}

// ---- construction and destruction ----

QkXOleContainerObject *QkXOleContainerObject::CreateNew() {
  QkXOleContainerObject *object = nullptr;
  qk::NoThrow([&] { object = new QkXOleContainerObject(); });
  return object;
}

QkXOleContainerObject *QkXOleContainerObject::CreateClone(QkXOleContainerObject &Base) {
  QkXOleContainerObject *object = nullptr;
  qk::NoThrow([&] { object = new QkXOleContainerObject(Base); });
  return object;
}

QkXOleContainerObject::QkXOleContainerObject() {
  m_CriticalSection.reset(new TCriticalSection);
  m_nRef = 1;  // no transient reference may destroy the half-built object
  m_hLibrary = 0;
  m_QKJob = 0;
  m_ParamList.reset(new TParamList);
  m_ParamList->SetAt(0, L"2");
  m_ParamList->SetAt(1, L"0");
  m_ParamList->SetAt(2, L"1");
  SetContentType(ctObject);
  m_ParamList->SetAt(4, L"");
  InterlockedDecrement(&m_nRef);
}

QkXOleContainerObject::QkXOleContainerObject(QkXOleContainerObject &Base) {
  m_nRef = 0;
  Base.AddRef();
  AddRef();
  try {
    m_hLibrary = Base.m_hLibrary;
    m_QKJob = Base.m_QKJob;
    m_sCaption = Base.m_sCaption;
    m_bIsDestroying = Base.m_bIsDestroying;
    m_ParamList.reset(new TParamList);
    for (int i = 0; i < Base.m_ParamList->Count(); ++i) m_ParamList->Add(Base.m_ParamList->Get(i));
    m_rcWorkspace = Base.m_rcWorkspace;
    m_nLanguage = Base.m_nLanguage;
    m_nDebug = Base.m_nDebug;
    m_nUsableInCell = Base.m_nUsableInCell;
    m_nUsableAsObject = Base.m_nUsableAsObject;
    m_nPlacement = Base.m_nPlacement;
    m_nObjectState = Base.m_nObjectState;
    m_bFitToFrame = Base.m_bFitToFrame;
    if (Base.m_bContentProvided) {
      TMemoryStream *stream = TMemoryStream::Create();
      if (!stream) throw std::bad_alloc();
      ComPtr<IStream> hold = QkAdopt<IStream>(stream);
      TOleContainer *container = GetOleContainer();
      // A source whose load failed earlier has content but no hosted object: the copy has none
      // either. A hosted object that cannot be copied fails the clone.
      if (Base.m_OleContainer && Base.m_OleContainer->HasObject()) {
        HRESULT hr = Base.m_OleContainer->SaveToStream(stream);
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr)) hr = container->LoadFromStream(stream);
        if (FAILED(hr)) throw CloneFailure();
      }
      SetContentType(Base.m_ContentType);
    }
    m_bAdviseSinkSet = false;
    SetContentProvided(Base.m_bContentProvided);
    m_ContentType = Base.m_ContentType;
    m_CriticalSection.reset(new TCriticalSection);
    m_ParamList->SetAt(0, L"2");
  } catch (...) {
    // No partial clone: undo the two references and let the exception end the construction.
    // The hosted object may hold the advise sink: its release must not start the teardown.
    m_bAdviseSinkSet = false;
    TOleContainer *container = m_OleContainer;
    m_OleContainer = nullptr;
    FreeContainer(container);
    InterlockedDecrement(&g_nObjects);
    Base.Release();
    throw;
  }
  Base.Release();
}

QkXOleContainerObject::~QkXOleContainerObject() {
  m_bIsDestroying = true;
  if (m_CriticalSection) m_CriticalSection->Acquire();
  // The container goes with the object, unless the Release teardown has taken it already. A reference that the
  // hosted object takes and drops while it goes must not destroy the object a second time.
  m_nRef = 1;
  m_bAdviseSinkSet = false;
  TOleContainer *container = m_OleContainer;
  m_OleContainer = nullptr;
  m_IQkXObjectNtfySink.Reset();  // first: the hosted object's last words reach no engine
  FreeContainer(container);
  if (m_lExpr) FreeExpression(m_QKJob);
  m_lExpr = 0;
  m_IQkApiWrapper.Reset();
  m_IQkBase.Reset();
  m_ParamList.reset();
  if (m_CriticalSection) m_CriticalSection->Release();
  m_CriticalSection.reset();
}

void QkXOleContainerObject::FreeExpression(LONG hJob) {
  ComPtr<IQK24> api = GetAPIWrapper();
  if (api) api->fnQkExprFree(hJob, m_lExpr);
  m_lExpr = 0;
}

// ---- IUnknown ----

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::QueryInterface(REFIID IID, void **Obj) {
  if (!Obj) return E_POINTER;
  *Obj = nullptr;
  if (QkIsEqualIID(IID, IID_IUnknown) || QkIsEqualIID(IID, IID_IAdviseSink))
    *Obj = static_cast<IAdviseSink *>(this);
  else if (QkIsEqualIID(IID, IID_IQkXObject))
    *Obj = static_cast<IQkXObject *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE QkXOleContainerObject::AddRef() { return static_cast<ULONG>(QkAddRef(m_nRef)); }

ULONG STDMETHODCALLTYPE QkXOleContainerObject::Release() {
  LONG n = QkRelease(m_nRef);
  if (n == 1 && m_bAdviseSinkSet) {
    // The one reference left is the hosted object's, through the advise connection: freeing
    // the container releases it, and with it this object. Nothing of the object is touched
    // after the free.
    TOleContainer *container = m_OleContainer;
    m_OleContainer = nullptr;
    if (container) {
      FreeContainer(container);
      return 0;
    }
  }
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// ---- IAdviseSink ----

void STDMETHODCALLTYPE QkXOleContainerObject::OnDataChange(FORMATETC *, STGMEDIUM *) {
  if (m_OleContainer) m_OleContainer->Invalidate();
  if (m_IQkXObjectNtfySink) m_IQkXObjectNtfySink->UpdateView(2, TRUE);
}

void STDMETHODCALLTYPE QkXOleContainerObject::OnViewChange(DWORD, LONG) {
  if (m_OleContainer) m_OleContainer->Invalidate();
  if (m_IQkXObjectNtfySink) m_IQkXObjectNtfySink->UpdateView(2, TRUE);
}

void STDMETHODCALLTYPE QkXOleContainerObject::OnRename(IMoniker *) {}
void STDMETHODCALLTYPE QkXOleContainerObject::OnSave() {}
void STDMETHODCALLTYPE QkXOleContainerObject::OnClose() {}

// ---- engine interfaces ----

template <class I>
ComPtr<I> QkXOleContainerObject::AskEngine() {
  ComPtr<I> result;
  if (m_IQkBase) m_IQkBase.As(&result);
  return result;
}

ComPtr<IQK24> QkXOleContainerObject::GetAPIWrapper() { return AskEngine<IQK24>(); }
ComPtr<IQkNtfySink2> QkXOleContainerObject::GetNtfySink2() { return AskEngine<IQkNtfySink2>(); }
ComPtr<IQkFont> QkXOleContainerObject::GetFont() { return AskEngine<IQkFont>(); }
ComPtr<IQkCoordinatePackage> QkXOleContainerObject::GetCoordinatePackage() { return AskEngine<IQkCoordinatePackage>(); }

// ---- identity ----

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::SetQKJob(LONG hQKJob, IQkBase *pInfo) {
  if (hQKJob == 0 && m_lExpr) FreeExpression(m_QKJob);
  m_QKJob = hQKJob;
  m_IQkBase = pInfo;
  return m_IQkBase ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetName(BSTR *pbsName) {
  return qk::ComBoundary([&] { return PutBstr(pbsName, L"OLECONT"); }, E_OUTOFMEMORY, E_OUTOFMEMORY);
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetDescr(BSTR *pbsDescr) {
  return qk::ComBoundary([&] { return PutBstr(pbsDescr, MyLoadStr(Library(), 2201)); }, E_OUTOFMEMORY, E_OUTOFMEMORY);
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetIcon(HICON *phIcon) {
  if (!phIcon) return E_POINTER;
  LONG mode = CtlGetDialogboxMode();
  LPCWSTR name = (mode & 0xF0000) == 0x10000 ? L"OLE_CONT_SAPOBJICON" : L"OLE_CONT_OBJICON";
  *phIcon = static_cast<HICON>(LoadImageW(Library(), name, IMAGE_ICON, 16, 16, LR_SHARED | LR_CREATEDIBSECTION));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::IsProjectSupported(LONG, QKBOOL8 *pbSupported) {
  if (pbSupported) *pbSupported = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::Clone(IQkXObject **QkXObject) {
  if (!QkXObject) return E_FAIL;
  QkXOleContainerObject *clone = CreateClone(*this);
  if (!clone) return E_FAIL;
  IQkXObject *previous = *QkXObject;
  *QkXObject = clone->AsQkXObject();
  clone->AddRef();
  if (previous) previous->Release();
  clone->Release();  // the construction reference
  return S_OK;
}

LONG STDMETHODCALLTYPE QkXOleContainerObject::GetErrorcode() { return 0; }

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::SetNtfySink(IQkXObjectNtfySink *pNtfySink) {
  m_IQkXObjectNtfySink = pNtfySink;
  return S_OK;
}

// ---- options ----

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::SetOption(INT_PTR nOption, INT_PTR nValue) {
  switch (nOption) {
    case 1: m_nLanguage = static_cast<LONG>(nValue); return S_OK;
    case 2: m_nDebug = static_cast<LONG>(nValue); return S_OK;
    case 3: m_nCatchWidth = static_cast<LONG>(nValue); return S_OK;
    case 6: m_nPlacement = static_cast<LONG>(nValue); return S_OK;
    case 7: m_hLibrary = static_cast<UINT_PTR>(nValue); return S_OK;
    case 13: m_hDC = nValue; return S_OK;
    default: return E_NOTIMPL;
  }
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetOption(LONG nOption, INT_PTR *pnValue) {
  auto put = [pnValue](INT_PTR v) {
    if (!pnValue) return E_POINTER;
    *pnValue = v;
    return S_OK;
  };
  switch (nOption) {
    case 4: return put(m_nUsableInCell);
    case 5: return put(m_nUsableAsObject);
    case 11: return put(673);
    case 18: return S_OK;
    case 26: return put(1);
    case 38:
      return put(reinterpret_cast<INT_PTR>(
          LoadImageW(Library(), L"OLE_CONT_RIBBON_SMALL", IMAGE_BITMAP, 16, 16, LR_SHARED | LR_CREATEDIBSECTION)));
    case 39:
      return put(reinterpret_cast<INT_PTR>(
          LoadImageW(Library(), L"OLE_CONT_RIBBON_LARGE", IMAGE_BITMAP, 32, 32, LR_SHARED | LR_CREATEDIBSECTION)));
    default: return E_NOTIMPL;
  }
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::SetOptionString(BSTR sOption, BSTR sText) {
  // Out of memory leaves the caption as it was; the answer is S_OK either way.
  qk::NoThrow([&] {
    if (FromBstr(sOption) != L"ProjectPath") return;
    std::wstring text = FromBstr(sText);
    if (text.empty()) return;
    size_t cut = text.find_last_of(L"\\:");
    std::wstring caption = cut == std::wstring::npos ? text : text.substr(cut + 1);
    TOleContainer *container = GetOleContainer();
    if (container) container->SetCaption(caption);
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetOptionString(BSTR sOption, BSTR *psText) {
  qk::NoThrow([&] {
    if (FromBstr(sOption) == L"TooltipDescr") PutBstr(psText, MyLoadStr(Library(), 2203));
  });
  return S_OK;
}

// ---- persistence ----

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetParameters(IStream *pIStream) {
  if (!pIStream) return E_POINTER;
  return qk::ComBoundary(
      [&] {
        m_ParamList->SaveToStream(pIStream);
        // The container writes its serialisation straight into the engine's stream; one that fails
        // before its first byte (an object that cannot save, or saved what a load would refuse)
        // leaves the block alone there.
        if (m_bContentProvided && m_OleContainer && m_OleContainer->HasObject()) m_OleContainer->SaveToStream(pIStream);
        return S_OK;
      },
      E_OUTOFMEMORY, E_OUTOFMEMORY);
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::SetParameters(IStream *pIStream) {
  if (!pIStream) return E_POINTER;
  // Out of memory on the way: the object keeps what was read, and the engine hears S_OK as always.
  return qk::ComBoundary(
      [&] {
        // The block is read once; one that cannot be read (no terminator within its bound, no memory)
        // is refused before anything changes, so the object keeps its settings and content.
        std::string block;
        LONGLONG nOffset = 0, nLength = 0;
        if (FAILED(TParamList::ReadBlock(pIStream, &block, &nLength))) return S_OK;
        TParamList list;
        list.LoadFromBlock(block, 1, nOffset);
        LONG version = ParamInt(list.Get(0));
        list.LoadFromBlock(block, version == 1 ? 3 : 5, nOffset);
        m_ParamList->Swap(list);
        if (version == 1) {
          SetContentType(ctObject);
          m_ParamList->SetAt(4, L"");
        } else {
          SetContentType(static_cast<TOLEContentType>(static_cast<BYTE>(ParamInt(m_ParamList->Get(3)))));
        }
        m_ParamList->SetAt(0, L"2");
        bool provided = ParamInt(m_ParamList->Get(1)) == 1;
        if (provided) {
          // A hosted object that cannot be loaded is left out.
          qk::NoThrow([&] {
            TOleContainer *container = GetOleContainer();
            if (container && nOffset < nLength) {
              // The hosted object's bytes go from the engine's stream straight into its storage.
              LARGE_INTEGER at;
              at.QuadPart = nOffset;
              if (SUCCEEDED(pIStream->Seek(at, STREAM_SEEK_SET, nullptr))) {
                SelfReference hold(Identity());
                // A loaded object replaces the previous one, whose advise connection went with it.
                if (SUCCEEDED(container->LoadFromStream(pIStream))) m_bAdviseSinkSet = false;
              }
              // Left where a read of everything after the block would leave it.
              LARGE_INTEGER zero = {};
              if (nLength <= 0x7FFFFFFF + nOffset)
                pIStream->Seek(zero, STREAM_SEEK_END, nullptr);
              else {
                at.QuadPart = nOffset + 0x7FFFFFFF;
                pIStream->Seek(at, STREAM_SEEK_SET, nullptr);
              }
            }
          });
        }
        if (m_ParamList->Count() >= 3) m_bFitToFrame = ParamInt(m_ParamList->Get(2)) == 1;
        SetContentProvided(provided);
        UpdateContent();
        return S_OK;
      },
      S_OK, S_OK);
}

// ---- content ----

TOleContainer *QkXOleContainerObject::GetOleContainer() {
  if (m_OleContainer) return m_OleContainer;
  HWND parent = StbaseParentWindow();
  if (!g_pContainers) g_pContainers = new std::vector<TOleContainer *>;
  g_pContainers->reserve(g_pContainers->size() + 1);
  TOleContainer *container = new TOleContainer(parent);
  g_pContainers->push_back(container);
  m_OleContainer = container;
  SetContainerOptions(container);
  return container;
}

void QkXOleContainerObject::SetContainerOptions(TOleContainer *Container) {
  Container->SetCtl3D(false);
  Container->SetAllowActiveDoc(false);
  Container->SetAllowInPlace(false);
  Container->SetAutoActivate(TAutoActivate::aaManual);
  Container->SetBorderStyle(TBorderStyle::bsSingle);
  Container->SetIconic(false);
  Container->SetOldStreamFormat(false);
  Container->SetSizeMode(TSizeMode::smAutoSize);
  Container->SetColor(0xFFFFFF);
  Container->SetCaption(m_sCaption);
}

void QkXOleContainerObject::SetContentType(TOLEContentType Value) {
  m_ContentType = Value;
  m_ParamList->SetAt(3, std::to_wstring(static_cast<int>(Value)));
}

std::wstring QkXOleContainerObject::GetStringContent() const {
  return m_ParamList->Count() > 4 ? m_ParamList->Get(4) : std::wstring();
}

void QkXOleContainerObject::SetStringContent(const std::wstring &Value) {
  std::wstring stored = Value;
  if (m_ContentType == ctFormula) {
    ComPtr<IQkNtfySink2> sink = GetNtfySink2();
    qk::UniqueBstr text(sink ? SysAllocStringLen(Value.data(), static_cast<UINT>(Value.size())) : nullptr);
    if (text && SUCCEEDED(sink->ConvertToGlobal(text.addressof()))) stored = FromBstr(text.get());
  }
  m_ParamList->SetAt(4, stored);
  UpdateContent();
}

void QkXOleContainerObject::SetContentProvided(bool Value) {
  m_bContentProvided = Value;
  if (Value) {
    m_ParamList->SetAt(1, L"1");
    SetViewAdviseSink(true);
  } else {
    m_ParamList->SetAt(1, L"0");
  }
}

void QkXOleContainerObject::SetViewAdviseSink(bool Enable) {
  if (!m_OleContainer) return;
  ComPtr<IOleObject> object = m_OleContainer->OleObjectInterface();
  ComPtr<IViewObject> view;
  if (!object || FAILED(object.As(&view))) return;
  SelfReference hold(Identity());  // a server may let the previous sink go before it takes the new one
  if (Enable) {
    m_bAdviseSinkSet = SUCCEEDED(view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink *>(this)));
  } else {
    m_bAdviseSinkSet = false;
    view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  }
}

void QkXOleContainerObject::ContentFromFile(const std::wstring &sFileName) {
  SelfReference hold(Identity());
  try {
    TOleContainer *container = GetOleContainer();
    // A failed creation leaves the hosted object and the content flag as they were.
    if (container && SUCCEEDED(container->CreateObjectFromFile(sFileName, false))) {
      m_bAdviseSinkSet = false;  // the previous object took its connection with it
      SetContentProvided(true);
    }
  } catch (const std::bad_alloc &) {
    // out of memory (Show and the dialog reach here too): the content stays as it was
  }
}

void QkXOleContainerObject::UpdateContent() {
  if (m_ContentType == ctFile) {
    std::wstring name = GetStringContent();
    if (FileExists(name)) ContentFromFile(name);
  } else if (m_ContentType == ctFormula) {
    ComPtr<IQK24> api = GetAPIWrapper();
    if (!api) return;
    if (m_lExpr) {
      api->fnQkExprFree(m_QKJob, m_lExpr);
      m_lExpr = 0;
    }
    std::wstring formula = GetStringContent();
    m_lExpr = api->fnQkExprParseW(m_QKJob, &formula[0], TRUE);
    std::wstring name;
    {
      qk::UniqueVariant value;
      LONG r = api->fnQkExprEvaluateVar(m_QKJob, m_lExpr, value.get(), 0);
      if (r != QK_EXPR_NO_VALUE && value->vt != VT_EMPTY && value->vt != VT_NULL) {
        qk::UniqueVariant text;
        if (SUCCEEDED(VariantChangeType(text.get(), value.get(), 0, VT_BSTR))) name = FromBstr(text->bstrVal);
      }
    }
    if (FileExists(name)) ContentFromFile(name);
  }
}

// ---- rendering, sizing, print states ----

void QkXOleContainerObject::DrawPlaceholder(HDC hDC, const RECT &frame, ComPtr<IQkFont> font) {
  qk::SavedDc saved(hDC);
  font->SetDefault();
  font->Select(hDC);
  SetTextAlign(hDC, TA_LEFT | TA_TOP);
  ULONG d = 0;
  ComPtr<IQkCoordinatePackage> coords = GetCoordinatePackage();
  if (coords) coords->ScalarSCMToUnit(&d);
  static const wchar_t kPlaceholder[] = L"<OLEObject>";
  ExtTextOutW(hDC, frame.left + static_cast<LONG>(d), frame.top + static_cast<LONG>(d), ETO_CLIPPED, &frame,
              kPlaceholder, 11, nullptr);
  font->Deselect(hDC);
  font.Reset();  // before the DC's state goes back
}

HRESULT QkXOleContainerObject::DrawContent(HDC hDC, ULONG destination) {
  SetTextAlign(hDC, TA_LEFT | TA_TOP);
  if (m_ContentType == ctFormula) {
    qk::NoThrow([&] { UpdateContent(); });  // out of memory: the object of the last resolution is drawn
  } else if (destination == 2 && m_OleContainer && m_OleContainer->Linked()) {
    ComPtr<IOleObject> linked = m_OleContainer->OleObjectInterface();
    if (linked) linked->Update();
  }
  ComPtr<IOleObject> object = m_OleContainer ? m_OleContainer->OleObjectInterface() : nullptr;
  ComPtr<IViewObject2> view2;
  ComPtr<IViewObject> view;
  if (object && FAILED(object.As(&view2))) object.As(&view);
  if (!object || (!view2 && !view)) return S_FALSE;
  SIZEL size = {0, 0};
  const DWORD aspects[2] = {DVASPECT_CONTENT, DVASPECT_ICON};
  for (DWORD aspect : aspects) {
    if (view2) view2->GetExtent(aspect, -1, nullptr, &size);
    if (size.cx == 0 || size.cy == 0) object->GetExtent(aspect, &size);
    const RECT r = FittedRect(m_rcWorkspace, size, m_bFitToFrame);
    RECTL bounds = {r.left, r.top, r.right, r.bottom};
    HRESULT hr = view2 ? view2->Draw(aspect, -1, nullptr, nullptr, hDC, hDC, &bounds, nullptr, nullptr, 0)
                       : view->Draw(aspect, -1, nullptr, nullptr, hDC, hDC, &bounds, nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) break;
  }
  m_nObjectState = destination == 1 ? 0 : 2;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::Show(HDC hDC, RECT *prcPaint, UINT_PTR, LPWSTR, LONG,
                                                      LONG nDestination, QKBOOL8) {
  if (!prcPaint) return E_POINTER;
  int oldMode = SetGraphicsMode(hDC, GM_COMPATIBLE);
  m_rcWorkspace = *prcPaint;
  HRESULT result = S_OK;
  ULONG destination = static_cast<ULONG>(nDestination);
  if (m_bContentProvided) {
    if (destination == 0) {
      result = S_FALSE;
      ComPtr<IQkFont> font;
      if (m_nPlacement == 0) font = GetFont();
      if (font) DrawPlaceholder(hDC, *prcPaint, std::move(font));
    } else if (destination == 1 || destination == 2) {
      result = DrawContent(hDC, destination);
    }
  }
  SetGraphicsMode(hDC, oldMode ? oldMode : GM_COMPATIBLE);
  return result;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetTrueRec(RECT *) { return S_OK; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetMinDimensionsSCM(QKBOOL8, SIZE *) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::GetVarSizeInfo(HDC, RECT *, LONG *, LONG *) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::AllowPageBreak() { return S_FALSE; }

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::ResetPrintState() {
  m_nObjectState = 0;
  m_CurrentPixel = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::ForceResetPrintState() {
  m_nObjectState = 0;
  m_CurrentPixel = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::PrintWaiting() { return m_nObjectState == 0 ? S_OK : S_FALSE; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::PrintUnfinished() { return m_nObjectState == 1 ? S_OK : S_FALSE; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::PrintFinished() { return m_nObjectState == 2 ? S_OK : S_FALSE; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::PrintPastFinished() { return m_nObjectState == 3 ? S_OK : S_FALSE; }

// ---- designer interaction ----

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::FirstCreation(HWND hWndParent) {
  return Edit(hWndParent, POINT{0, 0});
}

bool QkXOleContainerObject::PropertiesDialog(HWND hWnd) {
  // A bare window object stands for the designer window as the dialog's owner.
  CKPtr<CKInterfaceObject> parent = CKNew<CKInterfaceObject>();
  parent->hWindow = hWnd;
  parent->hLibrary = Library();
  const INT_PTR result = ExecuteDialog(CKNew<TOLEConfigDialog>(parent.get(), *this, Library()));
  parent.reset();
  return result != IDOK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::Edit(HWND hWnd, POINT) {
  return qk::ComBoundary(
      [&] {
        SelfReference hold(Identity());  // the engine may let the object go while the dialog runs
        return PropertiesDialog(hWnd) ? E_FAIL : S_OK;
      },
      E_FAIL, E_FAIL);
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::ClearEditPartInfo() { return S_OK; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::CanEditPart(POINT, HMENU *) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::EditPart(HWND hWnd, POINT ptMouse, ULONG nMenuID) {
  if (nMenuID == 10001 || nMenuID == 10002) Edit(hWnd, ptMouse);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::CancelEditPart() { return S_OK; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::OnDragDrop(IDataObject *, ULONG, POINT, ULONG *, QKBOOL8) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::IsSetFontSupported(QKBOOL8 *pbSupported) {
  if (pbSupported) *pbSupported = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::SetFont(LOGFONTW *, ULONG, ULONG) { return E_NOTIMPL; }

namespace {

// The frame and the point in device coordinates of hDC; the corners are not reordered.
void ToDevice(HDC hDC, const RECT &frame, POINT pt, RECT *device, POINT *devicePoint) {
  POINT corners[3] = {{frame.left, frame.top}, {frame.right, frame.bottom}, pt};
  LPtoDP(hDC, corners, 3);
  *device = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  *devicePoint = corners[2];
}

}  // namespace

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::OnObject(HDC hDC, POINT ptMouse) {
  RECT d;
  POINT p;
  ToDevice(hDC, m_rcWorkspace, ptMouse, &d, &p);
  // In 64 bits: the band's limits of 32-bit edges and catch widths (any value, INT_MAX and INT_MIN included) are
  // then exact, where 32 bits would wrap round.
  const LONGLONG c = m_nCatchWidth, x = p.x, y = p.y;
  const LONGLONG L = d.left, T = d.top, R = d.right, B = d.bottom;
  bool outer = L - c <= x && x <= R + c && T - c <= y && y <= B + c;
  bool inner = L + c < x && x < R - c && T + c < y && y < B - c;
  return outer && !inner ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::InObject(HDC hDC, POINT ptMouse) {
  RECT d;
  POINT p;
  ToDevice(hDC, m_rcWorkspace, ptMouse, &d, &p);
  return d.left <= p.x && p.x < d.right && d.top <= p.y && p.y < d.bottom ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE QkXOleContainerObject::CalcDistanceToFrame(HDC, POINT, ULONG *) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::OnMouseMove(HDC hDC, POINT ptMouse, HICON *) {
  return InObject(hDC, ptMouse);
}
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::OnMouseLButton(HDC, POINT, HWND) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::OnDeclareChartRow(BSTR) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE QkXOleContainerObject::CanCreateObjectFromType(LONG, BSTR, RECT *) { return S_FALSE; }
