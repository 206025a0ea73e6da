/*
 * Routes each frame's mouse and keyboard input to the widgets of node panels, and draws those
 * panels. Two constexpr tables map each widget kind to an input handler and a drawer.
 * dispatchWidgetInput first drops any capture (drag, open list, held trigger, focused field) whose
 * box is no longer dispatched. It then calls the handlers of every box that is captured or under
 * the pointer, list kinds first. openListInput and closeOpenList keep the single open list in
 * PanelContext::open_popup, which pointerNear and popupStillShown read back. drawNodePanel draws
 * the title (wrapped and cached by titleLines), then the body, widgets, ports and tooltips.
 */
#include "panels/widget_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/node_description.h"
#include "engine/node_types.h"
#include "nodes/common/plugin_registry.h"
#include "nodes/control/plugin_node.h"
#include "panels/node_gui.h"
#include "panels/panel_draw.h"
#include "panels/widget_values.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

// Fills the handler slot of display-only kinds, so the dispatch loop can call every listed kind's
// entry without a check.
void ignoreWidgetInput(PanelContext&, Widget&, const CellRect&, NodeId, uint8_t) {}

namespace {

// Table entries by kind; laid out by widgetTableIndex below.
struct KindEntry {
    WidgetKind kind;
    WidgetInputHandler handler;
    WidgetDrawer drawer;
};
// One row per kind, in any order, since buildTable places each row by its kind. SequencePicker
// reuses the clip picker's drawer and MidiDevicePicker reuses the chain picker's drawer.
constexpr KindEntry kKinds[kWidgetKindCount] = {
    {WidgetKind::Knob, knobInputHandler, drawKnobWidget},
    {WidgetKind::IntKnob, intKnobInputHandler, drawIntKnobWidget},
    {WidgetKind::SelectButton, selectButtonInputHandler, drawSelectButtonWidget},
    {WidgetKind::TriggerButton, triggerButtonInputHandler, drawTriggerButtonWidget},
    {WidgetKind::Dropdown, dropdownInputHandler, drawDropdownWidget},
    {WidgetKind::PortalPicker, portalPickerInputHandler, drawPortalPickerWidget},
    {WidgetKind::ClipPicker, clipPickerInputHandler, drawClipPickerWidget},
    {WidgetKind::ChainPicker, chainPickerInputHandler, drawChainPickerWidget},
    {WidgetKind::SequencePicker, sequencePickerInputHandler, drawClipPickerWidget},
    {WidgetKind::MidiDevicePicker, midiDevicePickerInputHandler, drawChainPickerWidget},
    {WidgetKind::Led, ignoreWidgetInput, drawLedWidget},
    {WidgetKind::Fader, faderInputHandler, drawFaderWidget},
    {WidgetKind::ScopeView, ignoreWidgetInput, drawScopeWidget},
    {WidgetKind::Label, ignoreWidgetInput, drawLabelWidget},
    {WidgetKind::TextField, textFieldInputHandler, drawTextFieldWidget},
    {WidgetKind::WaveformView, waveformInputHandler, drawWaveformWidget},
    {WidgetKind::PhaseScopeView, ignoreWidgetInput, drawPhaseScopeWidget},
    {WidgetKind::StepValues, stepValuesInputHandler, drawStepValuesWidget},
    {WidgetKind::DrumPads, drumPadsInputHandler, drawDrumPadsWidget},
    {WidgetKind::Toggle, toggleInputHandler, drawToggleWidget},
    {WidgetKind::EnvelopeEditor, envelopeInputHandler, drawEnvelopeWidget},
};

// Scatters one member of every kKinds row into a 32-slot array at the same index widgetTableIndex
// computes, so the two formulas must change together. For example, a kind of value 3 lands at 3^16
// = 19 and value 17 lands at 1. Slots no row reaches stay null from the value-initialised array.
template <class T, T KindEntry::*M>
constexpr std::array<T, 32> buildTable() {
    std::array<T, 32> t{};
    for (const KindEntry& e : kKinds) t[(static_cast<uint8_t>(e.kind) & 31u) ^ 16u] = e.*M;
    return t;
}
constexpr auto kHandlers = buildTable<WidgetInputHandler, &KindEntry::handler>();
constexpr auto kDrawers = buildTable<WidgetDrawer, &KindEntry::drawer>();

// The kinds that can drop a list and so must see input before the other widgets of their box.
bool isListKind(WidgetKind k) {
    return k == WidgetKind::Dropdown || k == WidgetKind::PortalPicker || k == WidgetKind::ClipPicker ||
           k == WidgetKind::ChainPicker || k == WidgetKind::MidiDevicePicker;
}

// True only when the slot is set and names a widget of that node's box.
bool holds(const std::optional<WidgetRef>& slot, NodeId node) { return slot && slot->node == node; }

// Whether the pointer lies over the box, one of its widgets or an open list
// beside one of them.
bool pointerNear(const NodeGUI& gui, CellPoint p) {
    const CellRect box{static_cast<float>(gui.x), static_cast<float>(gui.y), static_cast<float>(gui.width),
                       static_cast<float>(gui.height)};
    if (inside(p, box)) return true;
    for (const Widget& w : gui.widgets) {
        CellRect r = absoluteRect(gui, w);
        std::optional<OpenList> list;
        if (w.kind == WidgetKind::Dropdown && w.config.dropdown.open)
            list = openListAt(r, w.config.dropdown.option_count, w.config.dropdown.first_shown);
        else if (isListKind(w.kind) && w.config.picker.open)
            list = openListAt(r, std::max<uint32_t>(w.config.picker.name_count, 1), w.config.picker.first_shown);
        if (list) {
            // Widens the widget's rectangle to also cover the dropped list, so a pointer over the
            // list keeps the box live.
            r.y = list->unionBottom(r.y);
            r.h = list->unionHeight();
        }
        if (inside(p, r)) return true;
    }
    return false;
}

// Whether a popup flag still belongs to a widget of a shown panel.
bool popupStillShown(const PanelContext& ctx) {
    const auto it = ctx.panels->find(ctx.popup_widget.node);
    if (it == ctx.panels->end() || ctx.popup_widget.index >= it->second.widgets.size()) return false;
    const Widget& w = it->second.widgets[ctx.popup_widget.index];
    // Compares addresses: the stored flag must be this very widget's dropdown or picker `open`
    // member, not merely a widget at that index.
    return &w.config.dropdown.open == ctx.open_popup || &w.config.picker.open == ctx.open_popup;
}

Widget* widgetOf(PanelContext& ctx, const WidgetRef& ref) {
    const auto it = ctx.panels->find(ref.node);
    // Null when the node has no panel or the index is past its widgets.
    if (it == ctx.panels->end() || ref.index >= it->second.widgets.size()) return nullptr;
    return &it->second.widgets[ref.index];
}

bool dispatchedThisFrame(const PanelContext& ctx, const WidgetRef& ref) {
    const auto it = ctx.panels->find(ref.node);
    // A capture stays valid only while its box is on the viewed subpatch and the graph's slot at
    // that node id still carries the same id.
    return it != ctx.panels->end() && it->second.subpatch_id == ctx.current_subpatch &&
           ctx.graph->node_slots[ref.node].id == ref.node;
}

}  // namespace

