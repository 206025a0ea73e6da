#pragma once
// What the left button does on the canvas: pulling cables from ports,
// Shift-clicking a cable, picking a cable's signal, selecting and dragging
// boxes, double-clicks and the rubber band; and the hit tests the rest of the
// editor uses. All in world units (a grid cell is 10), y up.
#include <cstdint>

#include "editor/editor_state.h"
#include "render/ui_input.h"

namespace vt {

// The point where a cable meets a port, and the port's outward direction.
struct PortAnchor {
    float x, y;   // world units
    float ox, oy; // outward unit direction
};
PortAnchor portAnchor(const NodeGUI& gui, const GUIPort& port);

// A cable between two ports: a cubic Bezier whose inner points lie
// 0.35 |p3 - p0| out from each end along its port's outward direction.
struct CableCurve {
    CanvasPoint p0, p1, p2, p3;
};
CableCurve cableCurve(const PortAnchor& source, const PortAnchor& target);

// The GUIPort of a box with this index and direction, or null.
const GUIPort* findGuiPort(const NodeGUI& gui, uint8_t index, bool is_output);

// The nearest visible port of the viewed subpatch within 125 squared world
// units of `mouse_world`.
PortHit hitTestPort(const EditorState& e);
// The cable of the viewed subpatch under the mouse (no redirection to
// containers), for Shift-clicks.
CableHit hitTestCable(const EditorState& e);

// A left press on the canvas while nothing is in progress. Returns
// OutOfMemory when the pressed box could not join the selection.
Error canvasPress(EditorState& e);

void beginNodeMove(EditorState& e, NodeId anchor);
bool moveWouldOverlap(const EditorState& e, int32_t dx, int32_t dy);

// The per-frame steps of the gestures in progress.
void movingNodesStep(EditorState& e);
void draggingCableStep(EditorState& e);
void rubberBandStep(EditorState& e);

// The sidebar's right edge in UI x.
float sidebarEdge(const EditorState& e);
// A text field (the toolkit's, a panel's or the sidebar's filter) has the
// keyboard: typed spaces, arrows and Backspace are the field's then.
bool textHasFocus(const EditorState& e);
// Something takes typed characters: a text field or the open node search.
bool keyboardTaken(const EditorState& e);
// The pointer belongs to something that lies over the canvas.
bool isCanvasCovered(const EditorState& e, float edge);

// Clears the selection and the rubber band.
void clearSelection(EditorState& e);

// The cable's drawn ends: an end inside another subpatch is moved to its
// container's port (through the frame's subpatch-to-container map). False
// when the cable is not drawn in the viewed subpatch.
struct DrawnCable {
    NodeId source, target;
    uint8_t source_port, target_port;
    const NodeGUI* source_gui;
    const NodeGUI* target_gui;
    const GUIPort* source_port_gui;
    const GUIPort* target_port_gui;
};
bool drawnCable(const EditorState& e, const Connection& c, DrawnCable& out);

}  // namespace vt
