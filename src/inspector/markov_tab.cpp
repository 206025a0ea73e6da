// The Markov tab: the toolbar, the chain canvas with its grid, edges, states
// and the followed node's walkers, the state panel, and the mouse input that
// edits the shown chain. Every edit of the store is handed to the players at
// the end of the frame's input.
#include "inspector/markov_tab.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/graph.h"
#include "inspector/markov_chains.h"
#include "inspector/tabs.h"
#include "nodes/control/players.h"
#include "render/canvas_draw.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/inspector_draw.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

constexpr uint32_t kListLayer = 4;  // layer 90: the chord list covers the grid
constexpr Rgba8 kGrey{65, 66, 66, 255};
constexpr Rgba8 kOrange{255, 145, 59, 200};
constexpr Rgba8 kCanvas{34, 35, 35, 255};
constexpr Rgba8 kPanelFill{42, 43, 43, 255};
constexpr Rgba8 kSolidOrange{255, 145, 59, 255};

// Both ends are inclusive, so a point on a shared border falls in both neighbours; callers take
// the first match.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }
ToolbarBox boxAt(float x, float w) { return {x, w, true}; }
// The default size is the toolbar's text size, so box widths fit the labels drawn in them.
float textWidth(std::string_view t, uint32_t size = 10) { return measure(t, size).width; }

std::string_view temporalText(const Chain& c) { return c.temporal ? "Temporal" : "Fixed"; }
std::string_view beatSnapText(const Chain& c) { return c.beat_snap ? "Beat Snap" : "Free"; }

// What the tab shows this frame.
struct Shown {
    Chain* chain = nullptr;
    ChainState* state = nullptr;  // the selected state while it is active
};
// A selection that outlived the removal of its state gives a chain but no state. A slot that has
// gone out of use gives neither.
Shown shownChain(EditorState& e) {
    const SignalViews& v = e.signal_views;
    Shown s;
    if (!v.chain.found) return s;
    s.chain = chainInUse(sequenceStores(), v.chain.slot);
    const auto& sel = v.markov.selected_state;
    if (s.chain && sel && *sel < kChainStates && s.chain->states[*sel].active) s.state = &s.chain->states[*sel];
    return s;
}

// The MarkovChain node the tab follows, while it lives.
Node* followedNode(EditorState& e) {
    const SignalViews::Target& t = e.signal_views.chain;
    if (!t.last_valid || t.last_node >= kMaxNodes) return nullptr;
    Node& n = e.graph->node_slots[t.last_node];
    return n.id == t.last_node && n.node_type == NodeType::MarkovChain ? &n : nullptr;
}

