#include "inspector/spectrum_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "inspector/inspector_test_support.h"
#include "inspector/signal_analysis.h"
#include "render/shader.h"
#include "render/ui_input.h"

namespace vt {
namespace {

struct SpectrumViews : test::InspectorFixture {
    ContentRect c;
    NodeId gain = 0;

    void SetUp() override {
        InspectorFixture::SetUp();
        in().open = true;
        c = contentRect(inspectorLayout(e));
        gain = add(NodeType::Gain, 20, 10);
        // A sine on bin 50 of the 2048-point transform in both rings.
        SignalProbe& p = wg.g().probe;
        for (uint32_t i = 0; i < kProbeRingSize; ++i)
            p.ring_left[i] = p.ring_right[i] =
                std::sin(2 * std::numbers::pi_v<float> * 50 * static_cast<float>(i % 2048) / 2048);
        p.write_pos = 4000;
    }
    void pick(PortKind kind) { selectSignal(e.signal_views, gain, 0, true, kind); }
    SpectrogramTab& gram() { return e.signal_views.spectrogram; }
    SpectrumTab& spectrum() { return e.signal_views.spectrum; }

    // One frame of the tab's drawing, with a click at a UI point when given;
    // returns the frame's texts run together (the clips flush the commands,
    // the text arena keeps their bytes).
    std::string draw(InspectorTab tab, std::optional<CanvasPoint> click = std::nullopt) {
        resetDrawList();
        test::gl_calls.clear();
        ui_input.mouse_x = click ? click->x : -100;
        ui_input.mouse_y = click ? click->y : -100;
        ui_input.click = click.has_value();
        if (tab == InspectorTab::Spectrum) spectrumTabDraw(e, c);
        else spectrogramTabDraw(e, c);
        return {draw_list.text_arena, draw_list.arena_used};
    }
    // The analysis of one frame at clock `now`.
    void analyse(InspectorTab tab, double now) { updateSignalViews(e.signal_views, tab, wg.g().probe, now); }

