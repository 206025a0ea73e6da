// The scope, phase-scope and waveform views: what a node captures on the
// audio thread, drawn as dots, trails and bars; the waveform view's two
// markers dragged by the user.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "nodes/audio/drum_rack.h"
#include "nodes/audio/samplers.h"
#include "nodes/common/sample_play.h"
#include "nodes/common/trail.h"
#include "nodes/control/scopes.h"
#include "panels/panel_draw.h"
#include "panels/signal_views.h"
#include "panels/widget_dispatch.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// Every waveform view's name buffer holds at least this many bytes; the name
// is read up to its zero byte and never past them.
constexpr size_t kShownNameBytes = kDisplayNameBytes;
// Stops the build if the drum rack's selected-name buffer is shorter than the bytes the waveform
// view may read as a name.
static_assert(DrumRack::kSelectedNameBytes >= kShownNameBytes);

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// True when this node's widget at this index holds the panel's single drag slot; the waveform
// handler tests it before and after a press to tell a new press from a drag already under way.
bool holdsDrag(const PanelContext& ctx, NodeId node, uint8_t index) {
    return ctx.active_widget == WidgetRef{node, index};
}

}  // namespace

// Example: count 1000, stride 3, time scale 1, width 100, zoom 2 gives m 400, r 402, first 598,
// 134 dots, 134 slots and 134 points, since 200 columns are more than the dots.
ScopeDots scopeDots(uint64_t count, uint64_t stride, float time_scale, float width_units, float zoom) {
    ScopeDots d;
    const uint64_t total = std::min<uint64_t>(count, Scope::kRingSize);
    d.stride = std::max<uint64_t>(stride, 1);
    // Four captured samples per canvas unit at time scale 1; a smaller scale
    // stands for more. A scale that is not above 0 stands for the whole ring.
    const double n = std::floor(4.0 * double(width_units));
    // A very small positive scale makes v huge, and a negative width makes it negative; the next
    // line clamps both before the conversion to an integer.
    const double v = time_scale > 0 ? std::floor(n / double(time_scale)) : double(Scope::kRingSize);
    // The comparison is made on the double first, so a value beyond the ring is never cast; a
    // negative value becomes 0.
    const uint64_t m = std::min<uint64_t>(total, v >= double(Scope::kRingSize) ? Scope::kRingSize
                                                                                : static_cast<uint64_t>(std::max(v, 0.0)));
    // Nothing fits the width: the stride is set, but first, dots, slots and points stay 0, so the
    // drawer pushes no dots.
    if (m == 0) return d;
    // m is rounded up to a whole number of strides so that dots fall on a fixed grid of every
    // stride-th sample, counted back from the newest.
    const uint64_t r = (m + d.stride - 1) / d.stride * d.stride;
    // With fewer captured samples than r, the view starts at sample 0 and the dots fill only the
    // left part of the slots.
    d.first = total > r ? total - r : 0;
    // Dots whose sample lies past the newest are not drawn.
    d.dots = (total - d.first + d.stride - 1) / d.stride;
    d.dots = std::min(d.dots, r / d.stride);
    // At most one point per pixel column of the view.
    const double columns = std::floor(double(width_units) * double(zoom));
    // At least one column, even when width times zoom is below 1.
    d.points = std::min<uint64_t>(d.dots, static_cast<uint64_t>(std::max(columns, 1.0)));
    // Slots count every stride position in r, present or not, so the x spacing does not change as
    // the ring fills.
    d.slots = r / d.stride;
    return d;
}

// Canvas units are cell units times 10; zoom only sets the outline's width.
void drawScopeWidget(const Widget& w, const CellRect& rect, float zoom) {
    const float X = rect.x * 10, Y = rect.y * 10, W = rect.w * 10, H = rect.h * 10;
    const float mid = Y + H / 2;
    // Both the pointer and the tag must match; otherwise only the outline is drawn.
    if (const auto* s = w.value.as<const Scope::State>(); s && w.value.tag == ValueTag::ScopeData) {
        // A full-ring copy on the stack; readScope fills it and reports how many samples it holds
        // and their draw stride.
        float samples[Scope::kRingSize];
        const ScopeView v = readScope(*s, samples);
        const ScopeDots d = scopeDots(v.count, v.draw_stride, w.config.scope.time_scale, W, zoom);
        // Bit value 2 of signal_mode picks the larger dots.
        const float radius = (w.config.scope.signal_mode & 2u) ? 1.5f : 1.0f;
        if (d.points == d.dots) {
            // Every shown sample is a dot, spread over the width.
            for (uint64_t i = 0; i < d.dots; ++i) {
                const float s_i = std::clamp(samples[d.first + i * d.stride], -1.0f, 1.0f);
                // A sample of +1 lands at Y + H and -1 at Y, after clamping to that range.
                drawCanvasCircle(X + float(i) * W / float(d.slots), mid + s_i * H / 2, radius, kAccent, 1);
            }
        } else {
            // More shown samples than pixel columns: each column shows the
            // sample of its share that lies farthest from the centre, so
            // peaks and gate levels stay visible.
            for (uint64_t c = 0; c < d.points; ++c) {
                // Dots are split evenly across columns, and each column takes at least one; for
                // 300 dots over 200 points, column 0 covers dot 0 and column 1 covers dots 1 and
                // 2.
                const uint64_t from = c * d.dots / d.points, to = std::max((c + 1) * d.dots / d.points, from + 1);
                float best = 0;
                for (uint64_t i = from; i < to && i < d.dots; ++i) {
                    const float s_i = std::clamp(samples[d.first + i * d.stride], -1.0f, 1.0f);
                    // The first dot of the share always seeds best; a later one replaces it only
                    // when strictly farther from the centre, so ties keep the earliest.
                    if (std::fabs(s_i) > std::fabs(best) || i == from) best = s_i;
                }
                // The column sits at its first dot's x, on the same scale as the
                // one-dot-per-sample branch.
                drawCanvasCircle(X + float(from) * W / float(d.slots), mid + best * H / 2, radius, kAccent, 1);
            }
        }
    }
    // The outline width never drops below 1.5, however far the view is zoomed out.
    drawCanvasRoundedRectOutline(X - 2, Y - 2, W + 2, H + 2, 1, std::max(1.5f * zoom, 1.5f), kText, 2);
}

