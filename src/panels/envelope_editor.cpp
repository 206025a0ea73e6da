// The envelope editor: the shape of an envelope node drawn from its stage
// times, sustain level and curves, with three handles that drag the times and
// the sustain and vertical drags over a stage that bend its curve.
#include "panels/envelope_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// A missing parameter reads as 0, so an absent time makes its stage zero-length and an absent
// curve draws straight.
float valueOf(const ModParam* p) { return p ? relaxedLoad(p->value) : 0.0f; }

// Writes a dragged value, held to the parameter's range.
void setValue(ModParam* p, float v) {
    // A missing parameter ignores the write; otherwise a drag past either end pins at that
    // parameter's own min or max.
    if (p) relaxedStore(p->value, std::clamp(v, p->min, p->max));
}
void setCurve(ModParam* p, float v) {
    // Curves are held to -1 to 1, where bend's exponent runs from 3 down to 1/3.
    if (p) relaxedStore(p->value, std::clamp(v, -1.0f, 1.0f));
}

// A curve value bends a stage as the power 3^-c; a near-zero value is straight.
float bend(float p, float c) {
    p = std::clamp(p, 0.0f, 1.0f);
    // Example: at p = 0.5, c = 1 gives 0.5^(1/3) ≈ 0.79 and c = -1 gives 0.5^3 = 0.125; |c| below
    // 0.01 skips the powers and stays linear.
    return std::fabs(c) < 0.01f ? p : std::pow(p, std::pow(3.0f, -c));
}

// Only a non-null value tagged EnvelopeData is read as an EnvelopeView; otherwise drawing shows
// just the box and input does nothing.
bool validView(const Widget& w) { return w.value.ptr && w.value.tag == ValueTag::EnvelopeData; }

}  // namespace

EnvelopeLayout envelopeLayout(const EnvelopeView& v) {
    const float a = valueOf(v.attack), d = valueOf(v.decay), r = valueOf(v.release);
    EnvelopeLayout l;
    switch (v.shape) {
    case EnvelopeView::AD:
        // AD: attack and decay split the whole width with no plateau, and the level ends at 0. For
        // a = 1, d = 3 the peak is at 0.25; a near-zero total puts it mid-width.
        l.q = a + d < 0.001f ? 0.5f : a / (a + d);
        l.b = l.c = 1;
        l.e = 0;
        break;
    case EnvelopeView::AR:
        // AR: 0.88 of the width goes to attack and release, 0.12 to the hold at full level. For a
        // = r = 1 this gives q = b = 0.44 and c = 0.56, the same as the near-zero case.
        if (a + r < 0.001f) {
            l.q = l.b = 0.44f;
            l.c = 0.56f;
        } else {
            l.q = l.b = 0.88f * a / (a + r);
            l.c = l.q + 0.12f;
        }
        l.e = 1;
        break;
    default: {
        // ADSR: for a = 1, d = 1, r = 2 this gives q = 0.22, b = 0.44, c = 0.56. The near-zero
        // constants are what equal times give (0.88/3 and 2·0.88/3).
        const float T = a + d + r;
        if (T < 0.001f) {
            l.q = 0.29333332f;
            l.b = 0.58666664f;
            l.c = 0.70666665f;
        } else {
            l.q = 0.88f * a / T;
            l.b = 0.88f * (a + d) / T;
            l.c = l.b + 0.12f;
        }
        // The sustain is clamped to 0-1 even if its parameter allows more, so the curve stays
        // inside the plot.
        l.e = std::clamp(valueOf(v.sustain), 0.0f, 1.0f);
        break;
    }
    }
    return l;
}

float envelopeLevel(const EnvelopeView& v, const EnvelopeLayout& l, float u) {
    // Each branch maps u to progress within its stage and bends that progress with the stage's
    // curve; a zero-width attack jumps straight to 1.
    if (u <= l.q) return l.q < 0.001f ? 1.0f : bend(u / l.q, valueOf(v.attack_curve));
    if (u <= l.b) {
        if (l.b - l.q < 0.001f) return l.e;
        // Decay falls from 1 to the sustain level e: at half progress, with a straight curve and e
        // = 0.5, the level is 0.75.
        return 1 + (l.e - 1) * bend((u - l.q) / (l.b - l.q), valueOf(v.decay_curve));
    }
    if (u <= l.c) return l.e;
    if (1 - l.c < 0.001f) return 0;
    return l.e * (1 - bend((u - l.c) / (1 - l.c), valueOf(v.release_curve)));
}

