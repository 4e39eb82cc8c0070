// Engine interfaces of the extension API: identifiers, slot order and argument types.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleidl.h>

#include "qk24slots.h"
#include "tsvnQK24.h"

// One-byte boolean of the engine API: passed in a 32-bit slot, only the low byte counts.
typedef BYTE QKBOOL8;

// Opaque expression handle of the engine's formula parser (pointer-sized).
typedef INT_PTR QKEXPR;

// Only the low byte of the first field varies: b1 is OR-ed into a base that ends in 00, so 0xE9
// gives 0x3CBAE4E9. Keep b1 within 0x00 to 0xFF, since a larger value would alter the digits above
// it.
#define QK_DEFINE_IID(name, b1) \
  constexpr IID name = {0x3CBAE400 | (b1), 0x8880, 0x11D2, {0x96, 0xA3, 0x00, 0x60, 0x08, 0x6F, 0xEF, 0xD5}}

// The class identifier DllGetClassObject compares with; another one gets E_FAIL before the
// deferred start-up runs.
QK_DEFINE_IID(CLSID_QkXOleContainer, 0xE0);
QK_DEFINE_IID(IID_IQkXInterface, 0xE1);
QK_DEFINE_IID(IID_IQkXEnumObjects, 0xE8);
QK_DEFINE_IID(IID_IQkXObject, 0xE9);
QK_DEFINE_IID(IID_IQkCoordinatePackage, 0xF0);
QK_DEFINE_IID(IID_IQkFont, 0xF2);
QK_DEFINE_IID(IID_IQK24, 0xF3);
QK_DEFINE_IID(IID_IQkNtfySink, 0xF4);
QK_DEFINE_IID(IID_IQkNtfySink2, 0xF6);

// Compares all 16 bytes at once. This is exact because the fields of 4, 2, 2 and 8 bytes leave no
// padding whose contents could differ.
inline bool QkIsEqualIID(const IID &a, const IID &b) { return memcmp(&a, &b, sizeof(IID)) == 0; }

// Given to each object by SetQKJob; no methods of its own: every other engine
// interface is obtained from it by QueryInterface.
struct IQkBase : public IUnknown {};

// Adds no slots to IUnknown, so QueryInterface is the way onward: QkXInterface answers
// IID_IQkXEnumObjects with a newly created enumerator instead of a pointer to itself.
struct IQkXInterface : public IUnknown {};

struct IQkXObject;

struct IQkXEnumObjects : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG nCount, IQkXObject **Obj, LONG *pnDone) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG nCount) = 0;                                  // 4
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;                                             // 5
  virtual HRESULT STDMETHODCALLTYPE Clone(IQkXEnumObjects **Obj) = 0;                        // 6
};

// Reaches an object as a typed pointer through IQkXObject::SetNtfySink. IQkNtfySink is a different
// interface with other methods in slots 3 and 4, so the two pointers must not be interchanged.
struct IQkXObjectNtfySink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE UpdateView(ULONG nFlags, QKBOOL8 bRedraw) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE SetActive(QKBOOL8 bActive) = 0;                 // 4
};

