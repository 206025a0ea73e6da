#pragma once
// Node panels come alive in two passes of every frame: the widget input pass
// hands the mouse and keyboard to the widgets of the boxes in the viewed
// subpatch, and drawNodePanel draws each box with its widgets, ports and port
// tooltips. One input handler and one drawer per widget kind.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/graph.h"
#include "nodes/common/node_gui.h"
#include "render/draw_list.h"
#include "render/open_list.h"

namespace vt {

// A widget of a box: (node, widget index).
struct WidgetRef {
    NodeId node = 0;
    uint8_t index = 0;
    bool operator==(const WidgetRef&) const = default;
};

// What the widget handlers use of the editor, lent through function pointers
// so that the panels need nothing above them.
struct PanelServices {
    void* ctx = nullptr;
    // Removes, as undoable edits, every cable that ends at input `input` of
    // `node`.
    void (*disconnect_mod_port)(void* ctx, NodeId node, uint8_t input) = nullptr;
    // The inner node standing for a subpatch container's port, if any.
    std::optional<NodeId> (*resolve_container_port)(void* ctx, NodeId container, uint8_t port,
                                                    bool is_output) = nullptr;
    // The name of a subpatch, for its container's title; empty when it has none.
    std::string_view (*subpatch_name)(void* ctx, uint16_t subpatch) = nullptr;
};

// The panels' interaction state and what a pass works on. The capture slots
// outlive a frame; the editor owns the record and points it at its graph and
// its map of panels.
struct PanelContext {
    Graph* graph = nullptr;
    std::map<NodeId, NodeGUI>* panels = nullptr;
    uint16_t current_subpatch = 0;
    PanelServices services;

    // The widget that holds the mouse drag.
    std::optional<WidgetRef> active_widget;
    // The glide of a knob or fader dragged over a ModParam.
    ParamGlide glide;
    // The one open dropdown or picker list: its `open` flag and its widget.
    bool* open_popup = nullptr;
    WidgetRef popup_widget;
    // The panel text field that has the keyboard.
    std::optional<WidgetRef> focused_field;
    // The trigger button held down, which goes back to 0 when its box stops
    // being dispatched.
    std::optional<WidgetRef> held_trigger;
    // Pickers whose name lists live in this frame's arena; emptied by
    // endPanelFrame.
    std::vector<PickerConfig*> frame_pickers;
};

// An input handler: (context, widget, its absolute rectangle in cells, the
// box's node, the widget's index). It acts on a press only while `click` is
// set and takes it with takeClick.
using WidgetInputHandler = void (*)(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node,
                                    uint8_t index);
// A drawer: pushes the widget's draw commands and changes nothing.
using WidgetDrawer = void (*)(const Widget& w, const CellRect& rect, float zoom);

// The two tables, 32 entries each, indexed by kind XOR 16 (kinds 16-20 take
// entries 0-4, kinds 0-15 entries 16-31).
extern const std::array<WidgetInputHandler, 32> widgetInputTable;
extern const std::array<WidgetDrawer, 32> WidgetDrawTable;
inline size_t widgetTableIndex(WidgetKind k) { return (static_cast<uint8_t>(k) & 31u) ^ 16u; }

// The widget input pass, once per frame after the UI input update. Boxes are
// visited in the map's order and, within a box, open lists first; a press
// reaches at most one widget. Only boxes that can act are visited: those
// under the pointer (with their widgets and open lists) and those holding the
// drag, the open list, the keyboard or a held trigger button, which is the
// same outcome as calling every handler, since a handler does nothing else.
void dispatchWidgetInput(PanelContext& ctx);

// Ends the frame's panel work: empties the picker lists the frame arena held.
void endPanelFrame(PanelContext& ctx);

// Forgets every capture (a new project or a loaded patch replaces the panels).
void resetPanelCaptures(PanelContext& ctx);

// Draws one box: title, body, frame, widgets, ports and the tooltips of the
// ports under the pointer.
void drawNodePanel(const PanelContext& ctx, NodeGUI& gui, const Node& node, float zoom, bool selected);

// The centre of a port in canvas units.
struct PortCentre {
    float x, y;
};
PortCentre portCentre(const NodeGUI& gui, const GUIPort& p);

// The colour of each port kind, shared with the cables.
Rgba8 portKindColour(PortKind k);

// Breaks a title into at most 16 lines no wider than max(W - 8, 1) canvas
// units at size 8; the result is kept in gui.title until the text or the box
// width changes.
const TitleLines& titleLines(NodeGUI& gui, const char* text, size_t len);

// The list that drops from a dropdown or picker box, `rows` rows of the box's
// height, placed within the canvas's view (canvas_view_span): below the box
// when it fits, else above it, else cut to the rows that fit and scrolled by
// the wheel from row `first`.
OpenList openListAt(const CellRect& box, uint32_t rows, uint32_t first);
// The bar that marks such a list when it is cut, inside its right edge
// `right` (canvas units); nothing on a list that shows all its rows.
void drawListScrollMark(const OpenList& list, float right, uint32_t layer_index);

// A press on the box opens the list (only while no other list is open) or
// closes it; a press on a row closes the list, takes the press and gives the
// row; a press elsewhere closes the list and leaves the press for what lies
// under the pointer. The wheel over the open list scrolls it and is taken.
struct ListPress {
    enum What : uint8_t { None, InList, Outside } what = None;  // where an open list's press fell
    std::optional<uint32_t> row;                                // the row chosen, if any
};
ListPress openListInput(PanelContext& ctx, bool& open, uint32_t& first, uint32_t rows, const CellRect& box,
                        NodeId node, uint8_t index);
void closeOpenList(PanelContext& ctx, bool& open);

// The handler of the kinds that only display.
void ignoreWidgetInput(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);

// ---- Handlers and drawers of each kind ---------------------------------------
void knobInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
// Shows the modulation port linked to widget `index` of `node`'s box, or hides
// it after removing the cables that feed it: a knob's Ctrl+click, and the
// inspector's toggle of a container's port.
void toggleModPort(PanelContext& ctx, NodeId node, uint8_t index);
void intKnobInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawKnobWidget(const Widget&, const CellRect&, float);
void drawIntKnobWidget(const Widget&, const CellRect&, float);

void selectButtonInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void triggerButtonInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void dropdownInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawSelectButtonWidget(const Widget&, const CellRect&, float);
void drawTriggerButtonWidget(const Widget&, const CellRect&, float);
void drawDropdownWidget(const Widget&, const CellRect&, float);

void portalPickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void clipPickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void chainPickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void sequencePickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void midiDevicePickerInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawPortalPickerWidget(const Widget&, const CellRect&, float);
void drawClipPickerWidget(const Widget&, const CellRect&, float);
void drawChainPickerWidget(const Widget&, const CellRect&, float);

void faderInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void toggleInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawFaderWidget(const Widget&, const CellRect&, float);
void drawToggleWidget(const Widget&, const CellRect&, float);
void drawLedWidget(const Widget&, const CellRect&, float);
void drawLabelWidget(const Widget&, const CellRect&, float);

void textFieldInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawTextFieldWidget(const Widget&, const CellRect&, float);

void waveformInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawScopeWidget(const Widget&, const CellRect&, float);
void drawPhaseScopeWidget(const Widget&, const CellRect&, float);
void drawWaveformWidget(const Widget&, const CellRect&, float);

void stepValuesInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drumPadsInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawStepValuesWidget(const Widget&, const CellRect&, float);
void drawDrumPadsWidget(const Widget&, const CellRect&, float);

void envelopeInputHandler(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t);
void drawEnvelopeWidget(const Widget&, const CellRect&, float);

}  // namespace vt