namespace {

// One stage as 32 straight pieces from (x0, y0) to (x1, y1), fractions of the
// plot whose origin is (ox, oy) and size (sx, sy).
void drawCurveSegment(float ox, float oy, float sx, float sy, float x0, float y0, float x1, float y1, float c) {
    float px = ox + sx * x0, py = oy + sy * y0;
    // Each piece starts where the last one ended, so the line has no gaps; x moves linearly while
    // only y is bent.
    for (int i = 1; i <= 32; ++i) {
        const float t = float(i) / 32;
        const float nx = ox + sx * (x0 + t * (x1 - x0));
        const float ny = oy + sy * (y0 + bend(t, c) * (y1 - y0));
        drawLine(px, py, nx, ny, 1.5f, kAccent, 2);
        px = nx;
        py = ny;
    }
}

void drawEnvelopeHandle(float x, float y, float zoom) {
    drawCanvasCircle(x, y, 3.5f, kDark, 3);
    // The outline only when the list still has room after the fill.
    if (draw_list.count < kMaxDrawCommands)
        drawCanvasCircleOutline(x, y, 3.5f, std::max(zoom, 1.0f), kAccent, 3);
}

// The first letter of `text`, centred between xl and xr by the whole text's width.
void drawSmallLabel(const char* text, float xl, float xr, float y) {
    // Only the first character is drawn, but the whole string's width sets the centring; for the
    // one-letter labels passed here the two agree.
    const float m = measureText(text, std::strlen(text), 4).width;
    drawCanvasLabel(text, 1, xl + (xr - xl - m) / 2, y, 4.5f, Rgba8{168, 153, 132, 120}, 3);
}

}  // namespace

void drawEnvelopeWidget(const Widget& w, const CellRect& rect, float zoom) {
    const float X = rect.x * 10, Y = rect.y * 10, W = rect.w * 10, H = rect.h * 10;
    drawCanvasRoundedRect(X, Y, W, H, 3, kDark, 1);
    if (validView(w)) {
        const EnvelopeView& v = *w.value.as<const EnvelopeView>();
        const float L0 = X + 6, B0 = Y + 6, PW = W - 12, PH = H - 12;
        auto px = [&](float u) { return L0 + u * PW; };
        auto py = [&](float f) { return B0 + f * PH; };
        const EnvelopeLayout l = envelopeLayout(v);

        constexpr Rgba8 kGrid{80, 73, 69, 50}, kStage{80, 73, 69, 35};
        for (const float f : {0.25f, 0.5f, 0.75f}) drawLine(L0, py(f), L0 + PW, py(f), 0.5f, kGrid, 1);
        auto stageLine = [&](float u) { drawLine(px(u), B0, px(u), B0 + PH, 0.5f, kStage, 1); };
        auto within = [](float u) { return u > 0.001f && u < 0.999f; };
        // Dividers are drawn only strictly inside the plot and only where the stage before them
        // has width. An AD layout, with b = c = 1, shows at most one divider.
        if (within(l.q)) stageLine(l.q);
        if (l.b > l.q + 0.001f && within(l.b)) stageLine(l.b);
        if (l.c > l.b + 0.001f && within(l.c)) stageLine(l.c);

        drawCurveSegment(L0, B0, PW, PH, 0, 0, l.q, 1, valueOf(v.attack_curve));
        if (l.b > l.q + 0.001f) drawCurveSegment(L0, B0, PW, PH, l.q, 1, l.b, l.e, valueOf(v.decay_curve));
        if (l.c > l.b + 0.001f) drawLine(px(l.b), py(l.e), px(l.c), py(l.e), 1.5f, kAccent, 2);
        if (1 - l.c > 0.001f) drawCurveSegment(L0, B0, PW, PH, l.c, l.e, 1, 0, valueOf(v.release_curve));

        // The fill under the curve is sampled on 64 columns, each PW/64 wide; columns whose level
        // is below 0.005 are skipped.
        for (int j = 0; j < 64; ++j) {
            const float u = float(j) / 64;
            const float level = envelopeLevel(v, l, u);
            if (level > 0.005f) drawCanvasRect(px(u), B0, PW / 64, level * PH, Rgba8{254, 128, 25, 20}, 1);
        }

        drawEnvelopeHandle(px(l.q), py(1), zoom);
        if (v.shape == EnvelopeView::ADSR) drawEnvelopeHandle(px(l.b), py(l.e), zoom);
        drawEnvelopeHandle(px(1), py(0), zoom);

        const float ly = Y + 3;
        drawSmallLabel("A", L0, px(l.q), ly);
        if (v.shape == EnvelopeView::ADSR) {
            drawSmallLabel("D", px(l.q), px(l.b), ly);
            drawSmallLabel("S", px(l.b), px(l.c), ly);
            drawSmallLabel("R", px(l.c), px(1), ly);
        } else if (v.shape == EnvelopeView::AD) {
            drawSmallLabel("D", px(l.q), px(1), ly);
        } else {
            drawSmallLabel("R", px(l.c), px(1), ly);
        }

        // The playhead the node publishes: the stage number plus the progress.
        const float p = v.playhead ? relaxedLoad(*v.playhead) : -1.0f;
        if (p >= 0) {
            float u;
            // Example: p = 1.5 is halfway through the decay, so u = q + 0.5·(b − q). A negative
            // value, which is also what a missing playhead reads as, draws nothing, and a result
            // past 1 is dropped.
            if (p < 1) u = l.q * p;
            else if (p < 2) u = l.q + (l.b - l.q) * (p - 1);
            else if (p < 3) u = l.b + (l.c - l.b) * (p - 2);
            else u = l.c + (1 - l.c) * (p - 3);
            if (u >= 0 && u <= 1) drawLine(px(u), B0, px(u), B0 + PH, 1, Rgba8{235, 219, 178, 80}, 2);
        }
    }
    drawCanvasRoundedRectOutline(X, Y, W, H, 3, std::max(zoom, 1.0f), kBorder, 2);
}

void envelopeInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    if (!validView(w)) return;
    EnvelopeView& v = *w.value.as<EnvelopeView>();
    const WidgetRef self{node, index};
    // This is read before this frame's press is handled, so a drag applies from the frame after
    // the press that grabbed the widget.
    const bool was_active = ctx.active_widget == self;
    const CellPoint p = pointerCell();

    if (ui_input.click && inside(p, rect)) {
        const float nx = std::clamp((p.x - rect.x) / rect.w, 0.0f, 1.0f);
        const float ny = std::clamp((p.y - rect.y) / rect.h, 0.0f, 1.0f);
        const EnvelopeLayout l = envelopeLayout(v);
        // Distances in units of 1.5 cells along each axis.
        auto dist = [&](float hx, float hy) {
            // A handle is caught when the press is within 1 unit of it, that is within 1.5 cells,
            // whatever the widget's size.
            return std::hypot((nx - hx) * rect.w / 1.5f, (ny - hy) * rect.h / 1.5f);
        };
        const float d_peak = dist(l.q, 1);
        const float d_sustain = v.shape == EnvelopeView::ADSR ? dist(l.b, l.e) : INFINITY;
        const float d_end = dist(1, 0);
        auto grabSustain = [&] {
            v.grab_target = EnvelopeView::SustainPoint;
            v.grab_x = p.x;
            v.grab_y = p.y;
            v.grab_value = valueOf(v.decay);
            v.grab_value2 = valueOf(v.sustain);
        };
        auto grabCurve = [&](uint8_t target, const ModParam* curve) {
            v.grab_target = target;
            v.grab_y = p.y;
            v.grab_value = valueOf(curve);
        };
        v.grab_target = EnvelopeView::None;
        if (std::min({d_peak, d_sustain, d_end}) < 1) {
            // The peak wins ties, then the sustain point.
            if (d_peak <= d_sustain && d_peak <= d_end) {
                v.grab_target = EnvelopeView::Peak;
                v.grab_x = p.x;
                v.grab_value = valueOf(v.attack);
            } else if (d_sustain <= d_end) {
                grabSustain();
            } else {
                v.grab_target = EnvelopeView::End;
                v.grab_x = p.x;
                v.grab_value = valueOf(v.shape == EnvelopeView::AD ? v.decay : v.release);
            }
        } else if (nx < l.q) {
            grabCurve(EnvelopeView::AttackCurve, v.attack_curve);
        } else if (l.b - l.q > 0.001f && nx < l.b) {
            grabCurve(EnvelopeView::DecayCurve, v.decay_curve);
        } else if (nx > l.c && 1 - l.c > 0.001f) {
            grabCurve(EnvelopeView::ReleaseCurve, v.release_curve);
        } else if (v.shape == EnvelopeView::ADSR && nx >= l.b && nx <= l.c) {
            grabSustain();
        }
        // A press that picks nothing is left for others.
        if (v.grab_target != EnvelopeView::None) {
            ctx.active_widget = self;
            takeClick();
        }
    }

    // Each frame measures the offset from the grab point and applies it to the value saved at the
    // grab, rather than adding to it. For example, 6 cells right on the peak adds 2 to the attack.
    if (was_active && ui_input.left_down) {
        // Three cells across change a time by 1, five cells up the sustain by
        // 1, three cells up a curve by 1 (the attack the other way round).
        const float dx = (p.x - v.grab_x) / 3;
        const float dy = p.y - v.grab_y;
        switch (v.grab_target) {
        case EnvelopeView::Peak: setValue(v.attack, v.grab_value + dx); break;
        case EnvelopeView::SustainPoint:
            setValue(v.decay, v.grab_value + dx);
            setValue(v.sustain, v.grab_value2 + dy / 5);
            break;
        case EnvelopeView::End:
            setValue(v.shape == EnvelopeView::AD ? v.decay : v.release, v.grab_value + dx);
            break;
        case EnvelopeView::AttackCurve: setCurve(v.attack_curve, v.grab_value + dy / 3); break;
        case EnvelopeView::DecayCurve: setCurve(v.decay_curve, v.grab_value - dy / 3); break;
        case EnvelopeView::ReleaseCurve: setCurve(v.release_curve, v.grab_value - dy / 3); break;
        default: break;
        }
        // Clearing the shared button state keeps later handlers this frame from seeing the button
        // as held.
        ui_input.left_down = false;
    }

    // Release ends the grab whichever widget holds the pointer, but frees the active slot only if
    // this widget holds it.
    if (ui_input.left_released) {
        v.grab_target = EnvelopeView::None;
        if (ctx.active_widget == self) ctx.active_widget.reset();
    }
}

}  // namespace vt
