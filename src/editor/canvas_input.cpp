/*
 * Turns the pointer into canvas gestures in world space, where one grid cell is 10 world units.
 * canvasPress handles a press on the idle canvas and picks the first match in order: a port starts
 * a cable drag, Shift on an Audio or Control cable inserts an attenuverter, a cable picks its
 * signal, a box starts a move or a subpatch entry, and empty canvas opens node search or a rubber
 * band. Each of these sets EditorState's canvas_mode, and on later frames movingNodesStep,
 * draggingCableStep or rubberBandStep advance the gesture until the release. Cables are hit-tested
 * and drawn on the same Bezier from cableCurve, with redirect moving a boundary node's end onto
 * its container's port.
 */
#include "editor/canvas_input.h"
#include "editor/node_search.h"

#include <cmath>

#include "editor/connection_editing.h"
#include "engine/log.h"
#include "editor/subpatch_navigation.h"
#include "nodes/control/subpatch.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// Compared with the squared distance from the mouse to a port centre, so no square root is needed.
constexpr float kPortHitSq = 125.0f;  // about 11.2 world units
// Squared as well: a sample point counts when it lies within about 3.9 world units of the mouse.
constexpr float kCableHitSq = 15.0f;

// Floor, not truncation, so negative positions fall into the cell below: -0.5 gives cell -1 and 5
// gives cell 0.
int32_t cellOf(float world) { return static_cast<int32_t>(std::floor(world / 10.0f)); }

// The smallest squared distance of the 21 samples, stopping at the first that
// is within the threshold and below `best`; -1 when none is.
float curveHit(const CableCurve& b, float mx, float my, float best) {
    // Samples t = 0, 0.05, ... 1 of the cubic Bezier with Bernstein weights. Because callers pass
    // the best distance so far, a later cable wins only when one of its samples is strictly
    // closer.
    for (int k = 0; k <= 20; ++k) {
        const float t = static_cast<float>(k) / 20.0f, u = 1.0f - t;
        const float c0 = u * u * u, c1 = 3 * u * u * t, c2 = 3 * u * t * t, c3 = t * t * t;
        const float x = c0 * b.p0.x + c1 * b.p1.x + c2 * b.p2.x + c3 * b.p3.x;
        const float y = c0 * b.p0.y + c1 * b.p1.y + c2 * b.p2.y + c3 * b.p3.y;
        const float d = (x - mx) * (x - mx) + (y - my) * (y - my);
        if (d <= kCableHitSq && d < best) return d;
    }
    return -1;
}

// Null unless the node has a box and that box belongs to the subpatch being viewed.
const NodeGUI* shownGui(const EditorState& e, NodeId id) {
    const auto it = e.gui_nodes.find(id);
    if (it == e.gui_nodes.end() || it->second.subpatch_id != e.current_subpatch) return nullptr;
    return &it->second;
}

// Cells are scaled to world units and the edges are inclusive: x = 2 with width 3 covers world x
// 20 to 50.
bool boxContains(const NodeGUI& g, float x, float y) {
    const float x0 = 10.0f * static_cast<float>(g.x), y0 = 10.0f * static_cast<float>(g.y);
    return x >= x0 && x <= x0 + 10.0f * g.width && y >= y0 && y <= y0 + 10.0f * g.height;
}

// The subpatch id held in the node's state: the level a boundary or control node serves, or the
// level a container holds; 0 for any other type.
uint16_t subpatchOfState(const Node& n) {
    switch (n.node_type) {
    case NodeType::SubpatchInput:
    case NodeType::SubpatchOutput: return n.stateAs<SubpatchPortState>().subpatch_id;
    case NodeType::SubpatchKnob:
    case NodeType::SubpatchSlider: return n.stateAs<SubpatchKnob::State>().subpatch_id;
    case NodeType::SubpatchIntKnob: return n.stateAs<SubpatchIntKnob::State>().subpatch_id;
    case NodeType::SubpatchContainer: return n.stateAs<SubpatchContainer::State>().subpatch_id;
    default: return 0;
    }
}