    static bool has(const std::string& texts, std::string_view t) { return texts.find(t) != std::string::npos; }
    // The header row's buttons: "Freeze" ends 6 px in from the right edge.
    float freezeLeft() const { return c.x + c.w - 46; }
    float buttonY() const { return c.y + c.h - 13; }
    // What the flushes drew: one box per quad, with its shape and colour.
    struct Quad {
        float x0, y0, x1, y1;  // draw space
        ShapeType shape;
        Rgba8 colour;
    };
    static std::vector<Quad> drawnQuads() {
        std::vector<Quad> out;
        const std::vector<Vertex> v = test::uploadedVertices();
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            Quad q{1e9f, 1e9f, -1e9f, -1e9f, static_cast<ShapeType>(v[i].shape_type),
                   {static_cast<uint8_t>(std::lround(v[i].color[0] * 255)),
                    static_cast<uint8_t>(std::lround(v[i].color[1] * 255)),
                    static_cast<uint8_t>(std::lround(v[i].color[2] * 255)),
                    static_cast<uint8_t>(std::lround(v[i].color[3] * 255))}};
            for (size_t k = i; k < i + 6; ++k) {
                q.x0 = std::min(q.x0, v[k].pos[0]);
                q.x1 = std::max(q.x1, v[k].pos[0]);
                q.y0 = std::min(q.y0, v[k].pos[1]);
                q.y1 = std::max(q.y1, v[k].pos[1]);
            }
            out.push_back(q);
        }
        return out;
    }
    // Lines drawn in a colour (any alpha).
    static size_t linesOf(Rgba8 rgb) {
        size_t n = 0;
        for (const Quad& q : drawnQuads())
            if (q.shape == ShapeType::Line && q.colour.r == rgb.r && q.colour.g == rgb.g && q.colour.b == rgb.b) ++n;
        return n;
    }
    // The outline of the 18-px button whose right edge is at x.
    static std::optional<Quad> buttonEndingAt(float x) {
        for (const Quad& q : drawnQuads())
            if (q.shape == ShapeType::RectOutline && std::abs(q.y1 - q.y0 - 18) < 0.01f && std::abs(q.x1 - x) < 0.01f)
                return q;
        return std::nullopt;
    }
    size_t glCallsOf(test::GlCall::Kind k) const { return glCalls(k).size(); }
    // The calls of a kind; for TexSubImage2D the colour images only, not the
    // glyphs the texts bring into the atlas.
    static std::vector<test::GlCall> glCalls(test::GlCall::Kind k) {
        std::vector<test::GlCall> out;
        for (const test::GlCall& g : test::gl_calls)
            if (g.kind == k && (k != test::GlCall::TexSubImage2D || g.value == GL_RGBA)) out.push_back(g);
        return out;
    }
};

TEST_F(SpectrumViews, TellWhatTheyCannotShow) {
    struct Case {
        InspectorTab tab;
        std::optional<PortKind> kind;  // none: nothing picked yet
        std::string_view text;         // empty: the view is drawn
    };
    const Case cases[] = {
        {InspectorTab::Spectrum, std::nullopt, "Click a connection to view its spectrum"},
        {InspectorTab::Spectrogram, std::nullopt, "Click a connection to view its spectrogram"},
        {InspectorTab::Spectrum, PortKind::Integer, "Spectrum not available for this signal type"},
        {InspectorTab::Spectrum, PortKind::Note, "Spectrum not available for this signal type"},
        {InspectorTab::Spectrogram, PortKind::Integer, "Spectrogram not available for this signal type"},
        {InspectorTab::Spectrogram, PortKind::Note, "Spectrogram not available for this signal type"},
        {InspectorTab::Spectrum, PortKind::Gate, ""},
        {InspectorTab::Spectrogram, PortKind::Control, ""},
    };
    for (const Case& k : cases) {
        e.signal_views = SignalViews{};
        if (k.kind) pick(*k.kind);
        const std::string texts = draw(k.tab);
        if (k.text.empty()) {
            EXPECT_TRUE(has(texts, "Freeze")) << static_cast<int>(*k.kind);
            EXPECT_EQ(glCallsOf(test::GlCall::Disable), 1u) << "the clip is lifted";
        } else {
            EXPECT_EQ(texts, k.text);
            EXPECT_EQ(glCallsOf(test::GlCall::Enable) + glCallsOf(test::GlCall::DrawArrays), 0u) << "no clip, no flush";
        }
    }
}

TEST_F(SpectrumViews, TheStereoButtonIsOnlyForAudio) {
    for (PortKind k : {PortKind::Audio, PortKind::Control, PortKind::Gate}) {
        e.signal_views = SignalViews{};
        pick(k);
        draw(InspectorTab::Spectrum);
        EXPECT_EQ(buttonEndingAt(freezeLeft() - 4).has_value(), k == PortKind::Audio) << static_cast<int>(k);
        draw(InspectorTab::Spectrogram);  // the style button's edge is 6 px away
        EXPECT_FALSE(buttonEndingAt(freezeLeft() - 4).has_value());
    }
    e.signal_views = SignalViews{};
    pick(PortKind::Audio);
    draw(InspectorTab::Spectrum, CanvasPoint{freezeLeft() - 4 - 12, buttonY()});
    EXPECT_TRUE(spectrum().stereo);
    EXPECT_FALSE(spectrum().frozen);
    draw(InspectorTab::Spectrum, CanvasPoint{freezeLeft() + 20, buttonY()});
    EXPECT_TRUE(spectrum().frozen);
    EXPECT_TRUE(has(draw(InspectorTab::Spectrum), "Play"));
}

TEST_F(SpectrumViews, StereoDrawsBothChannelsAndOtherwiseOneInTheSignalColour) {
    struct Case {
        PortKind kind;
        bool stereo;
        std::vector<Rgba8> drawn, absent;
    };
    const Rgba8 left{120, 190, 235, 255}, right{55, 110, 170, 255}, audio{69, 133, 136, 255},
        gate{250, 189, 47, 255};
    const Case cases[] = {
        {PortKind::Audio, true, {left, right}, {audio}},
        {PortKind::Audio, false, {audio}, {left, right}},
        {PortKind::Gate, true, {gate}, {left, right}},  // a flag left on from an Audio signal
    };
    for (const Case& k : cases) {
        e.signal_views = SignalViews{};
        pick(k.kind);
        spectrum().stereo = k.stereo;
        for (int i = 0; i < 10; ++i) analyse(InspectorTab::Spectrum, 1.0);
        const std::string texts = draw(InspectorTab::Spectrum);
        for (Rgba8 rgb : k.drawn) EXPECT_GT(linesOf(rgb), 100u) << static_cast<int>(k.kind);
        for (Rgba8 rgb : k.absent) EXPECT_EQ(linesOf(rgb), 0u) << static_cast<int>(k.kind);
        for (std::string_view t : {"0dB", "-80", "50", "1K", "20K"}) EXPECT_TRUE(has(texts, t)) << t;
    }
}

TEST_F(SpectrumViews, TheStyleButtonCyclesFourStylesAndIsAtLeast60Wide) {
    pick(PortKind::Audio);
    const float right = freezeLeft() - 6;
    const std::string_view expected[] = {"Lines", "Rings", "Heatmap", "Ridges"};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(gram().style & 3, (2 + i) % 4);
        const std::string texts = draw(InspectorTab::Spectrogram, CanvasPoint{right - 30, buttonY()});
        EXPECT_TRUE(has(texts, expected[i])) << i;
        const std::optional<Quad> b = buttonEndingAt(right);
        ASSERT_TRUE(b.has_value()) << expected[i];
        EXPECT_GE(b->x1 - b->x0, 60.0f) << expected[i];
    }
    EXPECT_EQ(gram().style, 2);
    EXPECT_TRUE(has(draw(InspectorTab::Spectrogram), "Lines"));
}

