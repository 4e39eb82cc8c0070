// Root of the window framework: CKObject, its two-step construction and destruction, and CKInterfaceObject.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

// The root of every framework object.
//
// C++ cannot call the most-derived version of a virtual operation while a constructor or destructor
// runs, and some steps of a framework object's life need exactly that (a window registers its class
// and runs its SetupWindow hook as the class of the object being built; it destroys its window while
// the whole object still exists). Those steps live in AfterConstruction and BeforeDestruction, which
// CKNew and CKDelete call around the constructors and destructors.
class CKObject {
 public:
  CKObject() = default;
  CKObject(const CKObject &) = delete;
  CKObject &operator=(const CKObject &) = delete;
  virtual ~CKObject() = default;

  // Runs right after the most-derived constructor; every virtual call here reaches the most-derived
  // class. Called once, by CKNew.
  virtual void AfterConstruction() {}
  // Runs right before the most-derived destructor, while the object is still whole. Called once, by
  // CKDelete.
  virtual void BeforeDestruction() {}
};

// Deleter of framework objects: BeforeDestruction, then the destructors.
struct CKDelete {
  void operator()(CKObject *p) const {
    if (p) {
      p->BeforeDestruction();
      delete p;
    }
  }
};

// Owner of a framework object. A CKPtr<Derived> converts to a CKPtr<Base>.
template <class T>
using CKPtr = std::unique_ptr<T, CKDelete>;

// Builds a framework object: the constructors, then AfterConstruction. This is the way to create
// every CKObject; an object built otherwise has not registered its window class nor run SetupWindow.
template <class T, class... Args>
CKPtr<T> CKNew(Args &&...args) {
  static_assert(std::is_base_of_v<CKObject, T>, "CKNew builds framework objects");
  CKPtr<T> p(new T(std::forward<Args>(args)...));
  p->AfterConstruction();
  return p;
}

// An object standing for one window handle and the module from which templates and strings are
// loaded. It does not own its window: destroying it never touches the window.
class CKInterfaceObject : public CKObject {
 public:
  int32_t nLastID = 0;                  // control id of the last GetDlgItem query
  HWND hLastHWND = nullptr;             // answer of that query
  const wchar_t *szClassName;           // name of this class level, for the tracing hooks
  CKInterfaceObject *Parent = nullptr;  // the parent object; not owned; may be null
  HINSTANCE hLibrary = nullptr;         // module holding templates and strings
  HWND hWindow = nullptr;               // the window this object stands for; null when none

  // Stores the parent and takes its module handle. The constructor stands in the place of the
  // virtual constructor `Create`, which nothing calls through the table.
  explicit CKInterfaceObject(CKInterfaceObject *AParent = nullptr);

  // Virtual operations, in table order.

  // Tracing hooks; they report nothing.
  virtual void Debug_WhoAmI(const wchar_t *name);
  virtual void Debug_WhoIsIt();
  // Child window of hWindow with that id, through a cache of one entry keyed by the id.
  virtual HWND GetDlgItem(int32_t nID);
  // The system's foreground window.
  virtual HWND GetActiveWindow();
  // Makes hwnd the foreground window.
  virtual void SetActiveWindow(HWND hwnd);

  // Forwarders to the window API, acting on hWindow.
  void Enable(bool bEnable);
  void Show(bool bShow);
  void ShowWnd(int32_t nShow);
  LRESULT Send(UINT wMsg, WPARAM wParam, LPARAM lParam);
  bool Post(UINT wMsg, WPARAM wParam, LPARAM lParam);
  void SetText(const wchar_t *pszTitle);
  void Invalidate(bool bRedraw);
  void Update();
  void GetWindowRect(RECT &rc);
  void GetClientRect(RECT &rc);
  void ClientToScreenRect(RECT &rc);
  void ScreenToClientRect(RECT &rc);
  void SetID(uint32_t nID);
  uint32_t GetID();

 protected:
  // Forgets the cached GetDlgItem answer; called whenever the object takes on another window, so
  // that a handle of a window that is gone is never handed out again.
  void ResetDlgItemCache();
};
