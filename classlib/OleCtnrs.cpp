// TOleContainer: the control window, its client site, and creating, saving, loading and inserting the hosted object.
#include "OleCtnrs.h"

#include <oledlg.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <new>
#include <vector>

#include "ComObj.h"
#include "CompoundFile.h"
#include "WndClass.h"
#include "qkimage.h"
#include "qkown.h"
#include "qkresult.h"
#include "sttools.h"

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kContainerClass[] = L"TOleContainer";

// A new, empty compound file on memory of the system's allocator.
HRESULT NewStorage(ComPtr<ILockBytes> *lockBytes, ComPtr<IStorage> *storage) {
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, lockBytes->ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return StgCreateDocfileOnILockBytes(lockBytes->Get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                      storage->ReleaseAndGetAddressOf());
}

// Lets an object go: the site's advise connection and the view advise are dropped, the object
// is closed without saving and loses its site.
void ReleaseOleObject(ComPtr<IOleObject> &obj, DWORD connection) {
  if (!obj) return;
  if (connection) obj->Unadvise(connection);
  ComPtr<IViewObject> view;
  if (SUCCEEDED(obj.As(&view))) view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  view.Reset();
  obj->Close(OLECLOSE_NOSAVE);
  obj->SetClientSite(nullptr);
  obj.Reset();
}

// The module's file name without folder and extension, worked out once; needs no allocation.
const wchar_t *ApplicationTitleText() {
  static wchar_t title[MAX_PATH + 1];
  if (title[0]) return title;
  wchar_t path[MAX_PATH + 1] = L"";
  DWORD n = GetModuleFileNameW(qk::ThisModule(), path, MAX_PATH);
  path[n < MAX_PATH ? n : 0] = 0;
  const wchar_t *name = path;
  for (const wchar_t *p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
  wcsncpy(title, name, MAX_PATH);
  wchar_t *dot = wcsrchr(title, L'.');
  if (dot && dot != title) *dot = 0;
  return title;
}

// The stream's current position and its end; the position is left where it was. False when either seek fails
// (the position may then have moved).
bool StreamSpan(IStream *stream, ULARGE_INTEGER *position, ULARGE_INTEGER *end) {
  LARGE_INTEGER zero = {};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, position)) || FAILED(stream->Seek(zero, STREAM_SEEK_END, end)))
    return false;
  LARGE_INTEGER back;
  back.QuadPart = static_cast<LONGLONG>(position->QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  return true;
}

// Reads n bytes, looping on short reads (a stream may deliver fewer bytes than asked); *got is what arrived
// before the stream ran dry or failed.
HRESULT ReadFully(IStream *stream, void *out, ULONG n, ULONG *got) {
  *got = 0;
  while (*got < n) {
    ULONG piece = 0;
    HRESULT hr = stream->Read(static_cast<BYTE *>(out) + *got, n - *got, &piece);
    if (FAILED(hr)) return hr;
    if (piece == 0 || piece > n - *got) break;
    *got += piece;
  }
  return S_OK;
}

// A new OLE object in storage, drawn in aspect (an iconic one with its format): from file when one is named,
// else of the class. E_UNEXPECTED when the call succeeds without giving an object.
HRESULT NewOleObject(REFCLSID clsid, const wchar_t *file, DWORD aspect, IOleClientSite *site, IStorage *storage,
                     ComPtr<IOleObject> *obj) {
  FORMATETC format = {0, nullptr, aspect, -1, TYMED_NULL};
  FORMATETC *render = aspect == DVASPECT_ICON ? &format : nullptr;
  void **out = IID_PPV_ARGS_Helper(obj->ReleaseAndGetAddressOf());
  HRESULT hr = file ? OleCreateFromFile(CLSID_NULL, file, IID_IOleObject, OLERENDER_DRAW, render, site, storage, out)
                    : OleCreate(clsid, IID_IOleObject, OLERENDER_DRAW, render, site, storage, out);
  return SUCCEEDED(hr) && !*obj ? E_UNEXPECTED : hr;
}

}  // namespace

