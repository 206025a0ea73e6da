#pragma once
// Where the Piano Roll tab draws a grid cell on the real program's window,
// computed with the program's own layout (the inspector open at its start-up
// height, the sidebar at its start-up width, the tab's start-up view). Kept
// apart from the X11 headers, like canvas_geometry.h.
#include <initializer_list>

#include "app/startup/canvas_geometry.h"

namespace vt::apptest {

// The point of a window w x h high over (beat, pitch) of the shown clip.
Pixel pianoRollGridPixel(float beat, float pitch, int w, int h);

// Opening a patch centres the canvas on its boxes: sets the view that
// worldPixel, portPixel and boxTitlePixel use to the one the program takes
// after opening a patch of these boxes.
void viewAfterOpening(std::initializer_list<PlacedBox> boxes);

}  // namespace vt::apptest
