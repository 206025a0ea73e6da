// The rotary knob over a float and the integer knob: a vertical drag turns
// them, a double-click restores the default, and Ctrl+click on a float knob
// shows or hides the port that modulates its parameter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "engine/node_types.h"
#include "nodes/control/subpatch.h"
#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "panels/widget_values.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// One grid cell (10 units) of vertical travel moves a knob by this much of
// its range, or by the fine amount with Shift.
constexpr float kDragPerCell = 0.2f;
constexpr float kFineDragPerCell = 0.025f;
// A modulated parameter eases toward the pointer's target.
constexpr float kModParamEase = 0.7f;

// The numbers a knob works with, read from its parameter or its configuration.
struct KnobNumbers {
    float value, min, max, default_value, skew;
    bool snap;
    float snap_step;
};

KnobNumbers knobNumbers(const Widget& w) {
    const KnobConfig& c = w.config.knob;
    if (w.value.tag == ValueTag::ModParam) {
        const ModParam& p = *w.value.as<ModParam>();
        return {relaxedLoad(p.value), p.min, p.max, p.default_value, p.skew, c.snap, c.snap_step};
    }
    return {relaxedLoad(*w.value.as<float>()), c.min, c.max, c.default_value, c.skew, c.snap, c.snap_step};
}

struct IntKnobNumbers {
    int32_t value, min, max, default_value;
};

IntKnobNumbers intKnobNumbers(const Widget& w) {
    const IntKnobConfig& c = w.config.int_knob;
    if (w.value.tag == ValueTag::IntModParam) {
        const IntModParam& p = *w.value.as<IntModParam>();
        return {widgetInt(w), p.min, p.max, p.default_value};
    }
    return {widgetInt(w), c.min, c.max, c.default_value};
}

// A knob without travel, or one that snaps to a zero step, would divide by
// zero: it takes no drag and shows its pointer at the minimum. Plugin
// descriptors can carry such ranges.
bool inert(const KnobNumbers& k) { return k.max == k.min || (k.snap && k.snap_step == 0); }
bool inert(const IntKnobNumbers& k, const IntKnobConfig& c) {
    return k.max == k.min || (c.snap && c.snap_step == 0);
}

// Where on its travel a drag starts. A value outside the range (a damaged
// patch, a range that shrank) starts from the nearer end: no root of a
// negative under a skew, no fraction too large for the drag block.
float startFraction(float value, float min, float max) {
    return std::clamp((value - min) / (max - min), 0.0f, 1.0f);
}

bool activeOn(const PanelContext& ctx, NodeId node, uint8_t index) {
    return ctx.active_widget && *ctx.active_widget == WidgetRef{node, index};
}

// The press that starts a drag: the widget takes the drag and the pointer,
// and remembers where on its travel it began.
void startDrag(PanelContext& ctx, NodeId node, uint8_t index, int32_t start_fraction) {
    ctx.active_widget = WidgetRef{node, index};
    ui_input.drag_start_pos = CanvasPoint{ui_input.mouse_world_x, ui_input.mouse_world_y};
    ui_input.drag_start_fraction = start_fraction;
    takeClick();
}

// The drag target on the knob's travel, 0-1, from where the drag began and
// how far the pointer has moved up since.
float dragTravel() {
    const float per_cell = ui_input.shift_down ? kFineDragPerCell : kDragPerCell;
    const float t = static_cast<float>(*ui_input.drag_start_fraction) / 1000.0f +
                    ((ui_input.mouse_world_y - ui_input.drag_start_pos->y) / 10.0f) * per_cell;
    return std::clamp(t, 0.0f, 1.0f);
}

bool dragging() { return ui_input.left_down && ui_input.drag_start_fraction && ui_input.drag_start_pos; }

void setKnobValue(Widget& w, float v) {
    if (w.value.tag == ValueTag::ModParam) relaxedStore(w.value.as<ModParam>()->value, v);
    else relaxedStore(*w.value.as<float>(), v);
}


