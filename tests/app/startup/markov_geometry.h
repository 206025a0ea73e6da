#pragma once
// Where the Markov tab puts things on the real program's window, from the
// program's own layout code, for the open inspector at its start-up height
// with the sidebar open at its start-up width. Window pixels, y down.
#include "app/startup/canvas_geometry.h"

namespace vt::apptest {

// The toolbar's "+" box (a new chain).
Pixel markovPlusBox(int w, int h);
// A point of the chain canvas in chain units, at the start-up view.
Pixel markovChainPoint(float cx, float cy, int w, int h);

}  // namespace vt::apptest
