// The Spectrogram tab: the recent history of the picked signal's spectrum in
// one of four styles, with the Freeze and style buttons in the header row.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "inspector/signal_analysis.h"
#include "inspector/spectrum_views.h"
#include "render/image_texture.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

constexpr uint8_t kOrange[3] = {254, 128, 25};

constexpr std::array<const char*, 4> kStyleNames = {"Heatmap", "Ridges", "Lines", "Rings"};

struct FrequencyLabel {
    float hz;
    std::string_view label;
};
constexpr std::array<FrequencyLabel, 6> kFrequencyLabels = {{
    {100, "100"}, {500, "500"}, {1000, "1K"}, {5000, "5K"}, {10000, "10K"}, {20000, "20K"},
}};

Rgba8 orange(float alpha) { return {kOrange[0], kOrange[1], kOrange[2], static_cast<uint8_t>(alpha)}; }

// The texture is made the first time it is shown and kept; afterwards only
// the columns added since the last frame go up, and the drawn image starts at
// the oldest column of the ring.
void drawHeatmap(SpectrogramTab& t, const ContentRect& p) {
    if (t.heat_texture.name == 0) {
        createImageTexture(t.heat_texture, kSpectrogramColumns, kSpectrogramRows, t.heat_image.data());
        if (t.heat_texture.name == 0) return;  // tried again next frame
        t.heat_columns_changed = 0;
    } else if (t.heat_columns_changed > 0) {
        const uint32_t first = (t.heat_column + kSpectrogramColumns - t.heat_columns_changed % kSpectrogramColumns) %
                               kSpectrogramColumns;
        uploadImageColumns(t.heat_texture, t.heat_image.data(), first, t.heat_columns_changed);
        t.heat_columns_changed = 0;
    }
    const float u = static_cast<float>(t.heat_column) / static_cast<float>(kSpectrogramColumns);
    pushImage(p.x, static_cast<float>(window_height) - (p.y + p.h), p.w, p.h, t.heat_texture.name,
              {255, 255, 255, 255}, kWidgetLayer, u);
}

// Each history row a vertical ridge leaning right with its band values, old
// rows faint on the left, the newest bright and thick on the right.
void drawRidges(const SpectrogramTab& t, const ContentRect& p) {
    const size_t rows = t.history_64.size();
    const float c = p.w / static_cast<float>(rows);
    for (size_t r = 0; r < rows; ++r) {
        const float age = 1 - static_cast<float>(r) / static_cast<float>(rows - 1);
        const float alpha = (1 - age * age) * 200;
        if (alpha < 5) continue;
        const float bx = p.x + static_cast<float>(r) * c;
        const float thickness = r == rows - 1 ? 2.5f : 1.5f;
        const Rgba8 colour = orange(std::clamp(alpha, 0.0f, 255.0f));
        float x0 = bx, y0 = p.y;
        for (size_t b = 0; b < 64; ++b) {
            const float x1 = bx + t.history_64[r][b] * c * 2.5f;
            const float y1 = p.y + static_cast<float>(b + 1) / 64 * p.h;
            uiLine(x0, y0, x1, y1, thickness, colour, kWidgetLayer);
            x0 = x1;
            y0 = y1;
        }
    }
}

// The 20 bands as horizontal lines whose brightness follows the band's level
// over the history.
void drawLines(const SpectrogramTab& t, const ContentRect& p) {
    const size_t rows = t.history_20.size();
    const float c = p.w / static_cast<float>(rows);
    for (size_t j = 0; j < 20; ++j) {
        const float y = p.y + (static_cast<float>(j) + 0.5f) / 20 * p.h;
        for (size_t k = 0; k < rows; ++k) {
            const float v = t.history_20[k][j];
            if (!(v >= 0.01f)) continue;
            const float x = p.x + static_cast<float>(k) * c;
            uiLine(x, y, x + c, y, 2, orange(std::clamp(v * v * 220, 0.0f, 255.0f)), kWidgetLayer);
        }
    }
}

// Every second history row as a closed ring, band 0 at the top and band 63 at
// the bottom on both sides; older rings lie outside newer ones.
void drawRings(const SpectrogramTab& t, const ContentRect& p) {
    const float cx = p.x + p.w / 2, cy = p.y + p.h / 2;
    const float R = std::max(p.w, p.h) / 2, a = R / 20;
    const Rgba8 colour = orange(200);
    constexpr int kPoints = 200;
    for (int k = 0; k < 40; ++k) {
        const auto& row = t.history_64[static_cast<size_t>(2 * k)];
        const float r0 = (1 - static_cast<float>(k) / 40) * R + 4;
        auto point = [&](int n) {
            const int band = n < 100 ? static_cast<int>(0.64f * static_cast<float>(n))
                                     : 63 - static_cast<int>(0.64f * static_cast<float>(n - 100));
            const float radius = r0 + row[static_cast<size_t>(band)] * a;
            const float theta = 2 * std::numbers::pi_v<float> * static_cast<float>(n) / kPoints +
                                std::numbers::pi_v<float> / 2;
            return std::array<float, 2>{cx + radius * std::cos(theta), cy + radius * std::sin(theta)};
        };
        const std::array<float, 2> first = point(0);
        std::array<float, 2> prev = first;
        for (int n = 1; n <= kPoints; ++n) {
            const std::array<float, 2> next = n == kPoints ? first : point(n);
            uiLine(prev[0], prev[1], next[0], next[1], 3, colour, kWidgetLayer);
            prev = next;
        }
    }
}

}  // namespace

void spectrogramTabDraw(EditorState& e, const ContentRect& c) {
    SpectrogramTab& t = e.signal_views.spectrogram;
    const SignalSelection& s = t.selection;
    const std::optional<float> freeze_x =
        beginSpectrumView(e, c, s, t.frozen, "Click a connection to view its spectrogram",
                          "Spectrogram not available for this signal type");
    if (!freeze_x) return;
    const char* style = kStyleNames[t.style & 3];
    const float style_w = std::max(measure(style, 10).width + 16, 60.0f);
    if (smallButton(style, *freeze_x - 6 - style_w, c.y + c.h - 22, style_w, false))
        t.style = static_cast<uint8_t>((t.style + 1) & 3);

    const ContentRect p = spectrogramPlot(c);
    if (p.w > 0 && p.h > 0) {
        uiFilledRect(p.x, p.y, p.w, p.h, kSignalPlotBackground, kWidgetLayer);
        // The style's drawing is clipped to the plot.
        clipSignalView(p.x, p.y, p.w, p.h);
        switch (t.style & 3) {
        case 0: drawHeatmap(t, p); break;
        case 1: drawRidges(t, p); break;
        case 2: drawLines(t, p); break;
        default: drawRings(t, p); break;
        }
        clipSignalView(c.x, c.y, c.w, c.h);
        for (const FrequencyLabel& f : kFrequencyLabels) {
            const float y = p.y + frequencyFraction(f.hz) * p.h;
            const TextSize m = measure(f.label, 8);
            uiTextRightAligned(f.label, 8, p.x - 4, y - m.height / 2, palette::kText, kWidgetLayer);
        }
        uiRectOutline(p.x, p.y, p.w, p.h, 1, palette::kBorder, kWidgetLayer);
    }
    endSignalViewClip();
}

}  // namespace vt
