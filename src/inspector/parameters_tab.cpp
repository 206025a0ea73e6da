// The Parameters tab: one row per parameter binding of the selected node,
// edited in place as the node's own knobs edit it (relaxed stores the audio
// thread reads at its next block), outside the history. Only hiding a
// connected modulation input is recorded: as the Disconnects it performs.
#include <algorithm>
#include <cmath>

#include "editor/connection_editing.h"
#include "inspector/tabs.h"
#include "nodes/common/params.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/inspector_draw.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

// Each binding gets one row of this height, stacked downward from the title band; input tests the
// same rows through rowBottom.
constexpr float kRowHeight = 22;
constexpr float kDragEase = 0.2f;  // of the way a held float drag moves each frame
constexpr float kSliderX = 98;  // from the panel's left edge

// Row k's lower edge.
float rowBottom(const InspectorLayout& l, float scroll, size_t k) {
    // Heights count up from the window's bottom, so row 0 ends one row below the 28 px title band
    // and scrolling raises every row; e.g. l.h = 600, scroll 0, k = 1 gives 600 - 28 - 44 = 528.
    return l.h - 28 + scroll - kRowHeight * static_cast<float>(k + 1);
}
// The slider runs from kSliderX to 87 px short of the panel's right edge, just left of the value
// text drawn at right - 83.
float sliderWidth(const InspectorLayout& l) { return l.width - 185; }

// The selected node's panel while its slot is live.
NodeGUI* shownPanel(EditorState& e) {
    const InspectorState& s = e.inspector;
    const auto it = e.gui_nodes.find(s.param_node);
    // The range check comes before node_slots is indexed, so an out-of-range id never reaches the
    // array.
    if (it == e.gui_nodes.end() || s.param_node >= kMaxNodes) return nullptr;
    const Node& n = e.graph->node_slots[s.param_node];
    // A slot whose id differs from param_node, or is 0, counts as not live, so nothing is drawn or
    // edited for a stale selection.
    return n.id == s.param_node && n.id != 0 ? &it->second : nullptr;
}

// The slider position of the mouse, 0-1.
float mouseFraction(const InspectorLayout& l) {
    const float S = sliderWidth(l);
    // Positions left of the slider give 0 and right of its end 1; e.g. width 385 makes S = 200,
    // and a mouse 50 px into the slider gives 0.25.
    return std::clamp((ui_input.mouse_x - (l.left + kSliderX)) / S, 0.0f, 1.0f);
}
float floatTarget(const ModParam& p, float t) {
    // skew bends the position before scaling: with skew 2, t = 0.5 lands a quarter of the way up
    // the range. Drawing applies 1 / skew, so the bar ends back under the mouse.
    if (p.skew != 1) t = std::pow(t, p.skew);
    return p.min + t * (p.max - p.min);
}
int32_t intTarget(const IntModParam& p, float t) {
    // Rounds to the nearest whole step; e.g. min 0, max 10, t = 0.34 gives lround(3.4) = 3.
    return p.min + static_cast<int32_t>(std::lround(t * static_cast<float>(p.max - p.min)));
}

void resetToDefault(const ParamBinding& b) {
    switch (b.type) {
    case ParamType::Float: {
        auto& p = *static_cast<ModParam*>(b.param);
        return relaxedStore(p.value, p.default_value);
    }
    case ParamType::Int: {
        auto& p = *static_cast<IntModParam*>(b.param);
        return relaxedStore(p.value, p.default_value);
    }
    case ParamType::Bool: {
        auto& p = *static_cast<BoolParam*>(b.param);
        return relaxedStore(p.value, p.default_value);
    }
    }
}

// The button went up: a float's glide takes its aim in full.
void endDrag(InspectorState& s, NodeGUI* gui) {
    ModParam* p = nullptr;
    if (gui && s.param_drag_row < gui->bindings.size() && gui->bindings[s.param_drag_row].type == ParamType::Float)
        p = static_cast<ModParam*>(gui->bindings[s.param_drag_row].param);
    // p stays null unless the dragged row is a float binding on a live panel, so landGlide gets
    // null for int drags and for a node that has gone.
    landGlide(s.param_glide, p);
    s.param_drag_row = 0;
    s.param_dragging = false;
}

