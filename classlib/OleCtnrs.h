// TOleContainer: the class library's OLE container control, a child window hosting one OLE object.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <string>

enum class TAutoActivate { aaManual, aaGetFocus, aaDoubleClick };
enum class TBorderStyle { bsNone, bsSingle };
enum class TSizeMode { smClip, smCenter, smScale, smStretch, smAutoSize };

// Signature of the serialisation of a hosted object: "BDOC" as a little-endian 32-bit value.
constexpr DWORD kOleContainerSignature = 0x434F4442;

class TOleContainer {
 public:
  // Creates the control as a child window of hParent (which also owns it).
  explicit TOleContainer(HWND hParent);
  ~TOleContainer();  // releases the hosted object and destroys the window
  TOleContainer(const TOleContainer &) = delete;
  TOleContainer &operator=(const TOleContainer &) = delete;

  HWND Handle() const { return m_hWnd; }

  // Settings.
  void SetCtl3D(bool value) { m_bCtl3D = value; }
  void SetAllowActiveDoc(bool value) { m_bAllowActiveDoc = value; }
  void SetAllowInPlace(bool value) { m_bAllowInPlace = value; }
  void SetAutoActivate(TAutoActivate value) { m_AutoActivate = value; }
  void SetBorderStyle(TBorderStyle value);
  void SetIconic(bool value) { m_bIconic = value; }
  void SetOldStreamFormat(bool value) { m_bOldStreamFormat = value; }
  void SetSizeMode(TSizeMode value) { m_SizeMode = value; }
  void SetColor(COLORREF value);
  // The name the container gives itself towards the hosted object's server (SetHostNames).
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

  // Content.
  bool HasObject() const { return m_OleObject != nullptr; }
  // Replaces the hosted object by an embedded object created from the file's data.
  HRESULT CreateObjectFromFile(const std::wstring &sFileName, bool bIconic);
  // Writes the serialisation (signature, draw aspect, byte count, compound file) at the
  // stream's position.
  HRESULT SaveToStream(IStream *pStream);
  // Replaces the hosted object by the one serialised at the stream's position.
  HRESULT LoadFromStream(IStream *pStream);
  // The system's Insert Object dialog; true when an object was inserted.
  bool InsertObjectDialog(HWND hOwner);
  HRESULT DoVerb(LONG nVerb);
  // The hosted object's IOleObject (a counted reference), or none.
  Microsoft::WRL::ComPtr<IOleObject> OleObjectInterface() const { return m_OleObject; }
  bool Linked() const;
  void Invalidate();
  void DestroyObject();
  DWORD DrawAspect() const { return m_dwDrawAspect; }

 private:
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
};
