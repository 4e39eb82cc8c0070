// TOleContainer: the class library's OLE container control, a child window hosting one OLE object.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oledlg.h>
#include <wrl/client.h>

#include <string>

enum class TAutoActivate { aaManual, aaGetFocus, aaDoubleClick };
enum class TBorderStyle { bsNone, bsSingle };
enum class TSizeMode { smClip, smCenter, smScale, smStretch, smAutoSize };

// Signature of the serialisation of a hosted object: "BDOC" as a little-endian 32-bit value.
constexpr DWORD kOleContainerSignature = 0x434F4442;

class TOleClientSite;

// One hosted OLE object, always embedded: it lives in a compound file on memory (ILockBytes on
// an HGLOBAL of the system's allocator), created through the system's OLE libraries, with a
// client site of the container's own. The container offers neither in-place activation nor
// active-document hosting (its site has no IOleInPlaceSite or IOleDocumentSite), so servers
// always open in their own window; AllowInPlace and AllowActiveDoc are kept for the settings.
//
// Replacing or freeing the hosted object releases whatever the object holds, a view advise sink
// included (the container clears the object's view advise before it lets it go). A caller whose
// own reference count depends on such a sink holds an extra reference on itself meanwhile.
// The two forms of the system's Insert Object dialog (OleUIInsertObjectW and OleUIInsertObjectA).
typedef UINT(WINAPI *QkInsertObjectW)(LPOLEUIINSERTOBJECTW);
typedef UINT(WINAPI *QkInsertObjectA)(LPOLEUIINSERTOBJECTA);

// Runs the wide form. Only when it reports that it is not implemented (it returns at once, no window having
// been created on this thread, with OLEUI_FALSE or ERROR_CALL_NOT_IMPLEMENTED; Wine's stub does so) is the
// ANSI form run instead, with the same request: the file name then passes through the ANSI code page and a
// MAX_PATH buffer, and the chosen flags, class and name come back into io. A cancel or an error of a dialog
// that came up is returned as it is. *usedAnsi (when given) says which form answered.
UINT QkInsertObjectDialog(OLEUIINSERTOBJECTW &io, QkInsertObjectW wide, QkInsertObjectA ansi, bool *usedAnsi);

class TOleContainer {
 public:
  // Creates the control as a child window of hParent (which also owns it).
  explicit TOleContainer(HWND hParent);
  ~TOleContainer();  // releases the hosted object and destroys the window
  TOleContainer(const TOleContainer &) = delete;
  TOleContainer &operator=(const TOleContainer &) = delete;

  HWND Handle() const { return m_hWnd; }

  // Settings.
  void SetCtl3D(bool value);
  void SetAllowActiveDoc(bool value) { m_bAllowActiveDoc = value; }
  void SetAllowInPlace(bool value) { m_bAllowInPlace = value; }
  void SetAutoActivate(TAutoActivate value) { m_AutoActivate = value; }
  void SetBorderStyle(TBorderStyle value);
  // Shows the object as an icon (DVASPECT_ICON) or as content; takes effect on the hosted
  // object at once and on objects created later.
  void SetIconic(bool value);
  // The older stream format is not offered: while it is on, SaveToStream and LoadFromStream
  // fail with E_NOTIMPL.
  void SetOldStreamFormat(bool value) { m_bOldStreamFormat = value; }
  void SetSizeMode(TSizeMode value);
  void SetColor(COLORREF value);
  // The name the container gives itself towards the hosted object's server: handed over with
  // IOleObject::SetHostNames at once and to every object hosted later, together with
  // ApplicationTitle() as the container application's name.
  void SetCaption(const std::wstring &value);
  const std::wstring &Caption() const { return m_sCaption; }

  bool Ctl3D() const { return m_bCtl3D; }
  bool AllowActiveDoc() const { return m_bAllowActiveDoc; }
  bool AllowInPlace() const { return m_bAllowInPlace; }
  TAutoActivate AutoActivate() const { return m_AutoActivate; }
  TBorderStyle BorderStyle() const { return m_BorderStyle; }
  bool Iconic() const { return m_bIconic; }
  bool OldStreamFormat() const { return m_bOldStreamFormat; }
  TSizeMode SizeMode() const { return m_SizeMode; }
  COLORREF Color() const { return m_Color; }