// The container's client site, also the advise sink it registers with IOleObject::Advise.
// It lives as long as anybody holds it; the container detaches itself when it goes.
class TOleClientSite final : public IOleClientSite, public IAdviseSink {
 public:
  explicit TOleClientSite(TOleContainer *container) : m_pContainer(container) {}
  void Detach() { m_pContainer = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
      *ppv = static_cast<IOleClientSite *>(this);
    else if (IsEqualIID(riid, IID_IAdviseSink))
      *ppv = static_cast<IAdviseSink *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_nRef)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&m_nRef);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return m_pContainer ? m_pContainer->SaveObject() : E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **ppmk) override {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer **ppContainer) override {
    if (ppContainer) *ppContainer = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override {
    if (m_pContainer) m_pContainer->Invalidate();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IAdviseSink
  void STDMETHODCALLTYPE OnDataChange(FORMATETC *, STGMEDIUM *) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {
    if (m_pContainer) m_pContainer->Invalidate();
  }
  void STDMETHODCALLTYPE OnRename(IMoniker *) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {
    if (m_pContainer) m_pContainer->Invalidate();
  }

 private:
  ~TOleClientSite() = default;
  volatile LONG m_nRef = 1;
  TOleContainer *m_pContainer;
};

// ---- the control window ----

TOleContainer::TOleContainer(HWND hParent) : m_Site() {
  m_Site = QkAdopt(new TOleClientSite(this));
  HINSTANCE hModule = qk::ThisModule();
  RegisterModuleClass(hModule, kContainerClass, WndProc, CS_DBLCLKS);
  m_hWnd = CreateWindowExW(WS_EX_CLIENTEDGE, kContainerClass, L"", WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS, 0, 0, 100,
                           100, hParent, nullptr, hModule, this);
}

TOleContainer::~TOleContainer() {
  DestroyObject();
  m_Site->Detach();
  m_Site.Reset();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

LRESULT CALLBACK TOleContainer::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TOleContainer *self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<TOleContainer *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->m_hWnd = hwnd;
  } else {
    self = reinterpret_cast<TOleContainer *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;  // also when the parent window takes the control with it
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->HandleMessage(msg, wParam, lParam);
}

LRESULT TOleContainer::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: return 1;  // WM_PAINT fills the whole client area
    case WM_PAINT: Paint(); return 0;
    case WM_LBUTTONDBLCLK:
      if (m_AutoActivate == TAutoActivate::aaDoubleClick) DoVerb(OLEIVERB_PRIMARY);
      return 0;
    case WM_SETFOCUS:
      if (m_AutoActivate == TAutoActivate::aaGetFocus) DoVerb(OLEIVERB_PRIMARY);
      return 0;
    default: return DefWindowProcW(m_hWnd, msg, wParam, lParam);
  }
}

void TOleContainer::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(m_hWnd, &client);
  if (qk::UniqueBrush brush(CreateSolidBrush(m_Color)); brush) FillRect(dc, &client, brush.get());
  if (m_OleObject) OleDraw(m_OleObject.Get(), m_dwDrawAspect, dc, &client);
  EndPaint(m_hWnd, &ps);
}

void TOleContainer::ApplyStyle() {
  if (!m_hWnd) return;
  LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  LONG_PTR exStyle = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  bool single = m_BorderStyle == TBorderStyle::bsSingle;
  style = single && !m_bCtl3D ? style | WS_BORDER : style & ~static_cast<LONG_PTR>(WS_BORDER);
  exStyle = single && m_bCtl3D ? exStyle | WS_EX_CLIENTEDGE : exStyle & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, style);
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle);
  SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TOleContainer::AutoSize() {
  if (!m_hWnd || !m_OleObject || m_SizeMode != TSizeMode::smAutoSize) return;
  SIZEL himetric = {0, 0};
  if (FAILED(m_OleObject->GetExtent(m_dwDrawAspect, &himetric)) || himetric.cx <= 0 || himetric.cy <= 0) return;
  int dpiX = 96, dpiY = 96;
  if (qk::WindowDc screen(nullptr); screen) {
    dpiX = GetDeviceCaps(screen.get(), LOGPIXELSX);
    dpiY = GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  RECT r = {0, 0, MulDiv(himetric.cx, dpiX, 2540), MulDiv(himetric.cy, dpiY, 2540)};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)));
  SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- settings ----

