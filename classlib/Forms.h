// The class library's form layer: the binary form stream reader, TForm1 (the hidden parent window) and the application
// window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One component read from a binary form stream ("TPF0"): its class, its name and its
// properties; values kept as text (integers in decimal, identifiers as written, sets as
// "[a,b]", booleans "True"/"False").
struct TFormComponent {
  std::wstring ClassName;
  std::wstring Name;
  std::map<std::wstring, std::wstring> Properties;
  std::vector<TFormComponent> Children;

  int Integer(const std::wstring &prop, int fallback) const;
  std::wstring Text(const std::wstring &prop, const std::wstring &fallback) const;
};

// Parses a binary form stream; false when the data is not a complete, well-formed stream.
bool ReadFormStream(const uint8_t *data, size_t size, TFormComponent *root);

// The class library's application object: a hidden top-level window that owns forms made
// on demand and that receives the application icon.
class TApplication {
 public:
  static HWND Handle();   // created on first use
  static bool Exists();   // the window is there (it is not made)
  static void Destroy();  // on the window's thread; the class is unregistered too
};

// The form class of the module's hidden parent window, built from the form resource TFORM1
// of the module. The window is never shown.
class TForm1 {
 public:
  // Reads TFORM1 from hModule and creates the window; hOwner may be null.
  TForm1(HINSTANCE hModule, HWND hOwner);
  ~TForm1();
  TForm1(const TForm1 &) = delete;
  TForm1 &operator=(const TForm1 &) = delete;

  HWND Handle() const { return m_hWnd; }
  bool HandleAllocated() const { return m_hWnd != nullptr && IsWindow(m_hWnd); }
  const TFormComponent &Form() const { return m_Form; }

  static void UnregisterWindowClass(HINSTANCE hModule);

 private:
  HWND m_hWnd = nullptr;
  TFormComponent m_Form;
};