// Exported copies of the internal tables; dispatch and drawing here index kHandlers and kDrawers
// directly.
const std::array<WidgetInputHandler, 32> widgetInputTable = kHandlers;
const std::array<WidgetDrawer, 32> WidgetDrawTable = kDrawers;

void dispatchWidgetInput(PanelContext& ctx) {
    // Captures whose box is gone or no longer shown are given up: a drag or a
    // list cannot outlive its box, and a held trigger goes back to 0.
    if (ctx.active_widget && !dispatchedThisFrame(ctx, *ctx.active_widget)) ctx.active_widget.reset();
    // The glide target only lives as long as a drag.
    if (!ctx.active_widget) ctx.glide.aim.reset();
    if (ui_input.left_released && ctx.active_widget) {
        Widget* w = widgetOf(ctx, *ctx.active_widget);
        // On release the glide lands on the dragged widget's ModParam, or on null when the widget
        // is gone or holds another value type.
        landGlide(ctx.glide, w && w->value.tag == ValueTag::ModParam ? w->value.as<ModParam>() : nullptr);
    }
    // Cleared without touching the flag, since the widget that owned it may be gone.
    if (ctx.open_popup && !popupStillShown(ctx)) ctx.open_popup = nullptr;
    if (ctx.held_trigger && !dispatchedThisFrame(ctx, *ctx.held_trigger)) {
        // A held trigger whose box stopped being dispatched is released to false so it does not
        // stay latched.
        if (Widget* w = widgetOf(ctx, *ctx.held_trigger)) setWidgetBool(*w, false);
        ctx.held_trigger.reset();
    }
    if (ctx.focused_field && !dispatchedThisFrame(ctx, *ctx.focused_field)) {
        if (Widget* w = widgetOf(ctx, *ctx.focused_field)) w->config.text_field.focused = false;
        ctx.focused_field.reset();
    }

    const CellPoint p = pointerCell();
    for (auto& [id, gui] : *ctx.panels) {
        if (gui.subpatch_id != ctx.current_subpatch) continue;
        // A box is visited when it holds any capture or the pointer is near it; other boxes'
        // handlers would do nothing.
        const bool live = holds(ctx.active_widget, id) || (ctx.open_popup && ctx.popup_widget.node == id) ||
                          holds(ctx.focused_field, id) || holds(ctx.held_trigger, id) || pointerNear(gui, p);
        if (!live) continue;
        // Pass 0 runs the list kinds and pass 1 the rest, so an open list drawn over other widgets
        // gets and takes the press first.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < gui.widgets.size(); ++i) {
                Widget& w = gui.widgets[i];
                if (isListKind(w.kind) != (pass == 0)) continue;
                kHandlers[widgetTableIndex(w.kind)](ctx, w, absoluteRect(gui, w), id, static_cast<uint8_t>(i));
            }
        }
    }
    // A drag never outlives the button.
    if (ui_input.left_released) ctx.active_widget.reset();
}

