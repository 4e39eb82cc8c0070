// Where the hosted object is drawn inside the object's frame.
#pragma once

#include <windows.h>

// The rectangle for an object of the given extent in frame, centred in it: with fit, the extent's proportions
// scaled to fill the frame's width or its height (whichever the proportions reach first); without fit, or for an
// extent with a zero side, the frame itself. Half pixels round to even.
RECT FittedRect(const RECT &frame, SIZEL extent, bool fit);