// An implementing class must override all 41 methods, slots 3 to 43, since one left pure keeps it
// abstract. Parameter types must match exactly, including the mix of LONG, ULONG and INT_PTR.
struct IQkXObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetQKJob(LONG hQKJob, IQkBase *pInfo) = 0;                     // 3
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR *pbsName) = 0;                                    // 4
  virtual HRESULT STDMETHODCALLTYPE GetDescr(BSTR *pbsDescr) = 0;                                  // 5
  virtual HRESULT STDMETHODCALLTYPE GetIcon(HICON *phIcon) = 0;                                    // 6
  // The result is a single byte. Storing a four-byte BOOL through this pointer would overwrite the
  // three bytes after it.
  virtual HRESULT STDMETHODCALLTYPE IsProjectSupported(LONG nProjType, QKBOOL8 *pbSupported) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE SetOption(INT_PTR nOption, INT_PTR nValue) = 0;                // 8
  virtual HRESULT STDMETHODCALLTYPE GetOption(LONG nOption, INT_PTR *pnValue) = 0;                 // 9
  virtual HRESULT STDMETHODCALLTYPE SetOptionString(BSTR sOption, BSTR sText) = 0;                 // 10
  virtual HRESULT STDMETHODCALLTYPE GetOptionString(BSTR sOption, BSTR *psText) = 0;               // 11
  virtual HRESULT STDMETHODCALLTYPE SetParameters(IStream *pIStream) = 0;                          // 12
  virtual HRESULT STDMETHODCALLTYPE GetParameters(IStream *pIStream) = 0;                          // 13
  virtual HRESULT STDMETHODCALLTYPE Clone(IQkXObject **QkXObject) = 0;                             // 14
  virtual HRESULT STDMETHODCALLTYPE FirstCreation(HWND hWndParent) = 0;                            // 15
  virtual HRESULT STDMETHODCALLTYPE GetMinDimensionsSCM(QKBOOL8 bForNew, SIZE *ptMinSize) = 0;     // 16
  virtual HRESULT STDMETHODCALLTYPE Show(HDC hDC, RECT *prcPaint, UINT_PTR hExportProfJob, LPWSTR hExportProfList,
                                         LONG nExportVerbosity, LONG nDestination, QKBOOL8 bSelected) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE GetTrueRec(RECT *prc) = 0;                                              // 18
  // Answers with a plain number, not an HRESULT. Both are LONG, so the compiler does not object
  // when it is tested with FAILED or when ComBoundary supplies E_UNEXPECTED as the error number.
  virtual LONG STDMETHODCALLTYPE GetErrorcode() = 0;                                                        // 19
  virtual HRESULT STDMETHODCALLTYPE AllowPageBreak() = 0;                                                   // 20
  virtual HRESULT STDMETHODCALLTYPE ResetPrintState() = 0;                                                  // 21
  virtual HRESULT STDMETHODCALLTYPE ForceResetPrintState() = 0;                                             // 22
  virtual HRESULT STDMETHODCALLTYPE PrintWaiting() = 0;                                                     // 23
  virtual HRESULT STDMETHODCALLTYPE PrintUnfinished() = 0;                                                  // 24
  virtual HRESULT STDMETHODCALLTYPE PrintFinished() = 0;                                                    // 25
  virtual HRESULT STDMETHODCALLTYPE PrintPastFinished() = 0;                                                // 26
  virtual HRESULT STDMETHODCALLTYPE SetNtfySink(IQkXObjectNtfySink *pNtfySink) = 0;                         // 27
  // POINT travels by value and fills two 32-bit argument slots. Under stdcall on 32-bit x86 the
  // callee removes its arguments: 4 bytes for this, 4 for hWnd and 8 for ptMouse make 16. A
  // parameter of another size would leave the caller's stack pointer off.
  virtual HRESULT STDMETHODCALLTYPE Edit(HWND hWnd, POINT ptMouse) = 0;                                     // 28
  virtual HRESULT STDMETHODCALLTYPE ClearEditPartInfo() = 0;                                                // 29
  virtual HRESULT STDMETHODCALLTYPE CanEditPart(POINT ptMouse, HMENU *phMenu) = 0;                          // 30
  virtual HRESULT STDMETHODCALLTYPE EditPart(HWND hWnd, POINT ptMouse, ULONG nMenuID) = 0;                  // 31
  virtual HRESULT STDMETHODCALLTYPE CancelEditPart() = 0;                                                   // 32
  virtual HRESULT STDMETHODCALLTYPE OnDragDrop(IDataObject *pDataObj, ULONG grfKeyState, POINT p, ULONG *pdwEffect,
                                               QKBOOL8 bQuery) = 0;                                             // 33
  virtual HRESULT STDMETHODCALLTYPE IsSetFontSupported(QKBOOL8 *pbSupported) = 0;                               // 34
  virtual HRESULT STDMETHODCALLTYPE SetFont(LOGFONTW *pLF, ULONG nSize, ULONG rgbColor) = 0;                    // 35
  virtual HRESULT STDMETHODCALLTYPE OnObject(HDC hDC, POINT ptMouse) = 0;                                       // 36
  virtual HRESULT STDMETHODCALLTYPE InObject(HDC hDC, POINT ptMouse) = 0;                                       // 37
  virtual HRESULT STDMETHODCALLTYPE CalcDistanceToFrame(HDC hDC, POINT ptMouse, ULONG *pnDistance) = 0;         // 38
  virtual HRESULT STDMETHODCALLTYPE OnMouseMove(HDC hDC, POINT ptMouse, HICON *phCrs) = 0;                      // 39
  virtual HRESULT STDMETHODCALLTYPE OnMouseLButton(HDC hDC, POINT ptMouse, HWND hWnd) = 0;                      // 40
  virtual HRESULT STDMETHODCALLTYPE OnDeclareChartRow(BSTR sTableName) = 0;                                     // 41
  virtual HRESULT STDMETHODCALLTYPE CanCreateObjectFromType(LONG nQKType, BSTR sVarName, RECT *prcCreate) = 0;  // 42
  virtual HRESULT STDMETHODCALLTYPE GetVarSizeInfo(HDC hDC, RECT *prcSpaceAvailable, LONG *pnMinHeight,
                                                   LONG *pnIdealHeight) = 0;  // 43
};