// A boundary or control node of another subpatch stands on its container's
// port when the container is shown: (container, port), or nothing.
bool redirect(const EditorState& e, NodeId id, bool as_source, NodeId& node, uint8_t& port) {
    // On any false return node and port are left untouched, which lets drawnCable keep the
    // connection's own end.
    const auto it = e.gui_nodes.find(id);
    if (it == e.gui_nodes.end() || it->second.subpatch_id == e.current_subpatch) return false;
    const Node& n = e.graph->node_slots[id];
    if (n.id != id) return false;
    uint8_t index = 0;
    // A source end can only move for a SubpatchOutput. A target end can move for a SubpatchInput
    // or for a node that has a container mod port.
    if (as_source) {
        if (n.node_type != NodeType::SubpatchOutput) return false;
        index = n.stateAs<SubpatchPortState>().container_port_index;
    } else if (n.node_type == NodeType::SubpatchInput) {
        index = n.stateAs<SubpatchPortState>().container_port_index;
    } else if (const uint8_t* mod = containerModPortOf(n).index) {
        index = *mod;
    } else {
        return false;
    }
    // The container's box may itself be unknown, and then the end is not redirected.
    const std::optional<NodeId> c = containerOfSubpatch(e, subpatchOfState(n));
    if (!c) return false;
    node = *c;
    port = index;
    return true;
}

void pickSignal(EditorState& e, NodeId node, uint8_t port, bool is_output, PortKind kind) {
    selectSignal(e.signal_views, node, port, is_output, kind);
}

PortRef portRef(const PortHit& h) { return {h.node, h.port, h.is_output}; }

// Resetting cable_drag clears both active and click_mode, so the drawn drag cable disappears on
// the same frame.
void endCableDrag(EditorState& e) {
    e.canvas_mode = CanvasMode::Idle;
    e.cable_drag = {};
}

}  // namespace

// Both control points are pushed out along their anchor's outward direction by 0.35 of the
// straight distance. Ends 100 units apart give d = 35, so a right-side source has p1 at s.x + 35.
CableCurve cableCurve(const PortAnchor& s, const PortAnchor& t) {
    const float d = 0.35f * std::hypot(t.x - s.x, t.y - s.y);
    return {{s.x, s.y}, {s.x + d * s.ox, s.y + d * s.oy}, {t.x + d * t.ox, t.y + d * t.oy}, {t.x, t.y}};
}

// The last two fields form a unit direction pointing out of the box's side. Any side value not
// listed falls through to Left.
PortAnchor portAnchor(const NodeGUI& gui, const GUIPort& port) {
    const PortCentre c = portCentre(gui, port);
    switch (port.side) {
    case PortSide::Top: return {c.x, c.y, 0, 1};
    case PortSide::Right: return {c.x, c.y, 1, 0};
    case PortSide::Bottom: return {c.x, c.y, 0, -1};
    case PortSide::Left: break;
    }
    return {c.x, c.y, -1, 0};
}

// Linear scan that returns the first port matching both the index and the direction.
const GUIPort* findGuiPort(const NodeGUI& gui, uint8_t index, bool is_output) {
    for (const GUIPort& p : gui.ports)
        if (p.index == index && p.is_output == is_output) return &p;
    return nullptr;
}

// Finds the nearest visible port in the viewed subpatch within the threshold. The first port found
// exactly at the threshold is accepted, and a later port at an equal distance never replaces an
// earlier one. The kind is masked to its low four bits.
PortHit hitTestPort(const EditorState& e) {
    PortHit best;
    float best_d = kPortHitSq;
    const float mx = ui_input.mouse_world_x, my = ui_input.mouse_world_y;
    for (const auto& [id, gui] : e.gui_nodes) {
        if (gui.subpatch_id != e.current_subpatch) continue;
        for (const GUIPort& p : gui.ports) {
            if (!p.visible) continue;
            const PortCentre c = portCentre(gui, p);
            const float d = (c.x - mx) * (c.x - mx) + (c.y - my) * (c.y - my);
            if (d <= best_d && (!best.hit || d < best_d)) {
                best = {id, p.index, p.is_output, static_cast<PortKind>(static_cast<uint8_t>(p.kind) & 15), true};
                best_d = d;
            }
        }
    }
    return best;
}