void TOleContainer::SetCtl3D(bool value) {
  m_bCtl3D = value;
  ApplyStyle();
}

void TOleContainer::SetBorderStyle(TBorderStyle value) {
  m_BorderStyle = value;
  ApplyStyle();
}

void TOleContainer::SetIconic(bool value) {
  m_bIconic = value;
  if (!m_OleObject) return;
  m_dwDrawAspect = value ? DVASPECT_ICON : DVASPECT_CONTENT;
  AutoSize();
  Invalidate();
}

void TOleContainer::SetSizeMode(TSizeMode value) {
  m_SizeMode = value;
  AutoSize();
}

void TOleContainer::SetColor(COLORREF value) {
  m_Color = value;
  Invalidate();
}

void TOleContainer::SetCaption(const std::wstring &value) {
  m_sCaption = value;
  if (m_hWnd) SetWindowTextW(m_hWnd, m_sCaption.c_str());
  if (m_OleObject) m_OleObject->SetHostNames(ApplicationTitleText(), m_sCaption.c_str());
}

std::wstring TOleContainer::ApplicationTitle() { return ApplicationTitleText(); }

void TOleContainer::UnregisterWindowClass() { UnregisterClassW(kContainerClass, qk::ThisModule()); }

// ---- the hosted object ----

void TOleContainer::InstallObject(IOleObject *obj, ILockBytes *lockBytes, IStorage *storage, DWORD aspect) {
  // The new object is in place before the old one goes: whatever the old one's release sets
  // off finds a consistent container.
  ComPtr<IOleObject> old;
  old.Swap(m_OleObject);
  DWORD oldConnection = m_dwConnection;
  ComPtr<ILockBytes> oldLockBytes = m_LockBytes;
  ComPtr<IStorage> oldStorage = m_Storage;

  m_OleObject = obj;
  m_LockBytes = lockBytes;
  m_Storage = storage;
  m_dwDrawAspect = aspect;
  m_dwConnection = 0;
  OleSetContainedObject(obj, TRUE);
  obj->SetHostNames(ApplicationTitleText(), m_sCaption.c_str());
  ComPtr<IAdviseSink> sink;
  if (SUCCEEDED(m_Site.As(&sink)) && FAILED(obj->Advise(sink.Get(), &m_dwConnection))) m_dwConnection = 0;

  ReleaseOleObject(old, oldConnection);
  oldStorage.Reset();
  oldLockBytes.Reset();
  AutoSize();
  Invalidate();
}

void TOleContainer::DestroyObject() {
  ComPtr<IOleObject> old;
  old.Swap(m_OleObject);
  DWORD connection = m_dwConnection;
  m_dwConnection = 0;
  ReleaseOleObject(old, connection);
  m_Storage.Reset();
  m_LockBytes.Reset();
  Invalidate();
}

HRESULT TOleContainer::CreateObjectFromFile(const std::wstring &sFileName, bool bIconic) {
  return CreateAndInstall(CLSID_NULL, sFileName.c_str(), bIconic);
}

HRESULT TOleContainer::CreateObject(REFCLSID clsid, bool bIconic) { return CreateAndInstall(clsid, nullptr, bIconic); }

