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
#include "qkown.h"
#include "sttools.h"

using Microsoft::WRL::ComPtr;

namespace {

const wchar_t kContainerClass[] = L"TOleContainer";

HINSTANCE ThisModule() {
  HMODULE h = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &h);
  return h;
}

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
  DWORD n = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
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

// A new OLE object in storage, drawn in aspect (an iconic one with its format): from file when one is named,
// else of the class. E_UNEXPECTED when the call succeeds without giving an object.
HRESULT NewOleObject(REFCLSID clsid, const wchar_t *file, DWORD aspect, IOleClientSite *site, IStorage *storage,
                     ComPtr<IOleObject> *obj) {
  FORMATETC format = {0, nullptr, aspect, -1, TYMED_NULL};
  FORMATETC *render = aspect == DVASPECT_ICON ? &format : nullptr;
  void **out = reinterpret_cast<void **>(obj->ReleaseAndGetAddressOf());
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

// ---- reading a stored compound file ----

namespace {

constexpr DWORD kEndOfChain = 0xFFFFFFFE;
constexpr DWORD kNoEntry = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr size_t kMiniSectorSize = 64;
constexpr DWORD kMiniStreamCutoff = 4096;
constexpr int kMaxStorageDepth = 64;
const BYTE kDocfileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : BYTE { kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

// A compound file in memory, read with every index checked against what the data holds.
class DocfileReader {
 public:
  DocfileReader(const BYTE *data, size_t size) : data_(data), size_(size) {}

  // Header, sector tables, directory and mini stream.
  bool Open() {
    if (!data_ || size_ < kHeaderSize || std::memcmp(data_, kDocfileSignature, 8) != 0) return false;
    WORD major = Word(0x1A), order = Word(0x1C), shift = Word(0x1E), miniShift = Word(0x20);
    if (order != 0xFFFE || miniShift != 6 || Dword(0x38) != kMiniStreamCutoff) return false;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
    v3_ = major == 3;
    sectorSize_ = size_t(1) << shift;
    sectorCount_ = size_ > sectorSize_ ? (size_ - sectorSize_) / sectorSize_ : 0;
    used_.assign(sectorCount_, false);
    return ReadFat() && ReadDirectory() && ReadMiniStream();
  }

  // Copies the root's class, state bits and every storage and stream below it into root.
  HRESULT CopyTo(IStorage *root) {
    reached_.assign(entryCount_, false);
    reached_[0] = true;
    HRESULT hr = root->SetClass(EntryClass(0));
    if (SUCCEEDED(hr)) {
      root->SetStateBits(EntryDword(0, 0x60), 0xFFFFFFFF);  // not every storage keeps them
      hr = CopyChildren(EntryDword(0, 0x4C), root, 0);
    }
    return hr;
  }

 private:
  // Reads of the file itself; the callers keep the offsets inside the data.
  WORD Word(size_t at) const { return static_cast<WORD>(data_[at] | data_[at + 1] << 8); }
  DWORD Dword(size_t at) const { return Word(at) | static_cast<DWORD>(Word(at + 2)) << 16; }
  const BYTE *Sector(DWORD id) const { return data_ + (static_cast<size_t>(id) + 1) * sectorSize_; }
  DWORD SectorDword(DWORD id, size_t index) const {
    const BYTE *p = Sector(id) + index * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
  }

  // Takes a sector for one purpose; a sector out of range or taken before means damage.
  bool Take(DWORD id) {
    if (id >= sectorCount_ || used_[id]) return false;
    used_[id] = true;
    return true;
  }

  bool ReadFat() {
    const DWORD fatSectors = Dword(0x2C);
    if (fatSectors == 0 || fatSectors > sectorCount_) return false;
    std::vector<DWORD> ids;
    ids.reserve(fatSectors);
    for (size_t i = 0; i < 109 && ids.size() < fatSectors; ++i) ids.push_back(Dword(0x4C + 4 * i));
    const size_t perDifat = sectorSize_ / 4 - 1;
    DWORD difat = Dword(0x44);
    for (DWORD n = Dword(0x48); ids.size() < fatSectors; --n) {
      if (n == 0 || !Take(difat)) return false;
      for (size_t i = 0; i < perDifat && ids.size() < fatSectors; ++i) ids.push_back(SectorDword(difat, i));
      difat = SectorDword(difat, perDifat);
    }
    const size_t perSector = sectorSize_ / 4;
    fat_.reserve(ids.size() * perSector);
    for (DWORD id : ids) {
      if (!Take(id)) return false;
      for (size_t i = 0; i < perSector; ++i) fat_.push_back(SectorDword(id, i));
    }
    return true;
  }

  // Follows a chain of the table from start; every unit is taken once.
  bool Chain(DWORD start, const std::vector<DWORD> &table, std::vector<bool> &taken, std::vector<DWORD> *units) {
    for (DWORD id = start; id != kEndOfChain; id = table[id]) {
      if (id >= taken.size() || id >= table.size() || taken[id]) return false;
      taken[id] = true;
      units->push_back(id);
    }
    return true;
  }

  bool ReadDirectory() {
    std::vector<DWORD> sectors;
    if (!Chain(Dword(0x30), fat_, used_, &sectors) || sectors.empty()) return false;
    directory_.reserve(sectors.size() * sectorSize_);
    for (DWORD id : sectors) directory_.insert(directory_.end(), Sector(id), Sector(id) + sectorSize_);
    entryCount_ = directory_.size() / kEntrySize;
    return entryCount_ > 0 && directory_[0x42] == kTypeRoot;
  }

  bool ReadMiniStream() {
    std::vector<DWORD> sectors;
    DWORD first = Dword(0x3C);
    if (first != kEndOfChain && !Chain(first, fat_, used_, &sectors)) return false;
    const size_t perSector = sectorSize_ / 4;
    miniFat_.reserve(sectors.size() * perSector);
    for (DWORD id : sectors)
      for (size_t i = 0; i < perSector; ++i) miniFat_.push_back(SectorDword(id, i));
    ULONGLONG size = EntrySize(0);
    if (size == 0) return true;
    if (size > size_) return false;
    sectors.clear();
    if (!Chain(EntryStart(0), fat_, used_, &sectors) || sectors.size() * sectorSize_ < size) return false;
    miniStream_.reserve(static_cast<size_t>(size));
    for (DWORD id : sectors) {
      size_t n = std::min(sectorSize_, static_cast<size_t>(size) - miniStream_.size());
      miniStream_.insert(miniStream_.end(), Sector(id), Sector(id) + n);
    }
    miniUsed_.assign(miniStream_.size() / kMiniSectorSize, false);
    return true;
  }

  size_t EntryOffset(DWORD i) const { return static_cast<size_t>(i) * kEntrySize; }
  const BYTE *Entry(DWORD i) const { return directory_.data() + EntryOffset(i); }
  DWORD EntryDword(DWORD i, size_t at) const {
    const BYTE *p = Entry(i) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
  }
  DWORD EntryStart(DWORD i) const { return EntryDword(i, 0x74); }
  // Version 3 files keep only the low 32 bits of a stream size.
  ULONGLONG EntrySize(DWORD i) const {
    return EntryDword(i, 0x78) | (v3_ ? 0 : static_cast<ULONGLONG>(EntryDword(i, 0x7C)) << 32);
  }
  CLSID EntryClass(DWORD i) const {
    CLSID clsid;
    std::memcpy(&clsid, Entry(i) + 0x50, sizeof clsid);
    return clsid;
  }
  bool EntryName(DWORD i, std::wstring *name) const {
    WORD bytes = static_cast<WORD>(Entry(i)[0x40] | Entry(i)[0x41] << 8);
    if (bytes < 4 || bytes > 64 || bytes % 2) return false;
    name->clear();
    for (size_t c = 0; c + 1 < bytes / 2u; ++c) {
      wchar_t ch = static_cast<wchar_t>(Entry(i)[2 * c] | Entry(i)[2 * c + 1] << 8);
      if (ch == 0) return false;
      name->push_back(ch);
    }
    return true;
  }

  // The data of stream entry i: from the mini stream below the cutoff, else from the sectors.
  bool StreamData(DWORD i, std::vector<BYTE> *out) {
    ULONGLONG size = EntrySize(i);
    if (size == 0) return true;
    if (size > size_) return false;
    std::vector<DWORD> units;
    out->reserve(static_cast<size_t>(size));
    if (size < kMiniStreamCutoff) {
      if (!Chain(EntryStart(i), miniFat_, miniUsed_, &units) || units.size() * kMiniSectorSize < size) return false;
      for (DWORD id : units) {
        size_t n = std::min(kMiniSectorSize, static_cast<size_t>(size) - out->size());
        const BYTE *p = miniStream_.data() + static_cast<size_t>(id) * kMiniSectorSize;
        out->insert(out->end(), p, p + n);
      }
    } else {
      if (!Chain(EntryStart(i), fat_, used_, &units) || units.size() * sectorSize_ < size) return false;
      for (DWORD id : units) {
        size_t n = std::min(sectorSize_, static_cast<size_t>(size) - out->size());
        out->insert(out->end(), Sector(id), Sector(id) + n);
      }
    }
    return true;
  }

  // The siblings' tree below a storage, walked with a stack of its own; each entry is reached
  // once in the whole file.
  HRESULT CopyChildren(DWORD first, IStorage *target, int depth) {
    if (depth > kMaxStorageDepth) return STG_E_DOCFILECORRUPT;
    std::vector<DWORD> pending;
    if (first != kNoEntry) pending.push_back(first);
    while (!pending.empty()) {
      DWORD i = pending.back();
      pending.pop_back();
      if (i >= entryCount_ || reached_[i]) return STG_E_DOCFILECORRUPT;
      reached_[i] = true;
      for (size_t link : {size_t(0x44), size_t(0x48)}) {
        DWORD sibling = EntryDword(i, link);
        if (sibling != kNoEntry) pending.push_back(sibling);
      }
      std::wstring name;
      if (!EntryName(i, &name)) return STG_E_DOCFILECORRUPT;
      HRESULT hr;
      switch (Entry(i)[0x42]) {
        case kTypeStream: hr = CopyStream(i, name, target); break;
        case kTypeStorage: hr = CopyStorage(i, name, target, depth); break;
        default: hr = STG_E_DOCFILECORRUPT; break;
      }
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT CopyStream(DWORD i, const std::wstring &name, IStorage *target) {
    std::vector<BYTE> data;
    if (!StreamData(i, &data)) return STG_E_DOCFILECORRUPT;
    ComPtr<IStream> stream;
    HRESULT hr = target->CreateStream(name.c_str(), STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(hr) || data.empty()) return hr;
    ULARGE_INTEGER size;
    size.QuadPart = data.size();
    stream->SetSize(size);
    ULONG written = 0;
    hr = stream->Write(data.data(), static_cast<ULONG>(data.size()), &written);
    return SUCCEEDED(hr) && written != data.size() ? STG_E_MEDIUMFULL : hr;
  }

  HRESULT CopyStorage(DWORD i, const std::wstring &name, IStorage *target, int depth) {
    ComPtr<IStorage> storage;
    HRESULT hr = target->CreateStorage(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &storage);
    if (SUCCEEDED(hr)) hr = storage->SetClass(EntryClass(i));
    if (SUCCEEDED(hr)) {
      storage->SetStateBits(EntryDword(i, 0x60), 0xFFFFFFFF);
      hr = CopyChildren(EntryDword(i, 0x4C), storage.Get(), depth + 1);
    }
    if (SUCCEEDED(hr)) hr = storage->Commit(STGC_DEFAULT);
    return hr;
  }

  const BYTE *data_;
  size_t size_;
  bool v3_ = true;
  size_t sectorSize_ = 512;
  size_t sectorCount_ = 0;
  std::vector<bool> used_;  // sectors taken by a table, the directory or a chain
  std::vector<DWORD> fat_;
  std::vector<BYTE> directory_;
  size_t entryCount_ = 0;
  std::vector<DWORD> miniFat_;
  std::vector<BYTE> miniStream_;
  std::vector<bool> miniUsed_;  // mini sectors taken by a chain
  std::vector<bool> reached_;   // directory entries reached by the walk
};

}  // namespace

HRESULT CopyCompoundFile(const BYTE *data, size_t size, ILockBytes **ppLockBytes, IStorage **ppStorage) {
  if (!ppLockBytes || !ppStorage) return E_POINTER;
  *ppLockBytes = nullptr;
  *ppStorage = nullptr;
  try {
    DocfileReader reader(data, size);
    if (!reader.Open()) return STG_E_DOCFILECORRUPT;
    ComPtr<ILockBytes> lockBytes;
    ComPtr<IStorage> storage;
    HRESULT hr = NewStorage(&lockBytes, &storage);
    if (SUCCEEDED(hr)) hr = reader.CopyTo(storage.Get());
    if (SUCCEEDED(hr)) hr = storage->Commit(STGC_DEFAULT);
    if (FAILED(hr)) return hr;
    *ppLockBytes = lockBytes.Detach();
    *ppStorage = storage.Detach();
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

// ---- the control window ----

TOleContainer::TOleContainer(HWND hParent) : m_Site() {
  m_Site = QkAdopt(new TOleClientSite(this));
  HINSTANCE hModule = ThisModule();
  WNDCLASSW wc = {};
  if (!GetClassInfoW(hModule, kContainerClass, &wc)) {
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hModule;
    wc.lpszClassName = kContainerClass;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&wc);
  }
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
  HBRUSH brush = CreateSolidBrush(m_Color);
  if (brush) {
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  }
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
  HDC screen = GetDC(nullptr);
  int dpiX = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  int dpiY = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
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
  HRESULT hr = m_OleObject.As(&persist);
  if (FAILED(hr)) return hr;
  hr = OleSave(persist.Get(), m_Storage.Get(), TRUE);
  persist->SaveCompleted(nullptr);
  if (SUCCEEDED(hr)) hr = m_Storage->Commit(STGC_DEFAULT);
  return hr;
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

  // Room for all of it first: a stream on memory then does not grow at every write.
  ULARGE_INTEGER position = {}, end = {};
  if (StreamSpan(pStream, &position, &end)) {
    ULARGE_INTEGER needed;
    needed.QuadPart = position.QuadPart + sizeof header + stat.cbSize.QuadPart;
    if (needed.QuadPart > end.QuadPart) pStream->SetSize(needed);
  }

  ULONG written = 0;
  hr = pStream->Write(header, sizeof header, &written);
  if (FAILED(hr)) return hr;
  if (written != sizeof header) return STG_E_MEDIUMFULL;
  const void *data = GlobalLock(global);
  if (!data) return E_OUTOFMEMORY;
  hr = pStream->Write(data, header[2], &written);
  GlobalUnlock(global);
  if (SUCCEEDED(hr) && written != header[2]) hr = STG_E_MEDIUMFULL;
  return hr;
}

HRESULT TOleContainer::LoadFromStream(IStream *pStream) {
  if (!pStream) return E_POINTER;
  if (m_bOldStreamFormat) return E_NOTIMPL;
  DWORD header[3] = {0, 0, 0};
  ULONG got = 0;
  HRESULT hr = pStream->Read(header, sizeof header, &got);
  if (FAILED(hr)) return hr;
  if (got != sizeof header) return STG_E_READFAULT;
  if (header[0] != kOleContainerSignature || header[2] == 0) return STG_E_INVALIDHEADER;
  const DWORD size = header[2];

  // The byte count must fit in what the stream still holds; nothing is read beyond it.
  ULARGE_INTEGER position = {}, end = {};
  if (!StreamSpan(pStream, &position, &end)) return STG_E_SEEKERROR;
  if (end.QuadPart < position.QuadPart || end.QuadPart - position.QuadPart < size) return STG_E_READFAULT;

  // The stored bytes go into a block of the system's allocator for the moment of the copy.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!global) return E_OUTOFMEMORY;
  void *data = GlobalLock(global);
  if (!data) {
    GlobalFree(global);
    return E_OUTOFMEMORY;
  }
  ComPtr<ILockBytes> lockBytes;
  ComPtr<IStorage> storage;
  hr = pStream->Read(data, size, &got);
  if (SUCCEEDED(hr) && got != size) hr = STG_E_READFAULT;
  if (SUCCEEDED(hr))
    hr = CopyCompoundFile(static_cast<const BYTE *>(data), size, lockBytes.GetAddressOf(), storage.GetAddressOf());
  GlobalUnlock(global);
  GlobalFree(global);
  if (FAILED(hr)) return hr;
  ComPtr<IOleObject> obj;
  ComPtr<IOleClientSite> site;
  m_Site.As(&site);
  hr = OleLoad(storage.Get(), IID_IOleObject, site.Get(), reinterpret_cast<void **>(obj.GetAddressOf()));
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
  io.ppvObj = reinterpret_cast<void **>(&created);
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