// Tests connections as stored, with no redirect, so only cables whose two boxes are both shown can
// be hit. Starting above the threshold lets the first sample within range pass curveHit's strict
// test.
CableHit hitTestCable(const EditorState& e) {
    CableHit best;
    float best_d = kCableHitSq + 1;
    for (const Connection& c : e.connections) {
        const NodeGUI* s = shownGui(e, c.source);
        const NodeGUI* t = shownGui(e, c.target);
        if (!s || !t) continue;
        const GUIPort* sp = findGuiPort(*s, c.source_port, true);
        const GUIPort* tp = findGuiPort(*t, c.target_port, false);
        if (!sp || !tp) continue;
        const float d = curveHit(cableCurve(portAnchor(*s, *sp), portAnchor(*t, *tp)), ui_input.mouse_world_x,
                                 ui_input.mouse_world_y, best_d);
        if (d >= 0) {
            best = {c.source, c.target, c.source_port, c.target_port,
                    static_cast<PortKind>(static_cast<uint8_t>(sp->kind) & 15), true};
            best_d = d;
        }
    }
    return best;
}

// Starts from the stored ends and lets redirect replace either one. It fails when an end has no
// shown box or its port is missing there, and the callers then skip the cable.
bool drawnCable(const EditorState& e, const Connection& c, DrawnCable& out) {
    out.source = c.source;
    out.source_port = c.source_port;
    out.target = c.target;
    out.target_port = c.target_port;
    redirect(e, c.source, true, out.source, out.source_port);
    redirect(e, c.target, false, out.target, out.target_port);
    out.source_gui = shownGui(e, out.source);
    out.target_gui = shownGui(e, out.target);
    if (!out.source_gui || !out.target_gui) return false;
    out.source_port_gui = findGuiPort(*out.source_gui, out.source_port, true);
    out.target_port_gui = findGuiPort(*out.target_gui, out.target_port, false);
    return out.source_port_gui && out.target_port_gui;
}

// A collapsed sidebar leaves a 35-unit strip.
float sidebarEdge(const EditorState& e) { return e.sidebar_collapsed ? 35.0f : e.sidebar_width; }

// The sidebar's filter counts only while the sidebar is open, because a collapsed sidebar hides
// the field.
bool textHasFocus(const EditorState& e) {
    return focused_text_field != nullptr || e.panel.focused_field.has_value() ||
           (e.sidebar.filter_focused && !e.sidebar_collapsed);
}

bool keyboardTaken(const EditorState& e) { return e.search.open || textHasFocus(e); }

bool isCanvasCovered(const EditorState& e, float edge) {
    if (textHasFocus(e)) return true;
    const float x = ui_input.mouse_x, y = ui_input.mouse_y;
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    // While the inspector is being resized, the drag owns the mouse even when it is over the
    // canvas.
    if (e.inspector.resizing) return true;
    const InspectorState& in = e.inspector;
    // A Piano Roll drag holds the mouse wherever it goes.
    if (in.open && in.selected_tab == InspectorTab::PianoRoll && e.signal_views.clip_editor.drag != ClipDrag::None)
        return true;
    // A drag in the Step Seq tab keeps the mouse while the tab is there to end it.
    if (in.open && in.selected_tab == InspectorTab::StepSeq && e.signal_views.step_seq.drag_kind != StepDragKind::None)
        return true;
    return x >= edge && x <= W && y >= 35.0f && y <= inspectorTop(e.inspector, H);
}

// The rubber band goes too, so no outline from a finished band is drawn.
void clearSelection(EditorState& e) {
    e.selection.clear();
    e.rubber_band = {};
}