// The four conversions work in place: the pointer is both input and output, so a caller that still
// needs the original value must copy it first.
struct IQkCoordinatePackage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetOption(ULONG nOption, VARIANT *pValue) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE RectUnitToSCM(RECT *prc) = 0;                   // 4
  virtual HRESULT STDMETHODCALLTYPE RectSCMToUnit(RECT *prc) = 0;                   // 5
  virtual HRESULT STDMETHODCALLTYPE ScalarUnitToSCM(ULONG *pnValue) = 0;            // 6
  virtual HRESULT STDMETHODCALLTYPE ScalarSCMToUnit(ULONG *pnValue) = 0;            // 7: in/out
};

struct IQkFont : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetDescr(BSTR sDescr) = 0;           // 3
  virtual HRESULT STDMETHODCALLTYPE SetDefault() = 0;                    // 4
  virtual HRESULT STDMETHODCALLTYPE GetDescr(BSTR *psDescr) = 0;         // 5
  virtual HRESULT STDMETHODCALLTYPE GetDefault(QKBOOL8 *pbDefault) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE Edit(HWND hWnd) = 0;                 // 7
  virtual HRESULT STDMETHODCALLTYPE Rotate(LONG nAngle) = 0;             // 8
  virtual HRESULT STDMETHODCALLTYPE Scale(double dFactor) = 0;           // 9
  virtual HRESULT STDMETHODCALLTYPE GetDisplayString(BSTR *psText) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE GetSize() = 0;                       // 11
  virtual HRESULT STDMETHODCALLTYPE Select(HDC hDC) = 0;                 // 12
  virtual HRESULT STDMETHODCALLTYPE Deselect(HDC hDC) = 0;               // 13
  virtual HRESULT STDMETHODCALLTYPE Clone(void *pClone) = 0;             // 14
};

// The five methods of IQkNtfySink; IQkNtfySink2 repeats them in the same slots
// and adds two, without deriving from IQkNtfySink.
#define QK_NTFYSINK_METHODS                                                                  \
  virtual HRESULT STDMETHODCALLTYPE InvokeHelp(ULONG nHelpContext) = 0;              /* 3 */ \
  virtual HRESULT STDMETHODCALLTYPE IncDataCounter() = 0;                            /* 4 */ \
  virtual HRESULT STDMETHODCALLTYPE ClearListOfUsedVars(LONG nKind) = 0;             /* 5 */ \
  virtual HRESULT STDMETHODCALLTYPE GetListOfUsedVars(LONG nKind, BSTR *psList) = 0; /* 6 */ \
  virtual HRESULT STDMETHODCALLTYPE SetProjectDirty() = 0;                           /* 7 */

struct IQkNtfySink : public IUnknown {
  QK_NTFYSINK_METHODS
};

// The two sinks share no base but IUnknown, so an IQkNtfySink pointer does not convert to this
// type; ask for IID_IQkNtfySink2 through QueryInterface. A method added to the shared macro would
// push ConvertToLocal and ConvertToGlobal from slots 8 and 9 to 9 and 10.
struct IQkNtfySink2 : public IUnknown {
  QK_NTFYSINK_METHODS
  virtual HRESULT STDMETHODCALLTYPE ConvertToLocal(BSTR *psText) = 0;   // 8
  // By COM convention the callee may free an in/out BSTR and store another, so pass the address of
  // an owned BSTR, not of a literal, and free whatever is there afterwards.
  virtual HRESULT STDMETHODCALLTYPE ConvertToGlobal(BSTR *psText) = 0;  // 9: in/out
};

