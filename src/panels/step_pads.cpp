// Step values (a row of bars painted by dragging) and the drum rack's pad grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "nodes/audio/drum_rack.h"
#include "nodes/common/view_records.h"
#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "render/canvas_draw.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// Sets the step under the pointer's x to the pointer's height. The fraction
// across is capped below 1, so the right edge edits the last step.
void paintStep(const Widget& w, const StepView& v, const CellRect& rect) {
    if (v.empty()) return;
    const float X = rect.x * 10, Y = rect.y * 10, W = rect.w * 10, H = rect.h * 10;
    const float q = std::clamp((ui_input.mouse_world_x - X) / W, 0.0f, 0.999f);
    const size_t i = std::min(static_cast<size_t>(q * float(v.size())), v.size() - 1);
    const float h = std::clamp((ui_input.mouse_world_y - Y) / H, 0.0f, 1.0f);
    const StepValuesConfig& c = w.config.step_values;
    relaxedStore(v[i], c.min + h * (c.max - c.min));
}

// The note name and octave of a MIDI note ("C2" for 36), or nothing outside 0-127.
std::string_view padLabel(int32_t note, char (&buf)[8]) {
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127) return {};
    const int n = std::snprintf(buf, sizeof buf, "%s%d", kNames[note % 12], note / 12 - 1);
    return {buf, static_cast<size_t>(std::clamp(n, 0, int(sizeof buf) - 1))};
}

}  // namespace

void stepValuesInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    const auto* v = w.value.as<const StepView>();
    if (!v || w.value.tag != ValueTag::StepData) return;
    const WidgetRef self{node, index};
    const bool was_active = ctx.active_widget == self;
    if (ui_input.click && inside(pointerCell(), rect)) {
        ctx.active_widget = self;
        paintStep(w, *v, rect);
        takeClick();
    }
    if (was_active && ui_input.left_down) {
        paintStep(w, *v, rect);
        ui_input.left_down = false;
    }
    if (ui_input.left_released && ctx.active_widget == self) ctx.active_widget.reset();
}

void drawStepValuesWidget(const Widget& w, const CellRect& rect, float zoom) {
    const float X = rect.x * 10, Y = rect.y * 10, W = rect.w * 10, H = rect.h * 10;
    drawCanvasRoundedRect(X, Y, W, H, 1.5f, kDark, 1);
    const auto* v = w.value.as<const StepView>();
    if (v && w.value.tag == ValueTag::StepData && !v->empty()) {
        const StepValuesConfig& c = w.config.step_values;
        const float span = c.max - c.min;
        const float A = (W - 4) / float(v->size());
        const float g = std::max(0.15f * A, 1.0f);
        for (size_t i = 0; i < v->size(); ++i) {
            const float f = span != 0 ? (relaxedLoad((*v)[i]) - c.min) / span : 0.0f;
            const float E = std::clamp(f, 0.0f, 1.0f) * (H - 4);
            if (!(E > 0.5f)) continue;
            drawCanvasRect(X + 2 + float(i) * A + g / 2, Y + 2, A - g, E, kAccent, 1);
        }
    }
    drawCanvasRoundedRectOutline(X, Y, W, H, 1.5f, std::max(0.75f * zoom, 0.75f), kText, 2);
}

void drumPadsInputHandler(PanelContext&, Widget& w, const CellRect& rect, NodeId, uint8_t) {
    const auto* v = w.value.as<const DrumRack::PadGridView>();
    if (!v || w.value.tag != ValueTag::PadData || !ui_input.click) return;
    const CellPoint p = pointerCell();
    if (!inside(p, rect)) return;
    const auto c = static_cast<int32_t>(std::floor((p.x - rect.x) / (rect.w / 4)));
    const auto r = static_cast<int32_t>(std::floor((p.y - rect.y) / (rect.h / 4)));
    // A press on the very top or right edge falls outside the grid: it
    // selects nothing but is still taken.
    if (v->selected && c >= 0 && c <= 3 && r >= 0 && r <= 3) *v->selected = c + 4 * r;
    takeClick();
}

void drawDrumPadsWidget(const Widget& w, const CellRect& rect, float zoom) {
    const auto* v = w.value.as<const DrumRack::PadGridView>();
    if (!v || w.value.tag != ValueTag::PadData) return;
    const float X = rect.x * 10, Y = rect.y * 10, cw = rect.w * 10 / 4, ch = rect.h * 10 / 4;
    // The selected pad and the base note come from the node (a patch may hold
    // any value): the selection is held to the grid, and a pad whose note
    // lies outside 0-127 has no label.
    const int32_t s = std::clamp<int32_t>(v->selected ? *v->selected : 0, 0, DrumRack::kPads - 1);
    const int32_t base = v->base_note ? relaxedLoad(*v->base_note) : 0;
    const float thickness = std::max(zoom, 1.0f);
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t k = c + 4 * r;
            const float px = X + float(c) * cw + 1, py = Y + float(r) * ch + 1;
            const float t = v->flash ? relaxedLoad(v->flash[k]) : 0.0f;
            if (t > 0.01f) {
                const float m = std::min(t, 1.0f);
                const Rgba8 lit{static_cast<uint8_t>(254 * m), static_cast<uint8_t>(128 * m),
                                static_cast<uint8_t>(25 * m), static_cast<uint8_t>(255 * m)};
                drawCanvasRoundedRect(px, py, cw - 2, ch - 2, 1.5f, lit, 2);
            }
            const bool loaded = v->name_lens && v->name_lens[k] > 0;
            const Rgba8 outline = k == s ? kAccent : loaded ? kText : kMuted;
            drawCanvasRoundedRectOutline(px, py, cw - 2, ch - 2, 1.5f, thickness, outline, 2);
            char buf[8];
            // base + k computed wide so that no saved base note overflows.
            const int64_t note = int64_t{base} + k;
            if (note >= 0 && note <= 127) {
                const std::string_view label = padLabel(static_cast<int32_t>(note), buf);
                drawCanvasLabel(label.data(), label.size(), px + 2, py + 1, 6, kText, 3);
            }
        }
    }
}

}  // namespace vt