// Does nothing without a fresh click, or while a node panel's widget holds the pointer. Every
// branch that ends the press takes the click so nothing behind it sees the click again.
Error canvasPress(EditorState& e) {
    if (!ui_input.click || e.panel.active_widget) return Error::None;
    const float mx = ui_input.mouse_world_x, my = ui_input.mouse_world_y;

    // A port starts a cable.
    if (const PortHit p = hitTestPort(e); p.hit) {
        takeClick();
        e.canvas_mode = CanvasMode::DraggingCable;
        // With Shift held the drag is in click mode: draggingCableStep then connects on later
        // clicks instead of on the release.
        e.cable_drag = {p, true, ui_input.shift_down};
        pickSignal(e, p.node, p.port, p.is_output, p.kind);
        return Error::None;
    }
    // Shift on an Audio or Control cable puts an attenuverter into it.
    if (ui_input.shift_down) {
        if (const CableHit c = hitTestCable(e);
            c.hit && (c.kind == PortKind::Audio || c.kind == PortKind::Control)) {
            takeClick();
            insertAttenuverter(e, {c.source, c.target, c.source_port, c.target_port});
            return Error::None;
        }
    }
    // A cable as drawn shows its source's signal; the press goes on.
    {
        // Unlike hitTestCable, this scans the cables as drawn, with redirected ends. The signal
        // picked is the drawn source port's output, and the press falls through to the box and
        // empty-canvas tests.
        float best_d = kCableHitSq + 1;
        const Connection* picked = nullptr;
        PortKind kind = PortKind::Empty;
        for (const Connection& c : e.connections) {
            DrawnCable d;
            if (!drawnCable(e, c, d)) continue;
            const float h = curveHit(
                cableCurve(portAnchor(*d.source_gui, *d.source_port_gui), portAnchor(*d.target_gui, *d.target_port_gui)),
                mx, my, best_d);
            if (h >= 0) {
                best_d = h;
                picked = &c;
                kind = static_cast<PortKind>(static_cast<uint8_t>(d.source_port_gui->kind) & 15);
            }
        }
        if (picked) pickSignal(e, picked->source, picked->source_port, true, kind);
    }
    // A box.
    for (auto& [id, gui] : e.gui_nodes) {
        if (gui.subpatch_id != e.current_subpatch || !boxContains(gui, mx, my)) continue;
        takeClick();
        // Double-clicking a container that holds a subpatch enters it. Double-clicking a boundary
        // node inside a subpatch is swallowed. Clearing double_click keeps later handlers in this
        // frame from acting on it too.
        if (ui_input.double_click) {
            const Node& n = e.graph->node_slots[id];
            const bool boundary = n.node_type == NodeType::SubpatchInput || n.node_type == NodeType::SubpatchOutput;
            const uint16_t sub = boundary ? gui.subpatch_id
                                 : n.node_type == NodeType::SubpatchContainer ? subpatchOfState(n) : 0;
            if (n.node_type == NodeType::SubpatchContainer && sub != 0) {
                ui_input.double_click = false;
                enterSubpatch(e, sub);
                return Error::None;
            }
            if (boundary && sub != 0) {
                ui_input.double_click = false;
                return Error::None;
            }
        }
        // Pressing an unselected box without Shift replaces the selection. Pressing an already
        // selected box keeps the whole group so it moves together.
        if (!e.selection.contains(id) && !ui_input.shift_down) clearSelection(e);
        try {
            e.selection.insert(id);
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        beginNodeMove(e, id);
        return Error::None;
    }
    // Empty canvas: a double-click opens the node search there; otherwise a
    // rubber band.
    takeClick();
    // The search opens only to the right of the sidebar's edge in UI space.
    if (ui_input.double_click && ui_input.mouse_x >= sidebarEdge(e)) {
        ui_input.double_click = false;
        openNodeSearch(e);
        return Error::None;
    }
    if (!ui_input.shift_down) clearSelection(e);
    e.canvas_mode = CanvasMode::RubberBand;
    e.rubber_band = {mx, my, true, mx, my, 0, 0, true};
    return Error::None;
}

// Records every selected box's starting cell. grab is the anchor's offset from the mouse's cell,
// so the box keeps its place under the pointer: an anchor at x = 5 with the mouse at world x 73
// (cell 7) gives grab.x = -2.
void beginNodeMove(EditorState& e, NodeId anchor) {
    NodeMove& m = e.node_move;
    e.canvas_mode = CanvasMode::MovingNodes;
    m.moving = true;
    m.start.clear();
    m.anchor = anchor;
    m.anchor_valid = true;
    for (NodeId id : e.selection)
        if (const auto it = e.gui_nodes.find(id); it != e.gui_nodes.end())
            m.start[id] = {it->second.x, it->second.y};
    if (const auto it = e.gui_nodes.find(anchor); it != e.gui_nodes.end())
        m.grab = {it->second.x - cellOf(ui_input.mouse_world_x), it->second.y - cellOf(ui_input.mouse_world_y)};
}

// Overlap is tested in cells with strict inequalities, so boxes may touch: x = 0 and width 3
// against o.x = 3 is not an overlap. Only still boxes in the viewed subpatch can block.
bool moveWouldOverlap(const EditorState& e, int32_t dx, int32_t dy) {
    const NodeMove& m = e.node_move;
    for (const auto& [id, start] : m.start) {
        const auto it = e.gui_nodes.find(id);
        if (it == e.gui_nodes.end()) continue;
        const int32_t x = start.x + dx, y = start.y + dy, w = it->second.width, h = it->second.height;
        for (const auto& [other_id, o] : e.gui_nodes) {
            if (o.subpatch_id != e.current_subpatch || m.start.contains(other_id)) continue;
            if (x < o.x + o.width && o.x < x + w && y < o.y + o.height && o.y < y + h) return true;
        }
    }
    return false;
}

// The release ends the move wherever the boxes are.
void movingNodesStep(EditorState& e) {
    NodeMove& m = e.node_move;
    if (ui_input.left_released) {
        m.moving = false;
        m.start.clear();
        m.anchor = 0;
        m.anchor_valid = false;
        e.canvas_mode = CanvasMode::Idle;
        return;
    }
    if (!m.anchor_valid) return;
    const auto s = m.start.find(m.anchor);
    const auto g = e.gui_nodes.find(m.anchor);
    if (s == m.start.end() || g == e.gui_nodes.end()) return;
    const GridPos target{cellOf(ui_input.mouse_world_x) + m.grab.x, cellOf(ui_input.mouse_world_y) + m.grab.y};
    const GridPos current{g->second.x, g->second.y};
    if (target == current) return;
    const GridPos start = s->second;
    const int32_t dx = target.x - start.x, dy = target.y - start.y;
    const int32_t cx = current.x - start.x, cy = current.y - start.y;
    GridPos shift{cx, cy};
    // Tries the full move first, then only the x step, then only the y step, and otherwise stays
    // put, so a blocked box slides along the obstacle.
    if (!moveWouldOverlap(e, dx, dy)) shift = {dx, dy};
    else if (target.x != current.x && !moveWouldOverlap(e, dx, cy)) shift = {dx, cy};
    else if (target.y != current.y && !moveWouldOverlap(e, cx, dy)) shift = {cx, dy};
    // Each box is placed at its start plus the shift, so the group keeps its shape.
    for (const auto& [id, p] : m.start) {
        const auto it = e.gui_nodes.find(id);
        if (it == e.gui_nodes.end()) continue;
        it->second.x = p.x + shift.x;
        it->second.y = p.y + shift.y;
    }
}

// In click mode the drag lasts only while Shift is held. A click on a port connects and keeps the
// drag going from the same source, and a click elsewhere ends it.
void draggingCableStep(EditorState& e) {
    CableDrag& d = e.cable_drag;
    if (d.click_mode) {
        if (!ui_input.shift_down) return endCableDrag(e);
        if (!ui_input.click) return;
        takeClick();
        if (const PortHit p = hitTestPort(e); p.hit) connectPortsFromUi(e, portRef(d.source), portRef(p));
        else endCableDrag(e);
        return;
    }
    // A normal drag connects only when released over a port, and ends on any release.
    if (!ui_input.left_released) return;
    if (const PortHit p = hitTestPort(e); p.hit) connectPortsFromUi(e, portRef(d.source), portRef(p));
    endCableDrag(e);
}

// The box is rebuilt each frame from the press point and the mouse, so dragging up or left still
// gives a positive width and height.
void rubberBandStep(EditorState& e) {
    RubberBand& r = e.rubber_band;
    if (r.start_valid) {
        const float mx = ui_input.mouse_world_x, my = ui_input.mouse_world_y;
        r.x = std::min(r.start_x, mx);
        r.y = std::min(r.start_y, my);
        r.w = std::fabs(mx - r.start_x);
        r.h = std::fabs(my - r.start_y);
        r.valid = true;
    }
    if (!ui_input.left_released) return;
    // On release, every shown box that strictly overlaps the band joins the selection. Without
    // Shift, canvasPress already emptied the selection, so Shift adds to the old one.
    if (r.valid) {
        for (const auto& [id, g] : e.gui_nodes) {
            if (g.subpatch_id != e.current_subpatch) continue;
            const float x0 = 10.0f * static_cast<float>(g.x), y0 = 10.0f * static_cast<float>(g.y);
            if (x0 < r.x + r.w && r.x < x0 + 10.0f * g.width && y0 < r.y + r.h && r.y < y0 + 10.0f * g.height) {
                try {
                    e.selection.insert(id);
                } catch (const std::bad_alloc&) {
                    // A failed insert is only logged; the remaining boxes are still tried.
                    logError("Failed to add node to selection: error.%s", errorName(Error::OutOfMemory));
                }
            }
        }
    }
    e.canvas_mode = CanvasMode::Idle;
}

}  // namespace vt