HRESULT TOleContainer::CreateAndInstall(REFCLSID clsid, const wchar_t *file, bool bIconic) {
  ComPtr<ILockBytes> lockBytes;
  ComPtr<IStorage> storage;
  HRESULT hr = NewStorage(&lockBytes, &storage);
  if (FAILED(hr)) return hr;
  DWORD aspect = bIconic ? DVASPECT_ICON : DVASPECT_CONTENT;
  ComPtr<IOleObject> obj;
  ComPtr<IOleClientSite> site;
  m_Site.As(&site);
  hr = NewOleObject(clsid, file, aspect, site.Get(), storage.Get(), &obj);
  if (FAILED(hr)) return hr;
  m_bIconic = bIconic;
  InstallObject(obj.Get(), lockBytes.Get(), storage.Get(), aspect);
  return S_OK;
}

HRESULT TOleContainer::SaveObject() {
  if (!m_OleObject || !m_Storage) return OLE_E_BLANK;
  ComPtr<IPersistStorage> persist;
  RETURN_IF_FAILED(m_OleObject.As(&persist));
  HRESULT hr = OleSave(persist.Get(), m_Storage.Get(), TRUE);
  persist->SaveCompleted(nullptr);
  RETURN_IF_FAILED(hr);
  return m_Storage->Commit(STGC_DEFAULT);
}

HRESULT TOleContainer::SaveToStream(IStream *pStream) {
  if (!pStream) return E_POINTER;
  if (m_bOldStreamFormat) return E_NOTIMPL;
  HRESULT hr = SaveObject();
  if (FAILED(hr)) return hr;
  STATSTG stat = {};
  hr = m_LockBytes->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  if (stat.cbSize.QuadPart > 0x7FFFFFFFull - 12) return STG_E_MEDIUMFULL;
  const DWORD header[3] = {kOleContainerSignature, m_dwDrawAspect, static_cast<DWORD>(stat.cbSize.QuadPart)};
  HGLOBAL global = nullptr;
  hr = GetHGlobalFromILockBytes(m_LockBytes.Get(), &global);
  if (FAILED(hr)) return hr;
  qk::GlobalLockGuard lock(global);
  const BYTE *data = static_cast<const BYTE *>(lock.get());
  if (!data || GlobalSize(global) < header[2]) return E_OUTOFMEMORY;
  // Nothing is stored that a load would refuse: the platform may have saved what it cannot read back.
  RETURN_IF_FAILED(VerifyCompoundFile(data, header[2]));

  // Room for all of it first: a stream on memory then does not grow at every write.
  ULARGE_INTEGER position = {}, end = {};
  if (StreamSpan(pStream, &position, &end)) {
    ULARGE_INTEGER needed;
    needed.QuadPart = position.QuadPart + sizeof header + stat.cbSize.QuadPart;
    if (needed.QuadPart > end.QuadPart) pStream->SetSize(needed);
  }
  ULONG written = 0;
  RETURN_IF_FAILED(pStream->Write(header, sizeof header, &written));
  RETURN_HR_IF(STG_E_MEDIUMFULL, written != sizeof header);
  RETURN_IF_FAILED(pStream->Write(data, header[2], &written));
  RETURN_HR_IF(STG_E_MEDIUMFULL, written != header[2]);
  return S_OK;
}