void closeOpenList(PanelContext& ctx, bool& open) {
    open = false;
    // Clears the shared slot only if it points at this flag, leaving another widget's open list
    // alone.
    if (ctx.open_popup == &open) ctx.open_popup = nullptr;
}

OpenList openListAt(const CellRect& box, uint32_t rows, uint32_t first) {
    // The view's span from window pixels to cells.
    const ListSpan ui = canvas_view_span;
    // Converts window pixels to cells: divide by zoom, subtract the pan, then divide by 10 canvas
    // units per cell. For example, bottom 200, zoom 2 and pan 30 give (100 - 30) / 10 = 7.
    const ListSpan cells{(ui.bottom / canvas_zoom - canvas_pan_y) / 10, (ui.top / canvas_zoom - canvas_pan_y) / 10};
    return placeOpenList(box.y, box.h, box.h, rows, cells, first);
}

void drawListScrollMark(const OpenList& list, float right, uint32_t layer_index) {
    if (const std::optional<ListMark> m = list.scrollMark())
        drawCanvasRect(right - 3, 10 * m->bottom, 1.5f, 10 * m->height, kText, layer_index);
}

ListPress openListInput(PanelContext& ctx, bool& open, uint32_t& first, uint32_t rows, const CellRect& box,
                        NodeId node, uint8_t index) {
    const CellPoint p = pointerCell();
    // A press on the box toggles the list. Opening is refused while any other list is open, and it
    // restarts the view at row 0.
    if (ui_input.click && inside(p, box)) {
        if (open) {
            closeOpenList(ctx, open);
            takeClick();
        } else if (!ctx.open_popup) {
            open = true;
            first = 0;
            ctx.open_popup = &open;
            ctx.popup_widget = {node, index};
            takeClick();
        }
    }
    if (!open) return {};

    const OpenList list = openListAt(box, rows, first);
    // The list's hit area spans the box's x and width, from the list's bottom to its top.
    const bool on_list = inside(p, {box.x, list.bottom, box.w, list.top() - list.bottom});
    // The wheel over the list is the list's, not the canvas's zoom.
    if (ui_input.scroll != 0 && (on_list || inside(p, box))) {
        first = scrolledFirst(list, ui_input.scroll);
        ui_input.scroll = 0;
    }
    // Without a press the result is None, even though scrolling may have happened.
    if (!ui_input.click) return {};
    if (!on_list) {
        closeOpenList(ctx, open);
        // The press is not taken, so whatever lies under the pointer can still act on it.
        return {ListPress::Outside, std::nullopt};
    }
    const std::optional<uint32_t> k = list.optionAt(p.y);
    // A press in the list but between rows keeps the list open and leaves the press untaken.
    if (!k) return {ListPress::InList, std::nullopt};
    closeOpenList(ctx, open);
    takeClick();
    return {ListPress::InList, *k};
}