void drawSlider(const InspectorLayout& l, float R, float t, bool dragged) {
    const float x = l.left + kSliderX, S = sliderWidth(l);
    // The 14 px bar sits 4 px above the row's lower edge, the same band input tests with R + 4 to
    // R + 18.
    uiFilledRect(x, R + 4, S, 14, palette::kPanel, kWidgetLayer);
    uiRectOutline(x, R + 4, S, 14, 1, palette::kBorder, kWidgetLayer);
    if (t * S > 0) uiFilledRect(x, R + 4, t * S, 14, dragged ? palette::kText : palette::kAccent, kWidgetLayer);
}

}  // namespace

void parametersTabDraw(EditorState& e, const InspectorLayout& l) {
    const InspectorState& s = e.inspector;
    const ContentRect c = contentRect(l);
    if (!s.param_node_valid) {
        uiTextCentred("Select a node", 12, c.x, c.y, c.w, c.h, palette::kText, kWidgetLayer);
        return;
    }
    const NodeGUI* gui = shownPanel(e);
    if (!gui) return;
    const Node& node = e.graph->node_slots[s.param_node];

    // Queued drawing is flushed before the scissor is enabled so it isn't clipped; the second
    // flush draws the rows while the scissor still holds.
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(static_cast<GLint>(c.x), static_cast<GLint>(c.y), static_cast<GLsizei>(c.w),
                   static_cast<GLsizei>(c.h));

    uiFilledRect(l.left + 1, l.h - 28, l.width - 2, 26, palette::kPanel, kWidgetLayer);
    const std::string_view title = nodeDisplayName(node.node_type);
    const TextSize tm = measure(title, 12);
    uiText(title, std::round(l.left + 8), l.h - 28 + (26 - tm.height) / 2 - 1, 12, palette::kAccent, kWidgetLayer);

    const float right = l.left + l.width;
    for (size_t k = 0; k < gui->bindings.size(); ++k) {
        const ParamBinding& b = gui->bindings[k];
        const float R = rowBottom(l, s.param_scroll, k);
        const TextSize km = measure(b.key, 10);
        uiText(b.key, std::round(l.left + 8), R + (kRowHeight - km.height) / 2 - 1, 10, palette::kText, kWidgetLayer);
        const bool dragged = s.param_dragging && s.param_drag_row == k;
        char buf[16];
        std::string_view value = "?";
        switch (b.type) {
        case ParamType::Float: {
            const auto& p = *static_cast<const ModParam*>(b.param);
            const float v = relaxedLoad(p.value);
            // The inverse of floatTarget, so a value set by a drag puts the bar's end where the
            // mouse was.
            float t = (v - p.min) / (p.max - p.min);
            if (p.skew != 1) t = std::pow(t, 1 / p.skew);
            drawSlider(l, R, t, dragged);
            value = formatOr(buf, "?", "%.2f", static_cast<double>(v));
            break;
        }
        case ParamType::Int: {
            const auto& p = *static_cast<const IntModParam*>(b.param);
            const int32_t v = relaxedLoad(p.value);
            // With max equal to min the division is skipped and the bar is drawn empty.
            const float t = p.max > p.min ? static_cast<float>(v - p.min) / static_cast<float>(p.max - p.min) : 0;
            drawSlider(l, R, t, dragged);
            if (auto text = formatInt(buf, v)) value = *text;
            break;
        }
        case ParamType::Bool: {
            const auto& p = *static_cast<const BoolParam*>(b.param);
            const bool on = relaxedLoad(p.value);
            uiFilledRect(l.left + kSliderX, R + 4, 32, 14, on ? palette::kAccent : palette::kBorder, kWidgetLayer);
            uiRectOutline(l.left + kSliderX, R + 4, 32, 14, 1, palette::kBorder, kWidgetLayer);
            // The knob sits at the right end of the 32 px track when on and at the left end when
            // off.
            uiFilledRect(on ? l.left + 118 : l.left + 100, R + 6, 10, 10, palette::kText, kWidgetLayer);
            value = on ? "On" : "Off";
            break;
        }
        }
        uiText(value, std::round(right - 83), R + (kRowHeight - measure(value, 10).height) / 2 - 1, 10,
               palette::kText, kWidgetLayer);
        // The dot at the right edge shows the binding's modulation port; input toggles it in the
        // box from right - 24 to right - 8.
        drawToggleDot(l.left, l.width, R, gui->ports, {b.mod_port.value_or(0), b.mod_port.has_value()});
        uiLine(l.left + 8, R, right - 8, R, 1, palette::kBorder, kWidgetLayer);
    }

    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

void parametersTabInput(EditorState& e, const InspectorLayout& l) {
    InspectorState& s = e.inspector;
    if (!s.param_node_valid) return;
    const float mx = ui_input.mouse_x, my = ui_input.mouse_y;
    const float right = l.left + l.width;
    // Outside the panel the tab takes no input, but a drag whose button was released out here
    // still ends, so it does not stay held.
    if (mx < l.left || mx > right || my < 35 || my > l.h) {
        if (s.param_dragging && !ui_input.left_down) endDrag(s, shownPanel(e));
        return;
    }
    if (ui_input.scroll != 0) {
        // Scroll never goes below 0; both the input's scroll and the editor's wheel are zeroed so
        // the wheel moves only this list.
        s.param_scroll = std::max(0.0f, s.param_scroll + 20 * ui_input.scroll);
        ui_input.scroll = 0;
        e.wheel = 0;
    }
    NodeGUI* gui = shownPanel(e);
    if (!gui) return;

    const float S = sliderWidth(l), x0 = l.left + kSliderX;
    // The loop stops as soon as ui_input.click is false.
    for (size_t k = 0; k < gui->bindings.size() && ui_input.click; ++k) {
        ParamBinding& b = gui->bindings[k];
        const float R = rowBottom(l, s.param_scroll, k);
        const bool in_row = my >= R + 4 && my <= R + 18;
        const bool is_bool = b.type == ParamType::Bool;
        // A bool's hit box is only its 32 px switch; other types take the full slider width.
        if (in_row && mx >= x0 && mx <= (is_bool ? x0 + 32 : x0 + S)) {
            if (ui_input.double_click) {
                resetToDefault(b);
                ui_input.double_click = false;
            } else if (is_bool) {
                auto& p = *static_cast<BoolParam*>(b.param);
                relaxedStore(p.value, !relaxedLoad(p.value));
            } else {
                s.param_drag_row = static_cast<uint8_t>(k);
                s.param_dragging = true;
                if (b.type == ParamType::Float) {
                    auto& p = *static_cast<ModParam*>(b.param);
                    const float v = floatTarget(p, mouseFraction(l));
                    relaxedStore(p.value, v);
                    // The glide's aim starts at the pressed value; int rows are written directly
                    // and have no glide.
                    s.param_glide.aim = v;
                } else {
                    auto& p = *static_cast<IntModParam*>(b.param);
                    relaxedStore(p.value, intTarget(p, mouseFraction(l)));
                }
            }
            takeClick();
        }
        // Checked apart from the slider test, against the port count so a stale mod_port index is
        // ignored.
        if (ui_input.click && b.mod_port && *b.mod_port < gui->ports.size() && mx >= right - 24 &&
            mx <= right - 8 && my >= R + 3 && my <= R + 19) {
            GUIPort& port = gui->ports[*b.mod_port];
            // The cut of its cable may hide the port already (and its redo will).
            const bool show = !port.visible;
            // Hiding a visible port first disconnects its cable, the only edit here that enters
            // the history; showing a port just flips its visibility.
            if (!show) disconnectModPort(e, s.param_node, port.index);
            port.visible = show;
            takeClick();
        }
    }

    if (!s.param_dragging) return;
    if (!ui_input.left_down) return endDrag(s, gui);
    // A drag row beyond the current bindings is ignored rather than indexed.
    if (s.param_drag_row >= gui->bindings.size()) return;
    const ParamBinding& b = gui->bindings[s.param_drag_row];
    if (b.type == ParamType::Float) {
        auto& p = *static_cast<ModParam*>(b.param);
        // Each frame a held float moves kDragEase of the way toward the mouse's value, while an
        // int jumps straight there.
        glideToward(s.param_glide, p, floatTarget(p, mouseFraction(l)), kDragEase);
    } else if (b.type == ParamType::Int) {
        auto& p = *static_cast<IntModParam*>(b.param);
        relaxedStore(p.value, intTarget(p, mouseFraction(l)));
    }
}

}  // namespace vt
