// A recording stand-in for a hosted OLE object: registered in the test process, loaded by the container through
// OleLoad.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace rendertest {

// What GetExtent answers for one aspect. A failing answer leaves the caller's size alone.
struct ExtentAnswer {
  HRESULT hr = S_OK;
  SIZEL size = {1000, 1000};
};

// How every live double behaves; read at each call, so a test may change it at any time.
// Index 0 of the per-aspect arrays is DVASPECT_CONTENT, index 1 DVASPECT_ICON.
struct DoubleConfig {
  bool offerViewObject2 = true;
  bool offerViewObject = true;
  bool offerLink = false;  // answers IOleLink, so the container takes it for a link
  ExtentAnswer viewExtent[2];
  ExtentAnswer oleExtent[2];
  HRESULT draw[2] = {S_OK, S_OK};
};

// Colours the double fills its bounds with, by aspect.
constexpr COLORREF kDoubleContentColour = RGB(200, 0, 0);
constexpr COLORREF kDoubleIconColour = RGB(0, 0, 200);

// The class of the double, registered with CoRegisterClassObject for the lifetime of this
// object. The log holds one line per call that drawing makes:
//   "QI IViewObject2", "QI IViewObject"             (asked, whatever the answer)
//   "IViewObject2.GetExtent <aspect> <lindex>"      ("ptd" appended when a target device came)
//   "IOleObject.GetExtent <aspect>"
//   "Draw <aspect> <lindex> [l t r b]"               ("odd" appended when an argument other
//                                                     than aspect, lindex, the DCs and bounds
//                                                     was set, or the two DCs differ)
//   "Update"
class DoubleClass {
 public:
  DoubleClass();
  ~DoubleClass();
  DoubleClass(const DoubleClass &) = delete;
  DoubleClass &operator=(const DoubleClass &) = delete;

  bool Registered() const { return cookie_ != 0; }
  static DoubleConfig &Config();
  static std::vector<std::wstring> &Log();
  // Graphics mode of the DC at the last Draw (0 before any).
  static int LastDrawGraphicsMode();
  static LONG LiveObjects();
  // The hosted object's serialisation as the container stores it: signature, draw aspect,
  // byte count, then a compound file that names the double's class.
  static std::string Serialisation();

 private:
  DWORD cookie_ = 0;
};

}  // namespace rendertest
