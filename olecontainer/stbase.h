// QkXOleContainerObject: the OLE container report object (identity, options, stream, content, drawing, designer
// answers).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "SyncObjs.h"
#include "interf.h"
#include "stparam.h"

class TOleContainer;

// Where the content of the object comes from (one byte; parameter entry 3).
enum TOLEContentType : BYTE { ctObject = 0, ctFile = 1, ctFormula = 2 };

class QkXOleContainerObject : public IAdviseSink, public IQkXObject {
 public:
  // Plain construction (count 0; the creator takes the first reference). Null when memory
  // runs out; nothing is left allocated then.
  static QkXOleContainerObject *CreateNew();
  // Clone construction from Base (count 1: the reference the clone hands out). Null on failure.
  static QkXOleContainerObject *CreateClone(QkXOleContainerObject &Base);

  IQkXObject *AsQkXObject() { return static_cast<IQkXObject *>(this); }
  IUnknown *Identity() { return static_cast<IAdviseSink *>(this); }

  // IUnknown (shared by both interfaces)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void **Obj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IAdviseSink
  void STDMETHODCALLTYPE OnDataChange(FORMATETC *pFormatetc, STGMEDIUM *pStgmed) override;
  void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) override;
  void STDMETHODCALLTYPE OnRename(IMoniker *pmk) override;
  void STDMETHODCALLTYPE OnSave() override;
  void STDMETHODCALLTYPE OnClose() override;

  // IQkXObject
  HRESULT STDMETHODCALLTYPE SetQKJob(LONG hQKJob, IQkBase *pInfo) override;
  HRESULT STDMETHODCALLTYPE GetName(BSTR *pbsName) override;
  HRESULT STDMETHODCALLTYPE GetDescr(BSTR *pbsDescr) override;
  HRESULT STDMETHODCALLTYPE GetIcon(HICON *phIcon) override;
  HRESULT STDMETHODCALLTYPE IsProjectSupported(LONG nProjType, QKBOOL8 *pbSupported) override;
  HRESULT STDMETHODCALLTYPE SetOption(INT_PTR nOption, INT_PTR nValue) override;
  HRESULT STDMETHODCALLTYPE GetOption(LONG nOption, INT_PTR *pnValue) override;
  HRESULT STDMETHODCALLTYPE SetOptionString(BSTR sOption, BSTR sText) override;
  HRESULT STDMETHODCALLTYPE GetOptionString(BSTR sOption, BSTR *psText) override;
  HRESULT STDMETHODCALLTYPE SetParameters(IStream *pIStream) override;
  HRESULT STDMETHODCALLTYPE GetParameters(IStream *pIStream) override;
  HRESULT STDMETHODCALLTYPE Clone(IQkXObject **QkXObject) override;
  HRESULT STDMETHODCALLTYPE FirstCreation(HWND hWndParent) override;
  HRESULT STDMETHODCALLTYPE GetMinDimensionsSCM(QKBOOL8 bForNew, SIZE *ptMinSize) override;
  HRESULT STDMETHODCALLTYPE Show(HDC hDC, RECT *prcPaint, UINT_PTR hExportProfJob, LPWSTR hExportProfList,
                                 LONG nExportVerbosity, LONG nDestination, QKBOOL8 bSelected) override;
  HRESULT STDMETHODCALLTYPE GetTrueRec(RECT *prc) override;
  LONG STDMETHODCALLTYPE GetErrorcode() override;
  HRESULT STDMETHODCALLTYPE AllowPageBreak() override;
  HRESULT STDMETHODCALLTYPE ResetPrintState() override;
  HRESULT STDMETHODCALLTYPE ForceResetPrintState() override;
  HRESULT STDMETHODCALLTYPE PrintWaiting() override;
  HRESULT STDMETHODCALLTYPE PrintUnfinished() override;
  HRESULT STDMETHODCALLTYPE PrintFinished() override;
  HRESULT STDMETHODCALLTYPE PrintPastFinished() override;
  HRESULT STDMETHODCALLTYPE SetNtfySink(IQkXObjectNtfySink *pNtfySink) override;
  HRESULT STDMETHODCALLTYPE Edit(HWND hWnd, POINT ptMouse) override;
  HRESULT STDMETHODCALLTYPE ClearEditPartInfo() override;
  HRESULT STDMETHODCALLTYPE CanEditPart(POINT ptMouse, HMENU *phMenu) override;
  HRESULT STDMETHODCALLTYPE EditPart(HWND hWnd, POINT ptMouse, ULONG nMenuID) override;
  HRESULT STDMETHODCALLTYPE CancelEditPart() override;
  HRESULT STDMETHODCALLTYPE OnDragDrop(IDataObject *pDataObj, ULONG grfKeyState, POINT p, ULONG *pdwEffect,
                                       QKBOOL8 bQuery) override;
  HRESULT STDMETHODCALLTYPE IsSetFontSupported(QKBOOL8 *pbSupported) override;
  HRESULT STDMETHODCALLTYPE SetFont(LOGFONTW *pLF, ULONG nSize, ULONG rgbColor) override;
  HRESULT STDMETHODCALLTYPE OnObject(HDC hDC, POINT ptMouse) override;
  HRESULT STDMETHODCALLTYPE InObject(HDC hDC, POINT ptMouse) override;
  HRESULT STDMETHODCALLTYPE CalcDistanceToFrame(HDC hDC, POINT ptMouse, ULONG *pnDistance) override;
  HRESULT STDMETHODCALLTYPE OnMouseMove(HDC hDC, POINT ptMouse, HICON *phCrs) override;
  HRESULT STDMETHODCALLTYPE OnMouseLButton(HDC hDC, POINT ptMouse, HWND hWnd) override;
  HRESULT STDMETHODCALLTYPE OnDeclareChartRow(BSTR sTableName) override;
  HRESULT STDMETHODCALLTYPE CanCreateObjectFromType(LONG nQKType, BSTR sVarName, RECT *prcCreate) override;
  HRESULT STDMETHODCALLTYPE GetVarSizeInfo(HDC hDC, RECT *prcSpaceAvailable, LONG *pnMinHeight,
                                           LONG *pnIdealHeight) override;

  // Properties used by the properties dialog.
  LONG Placement() const { return m_nPlacement; }
  bool ContentProvided() const { return m_bContentProvided; }
  void SetContentProvided(bool Value);
  bool FitToFrame() const { return m_bFitToFrame; }
  void SetFitToFrame(bool Value) { m_bFitToFrame = Value; }
  TOleContainer *GetOleContainer();
  TOLEContentType ContentType() const { return m_ContentType; }
  void SetContentType(TOLEContentType Value);
  std::wstring GetStringContent() const;
  void SetStringContent(const std::wstring &Value);

  // Runs the properties dialog modally, owned by hWnd (none when null); false when it ended with OK.
  bool PropertiesDialog(HWND hWnd);

  // Content operations.
  void SetContainerOptions(TOleContainer *Container);
  void SetViewAdviseSink(bool Enable);
  void UpdateContent();

  // Engine interfaces, asked of m_IQkBase afresh at each use (none when unavailable).
  Microsoft::WRL::ComPtr<IQK24> GetAPIWrapper();
  Microsoft::WRL::ComPtr<IQkNtfySink2> GetNtfySink2();
  Microsoft::WRL::ComPtr<IQkFont> GetFont();
  Microsoft::WRL::ComPtr<IQkCoordinatePackage> GetCoordinatePackage();

  const TParamList &ParamList() const { return *m_ParamList; }
  HINSTANCE Library() const { return reinterpret_cast<HINSTANCE>(m_hLibrary); }

 private:
  QkXOleContainerObject();
  explicit QkXOleContainerObject(QkXOleContainerObject &Base);
  virtual ~QkXOleContainerObject();

  template <class I>
  Microsoft::WRL::ComPtr<I> AskEngine();
  void FreeExpression(LONG hJob);
  // Show's two drawings: the designer's placeholder in the engine's font (released before the DC's state is put
  // back), and the hosted object for output destination 1 or 2 (S_FALSE when there is none to draw).
  void DrawPlaceholder(HDC hDC, const RECT &frame, Microsoft::WRL::ComPtr<IQkFont> font);
  HRESULT DrawContent(HDC hDC, ULONG destination);
  void ContentFromFile(const std::wstring &sFileName);

  LONG m_nLanguage = -1;
  LONG m_nDebug = 0;
  LONG m_nUsableInCell = 1;
  LONG m_nCatchWidth = 0;
  LONG m_nUsableAsObject = 1;
  LONG m_nPlacement = 0;
  RECT m_rcWorkspace = {0, 0, 0, 0};
  std::unique_ptr<TParamList> m_ParamList;
  bool m_bContentProvided = false;
  TOleContainer *m_OleContainer = nullptr;  // owned by the hidden parent window, not by the object
  std::unique_ptr<TCriticalSection> m_CriticalSection;
  bool m_bFitToFrame = true;
  bool m_bIsDestroying = false;
  bool m_bAdviseSinkSet = false;
  INT_PTR m_hDC = 0;
  std::wstring m_sCaption = L"Vellox";
  TOLEContentType m_ContentType = ctObject;
  QKEXPR m_lExpr = 0;

 protected:
  volatile LONG m_nRef = 0;
  UINT_PTR m_hLibrary = 0;
  Microsoft::WRL::ComPtr<IQkXObjectNtfySink> m_IQkXObjectNtfySink;
  LONG m_nObjectState = 0;
  LONG m_CurrentPixel = 0;

 public:
  Microsoft::WRL::ComPtr<IQK24> m_IQkApiWrapper;
  Microsoft::WRL::ComPtr<IQkBase> m_IQkBase;
  LONG m_QKJob = 0;
};

// The hidden parent window of all containers: created at module load. While the module has windows it holds a
// reference on itself, so that it cannot be unloaded (on any thread) before they are destroyed on their own thread.
void StbaseModuleAttach();
// At unload; at process exit the system takes the windows down itself.
void StbaseModuleDetach(bool bProcessExit);
// When the module has no outstanding references: frees the containers, destroys the module's windows and lets go of
// the reference they held on the module, so that the next unload really unloads. Runs on the thread that owns the
// windows (or on any thread once they are gone); false, with nothing done, elsewhere. The caller must hold the
// module. The windows come again on demand.
bool StbaseReleaseWindows();
// The window that parents the containers (re-created on demand when it is gone).
HWND StbaseParentWindow();
