// Where the hosted object is drawn inside the object's frame.
#include "fitrect.h"

#include <cmath>

namespace {

// Integer nearest to x, ties to even.
LONG Near(double x) { return static_cast<LONG>(std::nearbyint(x)); }

}  // namespace

RECT FittedRect(const RECT &frame, SIZEL extent, bool fit) {
  const LONG fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  RECT r = frame;
  if (fit && extent.cx != 0 && extent.cy != 0) {
    // A frame of zero height counts as infinitely wide, so the height decides and the scale
    // becomes 0 without a division by zero.
    double frameRatio = fh != 0 ? static_cast<double>(fw) / fh : (fw != 0 ? HUGE_VAL : 0.0);
    double objectRatio = static_cast<double>(extent.cx) / extent.cy;
    // Frame 200 x 100, extent 400 x 100: 4 >= 2, so the scale is 200 / 400 = 0.5 and the result
    // 200 x 50, which dy = 25 then centres.
    double scale =
        objectRatio >= frameRatio ? static_cast<double>(fw) / extent.cx : static_cast<double>(fh) / extent.cy;
    r = RECT{frame.left, frame.top, frame.left + Near(extent.cx * scale), frame.top + Near(extent.cy * scale)};
  }
  LONG dy = Near((fh - (r.bottom - r.top)) / 2.0);
  r.top += dy;
  r.bottom += dy;
  LONG dx = Near((fw - (r.right - r.left)) / 2.0);
  r.left += dx;
  r.right += dx;
  return r;
}