HRESULT TOleContainer::LoadFromStream(IStream *pStream) {
  if (!pStream) return E_POINTER;
  if (m_bOldStreamFormat) return E_NOTIMPL;
  DWORD header[3] = {0, 0, 0};
  ULONG got = 0;
  HRESULT hr = ReadFully(pStream, header, sizeof header, &got);
  if (FAILED(hr)) return hr;
  if (got != sizeof header) return STG_E_READFAULT;
  if (header[0] != kOleContainerSignature || header[2] == 0) return STG_E_INVALIDHEADER;
  const DWORD size = header[2];
  if (size > 0x7FFFFFFFu - 12) return STG_E_READFAULT;

  // The byte count must fit in what the stream still holds; nothing is read beyond it.
  ULARGE_INTEGER position = {}, end = {};
  if (!StreamSpan(pStream, &position, &end)) return STG_E_SEEKERROR;
  if (end.QuadPart < position.QuadPart || end.QuadPart - position.QuadPart < size) return STG_E_READFAULT;

  // The stored bytes are read once, into the block the storage then works on in place.
  qk::UniqueHGlobal global(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!global) return E_OUTOFMEMORY;
  {
    qk::GlobalLockGuard lock(global.get());
    BYTE *data = static_cast<BYTE *>(lock.get());
    if (!data) return E_OUTOFMEMORY;
    RETURN_IF_FAILED(ReadFully(pStream, data, size, &got));
    RETURN_HR_IF(STG_E_READFAULT, got != size);
    RETURN_IF_FAILED(CheckCompoundFile(data, size));
  }
  ComPtr<ILockBytes> lockBytes;
  ComPtr<IStorage> storage;
  RETURN_IF_FAILED(OpenCompoundFile(global.release(), lockBytes.GetAddressOf(), storage.GetAddressOf()));
  ComPtr<IOleObject> obj;
  ComPtr<IOleClientSite> site;
  m_Site.As(&site);
  hr = OleLoad(storage.Get(), IID_IOleObject, site.Get(), IID_PPV_ARGS_Helper(obj.GetAddressOf()));
  if (FAILED(hr)) return hr;
  if (!obj) return E_UNEXPECTED;
  InstallObject(obj.Get(), lockBytes.Get(), storage.Get(), header[1]);
  return S_OK;
}

