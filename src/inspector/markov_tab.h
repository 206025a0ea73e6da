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

// The state panel's parts for the selected state, heights above the window's
// bottom edge. They are placed upward from the panel's lower edge so that each
// lies inside the panel at every height the inspector allows (its content is
// 179 px high at the smallest): the pitch grid's rows shrink to the room
// above the chord box, the velocity controls stand in a column beside the
// grid and the chord list has two columns of five.
struct MarkovStatePanel {
    float px = 0, y = 0, top = 0;  // left, lower and upper edge
    float row = 18;                // pitch grid row pitch, at most 18

    // The chord box over the panel's width; the octave labels above it.
    float chordLeft() const { return px + 8; }
    float chordRight() const { return px + 212; }
    float chordBottom() const { return y + 8; }
    float chordTop() const { return y + 32; }
    float octaveBottom() const { return y + 40; }
    // Pitch grid: column k (octave 2 + k) and the row of pitch class n, C at the top.
    float cellLeft(int k) const { return px + 32 + 18.0f * static_cast<float>(k); }
    float rowBottom(int n) const { return y + 54 + row * static_cast<float>(11 - n); }
    float gridTop() const { return rowBottom(0) + row; }
    // The velocity column: the "Vel" line over the Min and Max rows, each a
    // label over its "-" box, value and "+" box.
    float velLeft() const { return px + 146; }
    float minusLeft() const { return px + 146; }
    float plusLeft() const { return px + 196; }
    float valueCentre() const { return px + 180; }
    float boxWidth() const { return 18; }
    float maxRowBottom() const { return y + 40; }
    float maxLabelBottom() const { return y + 60; }
    float minRowBottom() const { return y + 78; }
    float minLabelBottom() const { return y + 98; }
    float velBottom() const { return y + 116; }
    float velTop() const { return y + 128; }
    // Chord list entry r (of 10): "Single" at the bottom of the left column.
    float listLeft(size_t r) const { return px + 8 + (r < 5 ? 0.0f : 102.0f); }
    float listBottom(size_t r) const { return y + 54 + 22.0f * static_cast<float>(r % 5); }
    static constexpr float kListWidth = 102, kListRow = 22;
};
MarkovStatePanel markovStatePanel(const MarkovLayout& l);

// The chain list under the name box: one 80 x 20 row per chain in use, in
// slot order from the top, in as many columns as the canvas's height needs,
// so that every row lies inside the tab.
struct MarkovChainList {
    float x = 0, top = 0;  // the first row's left edge; the rows' upper edge
    size_t per_column = 1;
    float rowLeft(size_t k) const { return x + 80.0f * static_cast<float>(k / per_column); }
    float rowBottom(size_t k) const { return top - 20.0f * static_cast<float>(k % per_column + 1); }
};
MarkovChainList markovChainList(const MarkovLayout& l);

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
