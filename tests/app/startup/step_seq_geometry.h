#pragma once
// Where the Step Seq tab draws on the real program's window (open panel at its
// start-up height, sidebar at its start-up width) while it shows a sequence
// just made by "+", computed with the tab's own layout. Kept apart from the
// X11 headers like canvas_geometry.h. Window pixels, y down.
#include "app/startup/canvas_geometry.h"

namespace vt::apptest {

struct StepSeqPixels {
    Pixel name_box;  // a point of the name box that its text leaves bare
    Pixel plus;      // the middle of the new-sequence button
    Pixel handle0;   // the middle of channel 0's length handle
    Pixel step00;    // the middle of channel 0's step 0
};
StepSeqPixels stepSeqPixels(int w, int h);

}  // namespace vt::apptest