  // Content. Every operation that makes a new object replaces the hosted one only when it
  // succeeds; on failure the previous object stays (InsertObjectDialog excepted, see there).
  bool HasObject() const { return m_OleObject != nullptr; }
  // An embedded object created from the file's data by the server registered for its type
  // (OleCreateFromFile; not linked). bIconic selects the icon aspect.
  HRESULT CreateObjectFromFile(const std::wstring &sFileName, bool bIconic);
  // A new embedded object of the class (OleCreate), as Insert Object's "create new" does.
  HRESULT CreateObject(REFCLSID clsid, bool bIconic);
  // Writes the serialisation at the stream's position: signature, draw aspect, byte count n
  // (three little-endian 32-bit values), then the n bytes of the compound file into which the
  // object has saved itself, straight from the storage's block (the stream is sized first).
  // OLE_E_BLANK without an object; STG_E_DOCFILECORRUPT, with nothing written, when the saved
  // file is one LoadFromStream would refuse (VerifyCompoundFile).
  HRESULT SaveToStream(IStream *pStream);
  // Replaces the hosted object by the one serialised at the stream's position. Fails without
  // reading further on a wrong signature, a byte count of 0 or beyond the end of the stream,
  // and fails on data that is no sound compound file (CheckCompoundFile) or that the system
  // cannot load; the previous object then stays. The n bytes are read once, straight into the
  // block that the storage then uses in place; the stream is left just past them.
  HRESULT LoadFromStream(IStream *pStream);
  // The system's Insert Object dialog (QkInsertObjectDialog: the wide form, the ANSI one only
  // where the wide entry is not implemented, as under Wine). True when the user accepted; the chosen object then
  // replaces the hosted one. When the chosen object cannot be created the container is left empty and the result is
  // still true, so that the caller sees an accepted dialog without an object.
  bool InsertObjectDialog(HWND hOwner);
  // Runs the verb on the hosted object (running it first); OLE_E_BLANK without an object.
  HRESULT DoVerb(LONG nVerb);
  // The hosted object's IOleObject (a counted reference), or none.
  Microsoft::WRL::ComPtr<IOleObject> OleObjectInterface() const { return m_OleObject; }
  bool Linked() const;
  void Invalidate();
  // Releases the hosted object (the container is empty afterwards).
  void DestroyObject();
  DWORD DrawAspect() const { return m_dwDrawAspect; }

  // The container application's name towards servers: the file name, without its extension,
  // of the module that holds the container.
  static std::wstring ApplicationTitle();
  // Unregisters the control's window class (at unload, when no control is left; fails harmlessly otherwise).
  static void UnregisterWindowClass();

 private:
  friend class TOleClientSite;
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();
  void ApplyStyle();
  void AutoSize();
  HRESULT SaveObject();  // the hosted object saves itself into its own storage
  // Makes obj (created in lockBytes/storage) the hosted object; the previous one is let go.
  void InstallObject(IOleObject *obj, ILockBytes *lockBytes, IStorage *storage, DWORD aspect);
  // A new object (from file when one is named, else of clsid) in a fresh storage, installed.
  HRESULT CreateAndInstall(REFCLSID clsid, const wchar_t *file, bool bIconic);

  HWND m_hWnd = nullptr;
  bool m_bCtl3D = true;
  bool m_bAllowActiveDoc = true;
  bool m_bAllowInPlace = true;
  TAutoActivate m_AutoActivate = TAutoActivate::aaDoubleClick;
  TBorderStyle m_BorderStyle = TBorderStyle::bsSingle;
  bool m_bIconic = false;
  bool m_bOldStreamFormat = true;
  TSizeMode m_SizeMode = TSizeMode::smClip;
  COLORREF m_Color = RGB(255, 255, 255);
  std::wstring m_sCaption;
  DWORD m_dwDrawAspect = DVASPECT_CONTENT;
  Microsoft::WRL::ComPtr<IOleObject> m_OleObject;
  Microsoft::WRL::ComPtr<ILockBytes> m_LockBytes;
  Microsoft::WRL::ComPtr<IStorage> m_Storage;
  DWORD m_dwConnection = 0;  // IOleObject::Advise of the site
  Microsoft::WRL::ComPtr<TOleClientSite> m_Site;
};
