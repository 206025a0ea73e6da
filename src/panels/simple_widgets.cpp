// The fader, the toggle, the lamp and the label.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "panels/widget_values.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// A fader's range and default, from its ModParam or its configuration.
struct FaderRange {
    // min and max bound the value; default_value is what a double-click restores.
    float min, max, default_value;
    // A range without width (or not a number) would divide by zero: such a
    // fader takes no input and draws at its start.
    bool usable() const { return std::isfinite(min) && std::isfinite(max) && max > min; }
    // Not clamped: a value outside the range gives a fraction outside 0..1; with -1..1, a value of
    // 0 gives 0.5.
    float fraction(float v) const { return usable() ? (v - min) / (max - min) : 0.0f; }
};

FaderRange faderRange(const Widget& w) {
    // The ModParam's own range is used only when the tag says ModParam and the pointer is set;
    // otherwise the configuration's range applies.
    if (w.value.tag == ValueTag::ModParam && w.value.ptr) {
        const ModParam& p = *w.value.as<ModParam>();
        return {p.min, p.max, p.default_value};
    }
    const FaderConfig& c = w.config.fader;
    return {c.min, c.max, c.default_value};
}

float faderValue(const Widget& w) {
    if (!w.value.ptr) return 0.0f;
    // For any tag other than ModParam, the pointer is read as a plain float.
    if (w.value.tag == ValueTag::ModParam) return relaxedLoad(w.value.as<ModParam>()->value);
    return relaxedLoad(*w.value.as<float>());
}

// A plain value jumps to t; a ModParam glides a fifth of the way each frame.
void storeFader(ParamGlide& glide, Widget& w, float t) {
    if (!w.value.ptr) return;
    if (w.value.tag == ValueTag::ModParam) glideToward(glide, *w.value.as<ModParam>(), t, 0.2f);
    else relaxedStore(*w.value.as<float>(), t);
}

// Snapping to a step of 0 (or less) would divide by zero; it leaves t alone.
float snapped(const FaderConfig& c, float t) {
    // The negated comparison also catches a NaN step.
    if (!c.snap || !(c.snap_step > 0)) return t;
    // With a step of 0.25, t = 0.6 snaps to 0.5.
    return std::round(t / c.snap_step) * c.snap_step;
}

// Centres size-6 text within the span X..X+W.
void centredLabel(const char* text, float X, float W, float y, Rgba8 colour, uint32_t layer_index) {
    const size_t n = std::strlen(text);
    const float width = measureText(text, n, 6).width;
    drawCanvasLabel(text, n, X + (W - width) / 2, y, 6, colour, layer_index);
}

void drawFaderText(const Widget& w, float X, float Y, float W, float H, float v) {
    const FaderConfig& c = w.config.fader;
    if (c.show_label) centredLabel(w.label, X, W, Y + H + 1.5f, kText, 2);
    if (!c.show_value) return;
    char text[32];
    // The 32-byte buffer holds any long long or two-decimal value that fits.
    if (c.whole_number) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(v)));
    else std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    const size_t n = std::strlen(text);
    // Beside: to the right, centred vertically; otherwise centred above the fader.
    if (c.value_beside) {
        drawCanvasLabel(text, n, X + W + 1.5f, Y + (H - 6) / 2, 6, kText, 2);
    } else {
        const float width = measureText(text, n, 6).width;
        drawCanvasLabel(text, n, X + (W - width) / 2, Y - 7.5f, 6, kText, 2);
    }
}

}  // namespace

void faderInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    // A press that takes the drag starts moving the value from the next frame.
    const WidgetRef self{node, index};
    const bool held = ctx.active_widget == self;
    const FaderRange range = faderRange(w);
    // A fader with an unusable range gives up the drag slot if it holds it, and takes no input.
    if (!range.usable()) {
        if (held) ctx.active_widget.reset();
        return;
    }
    const FaderConfig& c = w.config.fader;
    const bool vertical = c.vertical;
    UiInput& in = ui_input;
    const CellPoint p = pointerCell();
    // Every stored value is clamped to the range first.
    auto store = [&](float t) { storeFader(ctx.glide, w, std::clamp(t, range.min, range.max)); };

    if (inside(p, r)) {
        // A double-click sets the default directly, without the ModParam glide, and consumes both
        // the double-click and the click.
        if (in.double_click) {
            if (w.value.tag == ValueTag::ModParam) {
                if (w.value.ptr) relaxedStore(w.value.as<ModParam>()->value, range.default_value);
            } else if (w.value.ptr) {
                relaxedStore(*w.value.as<float>(), range.default_value);
            }
            in.double_click = false;
            takeClick();
            return;
        }
        if (in.click) {
            ctx.active_widget = self;
            // The press position is not clamped here; store clamps the resulting value.
            const float f = vertical ? (p.y - r.y) / r.h : (p.x - r.x) / r.w;
            float t = range.min + f * (range.max - range.min);
            // Holding shift skips snapping for fine placement.
            if (!in.shift_down) t = snapped(c, t);
            store(t);
            // Records the drag's starting point for the fine drag below.
            in.drag_start_pos = CanvasPoint{in.mouse_world_x, in.mouse_world_y};
            in.drag_start_fraction = 0;
            takeClick();
        }
    }
    if (!held) return;

    if (in.left_down) {
        const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
        float t;
        if (in.shift_down) {
            // Fine drag: the whole length moves the value a quarter of the range.
            t = faderValue(w);
            // Fine drag is incremental: each frame adds the movement since the last frame, then
            // moves the start point to the pointer. With W 100 and a 0..1 range, 10 units add
            // 0.025.
            if (in.drag_start_pos) {
                const float d = vertical ? in.mouse_world_y - in.drag_start_pos->y
                                         : in.mouse_world_x - in.drag_start_pos->x;
                in.drag_start_pos = CanvasPoint{in.mouse_world_x, in.mouse_world_y};
                t += d * 0.25f / (vertical ? H : W) * (range.max - range.min);
            }
        } else {
            // A normal drag sets the value from the pointer's absolute position along the fader.
            const float u = std::clamp(vertical ? (in.mouse_world_y - Y) / H : (in.mouse_world_x - X) / W, 0.0f, 1.0f);
            t = snapped(c, range.min + u * (range.max - range.min));
        }
        store(t);
        // Consumed so that no other widget also reacts to the held button.
        in.left_down = false;
    }
    if (in.left_released) ctx.active_widget.reset();
}