// One frame of an integer knob's drag.
void writeIntDrag(Widget& w, const IntKnobNumbers& k, const IntKnobConfig& c) {
    float t = dragTravel();
    if (c.skew != 1.0f) t = std::pow(t, c.skew);
    const float range = static_cast<float>(k.max) - static_cast<float>(k.min);
    const float target = t * range + static_cast<float>(k.min);
    // Float rounding of a wide range must not carry the value past its ends
    // before it is truncated.
    int64_t v = static_cast<int64_t>(std::clamp<double>(target, k.min, k.max));
    if (c.snap && !ui_input.shift_down) {
        // To the nearest multiple of the step, halves away from zero.
        const int64_t step = c.snap_step;
        const int64_t shifted = v + step / 2;
        v = shifted - shifted % step;
    }
    setWidgetInt(w, static_cast<int32_t>(v));
}

// The disc, the caption above, the value text below and the pointer at
// fraction f of the travel (down-left at 0, up at 0.5, down-right at 1).
void drawKnob(const Widget& w, const CellRect& rect, float zoom, const char* value_text, float f) {
    const float X = 10 * rect.x, Y = 10 * rect.y, W = 10 * rect.w, H = 10 * rect.h;
    const float cx = X + W / 2, cy = Y + H / 2, r = W / 2;
    drawCanvasCircle(cx, cy, r, kDark, 1);
    drawCanvasCircleOutline(cx, cy, r, std::max(0.75f * zoom, 0.75f), kText, 1);

    const size_t label_len = std::strlen(w.label);
    const float label_w = measureText(w.label, label_len, 6).width;
    drawCanvasLabel(w.label, label_len, cx - label_w / 2, Y + H + 1.5f, 6, kText, 2);

    if (value_text) {
        const size_t len = std::strlen(value_text);
        const float value_w = measureText(value_text, len, 6).width;
        drawCanvasLabel(value_text, len, cx - value_w / 2, Y - 7.5f, 6, kText, 2);
    }

    const float a = -0.75f * std::numbers::pi_v<float> - f * 1.5f * std::numbers::pi_v<float>;
    drawLine(cx, cy, cx + 0.7f * r * std::cos(a), cy + 0.7f * r * std::sin(a), 1.5f, kText, 2);
}

}  // namespace

// For a subpatch container the cables end at the inner node that stands for
// the port.
void toggleModPort(PanelContext& ctx, NodeId node, uint8_t index) {
    if (!ctx.panels) return;
    const auto it = ctx.panels->find(node);
    if (it == ctx.panels->end()) return;
    for (GUIPort& port : it->second.ports) {
        if (port.linked_widget != index) continue;
        const PanelServices& s = ctx.services;
        const bool container = ctx.graph && ctx.graph->node_slots[node].node_type == NodeType::SubpatchContainer;
        const std::optional<NodeId> inner = container && s.resolve_container_port
                                                ? s.resolve_container_port(s.ctx, node, port.index, false)
                                                : std::nullopt;
        // The cut of its cable may hide the port already (and its redo will).
        const bool show = !port.visible;
        if (!show) {
            if (inner && s.disconnect_mod_port) s.disconnect_mod_port(s.ctx, *inner, 0);
            else if (!container && s.disconnect_mod_port) s.disconnect_mod_port(s.ctx, node, port.index);
        }
        port.visible = show;
        // The control inside keeps whether its port is shown, which a rebuild
        // of the container's box and a saved file go by.
        if (bool* kept = inner ? containerModPortOf(ctx.graph->node_slots[*inner]).visible : nullptr)
            *kept = show;
        return;
    }
}

void knobInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    const bool active = activeOn(ctx, node, index);
    const KnobNumbers k = knobNumbers(w);

    if (inside(pointerCell(), rect)) {
        if (ui_input.ctrl_down && ui_input.click) {
            toggleModPort(ctx, node, index);
            takeClick();
            return;
        }
        if (ui_input.double_click) {
            setKnobValue(w, k.default_value);
            ui_input.double_click = false;
            takeClick();
            return;
        }
        if (ui_input.click) {
            if (inert(k)) {
                takeClick();
                return;
            }
            float n = startFraction(k.value, k.min, k.max);
            if (k.skew != 1.0f) n = std::pow(n, 1.0f / k.skew);
            startDrag(ctx, node, index, static_cast<int32_t>(n * 1000.0f));
        }
    }

    if (!active) return;
    if (dragging()) {
        ctx.glide.aim.reset();  // at the start's height the value is left as it is
        if (ui_input.mouse_world_y != ui_input.drag_start_pos->y && !inert(k)) {
            float t = dragTravel();
            if (k.skew != 1.0f) t = std::pow(t, k.skew);
            float v = k.min + (k.max - k.min) * t;
            if (k.snap && !ui_input.shift_down) v = std::round(v / k.snap_step) * k.snap_step;
            if (w.value.tag == ValueTag::ModParam) glideToward(ctx.glide, *w.value.as<ModParam>(), v, kModParamEase);
            else setKnobValue(w, v);
        }
        ui_input.left_down = false;
    }
    if (ui_input.left_released) ctx.active_widget.reset();
}

void intKnobInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    const bool active = activeOn(ctx, node, index);
    const IntKnobConfig& c = w.config.int_knob;
    const IntKnobNumbers k = intKnobNumbers(w);

    if (inside(pointerCell(), rect)) {
        if (ui_input.double_click) {
            setWidgetInt(w, k.default_value);
            ui_input.double_click = false;
            takeClick();
            return;
        }
        if (ui_input.click) {
            if (inert(k, c)) {
                takeClick();
                return;
            }
            const float n = startFraction(static_cast<float>(k.value), static_cast<float>(k.min),
                                          static_cast<float>(k.max));
            startDrag(ctx, node, index, static_cast<int32_t>(n * 1000.0f));
        }
    }

    if (!active) return;
    if (dragging()) {
        // The start fraction is truncated to thousandths, so a press that has
        // not moved would land below the value (5 of 0..16 on 4): like the
        // float knob, nothing is written at the start height.
        if (ui_input.mouse_world_y != ui_input.drag_start_pos->y && !inert(k, c)) writeIntDrag(w, k, c);
        ui_input.left_down = false;
    }
    if (ui_input.left_released) ctx.active_widget.reset();
}

void drawKnobWidget(const Widget& w, const CellRect& rect, float zoom) {
    const KnobNumbers k = knobNumbers(w);
    char text[32];
    if (w.config.knob.show_value) std::snprintf(text, sizeof text, "%.2f", static_cast<double>(k.value));

    // A modulated parameter's pointer follows the value the audio thread
    // last used; the text keeps showing the set value.
    float s = k.value;
    if (w.value.tag == ValueTag::ModParam) {
        const float effective = relaxedLoad(w.value.as<ModParam>()->last_effective);
        if (!std::isnan(effective)) s = effective;
    }
    float f = 0;
    if (!inert(k)) {
        // Clamped before the skew's root, which has none below the minimum.
        f = std::clamp((s - k.min) / (k.max - k.min), 0.0f, 1.0f);
        if (k.skew != 1.0f) f = std::pow(f, 1.0f / k.skew);
    }
    drawKnob(w, rect, zoom, w.config.knob.show_value ? text : nullptr, f);
}

void drawIntKnobWidget(const Widget& w, const CellRect& rect, float zoom) {
    const IntKnobConfig& c = w.config.int_knob;
    const IntKnobNumbers k = intKnobNumbers(w);
    char text[32];
    if (c.show_value) std::snprintf(text, sizeof text, "%d", k.value);

    // Not clamped: a value outside the range turns the pointer past its ends
    // (below the minimum the skew's root is taken of the distance, keeping
    // its sign).
    float f = 0;
    if (!inert(k, c)) {
        f = (static_cast<float>(k.value) - static_cast<float>(k.min)) /
            (static_cast<float>(k.max) - static_cast<float>(k.min));
        if (c.skew != 1.0f) f = std::copysign(std::pow(std::abs(f), 1.0f / c.skew), f);
    }
    drawKnob(w, rect, zoom, c.show_value ? text : nullptr, f);
}

}  // namespace vt