// Declared for completeness; the module neither implements nor calls it.
struct IQkXDOMTrivial : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QKDOMGetProperty(LPWSTR pszName, BSTR *psValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE QKDOMSetProperty(LPWSTR pszName, BSTR sValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE QkDOMGetProperties(BSTR *psList) = 0;
};

// The engine's programming interface: 380 methods in slots 3 to 382. Only the four
// methods the module calls carry their argument lists; the others keep their slots.
#define QK24_DECLARE_UNUSED(slot, name) virtual HRESULT STDMETHODCALLTYPE name() = 0;
// Pastes the name onto QK24_SIGNATURE_ and makes the result pure, so a name listed as called
// without such a macro does not compile. The slot argument is dropped: position in the list
// decides the real slot.
#define QK24_DECLARE_CALLED(slot, name) QK24_SIGNATURE_##name = 0;

#define QK24_SIGNATURE_fnQkDlgEditLineExW                                                                     \
  virtual LONG STDMETHODCALLTYPE fnQkDlgEditLineExW(LONG hJob, HWND hParent, LPWSTR pszText, ULONG nCapacity, \
                                                    ULONG nTypeMask, LPWSTR pszTitle, BOOL bFlag,             \
                                                    scQkDlgEditLineExParams12a *pParams)
#define QK24_SIGNATURE_fnQkExprParseW \
  virtual QKEXPR STDMETHODCALLTYPE fnQkExprParseW(LONG hJob, LPWSTR pszFormula, BOOL bFlag)
#define QK24_SIGNATURE_fnQkExprFree virtual void STDMETHODCALLTYPE fnQkExprFree(LONG hJob, QKEXPR hExpr)
// The LONG is the engine's own answer, to be compared with QK_EXPR_NO_VALUE, not an HRESULT. Being
// negative, -995 would also satisfy FAILED, and RETURN_IF_FAILED would hand it on as a COM error.
#define QK24_SIGNATURE_fnQkExprEvaluateVar \
  virtual LONG STDMETHODCALLTYPE fnQkExprEvaluateVar(LONG hJob, QKEXPR hExpr, VARIANT *pResult, ULONG nFlags)

// The list must stay in slot order; with four-byte pointers slot 382 lies at byte 1528. Unused
// entries have empty parameter lists and must not be called as they stand, because a stdcall
// callee would remove arguments never pushed. To call another one, write its QK24_SIGNATURE_ macro
// and switch its entry to the called kind without moving it.
struct IQK24 : public IUnknown {
  QK24_SLOT_LIST(QK24_DECLARE_UNUSED, QK24_DECLARE_CALLED)
};

// The identifiers bound to their interfaces, so that IID_PPV_ARGS and ComPtr::As can name them.
#define QK_DECLARE_UUID(type, b1) \
  __CRT_UUID_DECL(type, 0x3CBAE400 | (b1), 0x8880, 0x11D2, 0x96, 0xA3, 0x00, 0x60, 0x08, 0x6F, 0xEF, 0xD5)
// The last byte repeats the one given to QK_DEFINE_IID for the same type. Change both together, or
// IID_PPV_ARGS and a QueryInterface with the IID_ constant would ask for different interfaces.
QK_DECLARE_UUID(IQkXInterface, 0xE1)
QK_DECLARE_UUID(IQkXEnumObjects, 0xE8)
QK_DECLARE_UUID(IQkXObject, 0xE9)
QK_DECLARE_UUID(IQkCoordinatePackage, 0xF0)
QK_DECLARE_UUID(IQkFont, 0xF2)
QK_DECLARE_UUID(IQK24, 0xF3)
QK_DECLARE_UUID(IQkNtfySink, 0xF4)
QK_DECLARE_UUID(IQkNtfySink2, 0xF6)
#undef QK_DECLARE_UUID

// fnQkExprEvaluateVar's answer when a formula gave no value.
constexpr LONG QK_EXPR_NO_VALUE = -995;