void drawPhaseTrail(std::span<const float> x, std::span<const float> y, size_t count, float X, float Y, float W,
                    float H, Rgba8 oldest, Rgba8 newest) {
    // Limited to the shorter span so that no index reads past either array.
    const size_t c = std::min({count, x.size(), y.size()});
    // Fewer than two points draws nothing; this also keeps c - 1 from being 0 in the division
    // below.
    if (c < 2) return;
    auto point = [&](size_t i) {
        // Maps -1..1 into the box with a 6-unit margin: x = -1 lands at X + 6 and x = 1 at X + W -
        // 6.
        return CanvasPoint{X + 6 + (x[i] + 1) / 2 * (W - 12), Y + 6 + (y[i] + 1) / 2 * (H - 12)};
    };
    auto mix = [](uint8_t a, uint8_t b, float t) {
        // Linear blend of one channel; with t in 0..1 the result stays within 0..255.
        return static_cast<uint8_t>(float(a) + (float(b) - float(a)) * t);
    };
    for (size_t i = 0; i < c; ++i) {
        // a runs from 0 at the oldest point to 1 at the newest, growing the dot radius from 0.3 to
        // 0.8.
        const float a = float(i) / float(c - 1);
        const CanvasPoint p = point(i);
        const Rgba8 col{mix(oldest.r, newest.r, a), mix(oldest.g, newest.g, a), mix(oldest.b, newest.b, a),
                        mix(oldest.a, newest.a, a)};
        drawCanvasCircle(p.x, p.y, 0.3f + 0.5f * a, col, 2);
    }
    const CanvasPoint head = point(c - 1);
    drawCanvasCircle(head.x, head.y, 3, newest, 2);
}

void drawPhaseScopeWidget(const Widget& w, const CellRect& rect, float zoom) {
    const float X = rect.x * 10, Y = rect.y * 10, W = rect.w * 10, H = rect.h * 10;
    const float mid = Y + H / 2;
    // Dark background, then a faint cross through the centre, inset 4 units from the edges.
    drawCanvasRoundedRect(X, Y, W, H, 3, kDark, 1);
    constexpr Rgba8 kCross{80, 73, 69, 80};
    drawLine(X + 4, mid, X + W - 4, mid, 0.5f, kCross, 1);
    drawLine(X + W / 2, Y + 4, X + W / 2, Y + H - 4, 0.5f, kCross, 1);
    if (const auto* b = w.value.as<const TrailBuffer>(); b && w.value.tag == ValueTag::PhaseData) {
        static constexpr Rgba8 kTrailColours[TrailBuffer::kTraces] = {
            {184, 187, 38, 255}, {177, 98, 134, 255}, {215, 153, 33, 255}};
        for (size_t t = 0; t < TrailBuffer::kTraces; ++t) {
            // Each trace has its own show flag; hidden traces are skipped.
            if (!relaxedLoad(b->show[t])) continue;
            float xs[TrailBuffer::kPoints], ys[TrailBuffer::kPoints];
            const size_t n = readTrail(*b, t, xs, ys);
            Rgba8 oldest = kTrailColours[t], newest = kTrailColours[t];
            // Each trace fades from alpha 20 at its oldest point to 200 at its newest.
            oldest.a = 20;
            newest.a = 200;
            drawPhaseTrail(xs, ys, n, X, Y, W, H, oldest, newest);
        }
    }
    drawCanvasRoundedRectOutline(X, Y, W, H, 3, std::max(1.5f * zoom, 1.5f), kText, 2);
}

