// The sample OLE document server: class identifiers, its private test interface and the test entry points it exports.
#pragma once

#include <windows.h>
#include <ole2.h>

// A picture of coloured cells ("QK Sample Picture", files *.qkpic), with every view interface.
constexpr CLSID CLSID_QkSamplePicture = {0x10b6b43f, 0xd3a5, 0x477b, {0xae, 0x13, 0x19, 0x81, 0xcc, 0x32, 0xf2, 0xb7}};
// The same document type without IViewObject and IViewObject2 (files *.qkpnv), for the failure paths.
constexpr CLSID CLSID_QkSamplePictureNoView = {
    0x37c97718, 0x0d3c, 0x4bfb, {0x98, 0x28, 0x19, 0x92, 0x11, 0x45, 0xd6, 0x08}};
constexpr IID IID_IQkSamplePicture = {0x314cebd0, 0x597b, 0x4fe3, {0x94, 0xe9, 0x6b, 0x90, 0xb4, 0x92, 0x5e, 0x69}};

#define QKSAMPLE_PROGID L"QkSample.Picture.1"
#define QKSAMPLE_NOVIEW_PROGID L"QkSample.PictureNoView.1"
#define QKSAMPLE_USERTYPE L"QK Sample Picture"
#define QKSAMPLE_NOVIEW_USERTYPE L"QK Sample Picture (no view)"
#define QKSAMPLE_EXTENSION L".qkpic"
#define QKSAMPLE_NOVIEW_EXTENSION L".qkpnv"

// Each cell of a picture is this many HIMETRIC units wide and high (5 mm).
constexpr LONG kQkSampleCellHimetric = 500;
// Largest picture the server reads, in cells along each side.
constexpr LONG kQkSampleMaxCells = 1024;

// Knobs of IQkSamplePicture::SetBehaviour.
enum : DWORD {
  kQkSampleFailContentDraw = 0x1,  // IViewObject::Draw of DVASPECT_CONTENT fails with E_FAIL
  kQkSampleFailIconDraw = 0x2,     // IViewObject::Draw of DVASPECT_ICON fails with E_FAIL
  kQkSampleNoExtent = 0x4,         // both GetExtent calls fail and leave the size alone
  kQkSampleFailSave = 0x8,         // IPersistStorage::Save fails with STG_E_MEDIUMFULL
};

// The server's private interface: what a test needs to look into and change a live object.
struct IQkSamplePicture : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSize(LONG *pnWidth, LONG *pnHeight) = 0;
  // Colours as COLORREF (0x00BBGGRR).
  virtual HRESULT STDMETHODCALLTYPE GetCell(LONG x, LONG y, COLORREF *pColor) = 0;
  // Changes one cell, marks the object dirty and tells its view sink (OnViewChange) and its
  // data sinks (OnDataChange), as an editing server does.
  virtual HRESULT STDMETHODCALLTYPE SetCell(LONG x, LONG y, COLORREF color) = 0;
  // The names the container gave through IOleObject::SetHostNames (empty before).
  virtual HRESULT STDMETHODCALLTYPE GetHostNames(BSTR *pbsContainerApp, BSTR *pbsContainerObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBehaviour(DWORD flags) = 0;
  // Where the content came from: "new", "file <name>" or "storage".
  virtual HRESULT STDMETHODCALLTYPE GetOrigin(BSTR *pbsOrigin) = 0;
};
__CRT_UUID_DECL(IQkSamplePicture, 0x314cebd0, 0x597b, 0x4fe3, 0x94, 0xe9, 0x6b, 0x90, 0xb4, 0x92, 0x5e, 0x69)

// Test entry points exported by qksample.dll (plain names), besides DllRegisterServer,
// DllUnregisterServer, DllGetClassObject and DllCanUnloadNow.
extern "C" {
// Number of picture objects alive in the process.
typedef ULONG(STDAPICALLTYPE *QkSampleLiveObjectsFn)();
// The live object at index (creation order), as the interface asked for.
typedef HRESULT(STDAPICALLTYPE *QkSampleGetObjectFn)(ULONG index, REFIID riid, void **ppv);
// The call log since the last take (one line per call, '\n' after each); the log is emptied.
typedef HRESULT(STDAPICALLTYPE *QkSampleTakeLogFn)(BSTR *pbsLog);
}
