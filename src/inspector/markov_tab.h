#pragma once
// The Markov tab's layout, shared by its drawing, its input and the tests
// that press where it draws.
#include <string_view>

#include "editor/markov_view.h"
#include "inspector/inspector_panel.h"
#include "nodes/common/sequence_stores.h"

namespace vt {

constexpr float kMarkovPanelWidth = 220;  // the state panel along the right edge

// The content rectangle and the lines the tab's parts meet at (heights above
// the window's bottom edge).
struct MarkovLayout {
    float x, y, w, h;
    float T, Ct;   // upper edge; the toolbar band's lower edge and the canvas's upper edge
    float px;      // the state panel's left edge
    float right;   // x + w
    float canvas_w() const { return w - kMarkovPanelWidth; }
};
MarkovLayout markovLayout(const ContentRect& c);

struct ToolbarBox {
    float x = 0, w = 0;
    bool shown = false;
    bool hit(float mx) const { return shown && mx >= x && mx <= x + w; }
};

// The toolbar's boxes from left to right as drawn for this chain and
// selected state (either may be null); the walker text reads the view's count.
struct MarkovToolbar {
    ToolbarBox name, plus, square, hex, snap, temporal, beat_snap;
    ToolbarBox walkers_minus, walkers_plus, pitch_minus, pitch_plus, oct_minus, oct_plus;
    float grid_label_x = 0, walkers_x = 0, state_x = 0, oct_x = 0;
    char walkers_buf[12] = {};
    char state_buf[32] = {};
    std::string_view walkers_text, state_text;

    MarkovToolbar(const MarkovLayout& l, const MarkovEditorState& m, const Chain* chain, const ChainState* state);
    MarkovToolbar(const MarkovToolbar&) = delete;  // the texts point into the buffers
    MarkovToolbar& operator=(const MarkovToolbar&) = delete;
};

}  // namespace vt