// Reads one field that the node publishes, through an atomic_ref relaxed load so that no single
// value is torn. Fields read one after another may come from different publishes.
template <class T>
T loadShown(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

void clearChainSelection(MarkovEditorState& m) {
    m.selected_state.reset();
    m.selected_edge.reset();
}

// Points both the followed target and the tab's own record at the slot, and drops the selection
// because its indices belong to the previous chain.
void showChain(SignalViews& v, uint64_t slot) {
    v.chain.slot = slot;
    v.chain.found = true;
    v.markov.shown_slot = slot;
    v.markov.shown = true;
    clearChainSelection(v.markov);
}

// Takes the right or middle press the way takeClick takes the left one.
void takePress(bool& pressed, int button) {
    pressed = false;
    InputSnapshot& snap = input_snapshot;
    if (snap.mouse_down[button] && !snap.mouse_down_prev[button] && !snap.mouse_latch[button])
        snap.mouse_latch[button] = 1;
}

// ---- Input --------------------------------------------------------------------

// The state panel; true when the state changed.
bool statePanelPress(MarkovEditorState& m, const MarkovLayout& l, ChainState& s) {
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    const MarkovStatePanel p = markovStatePanel(l);
    if (m.chord_list_open) {
        m.chord_list_open = false;
        takeClick();
        // Rows come from listLeft(r) and listBottom(r), the same positions drawStatePanel draws
        // them at. Single is offered here too, and it leaves only the root.
        for (size_t r = 0; r < std::size(kChordPresetTable); ++r) {
            if (!within(mx, p.listLeft(r), p.listLeft(r) + p.kListWidth) ||
                !within(my, p.listBottom(r), p.listBottom(r) + p.kListRow))
                continue;
            applyChordPreset(s, kChordPresetTable[r].steps());
            return true;
        }
        return false;
    }
    if (within(mx, p.chordLeft(), p.chordRight()) && within(my, p.chordBottom(), p.chordTop())) {
        m.chord_list_open = true;
        takeClick();
        return false;
    }
    for (int n = 0; n < 12; ++n) {
        if (!within(my, p.rowBottom(n), p.rowBottom(n) + p.row)) continue;
        for (int k = 0; k < 6; ++k) {
            if (!within(mx, p.cellLeft(k), p.cellLeft(k) + 18)) continue;
            // Row n is the pitch class and column k the octave, so the pitch is 24 + 12k + n. Row
            // 4 in column 2 gives 52; the grid spans 24 to 95.
            toggleStatePitch(s, static_cast<int16_t>(24 + 12 * k + n));
            takeClick();
            return true;
        }
    }
    const bool minus = within(mx, p.minusLeft(), p.minusLeft() + p.boxWidth());
    const bool plus = within(mx, p.plusLeft(), p.plusLeft() + p.boxWidth());
    if (!minus && !plus) return false;
    // The minus and plus columns are shared by both velocity rows; the height picks vel_min or
    // vel_max.
    if (within(my, p.minRowBottom(), p.minRowBottom() + 18)) {
        minus ? lowerVelMin(s) : raiseVelMin(s);
    } else if (within(my, p.maxRowBottom(), p.maxRowBottom() + 18)) {
        minus ? lowerVelMax(s) : raiseVelMax(s);
    } else {
        return false;
    }
    takeClick();
    return true;
}

// A press on the toolbar band; true when the chain changed.
bool toolbarPress(EditorState& e, const MarkovLayout& l, const Shown& shown) {
    SignalViews& v = e.signal_views;
    MarkovEditorState& m = v.markov;
    // Built from the same chain and state as when drawn, so the boxes hit are the ones on screen.
    const MarkovToolbar t(l, m, shown.chain, shown.state);
    const float mx = ui_input.mouse_x;
    bool changed = false;
    // Name, grid and snap change only the view, not the store, so `changed` stays false and
    // nothing is published for them.
    if (t.name.hit(mx)) {
        m.chain_list_open = !m.chain_list_open;
    } else if (t.plus.hit(mx)) {
        if (const auto slot = createChain(sequenceStores())) {
            showChain(v, *slot);
            changed = true;
        }
    } else if (t.square.hit(mx)) {
        m.grid = ChainGrid::Square;
    } else if (t.hex.hit(mx)) {
        m.grid = ChainGrid::Hex;
    } else if (t.snap.hit(mx)) {
        m.snap = !m.snap;
    } else if (t.temporal.hit(mx)) {
        shown.chain->temporal = !shown.chain->temporal;
        changed = true;
    } else if (t.beat_snap.hit(mx)) {
        shown.chain->beat_snap = !shown.chain->beat_snap;
        changed = true;
    } else if (t.walkers_minus.hit(mx) || t.walkers_plus.hit(mx)) {
        // The node takes the count at its next block; the shown count follows
        // when it publishes its walkers. The saved count is set here too, as
        // no block runs while the transport is paused; the edit lock keeps
        // the node from writing it meanwhile.
        if (Node* n = followedNode(e)) {
            const int c = m.walker_count;
            // Kept within 1-8: plus from 8 gives min(8, 7) + 1 = 8, and minus from 1 gives 1.
            const auto want =
                static_cast<uint8_t>(t.walkers_minus.hit(mx) ? std::clamp(c - 1, 1, 8) : std::min(c, 7) + 1);
            auto& st = n->stateAs<MarkovChain::State>();
            beginGraphEdit(*e.graph);
            std::atomic_ref<uint8_t>(st.requested_count).store(want, std::memory_order_relaxed);
            st.walker_count = want;
            endGraphEdit(*e.graph);
        }
    } else if (t.pitch_minus.hit(mx) || t.pitch_plus.hit(mx) || t.oct_minus.hit(mx) || t.oct_plus.hit(mx)) {
        // Semitone buttons step 1 and octave buttons step 12, both through stepRootPitch, which
        // refuses to leave 0-127.
        const int step = t.pitch_minus.hit(mx) ? -1 : t.pitch_plus.hit(mx) ? 1 : t.oct_minus.hit(mx) ? -12 : 12;
        stepRootPitch(*shown.state, step);
        changed = true;
    } else {
        return false;
    }
    // The click is taken only after a box was hit; a miss in the band returned false above and
    // left the click untaken.
    takeClick();
    return changed;
}

// One frame of the drag in progress; true when the chain changed.
bool dragStep(MarkovEditorState& m, const ChainCanvas& cv, const Shown& shown) {
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    switch (m.drag) {
    case ChainDrag::MoveState: {
        if (!ui_input.left_down) {
            m.drag = ChainDrag::None;
            return false;
        }
        if (!shown.chain || !m.selected_state || *m.selected_state >= kChainStates) return false;
        // Subtracting the grab offset keeps the state's centre at the same distance from the
        // cursor as when it was grabbed.
        ChainPoint p = screenToChain(cv, mx - m.grab_dx, my - m.grab_dy);
        if (m.snap) p = snapToChainGrid(m.grid, p.x, p.y);
        ChainState& s = shown.chain->states[*m.selected_state];
        // A position taken by another state is refused, so the state stays at its last free spot
        // until the cursor reaches a free one.
        if ((s.x == p.x && s.y == p.y) || isChainPositionTaken(*shown.chain, p.x, p.y, m.selected_state)) return false;
        s.x = p.x;
        s.y = p.y;
        return true;
    }
    case ChainDrag::LinkStates: {
        // The link is made on release, over a state other than its source. Releasing anywhere else
        // just ends the drag.
        if (ui_input.left_down) return false;
        bool changed = false;
        if (m.link_source && shown.chain) {
            const auto target = hitTestChainState(*shown.chain, cv, mx, my);
            if (target && *target != *m.link_source)
                changed = addChainEdge(*shown.chain, *m.link_source, *target).has_value();
        }
        m.drag = ChainDrag::None;
        m.link_source.reset();
        return changed;
    }
    case ChainDrag::Pan:
        if (!ui_input.middle_down) {
            m.drag = ChainDrag::None;
            return false;
        }
        // Dragging 100 px right at zoom 50 lowers pan_x by 2, so the chain follows the mouse. y is
        // added, not subtracted, because chain y grows downward while heights grow up.
        m.pan_x = m.pan_start_x - (mx - m.pan_start_mouse_x) / m.zoom;
        m.pan_y = m.pan_start_y + (my - m.pan_start_mouse_y) / m.zoom;
        ui_input.middle_down = false;  // the node canvas behind does not pan too
        return false;
    case ChainDrag::RootPitch: {
        if (!ui_input.left_down) {
            m.drag = ChainDrag::None;
            return false;
        }
        if (!shown.chain || !m.selected_state || *m.selected_state >= kChainStates) return false;
        int16_t& root = shown.chain->states[*m.selected_state].pitches[0];
        const int16_t p = rootPitchDragged(m.pitch_drag_start, m.pitch_drag_start_y, my);
        // Returns false while the rounded pitch is unchanged, so small movements do not publish.
        if (root == p) return false;
        root = p;
        return true;
    }
    case ChainDrag::None: break;
    }
    return false;
}

// The canvas's own gestures; true when the chain changed.
bool canvasGesture(MarkovEditorState& m, const ChainCanvas& cv, const Shown& shown) {
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    Chain* chain = shown.chain;
    // The scroll is consumed either way. With Shift over an edge, each unit changes its weight by
    // 0.1 within 0.1-5. Otherwise each unit changes the zoom by 5 within 15-200: scrolling +1 at
    // 50 gives 45.
    if (ui_input.scroll != 0) {
        const float amount = ui_input.scroll;
        ui_input.scroll = 0;
        if (ui_input.shift_down && chain)
            if (const auto edge = hitTestChainEdge(*chain, cv, mx, my)) {
                ChainEdge& ed = chain->edges[*edge];
                ed.weight = std::clamp(ed.weight + 0.1f * amount, 0.1f, 5.0f);
                m.selected_edge = edge;
                return true;
            }
        m.zoom = std::clamp(m.zoom - 5 * amount, 15.0f, 200.0f);
        return false;
    }
    // Handled before the click so that the same frame's click does not also select or clear. The
    // new state is refused on a taken spot or in a full chain.
    if (ui_input.double_click) {
        ui_input.double_click = false;
        takeClick();
        if (!chain) return false;
        ChainPoint p = screenToChain(cv, mx, my);
        if (m.snap) p = snapToChainGrid(m.grid, p.x, p.y);
        if (isChainPositionTaken(*chain, p.x, p.y, std::nullopt)) return false;
        const auto added = addChainState(*chain, p.x, p.y);
        if (!added) return false;
        m.selected_state = added;
        m.selected_edge.reset();
        return true;
    }
    // A state is tested before an edge, so a right press on a state lying over an edge removes the
    // state with its edges, not the one edge.
    if (ui_input.right_pressed && chain) {
        if (const auto s = hitTestChainState(*chain, cv, mx, my)) {
            removeChainState(*chain, *s);
            if (m.selected_state == s) m.selected_state.reset();
            takePress(ui_input.right_pressed, 1);
            return true;
        }
        if (const auto edge = hitTestChainEdge(*chain, cv, mx, my)) {
            chain->edges[*edge].active = false;
            if (m.selected_edge == edge) m.selected_edge.reset();
            takePress(ui_input.right_pressed, 1);
            return true;
        }
    }
    // The click is taken even when it hits nothing. Shift on a state starts a link, Ctrl a pitch
    // drag, and a plain click a move. A click on empty canvas clears the selection and closes the
    // chord list.
    if (ui_input.click) {
        takeClick();
        if (const auto s = chain ? hitTestChainState(*chain, cv, mx, my) : std::nullopt) {
            if (ui_input.shift_down) {
                m.drag = ChainDrag::LinkStates;
                m.link_source = s;
                return false;
            }
            m.selected_state = s;
            m.selected_edge.reset();
            const ChainState& st = chain->states[*s];
            if (ui_input.ctrl_down) {
                m.drag = ChainDrag::RootPitch;
                m.pitch_drag_start_y = my;
                m.pitch_drag_start = st.pitches[0];
            } else {
                const ChainPoint p = chainToScreen(cv, st.x, st.y);
                m.drag = ChainDrag::MoveState;
                m.grab_dx = mx - p.x;
                m.grab_dy = my - p.y;
            }
            return false;
        }
        if (const auto edge = chain ? hitTestChainEdge(*chain, cv, mx, my) : std::nullopt) {
            m.selected_edge = edge;
            m.selected_state.reset();
            return false;
        }
        clearChainSelection(m);
        m.chord_list_open = false;
    }
    // middle_down is cleared here and on each pan frame so the node canvas behind does not pan as
    // well.
    if (ui_input.middle_pressed) {
        m.drag = ChainDrag::Pan;
        m.pan_start_x = m.pan_x;
        m.pan_start_y = m.pan_y;
        m.pan_start_mouse_x = mx;
        m.pan_start_mouse_y = my;
        takePress(ui_input.middle_pressed, 2);
        ui_input.middle_down = false;
    }
    return false;
}

// The frame's input in the handler's order; true when the chain changed.
bool markovInput(EditorState& e, const MarkovLayout& l) {
    SignalViews& v = e.signal_views;
    MarkovEditorState& m = v.markov;
    const Shown shown = shownChain(e);
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;

    // Returns early whenever the mouse is over the panel, so a scroll there never zooms the
    // canvas.
    if (within(mx, l.px, l.right) && within(my, l.y, l.Ct))
        return ui_input.click && shown.state && statePanelPress(m, l, *shown.state);

    if (m.chain_list_open && ui_input.click) {
        m.chain_list_open = false;
        takeClick();
        const MarkovChainList list = markovChainList(l);
        // k counts only the chains in use, so the rows pack without gaps in the same order that
        // drawChainList draws them.
        for (uint64_t i = 0, k = 0; i < kChainSlots; ++i) {
            if (!sequenceStores().chains[i].in_use) continue;
            const float left = list.rowLeft(k), bottom = list.rowBottom(k++);
            if (within(mx, left, left + 80) && within(my, bottom, bottom + 20)) {
                showChain(v, i);
                break;
            }
        }
        return false;
    }

    if (ui_input.click && within(mx, l.x, l.right) && within(my, l.Ct, l.T))
        return within(my, l.T - 22, l.T - 4) && toolbarPress(e, l, shown);

    const ChainCanvas cv = chainCanvas(l.x, l.Ct, m);
    if (m.drag != ChainDrag::None) return dragStep(m, cv, shown);
    if (!within(mx, l.x, l.x + l.canvas_w()) || !within(my, l.y, l.Ct)) return false;
    return canvasGesture(m, cv, shown);
}

// ---- Drawing ----------------------------------------------------------------------

// A text left-aligned `inset` px into a box and centred in its height.
void boxText(std::string_view text, float bx, float by, float bh, float inset, uint32_t size, Rgba8 colour,
             uint32_t layer = kWidgetLayer) {
    const TextSize t = measure(text, size);
    uiText(text, bx + inset, by + (bh - t.height) / 2 - 1, static_cast<float>(size), colour, layer);
}

// A hidden box draws nothing. The box spans T-22 to T-4, the same strip that markovInput
// hit-tests.
void toolbarBox(const ToolbarBox& b, float T, std::string_view label, bool on, float inset = 5) {
    if (!b.shown) return;
    uiFilledRect(b.x, T - 22, b.w, 18, on ? kOrange : kGrey, kWidgetLayer);
    boxText(label, b.x, T - 22, 18, inset, 10, palette::kText);
}

void drawToolbar(const MarkovLayout& l, const MarkovEditorState& m, const Shown& shown) {
    drawRowBand(l.x, l.Ct, l.w);
    const MarkovToolbar t(l, m, shown.chain, shown.state);
    const float T = l.T;
    std::string_view name = "No Chain";
    // A chain with an empty name shows "Untitled".
    if (shown.chain) name = shown.chain->name_len == 0 ? "Untitled" : std::string_view(shown.chain->name, shown.chain->name_len);
    toolbarBox(t.name, T, name, false, 4);
    toolbarBox(t.plus, T, "+", false, 6);
    boxText("Grid:", t.grid_label_x, T - 22, 18, 0, 10, palette::kText);
    toolbarBox(t.square, T, "Sq", m.grid == ChainGrid::Square);
    toolbarBox(t.hex, T, "Hex", m.grid == ChainGrid::Hex);
    toolbarBox(t.snap, T, "Snap", m.snap);
    if (shown.chain) {
        toolbarBox(t.temporal, T, temporalText(*shown.chain), shown.chain->temporal);
        toolbarBox(t.beat_snap, T, beatSnapText(*shown.chain), shown.chain->beat_snap);
    }
    boxText(t.walkers_text, t.walkers_x, T - 22, 18, 0, 10, palette::kText);
    toolbarBox(t.walkers_minus, T, "-", false);
    toolbarBox(t.walkers_plus, T, "+", false);
    if (!shown.state) return;
    boxText(t.state_text, t.state_x, T - 22, 18, 0, 10, palette::kText);
    toolbarBox(t.pitch_minus, T, "-", false);
    toolbarBox(t.pitch_plus, T, "+", false);
    boxText("Oct:", t.oct_x, T - 22, 18, 0, 10, palette::kText);
    toolbarBox(t.oct_minus, T, "-", false);
    toolbarBox(t.oct_plus, T, "+", false);
}

bool pitchIn(const ChainState& s, int p) {
    const size_t n = std::min<size_t>(s.pitch_count, kStatePitches);
    return std::find(s.pitches, s.pitches + n, p) != s.pitches + n;
}

void drawStatePanel(const MarkovLayout& l, const MarkovEditorState& m, const Shown& shown) {
    const MarkovStatePanel p = markovStatePanel(l);
    const float px = p.px, y = p.y;
    const bool selected = m.selected_state.has_value();
    if (selected && !shown.state) return;  // an inactive selection: nothing at all
    uiFilledRect(px, y, kMarkovPanelWidth, l.Ct - y, kPanelFill, kWidgetLayer);
    uiLine(px, y, px, l.Ct, 1, kCanvas, kWidgetLayer);
    if (!selected) {
        const TextSize t = measure("Select a state", 11);
        uiText("Select a state", px + (kMarkovPanelWidth - t.width) / 2, (y + l.Ct) / 2 - 6, 11, palette::kText, kWidgetLayer);
        return;
    }
    const ChainState& s = *shown.state;
    uiFilledRect(p.chordLeft(), p.chordBottom(), p.chordRight() - p.chordLeft(), p.chordTop() - p.chordBottom(), kGrey,
                 kWidgetLayer);
    boxText(recognizeChord(s), p.chordLeft(), p.chordBottom(), p.chordTop() - p.chordBottom(), 6, 12, palette::kText);
    static constexpr std::string_view kOctaves[6] = {"2", "3", "4", "5", "6", "7"};
    for (int k = 0; k < 6; ++k) uiText(kOctaves[k], p.cellLeft(k) + 4, p.octaveBottom(), 10, palette::kText, kWidgetLayer);
    // Names shrink with rows too low for the usual size.
    const uint32_t name_size = p.row >= 14 ? 10 : 8;
    for (int n = 0; n < 12; ++n) {
        const float row = p.rowBottom(n);
        boxText(kNoteNameTable[n], px + 8, row, p.row, 0, name_size, palette::kText);
        // Pitch classes 1, 3, 6, 8 and 10 are the black keys; their cells are a shade darker.
        const bool black = n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
        for (int k = 0; k < 6; ++k) {
            const Rgba8 c = pitchIn(s, 24 + 12 * k + n) ? Rgba8{255, 145, 59, 220}
                            : black                     ? Rgba8{44, 45, 45, 255}
                                                        : Rgba8{50, 51, 51, 255};
            // Cells are drawn 17 px wide and one less than the row height, leaving a 1 px gap. The
            // hit test in statePanelPress uses 18 px, so the gap still counts.
            uiFilledRect(p.cellLeft(k), row, 17, p.row - 1, c, kWidgetLayer);
        }
    }
    char vel[20];
    // min 40 and max 100 give "Vel: 70 +/-30". The max() keeps the spread at 0 should min exceed
    // max.
    const int mid = (s.vel_min + s.vel_max) / 2, spread = std::max(s.vel_max - s.vel_min, 0) / 2;
    boxText(formatOr(vel, "?", "Vel: %d +/-%d", mid, spread), p.velLeft(), p.velBottom(), p.velTop() - p.velBottom(), 0,
            9, palette::kText);
    const struct {
        std::string_view label;
        uint8_t value;
        float label_bottom, row_bottom;
    } rows[2] = {{"Min:", s.vel_min, p.minLabelBottom(), p.minRowBottom()},
                 {"Max:", s.vel_max, p.maxLabelBottom(), p.maxRowBottom()}};
    for (const auto& r : rows) {
        boxText(r.label, p.velLeft(), r.label_bottom, 14, 0, 10, palette::kText);
        uiFilledRect(p.minusLeft(), r.row_bottom, p.boxWidth(), 18, kGrey, kWidgetLayer);
        boxText("-", p.minusLeft(), r.row_bottom, 18, 6, 10, palette::kText);
        // Holds at most three digits and a terminator, enough for any uint8_t.
        char buf[4];
        const std::string_view value = formatU8(buf, r.value).value_or("?");
        boxText(value, p.valueCentre() - measure(value, 10).width / 2, r.row_bottom, 18, 0, 10, palette::kText);
        uiFilledRect(p.plusLeft(), r.row_bottom, p.boxWidth(), 18, kGrey, kWidgetLayer);
        boxText("+", p.plusLeft(), r.row_bottom, 18, 5, 10, palette::kText);
    }
    if (!m.chord_list_open) return;
    // Drawn on kListLayer so it covers the grid: two columns of five rows, which the ten presets
    // fill.
    uiFilledRect(p.listLeft(0), p.listBottom(0), 2 * p.kListWidth, 5 * p.kListRow, kPanelFill, kListLayer);
    for (size_t r = 0; r < std::size(kChordPresetTable); ++r) {
        const float left = p.listLeft(r), bottom = p.listBottom(r);
        boxText(kChordPresetTable[r].name, left, bottom, p.kListRow, 4, 11, palette::kText, kListLayer);
        uiLine(left, bottom + p.kListRow, left + p.kListWidth, bottom + p.kListRow, 0.5f, kCanvas, kListLayer);
    }
    // The divider between the columns; the second column starts at preset 5.
    uiLine(p.listLeft(5), p.listBottom(0), p.listLeft(5), p.listBottom(4) + p.kListRow, 0.5f, kCanvas, kListLayer);
}

// The lattice coordinates from `first` up to `last`, counted so that a far
// pan (where adding 1 to a float no longer changes it) still ends.
template <class Each>
void latticeSteps(float first, float last, Each each) {
    const float n = std::floor(last - first);
    // The negated test also stops on a NaN span.
    if (!(n >= 0)) return;
    // At most 4097 lines are drawn, however far out the zoom and pan go.
    for (int64_t k = 0; k <= static_cast<int64_t>(std::min(n, 4096.0f)); ++k) each(first + static_cast<float>(k));
}

void drawGrid(const MarkovLayout& l, const MarkovEditorState& m, const ChainCanvas& cv) {
    const float cw = l.canvas_w(), ch = l.h - 26;
    // Lines start one unit before the pan and end one past the far edge, so partly visible lines
    // at both sides are drawn.
    const float x_end = m.pan_x + cw / m.zoom + 1, y_end = m.pan_y + ch / m.zoom + 1;
    // The axis lines at 0 are drawn brighter than the rest.
    auto shade = [](float v) { return v == 0 ? Rgba8{105, 106, 106, 220} : Rgba8{80, 81, 81, 180}; };
    if (m.grid == ChainGrid::Square) {
        latticeSteps(std::ceil(m.pan_x - 1), x_end, [&](float i) {
            const float sx = chainToScreen(cv, i, 0).x;
            uiLine(sx, l.y, sx, l.Ct, 0.5f, shade(i), kWidgetLayer);
        });
        latticeSteps(std::ceil(m.pan_y - 1), y_end, [&](float j) {
            const float sy = chainToScreen(cv, 0, j).y;
            uiLine(l.x, sy, l.x + cw, sy, 0.5f, shade(j), kWidgetLayer);
        });
        return;
    }
    constexpr float kRow = 0.866f;
    // Hex rows are counted by index r at height 0.866 * r. Each row's dots are shifted by the same
    // half unit that snapToChainGrid uses, so snapped states sit on the dots.
    latticeSteps(std::floor((m.pan_y - 1) / kRow), y_end / kRow, [&](float r) {
        const float s = std::fmod(std::fabs(r), 2.0f) == 1.0f ? 0.5f : 0.0f;
        latticeSteps(std::floor(m.pan_x - 1), x_end - s, [&](float i) {
            const ChainPoint p = chainToScreen(cv, i + s, kRow * r);
            uiFilledCircle(p.x, p.y, 1.5f, {80, 81, 81, 180}, kWidgetLayer);
        });
    });
}

void drawEdges(const Chain& chain, const MarkovEditorState& m, const ChainCanvas& cv) {
    for (size_t i = 0; i < kChainEdges; ++i) {
        const ChainEdge& e = chain.edges[i];
        if (!edgeShown(chain, e)) continue;
        const bool selected = m.selected_edge == i;
        const Rgba8 colour = selected ? Rgba8{255, 145, 59, 200} : Rgba8{90, 90, 90, 180};
        const ChainPoint a = chainToScreen(cv, chain.states[e.from].x, chain.states[e.from].y);
        const ChainPoint b = chainToScreen(cv, chain.states[e.to].x, chain.states[e.to].y);
        const bool bent = hasOppositeEdge(chain, e);
        const ChainPoint mid = edgeBendPoint(a, b, bent);
        // The line width grows with weight: 1 gives 3 px and 5 gives 11 px.
        const float width = 2 * e.weight + 1;
        if (bent) {
            uiLine(a.x, a.y, mid.x, mid.y, width, colour, kWidgetLayer);
            uiLine(mid.x, mid.y, b.x, b.y, width, colour, kWidgetLayer);
        } else {
            uiLine(a.x, a.y, b.x, b.y, width, colour, kWidgetLayer);
        }
        // The arrow runs from the bend point or midpoint towards b, so it points at the target
        // state.
        drawArrow(mid.x, mid.y, b.x, b.y, colour);
        if (e.weight != 1.0f || selected) {
            char buf[16];
            // The weight label sits at the straight midpoint, not the bend; it is shown only for a
            // weight other than 1 or a selected edge.
            const ChainPoint c = edgeBendPoint(a, b, false);
            uiText(formatOr(buf, "?", "%.1f", static_cast<double>(e.weight)), c.x + 4, c.y - 12, 9, colour, kWidgetLayer);
        }
    }
}

// Only a walker at rest fills a state; a moving one is drawn as its own dot.
bool walkerRestsOn(const MarkovEditorState& m, size_t state) {
    for (size_t k = 0; k < std::min<size_t>(m.walker_count, 8); ++k) {
        const WalkerView& w = m.walker_views[k];
        if (w.active && !w.moving && w.state == state) return true;
    }
    return false;
}

// States are drawn after the edges so their circles cover the line ends. Walker dots come last, on
// top. A filled state's label switches to the canvas colour so it reads on orange.
void drawStates(const Chain& chain, const MarkovEditorState& m, const ChainCanvas& cv) {
    for (size_t i = 0; i < kChainStates; ++i) {
        const ChainState& s = chain.states[i];
        if (!s.active) continue;
        const ChainPoint p = chainToScreen(cv, s.x, s.y);
        Rgba8 label = palette::kText;
        if (walkerRestsOn(m, i)) {
            uiFilledCircle(p.x, p.y, 18, kSolidOrange, kWidgetLayer);
            uiCircleOutline(p.x, p.y, 22, 2, {255, 145, 59, 80}, kWidgetLayer);
            label = kCanvas;
        } else {
            uiFilledCircle(p.x, p.y, 18, kCanvas, kWidgetLayer);
            if (m.selected_state == i) uiCircleOutline(p.x, p.y, 18, 2, {255, 200, 120, 255}, kWidgetLayer);
            else uiCircleOutline(p.x, p.y, 18, 1.5f, {255, 145, 59, 200}, kWidgetLayer);
        }
        char buf[16];
        const NoteName n = noteNameOf(s.pitches[0]);
        // The label is the root note with its octave, e.g. "C4" for pitch 60.
        const std::string_view text =
            formatOr(buf, "?", "%.*s%d", static_cast<int>(n.name.size()), n.name.data(), static_cast<int>(n.octave));
        const TextSize t = measure(text, 10);
        uiText(text, p.x - t.width / 2, p.y - t.height / 2 - 1, 10, label, kWidgetLayer);
    }
    for (size_t k = 0; k < std::min<size_t>(m.walker_count, 8); ++k) {
        const WalkerView& w = m.walker_views[k];
        if (!w.visible) continue;
        const ChainPoint p = chainToScreen(cv, w.draw_x, w.draw_y);
        uiFilledCircle(p.x, p.y, 6, kSolidOrange, kWidgetLayer);
    }
}

// `selected` is the shown chain's slot, or none.
void drawChainList(const MarkovLayout& l, std::optional<uint64_t> selected) {
    const MarkovChainList list = markovChainList(l);
    size_t k = 0;
    // Packs only the chains in use into rows, in slot order, matching the row numbering in
    // markovInput.
    for (uint64_t i = 0; i < kChainSlots; ++i) {
        const Chain& c = sequenceStores().chains[i];
        if (!c.in_use) continue;
        const float left = list.rowLeft(k), bottom = list.rowBottom(k++);
        uiFilledRect(left, bottom, 80, 20, i == selected ? kOrange : palette::kDark, kWidgetLayer);
        boxText(c.name_len == 0 ? std::string_view("Untitled") : std::string_view(c.name, c.name_len), left, bottom,
                20, 4, 10, palette::kText);
    }
}

// Flushes first so draws queued before it are not clipped. GL scissor coordinates start at the
// window's bottom left, matching heights measured up. The values are truncated to whole pixels.
void scissorOn(float x, float y, float w, float h) {
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
}
// Flushes the clipped draws before turning clipping off, so they are still clipped.
void scissorOff() {
    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

}  // namespace

// Lays the boxes out left to right from a running x, each text box padded 10 px beyond its label.
// Beat Snap appears only while the chain is temporal, and the pitch and octave group only with a
// selected state. Input and drawing both build it, so their geometry agrees.
MarkovToolbar::MarkovToolbar(const MarkovLayout& l, const MarkovEditorState& m, const Chain* chain,
                         const ChainState* state) {
    name = boxAt(l.x + 8, 80);
    plus = boxAt(l.x + 92, 20);
    grid_label_x = l.x + 124;
    float at = grid_label_x + textWidth("Grid:") + 4;
    square = boxAt(at, textWidth("Sq") + 10);
    at += square.w + 2;
    hex = boxAt(at, textWidth("Hex") + 10);
    at += hex.w + 12;
    snap = boxAt(at, textWidth("Snap") + 10);
    at += snap.w + 4;
    if (chain) {
        temporal = boxAt(at, textWidth(temporalText(*chain)) + 10);
        at += temporal.w + 4;
        if (chain->temporal) {
            beat_snap = boxAt(at, textWidth(beatSnapText(*chain)) + 10);
            at += beat_snap.w;
        }
    }
    at += 12;
    walkers_x = at;
    walkers_text = formatWalkerCount(walkers_buf, m.walker_count).value_or("?");
    at += textWidth(walkers_text) + 4;
    walkers_minus = boxAt(at, 16);
    walkers_plus = boxAt(at + 18, 16);
    if (!state) return;
    state_x = walkers_plus.x + 28;
    state_text = formatStateLabel(state_buf, state->pitches[0]).value_or("?");
    at = state_x + textWidth(state_text) + 4;
    pitch_minus = boxAt(at, 16);
    pitch_plus = boxAt(at + 18, 16);
    oct_x = pitch_plus.x + 20;
    at = oct_x + textWidth("Oct:") + 4;
    oct_minus = boxAt(at, 16);
    oct_plus = boxAt(at + 18, 16);
}

MarkovStatePanel markovStatePanel(const MarkovLayout& l) {
    MarkovStatePanel p;
    p.px = l.px;
    p.y = l.y;
    p.top = l.Ct;
    // 12 rows in the room above the chord box and the octave labels, with 2 px to spare.
    p.row = std::min((l.Ct - 2 - (l.y + 54)) / 12, 18.0f);
    return p;
}

MarkovChainList markovChainList(const MarkovLayout& l) {
    // One row per 20 px of canvas height, and never fewer than one.
    const auto rows = static_cast<size_t>(std::max((l.Ct - l.y) / 20, 1.0f));
    return {l.x + 8, l.Ct, rows};
}

MarkovLayout markovLayout(const ContentRect& c) {
    const float T = c.y + c.h;
    // T is the content's top edge, T - 26 leaves a 26 px toolbar band above the canvas, and the
    // state panel takes the right kMarkovPanelWidth px.
    return {c.x, c.y, c.w, c.h, T, T - 26, c.x + c.w - kMarkovPanelWidth, c.x + c.w};
}

void markovTabPrepare(EditorState& e) {
    SignalViews& v = e.signal_views;
    MarkovEditorState& m = v.markov;
    const Shown shown = shownChain(e);
    // When the chain disappears or the shown slot changes, the selection, the drag and the link
    // source are dropped, because their indices belong to the earlier chain.
    if (!shown.chain) {
        if (m.shown) {
            clearChainSelection(m);
            m.drag = ChainDrag::None;
            m.link_source.reset();
        }
        m.shown = false;
    } else if (!m.shown || m.shown_slot != v.chain.slot) {
        clearChainSelection(m);
        m.shown = true;
        m.shown_slot = v.chain.slot;
    }

    // The followed node's walkers, as it last published them.
    m.walker_count = 0;
    if (Node* n = followedNode(e)) {
        auto& st = n->stateAs<MarkovChain::State>();
        // Capped at 8, the number of walker views.
        m.walker_count = std::min<uint8_t>(loadShown(st.shown_count), 8);
        for (size_t k = 0; k < m.walker_count; ++k) {
            MarkovChain::ShownWalker& from = st.shown[k];
            WalkerView& w = m.walker_views[k];
            w.active = loadShown(from.active) != 0;
            if (!w.active) continue;
            const uint8_t on = loadShown(from.state), next = loadShown(from.next);
            const float travel = loadShown(from.travel), countdown = loadShown(from.countdown);
            w.moving = loadShown(from.moving) != 0;
            w.move_time = travel;
            // With travel 0.5 and countdown 0.2, elapsed is 0.3. A moving walker aims at `next`
            // and starts from `on`.
            w.move_elapsed = travel - countdown;
            w.state = w.moving ? next : on;
            w.previous_state = on;
        }
    }
    const size_t placed = shown.chain ? m.walker_count : 0;
    for (size_t k = 0; k < placed; ++k) updateWalkerView(m.walker_views[k], *shown.chain);
    // Views beyond the placed walkers are hidden, so a lower count or a missing chain leaves no
    // stale dots.
    for (size_t k = placed; k < 8; ++k) m.walker_views[k].visible = false;
}

void markovTabInput(EditorState& e, const ContentRect& c) {
    // The store is published once per frame, after all input and only when something in it
    // changed.
    if (markovInput(e, markovLayout(c))) publishSequenceStores();
}

void markovChainEditorPanel(EditorState& e, const ContentRect& c) {
    const MarkovLayout l = markovLayout(c);
    const MarkovEditorState& m = e.signal_views.markov;
    const Shown shown = shownChain(e);
    drawToolbar(l, m, shown);
    if (!shown.chain) {
        uiFilledRect(l.x, l.y, l.canvas_w(), l.Ct - l.y, kCanvas, kWidgetLayer);
        uiFilledRect(l.px, l.y, kMarkovPanelWidth, l.Ct - l.y, kPanelFill, kWidgetLayer);
        constexpr std::string_view kNone = "No chain selected. Click '+' to create one.";
        const TextSize t = measure(kNone, 12);
        uiText(kNone, l.x + (l.canvas_w() - t.width) / 2, (l.y + l.Ct) / 2 - 6, 12, palette::kText, kWidgetLayer);
        // The list opened on "No Chain" is shown too: it takes the next press.
        if (m.chain_list_open) drawChainList(l, std::nullopt);
        return;
    }
    drawStatePanel(l, m, shown);

    const ChainCanvas cv = chainCanvas(l.x, l.Ct, m);
    uiFilledRect(l.x, l.y, l.canvas_w(), l.Ct - l.y, kCanvas, kWidgetLayer);
    // Clips the grid, edges, link line and states to the canvas below the toolbar, so they never
    // spill over the band or the panel.
    scissorOn(l.x, l.y, l.canvas_w(), l.h - 26);
    drawGrid(l, m, cv);
    drawEdges(*shown.chain, m, cv);
    // While a link drag is in progress, a line runs from the source state to the mouse.
    if (m.drag == ChainDrag::LinkStates && m.link_source && *m.link_source < kChainStates) {
        const ChainState& s = shown.chain->states[*m.link_source];
        const ChainPoint p = chainToScreen(cv, s.x, s.y);
        uiLine(p.x, p.y, ui_input.mouse_x, ui_input.mouse_y, 2, {255, 145, 59, 120}, kWidgetLayer);
    }
    drawStates(*shown.chain, m, cv);
    scissorOff();
    // Drawn after clipping is off, so the list is not cut at the canvas edge.
    if (m.chain_list_open) drawChainList(l, e.signal_views.chain.slot);
}

}  // namespace vt