void endPanelFrame(PanelContext& ctx) {
    // The names point into the frame's arena, so every picker registered this frame is emptied
    // before that memory is reused.
    for (PickerConfig* p : ctx.frame_pickers) {
        p->names = nullptr;
        p->name_count = 0;
    }
    ctx.frame_pickers.clear();
}

void resetPanelCaptures(PanelContext& ctx) {
    // The glide and popup_widget are left as they are; the dispatch pass resets the glide aim
    // whenever no drag is held.
    ctx.active_widget.reset();
    ctx.open_popup = nullptr;
    ctx.focused_field.reset();
    ctx.held_trigger.reset();
    ctx.frame_pickers.clear();
}

Rgba8 portKindColour(PortKind k) {
    // Indexed by kindIndex; any index past the table falls back to the first colour.
    static constexpr Rgba8 kColours[kPortKindCount] = {
        {102, 92, 84, 255},   {235, 219, 178, 255}, {69, 133, 136, 255},  {251, 73, 52, 255},
        {250, 189, 47, 255},  {211, 134, 155, 255}, {142, 192, 124, 255}, {131, 165, 152, 255},
        {252, 130, 112, 255}, {253, 210, 120, 255}, {225, 170, 185, 255}, {180, 220, 160, 255},
    };
    const uint8_t i = kindIndex(k);
    return i < kPortKindCount ? kColours[i] : kColours[0];
}

PortCentre portCentre(const NodeGUI& gui, const GUIPort& p) {
    // Cells become canvas units at 10 per cell, with y growing upward, so the top edge is at by +
    // H.
    const float bx = 10.0f * static_cast<float>(gui.x), by = 10.0f * static_cast<float>(gui.y);
    const float W = 10.0f * gui.width, H = 10.0f * gui.height;
    switch (p.side) {
    // Top and bottom ports sit at the centre of column `position`, counted from 1: for example,
    // position 2 gives bx + 15.
    case PortSide::Top: return {bx + 10 * p.position - 5, by + H};
    case PortSide::Right: return {bx + W, by + 10 * p.position + 15};
    case PortSide::Bottom: return {bx + 10 * p.position - 5, by};
    case PortSide::Left: break;
    }
    // Left side, and any side value outside the switch, lands on the left edge.
    return {bx, by + 10 * p.position + 15};
}