TEST_F(SpectrumViews, TheHeatTextureIsMadeOnceAndTakesOnlyNewColumns) {
    pick(PortKind::Audio);
    gram().style = 0;
    const double t0 = 2.0;
    analyse(InspectorTab::Spectrogram, t0);
    draw(InspectorTab::Spectrogram);
    EXPECT_EQ(glCallsOf(test::GlCall::GenTextures), 1u);
    ASSERT_EQ(glCallsOf(test::GlCall::TexImage2D), 1u);
    EXPECT_EQ(glCallsOf(test::GlCall::TexSubImage2D), 0u);  // created from the image as it stands
    const uint32_t name = gram().heat_texture.name;
    EXPECT_NE(name, 0u);

    // Each frame after that: one column, where the ring put it, and the image
    // drawn from the oldest column on.
    for (int frame = 1; frame <= 3; ++frame) {
        const uint16_t column = gram().heat_column;
        analyse(InspectorTab::Spectrogram, t0 + frame / 60.0);
        draw(InspectorTab::Spectrogram);
        EXPECT_EQ(glCallsOf(test::GlCall::GenTextures), 0u);
        EXPECT_EQ(glCallsOf(test::GlCall::TexImage2D), 0u);
        const std::vector<test::GlCall> uploads = glCalls(test::GlCall::TexSubImage2D);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].x, column);
        EXPECT_EQ(uploads[0].width, 1);
        EXPECT_EQ(uploads[0].height, 96);
        EXPECT_EQ(gram().heat_columns_changed, 0);
    }
    // Nothing new (frozen): nothing uploaded.
    gram().frozen = true;
    analyse(InspectorTab::Spectrogram, t0 + 1);
    draw(InspectorTab::Spectrogram);
    EXPECT_EQ(glCallsOf(test::GlCall::TexSubImage2D), 0u);
    // Another signal: the cleared image goes up whole, into the same texture.
    selectSignal(e.signal_views, gain, 0, false, PortKind::Audio);
    draw(InspectorTab::Spectrogram);
    const std::vector<test::GlCall> whole = glCalls(test::GlCall::TexSubImage2D);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].width, 512);
    EXPECT_EQ(whole[0].height, 96);
    EXPECT_EQ(gram().heat_texture.name, name);
}

TEST_F(SpectrumViews, AHeatTextureTheDriverRefusesIsTriedAgain) {
    pick(PortKind::Audio);
    gram().style = 0;
    test::next_texture_name = 0;
    const std::string texts = draw(InspectorTab::Spectrogram);
    EXPECT_EQ(gram().heat_texture.name, 0u);
    EXPECT_EQ(glCallsOf(test::GlCall::TexImage2D), 0u);
    EXPECT_TRUE(has(texts, "20K"));  // labels and frame still drawn
    test::next_texture_name = 500;
    draw(InspectorTab::Spectrogram);
    EXPECT_EQ(gram().heat_texture.name, 500u);
}

TEST_F(SpectrumViews, TheImageStartsAtTheOldestColumnOfTheRing) {
    pick(PortKind::Audio);
    gram().style = 0;
    gram().heat_texture = {321, 512, 96};  // made in an earlier frame
    gram().heat_columns_changed = 0;
    gram().heat_column = 128;
    // The flush writes the image quad with u running from 128/512 to 1 + 128/512.
    draw(InspectorTab::Spectrogram);
    bool found = false;
    for (size_t i = 0; i + 1 < test::gl_calls.size(); ++i) {
        const test::GlCall& g = test::gl_calls[i];
        if (g.kind != test::GlCall::BindTexture || g.name != 321) continue;
        const test::GlCall& quad = test::gl_calls[i + 2];
        ASSERT_EQ(quad.kind, test::GlCall::BufferSubData);
        float lo = 9, hi = -9;
        for (const Vertex& v : quad.vertices) {
            lo = std::min(lo, v.tex[0]);
            hi = std::max(hi, v.tex[0]);
        }
        EXPECT_FLOAT_EQ(lo, 0.25f);
        EXPECT_FLOAT_EQ(hi, 1.25f);
        found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(SpectrumViews, StylesDrawTheirHistory) {
    pick(PortKind::Audio);
    const Rgba8 orange{254, 128, 25, 255};
    struct Case {
        uint8_t style;
        float value;  // every history entry
        size_t lines;
    };
    const Case cases[] = {
        {2, 0.0f, 0},             // Lines: silence leaves the plot empty
        {2, 0.005f, 0},           // below 0.01
        {2, 0.5f, 20 * 120},      // every band of every row
        {1, 0.0f, 79 * 64},       // Ridges: the oldest row is never drawn
        {3, 0.2f, 40 * 200},      // Rings: every second row, 200 segments round
    };
    // A panel small enough for the largest ring to stay inside the window.
    c = {100, 35, 300, 400};
    for (const Case& k : cases) {
        gram().style = k.style;
        for (auto& row : gram().history_20) row.fill(k.value);
        for (auto& row : gram().history_64) row.fill(k.value);
        draw(InspectorTab::Spectrogram);
        EXPECT_EQ(linesOf(orange), k.lines) << "style " << int(k.style) << " value " << k.value;
    }
}

}  // namespace
}  // namespace vt
