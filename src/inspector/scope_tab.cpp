// The Scope tab: the picked signal as a time trace over a value grid, with a
// stereo meter beside it and a toolbar for the time scale, the zero-crossing
// trigger, both channels of an Audio signal and freezing. The samples come
// straight from the probe rings, which the audio thread keeps writing: a
// trace may show a block half written.
#include <algorithm>
#include <cmath>
#include <span>

#include "inspector/scope_view.h"
#include "inspector/signal_view_header.h"
#include "inspector/tabs.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/inspector_draw.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

constexpr Rgba8 kPlotBackground{29, 32, 33, 255};
constexpr Rgba8 kGridLine{45, 43, 42, 255};
constexpr Rgba8 kLeftTrace{120, 190, 235, 255};
constexpr Rgba8 kRightTrace{55, 110, 170, 255};

// The plot's lower edge: 20 px above the content's.
constexpr float kPlotBottom = 55;

struct GridLine {
    float value;
    const char* label;
};
constexpr GridLine kIntegerGrid[] = {{-48, "-48"}, {-24, "-24"}, {-12, "-12"}, {0, "0"},
                                     {12, "+12"},  {24, "+24"},  {48, "+48"}};
constexpr GridLine kGateGrid[] = {{-0.8f, "-0.8"}, {0, "0"}, {0.8f, "+0.8"}};
constexpr GridLine kValueGrid[] = {{-1, "-1.0"}, {-0.5f, "-0.5"}, {0, "0"}, {0.5f, "+0.5"}, {1, "+1.0"}};

// The grid lines sit where the trace puts those values.
void drawGrid(PortKind kind, float x, float w, float h) {
    std::span<const GridLine> lines = kValueGrid;
    if (kind == PortKind::Integer) lines = kIntegerGrid;
    if (kind == PortKind::Gate) lines = kGateGrid;
    for (const GridLine& g : lines) {
        const float y = kPlotBottom + scopeFraction(g.value, kindIndex(kind)) * h;
        uiLine(x, y, x + w, y, 1, g.value == 0 ? palette::kBorder : kGridLine, kWidgetLayer);
        const TextSize m = measure(g.label, 9);
        uiTextRightAligned(g.label, 9, x - 4, y - m.height / 2, palette::kText, kWidgetLayer);
    }
}

// The buttons from the content's right edge leftwards; `band` is the header
// row's lower edge.
void drawToolbar(ScopeTab& s, const ContentRect& c, float band) {
    const float y = band + 4;
    float x = c.x + c.w - 6 - 40;
    if (smallButton(s.frozen ? "Play" : "Freeze", x, y, 40, s.frozen)) s.frozen = !s.frozen;
    if (s.selection.kind == PortKind::Audio) {
        x -= 4 + 24;
        if (smallButton("S", x, y, 24, s.stereo)) s.stereo = !s.stereo;
    }
    x -= 4 + 34;
    if (smallButton("Sync", x, y, 34, s.sync)) s.sync = !s.sync;
    x -= 4 + 18;
    if (smallButton("+", x, y, 18, false) && s.time_scale < kScopeLastTimeScale) ++s.time_scale;
    char buf[8];
    const std::string_view label = scopeTimeScaleLabel(buf, s.time_scale);
    const TextSize m = measure(label, 10);
    const float text_y = y + (18 - m.height) / 2 - 1;
    x -= 4;
    uiTextRightAligned(label, 10, x, text_y, palette::kText, kWidgetLayer);
    x -= m.width + 4 + 18;
    if (smallButton("-", x, y, 18, false) && s.time_scale > 0) --s.time_scale;
    uiTextRightAligned("Speed", 10, x - 6, text_y, palette::kText, kWidgetLayer);
}

}  // namespace

void scopeTabDraw(EditorState& e, const ContentRect& c) {
    ScopeTab& s = e.signal_views.scope;
    if (!s.selection.valid) {
        uiTextCentred("Click a connection to view its signal", 12, c.x, c.y, c.w, c.h, palette::kText,
                      kWidgetLayer);
        return;
    }
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(static_cast<GLint>(c.x), static_cast<GLint>(c.y), static_cast<GLsizei>(c.w),
                   static_cast<GLsizei>(c.h));

    drawSignalViewHeader(e, c, s.selection);
    drawToolbar(s, c, c.y + c.h - 26);

    const float px = c.x + 40, pw = c.w - 90, ph = c.h - 54;
    if (pw > 0 && ph > 0) {
        const PortKind kind = s.selection.kind;
        uiFilledRect(px, kPlotBottom, pw, ph, kPlotBackground, kWidgetLayer);
        drawGrid(kind, px, pw, ph);

        const SignalProbe& probe = e.graph->probe;
        const auto position = static_cast<uint16_t>(s.view_position);
        const ProbeView left{std::span<const float, kProbeRingSize>(probe.ring_left), position};
        const ProbeView right{std::span<const float, kProbeRingSize>(probe.ring_right), position};
        const ScopeWindow w = scopeWindow(pw, s.time_scale, s.sync, kind, probe.ring_left, s.view_position);
        if (w.points > 1) {
            auto trace = [&](ProbeView ring, Rgba8 colour) {
                drawScopeTrace(ring, w.back, w.step, w.points, kindIndex(kind), px, kPlotBottom, pw, ph, colour);
            };
            if (kind == PortKind::Audio && s.stereo) {
                trace(right, kRightTrace);
                trace(left, kLeftTrace);
            } else {
                trace(left, signalColour(kind));
            }
        }
        uiRectOutline(px, kPlotBottom, pw, ph, 1, palette::kBorder, kWidgetLayer);
        drawMeterWithValue(s.meter, px + pw + 8, kPlotBottom, ph, kindIndex(kind), left);
    }

    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

void scopeTabWheel(EditorState& e, const ContentRect& c) {
    if (ui_input.scroll == 0 || !pointerIn(c.x, c.y, c.w, c.h)) return;
    scopeWheel(e.signal_views.scope.time_scale, ui_input.scroll);
    e.wheel = 0;
}

}  // namespace vt