const TitleLines& titleLines(NodeGUI& gui, const char* text, size_t len) {
    TitleLines& t = gui.title;
    // A label can be edited in place, so the bytes decide, not their address.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < len; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
    if (t.count && t.text_hash == hash && t.text_len == len && t.for_width == gui.width) return t;
    t = {};
    t.text_hash = hash;
    t.text_len = static_cast<uint32_t>(len);
    t.for_width = gui.width;
    // The wrap width is the box less 8 units of margin, for example 40 - 8 = 32 for a 4-cell box.
    // It is kept at 1 or more so a zero-width box still terminates.
    const float max_w = std::max(10.0f * gui.width - 8.0f, 1.0f);
    auto width = [&](size_t from, size_t n) { return measureText(text + from, n, 8).width; };
    auto add = [&](size_t from, size_t n) {
        t.start[t.count] = static_cast<uint16_t>(from);
        t.len[t.count] = static_cast<uint16_t>(n);
        t.width[t.count] = width(from, n);
        ++t.count;
    };
    size_t i = 0;
    // Greedy wrapping: each line skips leading spaces and ends at a newline or at the first
    // character that would overflow. Text past the sixteenth line is dropped.
    while (t.count < 16) {
        while (i < len && text[i] == ' ') ++i;
        if (i >= len) break;
        const size_t start = i;
        size_t end = start, next = start;
        bool ended = false;
        for (size_t j = start; j < len; ++j) {
            if (text[j] == '\n') {
                end = j;
                next = j + 1;
                ended = true;
                break;
            }
            // Only checked from the second character on, so every line holds at least one
            // character even when one glyph is wider than max_w.
            if (j > start && width(start, j - start + 1) > max_w) {
                size_t sp = j;
                while (sp > start && text[sp] != ' ') --sp;
                if (sp > start) {
                    end = sp;
                    next = sp + 1;
                } else {
                    end = j;
                    next = j;
                }
                ended = true;
                break;
            }
        }
        if (!ended) end = next = len;
        size_t e = end;
        while (e > start && text[e - 1] == ' ') --e;
        add(start, e - start);
        i = next;
    }
    // Empty or all-space text still yields one line, so a computed result always has a count and
    // is cached.
    if (t.count == 0) add(0, len);
    return t;
}

namespace {

// The title a box shows: a container's subpatch name, a subpatch control's
// label, a plugin node's plugin name, otherwise the type's display name.
std::string_view panelTitle(const PanelContext& ctx, const Node& node) {
    const NodeTypeSpec* spec = nodeTypeSpec(node.node_type);
    // A container is named after the subpatch it stands for, not the level its box is on.
    if (node.node_type == NodeType::SubpatchContainer && spec && node.state && ctx.services.subpatch_name) {
        const FieldDesc* id = spec->field("subpatch_id");
        // A missing field or a zero id skips the name lookup, and an empty name falls through to
        // the type's display name.
        const uint16_t subpatch = id ? *id->in<uint16_t>(node.state) : 0;
        const std::string_view name =
            subpatch != 0 ? ctx.services.subpatch_name(ctx.services.ctx, subpatch) : std::string_view();
        if (!name.empty()) return name;
    }
    switch (node.node_type) {
    case NodeType::SubpatchKnob:
    case NodeType::SubpatchSlider:
    case NodeType::SubpatchIntKnob:
    case NodeType::SubpatchButton:
    case NodeType::SubpatchSwitch:
        if (spec && node.state) {
            const FieldDesc* label = spec->field("label");
            const FieldDesc* len = spec->field("label_len");
            if (label && len) {
                const uint8_t n = *len->in<uint8_t>(node.state);
                // The label length is clamped to the field's capacity; a zero length falls back to
                // the display name.
                if (n) return {label->in<char>(node.state), std::min<size_t>(n, label->count)};
            }
        }
        break;
    case NodeType::PluginNode:
        if (node.state)
            if (const PluginDescriptor* d = node.stateAs<PluginNode::State>().descriptor) return pluginDisplayName(*d);
        break;
    default: break;
    }
    return nodeDisplayName(node.node_type);
}

void drawTooltip(const GUIPort& port, const Node& node, float zoom) {
    const float mx = ui_input.mouse_world_x, my = ui_input.mouse_world_y;
    // An unnamed or empty-named port is shown as "Out" or "In".
    const char* name = port.name && *port.name ? port.name : port.is_output ? "Out" : "In";
    const std::span<const Port> ports = port.is_output ? node.outputs : node.inputs;
    const bool declared_generic = port.index < ports.size() && ports[port.index].declared_generic;
    char kind_line[64];
    if (declared_generic && port.kind == PortKind::Generic) {
        std::snprintf(kind_line, sizeof kind_line, "Accepts: Audio, Control, Gate, Integer, Note");
    } else if (declared_generic) {
        std::snprintf(kind_line, sizeof kind_line, "Generic (resolved to %s)", portKindName(port.kind));
    } else {
        std::snprintf(kind_line, sizeof kind_line, "%s", portKindName(port.kind));
    }
    const size_t name_len = std::strlen(name), kind_len = std::strlen(kind_line);
    // The box fits the wider of the two lines plus 10 units of padding; it is drawn 4 units off
    // the pointer on layer 3, above the panels.
    const float w = std::max(measureText(name, name_len, 7).width, measureText(kind_line, kind_len, 6).width) + 10;
    const float h = 27;
    drawCanvasRoundedRect(mx + 4, my + 4, w, h, 2, kDark, 3);
    drawCanvasRoundedRectOutline(mx + 4, my + 4, w, h, 2, 1.0f, kText, 3);
    static_cast<void>(zoom);
    drawCanvasLabel(name, name_len, mx + 9, my + h - 10, 7, kText, 3);
    drawCanvasLabel(kind_line, kind_len, mx + 9, my + h - 18, 6, kMuted, 3);
}

}  // namespace

