// The Spectrum tab: the smoothed magnitude spectrum of the picked signal on
// a 20 Hz-20 kHz log axis with a dB grid, the level meter beside it, and the
// Freeze and stereo buttons in the header row.
#include <array>
#include <span>

#include "inspector/signal_analysis.h"
#include "inspector/signal_view_header.h"
#include "inspector/spectrum_views.h"
#include "render/ui_draw.h"
#include "render/widgets.h"

namespace vt {

namespace {

// Colour of the frequency lines and of every dB line except 0 dB.
constexpr Rgba8 kGrid{45, 43, 42, 255};

struct FrequencyLine {
    float hz;
    std::string_view label;
};
// Frequency grid lines with their labels. A line that maps outside the plot is skipped when drawn.
constexpr std::array<FrequencyLine, 9> kFrequencyLines = {{
    {50, "50"}, {100, "100"}, {200, "200"}, {500, "500"}, {1000, "1K"},
    {2000, "2K"}, {5000, "5K"}, {10000, "10K"}, {20000, "20K"},
}};

struct DbLine {
    float db;
    std::string_view label;
};
constexpr std::array<DbLine, 5> kDbLines = {{
    {-80, "-80"}, {-60, "-60"}, {-40, "-40"}, {-20, "-20"}, {0, "0dB"},
}};

}  // namespace

// The early return leaves endSignalViewClip uncalled, which matches beginSpectrumView: it enables
// the scissor test only on the path that returns a value.
void spectrumTabDraw(EditorState& e, const ContentRect& c) {
    SpectrumTab& t = e.signal_views.spectrum;
    const SignalSelection& s = t.selection;
    const std::optional<float> freeze_x = beginSpectrumView(
        e, c, s, t.frozen, "Click a connection to view its spectrum", "Spectrum not available for this signal type");
    if (!freeze_x) return;
    // The stereo toggle, for Audio only, is 24 px wide and ends 4 px left of the Freeze button
    // whose left edge freeze_x holds.
    if (s.kind == PortKind::Audio && smallButton("S", *freeze_x - 4 - 24, c.y + c.h - 22, 24, t.stereo))
        t.stereo = !t.stereo;

    const ContentRect plot = spectrumPlot(c);
    const float px = plot.x, py = plot.y, pw = plot.w, ph = plot.h;
    // A content rectangle narrower than 86 px or shorter than 58 px gives an empty plot. Then only
    // the header is drawn, but the clip is still lifted below.
    if (pw > 0 && ph > 0) {
        uiFilledRect(px, py, pw, ph, kSignalPlotBackground, kWidgetLayer);
        for (const DbLine& d : kDbLines) {
            // Maps -90 dB to the plot's lower edge and +6 dB to its upper one. For example, 0 dB
            // sits 90/96 = 0.9375 of ph up and -80 dB sits 10/96 ≈ 0.10 up.
            const float y = py + (d.db + 90) / 96 * ph;
            uiLine(px, y, px + pw, y, 1, d.db == 0 ? palette::kBorder : kGrid, kWidgetLayer);
            const TextSize m = measure(d.label, 9);
            // Labels are right-aligned 4 px left of the plot and centred on their line.
            uiTextRightAligned(d.label, 9, px - 4, y - m.height / 2, palette::kText, kWidgetLayer);
        }
        for (const FrequencyLine& f : kFrequencyLines) {
            const float x = px + frequencyFraction(f.hz) * pw;
            if (x < px || x > px + pw) continue;
            uiLine(x, py, x, py + ph, 1, kGrid, kWidgetLayer);
            const TextSize m = measure(f.label, 8);
            // Each label is centred on its line, 2 px below the plot's lower edge.
            uiText(f.label, x - m.width / 2, py - 2 - m.height, 8, palette::kText, kWidgetLayer);
        }
        const auto left = std::span<const float, 2048>(t.magnitudes_left);
        // In stereo the right channel is drawn first in a darker blue, then the left in a lighter
        // blue over it.
        if (s.kind == PortKind::Audio && t.stereo) {
            drawSpectrumBars(std::span<const float, 2048>(t.magnitudes_right), kAnalysisRate, px, py, pw, ph,
                             {55, 110, 170, 255}, {55, 110, 170, 35});
            drawSpectrumBars(left, kAnalysisRate, px, py, pw, ph, {120, 190, 235, 255}, {120, 190, 235, 50});
        } else {
            // With one channel, the bars take the signal kind's colour, and their fill is that
            // colour at alpha 50.
            Rgba8 colour = signalColour(s.kind);
            const Rgba8 bar{colour.r, colour.g, colour.b, 50};
            drawSpectrumBars(left, kAnalysisRate, px, py, pw, ph, colour, bar);
        }
        // The outline is drawn after the bars so they cannot cover it.
        uiRectOutline(px, py, pw, ph, 1, palette::kBorder, kWidgetLayer);
        const SignalProbe& probe = e.graph->probe;
        // The meter sits 8 px right of the plot at the plot's height. A uint16_t start covers
        // exactly the 65536 indices of the ring span.
        drawMeterWithValue(t.meter, px + pw + 8, py, ph, kindIndex(s.kind),
                           {std::span<const float, 65536>(probe.ring_left), static_cast<uint16_t>(t.position)});
    }
    endSignalViewClip();
}

}  // namespace vt