namespace {

// Moves marker 1 (start) or 2 (end) to p, keeping the two 0.01 apart.
void setMarker(WaveformView& v, uint8_t marker, float p) {
    // Without both marker pointers, nothing moves.
    if (!v.start || !v.end) return;
    const float start = relaxedLoad(*v.start), end = relaxedLoad(*v.end);
    // Start is held within 0 to end - 0.01 and end within start + 0.01 to 1; with end at 0.5, a
    // start moved to 0.7 stops at 0.49.
    if (marker == 1) relaxedStore(*v.start, std::max(0.0f, std::min(p, end - 0.01f)));
    else if (marker == 2) relaxedStore(*v.end, std::max(start + 0.01f, std::min(p, 1.0f)));
}

}  // namespace

void waveformInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    auto* v = w.value.as<WaveformView>();
    if (!v || w.value.tag != ValueTag::SampleData) return;
    // Read before a press can take the slot, so a press moves its marker only through setMarker
    // below, not twice.
    const bool was_active = holdsDrag(ctx, node, index);
    const CellPoint p = pointerCell();
    if (ui_input.click && inside(p, rect) && v->start && v->end) {
        // The press position is the fraction across the rect in cell units, clamped to 0..1.
        const float f = clamp01((p.x - rect.x) / rect.w);
        const float start = relaxedLoad(*v->start), end = relaxedLoad(*v->end);
        const float to_start = std::fabs(f - start), to_end = std::fabs(f - end);
        // Equally near both: the start for a press in the left half.
        v->drag = (to_end > to_start || (to_end == to_start && f < 0.5f)) ? 1 : 2;
        setMarker(*v, v->drag, f);
        ctx.active_widget = WidgetRef{node, index};
        takeClick();
    }
    if (was_active && ui_input.left_down) {
        // The drag uses the mouse's world x in canvas units (cell units times 10); clearing
        // left_down keeps other widgets from also acting on it.
        setMarker(*v, v->drag, clamp01((ui_input.mouse_world_x - rect.x * 10) / (rect.w * 10)));
        ui_input.left_down = false;
    }
    // Any release ends this view's drag, but the slot is cleared only if this widget holds it.
    if (ui_input.left_released) {
        v->drag = 0;
        if (holdsDrag(ctx, node, index)) ctx.active_widget.reset();
    }
}

void drawWaveformWidget(const Widget& w, const CellRect& rect, float zoom) {
    const float X = rect.x * 10, Y = rect.y * 10, W = rect.w * 10, H = rect.h * 10;
    const float mid = Y + H / 2;
    drawCanvasRoundedRect(X, Y, W, H, 1.5f, kDark, 1);
    const auto* v = w.value.as<const WaveformView>();
    // Without sample data, only the background and outline are drawn.
    if (!v || w.value.tag != ValueTag::SampleData) {
        drawCanvasRoundedRectOutline(X, Y, W, H, 1.5f, std::max(1.25f * zoom, 1.25f), kText, 2);
        return;
    }
    // Missing marker pointers fall back to the whole sample, 0 to 1.
    const float start = v->start ? relaxedLoad(*v->start) : 0.0f;
    const float end = v->end ? relaxedLoad(*v->end) : 1.0f;
    const uint64_t bars = std::min<uint64_t>(v->overview_len, kOverviewPoints);
    if (bars > 0) {
        const float G = W / float(bars);
        // A 0.5-unit gap between bars, and each bar at least 1 unit wide.
        const float bar_w = std::max(G - 0.5f, 1.0f);
        for (uint64_t i = 0; i < bars; ++i) {
            // An overview value of 1 reaches 0.45 of the height on each side of the centre line.
            const float J = v->overview[i] * 0.45f * H;
            const float f = float(i) / float(bars);
            // A bar is lit when its left edge lies in [start, end).
            const Rgba8 col = (start <= f && f < end) ? kAccent : kBorder;
            // Bars no taller than 0.5 are drawn as a 0.5-thick line so that silence still shows.
            if (J > 0.5f) drawCanvasRect(X + G * float(i), mid - J, bar_w, 2 * J, col, 1);
            else drawCanvasRect(X + G * float(i), mid - 0.25f, bar_w, 0.5f, col, 1);
        }
    }
    for (const float m : {start, end}) {
        // Marker lines are held 0.5 inside the box so that a marker at 0 or 1 stays visible.
        const float xm = std::max(X + 0.5f, std::min(X + W - 0.5f, m * W + X));
        drawLine(xm, Y + 1, xm, Y + H - 1, 1, kText, 2);
    }
    drawCanvasRoundedRectOutline(X, Y, W, H, 1.5f, std::max(1.25f * zoom, 1.25f), kText, 2);
    // An empty name draws no label; otherwise it is centred near the top at size 5.
    if (const std::string_view name = shownName(*v, kShownNameBytes); !name.empty()) {
        const float tw = measureText(name.data(), name.size(), 5).width;
        drawCanvasLabel(name.data(), name.size(), X + (W - tw) / 2, Y + 2, 5, kMuted, 3);
    }
}

}  // namespace vt