void drawNodePanel(const PanelContext& ctx, NodeGUI& gui, const Node& node, float zoom, bool selected) {
    const float bx = 10.0f * static_cast<float>(gui.x), by = 10.0f * static_cast<float>(gui.y);
    const float W = 10.0f * gui.width, H = 10.0f * gui.height;

    if (getNodeTypeInfo(node.node_type).show_title) {
        const std::string_view title = panelTitle(ctx, node);
        const TitleLines& t = titleLines(gui, title.data(), title.size());
        for (uint8_t k = 0; k < t.count; ++k)
            drawCanvasLabel(title.data() + t.start[k], t.len[k], bx + (W - t.width[k]) / 2, by + H - 12 - 9.0f * k, 8,
                            kText, 2);
    }
    drawCanvasRoundedRect(bx - 0.75f, by - 0.75f, W + 1.5f, H + 1.5f, 8, kDark, 1);
    drawCanvasRoundedRectOutline(bx - 0.75f, by - 0.75f, W + 1.5f, H + 1.5f, 8, 1.5f, selected ? kAccent : kText, 1);

    for (const Widget& w : gui.widgets) kDrawers[widgetTableIndex(w.kind)](w, absoluteRect(gui, w), zoom);

    for (const GUIPort& p : gui.ports) {
        if (!p.visible || p.is_output) continue;
        const PortCentre c = portCentre(gui, p);
        drawCanvasCircle(c.x, c.y, 3.75f, kDark, 2);
        // Inputs are drawn as hollow rings whose stroke is at least 1 and grows with zoom; outputs
        // are drawn as filled dots.
        drawCanvasCircleOutline(c.x, c.y, 3.75f, std::max(zoom, 1.0f), portKindColour(p.kind), 2);
    }
    for (const GUIPort& p : gui.ports) {
        if (!p.visible || !p.is_output) continue;
        const PortCentre c = portCentre(gui, p);
        drawCanvasCircle(c.x, c.y, 3.75f, portKindColour(p.kind), 2);
    }
    for (const GUIPort& p : gui.ports) {
        if (!p.visible) continue;
        const PortCentre c = portCentre(gui, p);
        const float dx = ui_input.mouse_world_x - c.x, dy = ui_input.mouse_world_y - c.y;
        // Shows the tooltip within 5 canvas units of the centre (5 squared is 25). Every port in
        // reach gets its own tooltip.
        if (dx * dx + dy * dy <= 25.0f) drawTooltip(p, node, zoom);
    }
}

}  // namespace vt
