// panelsFrame: the canvas stage (the dragged cable, the stored cables, the
// boxes of the viewed subpatch, the box being placed and the rubber band)
// with the sidebar's frame, then the sidebar's list and footer, the top bar,
// the File menu with its dialogs, the path bar and the Settings dialog.
#include <cmath>

#include "editor/canvas_input.h"
#include "editor/file_menu.h"
#include "editor/node_search.h"
#include "editor/settings_dialog.h"
#include "editor/sidebar.h"
#include "editor/top_bar.h"
#include "render/canvas_draw.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/text_field.h"
#include "render/ui_input.h"

namespace vt {

namespace {

void drawCable(const PortAnchor& s, const PortAnchor& t, float thickness, PortKind kind) {
    const CableCurve c = cableCurve(s, t);
    drawCanvasCable(c.p0, c.p1, c.p2, c.p3, thickness, portKindColour(kind));
}

// The cable on the mouse: it leaves the dragged port outwards and bends into
// the free end from the side it comes from.
void drawDraggedCable(const EditorState& e) {
    const CableDrag& d = e.cable_drag;
    if (!d.active) return;
    const auto it = e.gui_nodes.find(d.source.node);
    if (it == e.gui_nodes.end()) return;
    const GUIPort* p = findGuiPort(it->second, d.source.port, d.source.is_output);
    if (!p) return;
    const PortAnchor a = portAnchor(it->second, *p);
    const CanvasPoint m{ui_input.mouse_world_x, ui_input.mouse_world_y};
    const CanvasPoint S = d.source.is_output ? CanvasPoint{a.x, a.y} : m;
    const CanvasPoint E = d.source.is_output ? m : CanvasPoint{a.x, a.y};
    const float pull = 0.35f * std::hypot(E.x - S.x, E.y - S.y);
    const CanvasPoint c1{S.x + pull * a.ox, S.y + pull * a.oy};
    CanvasPoint c2;
    if (p->side == PortSide::Top || p->side == PortSide::Bottom) {
        c2 = {E.x - pull * a.ox, E.y - pull * a.oy};
    } else {
        const bool rightwards = p->side == PortSide::Right ? E.x >= S.x : E.x > S.x;
        c2 = {rightwards ? E.x - pull : E.x + pull, E.y};
    }
    drawCanvasCable(S, c1, c2, E, e.cable_thickness, portKindColour(p->kind));
}

void drawRubberBand(const EditorState& e) {
    const RubberBand& r = e.rubber_band;
    if (!r.valid || e.canvas_mode != CanvasMode::RubberBand) return;
    drawCanvasRoundedRectOutline(r.x, r.y, r.w, r.h, 3, 1, {235, 219, 178, 80}, 1);
    drawCanvasRoundedRect(r.x, r.y, r.w, r.h, 3, {235, 219, 178, 10}, 1);
}

}  // namespace

void panelsFrame(EditorState& e) {
    holdPressesBehindFileDialog(e);
    drawDraggedCable(e);
    for (const Connection& c : e.connections) {
        DrawnCable d;
        if (!drawnCable(e, c, d)) continue;
        drawCable(portAnchor(*d.source_gui, *d.source_port_gui), portAnchor(*d.target_gui, *d.target_port_gui),
                  e.cable_thickness, d.source_port_gui->kind);
    }
    const Graph& g = *e.graph;
    for (auto& [id, gui] : e.gui_nodes) {
        const Node& n = g.node_slots[id];
        if (n.id == 0 || gui.subpatch_id != e.current_subpatch) continue;
        drawNodePanel(e.panel, gui, n, canvas_zoom, e.selection.contains(id));
    }
    if (e.canvas_mode == CanvasMode::PlacingNode && e.placement.has_gui)
        drawNodePanel(e.panel, e.placement.gui, g.node_slots[e.placement.node_id], canvas_zoom, false);
    drawRubberBand(e);

    // Each flush sorts only its own batch, so the list's clip never cuts the
    // canvas or the sidebar's frame, and the footer covers the list.
    drawSidebarFrame(e);
    if (!e.sidebar_collapsed) {
        flushFrame();
        const ScissorRect clip = sidebarListClip(e);
        gl_api.enable(GL_SCISSOR_TEST);
        gl_api.scissor(clip.x, clip.y, clip.width, clip.height);
        drawSidebarList(e);
        flushFrame();
        gl_api.disable(GL_SCISSOR_TEST);
        drawSidebarFooter(e);
    }

    // The bars and the File menu's windows, left to the frame loop's last
    // flush. The open menu lies over the collapsed sidebar's strip, which
    // sorts above it: the strip goes out first then.
    topBarFrame(e);
    if (e.sidebar_collapsed && e.file_menu_open) flushFrame();
    fileMenuFrame(e);
    if (inspector_draw_pass) inspector_draw_pass(e);
    pathBarFrame(e);
    settingsDialogPass(e);
    drawNodeSearch(e);
    // Every text field of the frame has been drawn by now.
    endTextFieldFrame();
}

}  // namespace vt
