// TOleContainer: the control window and its settings; hosting an OLE object is not built yet.
#include "OleCtnrs.h"

namespace {

const wchar_t kContainerClass[] = L"TOleContainer";

HINSTANCE ThisModule() {
  HMODULE h = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &h);
  return h;
}

LRESULT CALLBACK ContainerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TOleContainer::TOleContainer(HWND hParent) {
  HINSTANCE hModule = ThisModule();
  WNDCLASSW wc = {};
  if (!GetClassInfoW(hModule, kContainerClass, &wc)) {
    wc.lpfnWndProc = ContainerWndProc;
    wc.hInstance = hModule;
    wc.lpszClassName = kContainerClass;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
  }
  m_hWnd = CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_BORDER, 0, 0, 100, 100, hParent, nullptr, hModule,
                           this);
}

TOleContainer::~TOleContainer() {
  DestroyObject();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void TOleContainer::SetBorderStyle(TBorderStyle value) { m_BorderStyle = value; }
void TOleContainer::SetColor(COLORREF value) { m_Color = value; }
void TOleContainer::SetCaption(const std::wstring &value) { m_sCaption = value; }

HRESULT TOleContainer::CreateObjectFromFile(const std::wstring &, bool) { return E_NOTIMPL; }
HRESULT TOleContainer::SaveToStream(IStream *) { return E_NOTIMPL; }
HRESULT TOleContainer::LoadFromStream(IStream *) { return E_NOTIMPL; }
bool TOleContainer::InsertObjectDialog(HWND) { return false; }
HRESULT TOleContainer::DoVerb(LONG) { return E_NOTIMPL; }
bool TOleContainer::Linked() const { return false; }
void TOleContainer::Invalidate() {
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}
void TOleContainer::DestroyObject() { m_OleObject.Reset(); }
