/*
 * Turns the Markov tab's layout, worked out by the program's own inspector code for a w by h
 * window, into window pixels: each point is rounded, and its height, measured up from the bottom,
 * is flipped against h.
 */
#include "app/startup/markov_geometry.h"

#include <cmath>

#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "inspector/markov_chains.h"
#include "inspector/markov_tab.h"
#include "render/ui_input.h"

namespace vt::apptest {

namespace {

MarkovLayout layoutFor(int w, int h) { return markovLayout(contentRect(inspectorLayoutFor(true, w, h))); }

// With h 800, a height of 787.4 gives row 13.
Pixel windowPixel(float x, float height, int h) {
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(static_cast<float>(h) - height))};
}

}  // namespace

Pixel markovPlusBox(int w, int h) {
    const MarkovLayout l = layoutFor(w, h);
    return windowPixel(l.x + 102, l.T - 13, h);
}

Pixel markovChainPoint(float cx, float cy, int w, int h) {
    const MarkovLayout l = layoutFor(w, h);
    const ChainPoint p = chainToScreen(chainCanvas(l.x, l.Ct, MarkovEditorState{}), cx, cy);
    return windowPixel(p.x, p.y, h);
}

}  // namespace vt::apptest