namespace {

// Windows created on this thread while an Insert Object entry runs: a dialog that came up creates at least one.
thread_local int t_windowsCreated = 0;

LRESULT CALLBACK CountCreations(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) ++t_windowsCreated;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

UINT QkInsertObjectDialog(OLEUIINSERTOBJECTW &io, QkInsertObjectW wide, QkInsertObjectA ansi, bool *usedAnsi) {
  if (usedAnsi) *usedAnsi = false;
  const int before = t_windowsCreated;
  UINT result;
  DWORD error;
  bool hooked;
  {
    qk::UniqueHook hook(SetWindowsHookExW(WH_CBT, CountCreations, nullptr, GetCurrentThreadId()));
    hooked = static_cast<bool>(hook);
    SetLastError(ERROR_SUCCESS);
    result = wide(&io);
    error = GetLastError();
  }
  const bool cameUp = t_windowsCreated != before;
  // A user's cancel or an error has a dialog behind it or a result of its own; an entry that is not implemented
  // returns at once, without a window, with OLEUI_FALSE or the error that says so (Wine's: both). Without the
  // hook's word on windows, only both together count.
  const bool stubAnswer = result == OLEUI_FALSE || error == ERROR_CALL_NOT_IMPLEMENTED;
  const bool notImplemented =
      result != OLEUI_OK &&
      (hooked ? !cameUp && stubAnswer : result == OLEUI_FALSE && error == ERROR_CALL_NOT_IMPLEMENTED);
  if (!notImplemented || !ansi) return result;

  // The ANSI form: the file name goes through the ANSI code page and a MAX_PATH buffer.
  char file[MAX_PATH + 1] = "";
  if (io.lpszFile && io.cchFile) {
    int n = WideCharToMultiByte(CP_ACP, 0, io.lpszFile, -1, file, MAX_PATH, nullptr, nullptr);
    if (n <= 0) file[0] = 0;
  }
  OLEUIINSERTOBJECTA a = {};
  a.cbStruct = sizeof a;
  a.dwFlags = io.dwFlags;
  a.hWndOwner = io.hWndOwner;
  a.lpfnHook = io.lpfnHook;
  a.lCustData = io.lCustData;
  a.hInstance = io.hInstance;
  a.hResource = io.hResource;
  a.clsid = io.clsid;
  a.lpszFile = file;
  a.cchFile = MAX_PATH;
  a.cClsidExclude = io.cClsidExclude;
  a.lpClsidExclude = io.lpClsidExclude;
  a.iid = io.iid;
  a.oleRender = io.oleRender;
  a.lpFormatEtc = io.lpFormatEtc;
  a.lpIOleClientSite = io.lpIOleClientSite;
  a.lpIStorage = io.lpIStorage;
  a.ppvObj = io.ppvObj;
  a.sc = io.sc;
  a.hMetaPict = io.hMetaPict;
  if (usedAnsi) *usedAnsi = true;
  result = ansi(&a);
  io.dwFlags = a.dwFlags;
  io.clsid = a.clsid;
  io.sc = a.sc;
  io.hMetaPict = a.hMetaPict;
  if (io.lpszFile && io.cchFile) {
    int n = MultiByteToWideChar(CP_ACP, 0, file, -1, io.lpszFile, static_cast<int>(io.cchFile));
    if (n <= 0) io.lpszFile[0] = 0;
  }
  return result;
}

bool TOleContainer::InsertObjectDialog(HWND hOwner) {
  ComPtr<ILockBytes> lockBytes;
  ComPtr<IStorage> storage;
  if (FAILED(NewStorage(&lockBytes, &storage))) return false;
  ComPtr<IOleClientSite> site;
  m_Site.As(&site);
  // Room for a long name (beyond MAX_PATH, through the \\?\ form).
  std::vector<wchar_t> file(32768, L'\0');
  IOleObject *created = nullptr;
  OLEUIINSERTOBJECTW io = {};
  io.cbStruct = sizeof io;
  io.dwFlags = IOF_SELECTCREATENEW | IOF_DISABLELINK | IOF_CREATENEWOBJECT | IOF_CREATEFILEOBJECT |
               (m_bIconic ? IOF_CHECKDISPLAYASICON : IOF_DISABLEDISPLAYASICON);
  io.hWndOwner = hOwner;
  io.lpszFile = file.data();
  io.cchFile = static_cast<UINT>(file.size());
  io.iid = IID_IOleObject;
  io.oleRender = OLERENDER_DRAW;
  io.lpIOleClientSite = site.Get();
  io.lpIStorage = storage.Get();
  io.ppvObj = IID_PPV_ARGS_Helper(&created);
  UINT result = QkInsertObjectDialog(io, OleUIInsertObjectW, OleUIInsertObjectA, nullptr);
  ComPtr<IOleObject> obj = QkAdopt(created);
  if (result != OLEUI_OK) return false;

  bool iconic = (io.dwFlags & IOF_CHECKDISPLAYASICON) != 0;
  DWORD aspect = iconic ? DVASPECT_ICON : DVASPECT_CONTENT;
  if (!obj) {
    // The dialog only chose; the container creates the object itself.
    const bool fromFile = (io.dwFlags & IOF_SELECTCREATEFROMFILE) != 0;
    file.back() = L'\0';
    if (FAILED(NewOleObject(io.clsid, fromFile ? file.data() : nullptr, aspect, site.Get(), storage.Get(), &obj)))
      obj.Reset();
  }
  if (!obj) {
    DestroyObject();
    return true;
  }
  m_bIconic = iconic;
  InstallObject(obj.Get(), lockBytes.Get(), storage.Get(), aspect);
  return true;
}

HRESULT TOleContainer::DoVerb(LONG nVerb) {
  if (!m_OleObject) return OLE_E_BLANK;
  ComPtr<IOleObject> obj = m_OleObject;  // the verb may replace or free the hosted object
  HRESULT hr = OleRun(obj.Get());
  if (FAILED(hr)) return hr;
  RECT client = {0, 0, 0, 0};
  if (m_hWnd) GetClientRect(m_hWnd, &client);
  ComPtr<IOleClientSite> site;
  m_Site.As(&site);
  return obj->DoVerb(nVerb, nullptr, site.Get(), 0, m_hWnd, &client);
}

bool TOleContainer::Linked() const {
  if (!m_OleObject) return false;
  ComPtr<IOleLink> link;
  return SUCCEEDED(m_OleObject.As(&link));
}

void TOleContainer::Invalidate() {
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}