void toggleInputHandler(PanelContext&, Widget& w, const CellRect& r, NodeId, uint8_t) {
    if (!inside(pointerCell(), r)) return;
    UiInput& in = ui_input;
    // A double-click restores the BoolParam's own default when one is bound, else the configured
    // default.
    if (in.double_click) {
        const bool def = w.value.tag == ValueTag::BoolParam && w.value.ptr ? w.value.as<BoolParam>()->default_value
                                                                           : w.config.toggle.default_value;
        setWidgetBool(w, def);
        in.double_click = false;
        takeClick();
    } else if (in.click) {
        // A single click flips the current value.
        setWidgetBool(w, !widgetBool(w));
        takeClick();
    }
}

void drawFaderWidget(const Widget& w, const CellRect& r, float) {
    const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
    const FaderConfig& c = w.config.fader;
    const float v = faderValue(w);
    const float n = faderRange(w).fraction(v);
    if (c.filled) {
        // Filled style: the whole bar in text colour, the value's share in accent; a vertical fill
        // runs down from Y.
        drawCanvasRoundedRect(X, Y, W, H, 1.5f, kText, 1);
        const float len = c.vertical ? n * H : n * W;
        // Very short fills are skipped; the corner radius is at most half the fill's length.
        if (len > 0.5f) {
            const float radius = std::min(len / 2, 1.5f);
            if (c.vertical) drawCanvasRoundedRect(X, Y, W, len, radius, kAccent, 2);
            else drawCanvasRoundedRect(X, Y, len, H, radius, kAccent, 2);
        }
    } else {
        // From the start of the travel to the value point in accent, the rest in text colour.
        const float sx = c.vertical ? X + W / 2 : X, sy = c.vertical ? Y : Y + H / 2;
        const float ex = c.vertical ? X + W / 2 : X + W, ey = c.vertical ? Y + H : Y + H / 2;
        // The value point: along x for a horizontal fader, down from Y for a vertical one.
        const float vx = c.vertical ? sx : X + n * W, vy = c.vertical ? Y + n * H : sy;
        // The thresholds skip near-zero-length segments at either end.
        if (n > 0.01f) drawLine(sx, sy, vx, vy, 2, kAccent, 1);
        if (n < 0.99f) drawLine(vx, vy, ex, ey, 2, kText, 1);
        drawCanvasCircle(vx, vy, 2.5f, kText, 2);
    }
    drawFaderText(w, X, Y, W, H, v);
}

void drawToggleWidget(const Widget& w, const CellRect& r, float) {
    const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
    const ToggleConfig& c = w.config.toggle;
    const bool on = widgetBool(w);
    // Custom on and off colours apply only when their flags are set.
    const Rgba8 colour = on ? (c.has_on_color ? toRgba8(c.on_color) : kAccent)
                            : (c.has_off_color ? toRgba8(c.off_color) : kText);
    drawCanvasRoundedRect(X, Y, W, H, 0.3f * H, colour, 1);
    if (w.label && *w.label) centredLabel(w.label, X, W, Y + H + 1.5f, kText, 2);
}

void drawLedWidget(const Widget& w, const CellRect& r, float) {
    const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
    // Diameter W; the configured colour when on, muted when off.
    drawCanvasCircle(X + W / 2, Y + H / 2, W / 2, widgetBool(w) ? toRgba8(w.config.led.color) : kMuted, 2);
}

void drawLabelWidget(const Widget& w, const CellRect& r, float) {
    const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
    const int32_t s = w.config.label.size;
    const char* text = w.label ? w.label : "";
    const size_t n = std::strlen(text);
    // Measured at no less than size 1, since the configured size may be 0 or negative; the text is
    // centred on the rect by its width and half its size.
    const float width = measureText(text, n, static_cast<uint32_t>(std::max(s, 1))).width;
    drawCanvasLabel(text, n, X + W / 2 - width / 2, Y + H / 2 - static_cast<float>(s) / 2, static_cast<float>(s),
                    toRgba8(w.config.label.color), 2);
}

}  // namespace vt
