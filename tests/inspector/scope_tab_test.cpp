#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "editor/node_placement.h"
#include "inspector/inspector_test_support.h"
#include "inspector/scope_view.h"
#include "inspector/spectrum_views.h"
#include "inspector/tabs.h"
#include "render/ui_draw.h"

namespace vt {
namespace {

constexpr uint64_t kRing = kProbeRingSize;

// A ring whose samples, oldest to newest before `position`, run
// amplitude * sin(2 pi (n - 7) / 100) for n = 0 ... 65535: rising zero
// crossings at n = 7 + 100 k.
void fillSine(float* ring, uint64_t position, float amplitude = 0.5f) {
    for (uint64_t n = 0; n < kRing; ++n) {
        const auto phase = static_cast<float>((n + 93) % 100);  // n - 7, modulo the period
        ring[(position + n) % kRing] = amplitude * std::sin(2 * std::numbers::pi_v<float> * phase / 100);
    }
}

TEST(ScopeWindow, SpanStepAndPointsFollowTheTimeScaleAndThePlotWidth) {
    std::vector<float> ring(kRing, 0.25f);
    struct Case {
        float width;
        uint64_t time_scale;
        ScopeWindow want;
    };
    for (const Case c : {
             Case{900, 0, {112, 112, 1, 112}},         // 1/16: fewer samples than columns
             Case{1000, 4, {2000, 2000, 2, 1000}},     // factor 1: two samples a column
             Case{1100, 10, {65535, 65535, 59, 1111}}, // 64: the span clamped to the ring
             Case{1000, 3, {1000, 1000, 1, 1000}},
             Case{0.5f, 0, {2, 2, 2, 1}},              // never below two samples
             Case{300, 99, {38400, 38400, 128, 300}},  // an index past the table reads as 64
         }) {
        EXPECT_EQ(scopeWindow(c.width, c.time_scale, false, PortKind::Audio, ring.data(), 1234), c.want)
            << c.width << " px at " << c.time_scale;
    }
}

TEST(ScopeWindow, SyncStartsTheSpanAtTheLatestRisingZeroCrossingThatLeavesAWholeSpan) {
    std::vector<float> ring(kRing);
    // Near the ring's end, so the window wraps round it.
    const uint64_t position = 100;
    fillSine(ring.data(), position);
    // 900 px at 1/16: span 112. Crossings lie 65536 - (7 + 100 k) back: 29,
    // 129, 229 ...; 29 leaves too little after it.
    const ScopeWindow w = scopeWindow(900, 0, true, PortKind::Audio, ring.data(), position);
    EXPECT_EQ(w.back, 129);
    EXPECT_EQ(w.span, 112);
    EXPECT_LT(ring[(position - 130) % kRing], 0);
    EXPECT_GE(ring[(position - 129) % kRing], 0);
    // The count of positions is u64: one far past the ring's size reads the same slots.
    EXPECT_EQ(scopeWindow(900, 0, true, PortKind::Audio, ring.data(), position + 7 * kRing).back, 129);

    struct Case {
        const char* what;
        float width;
        uint64_t time_scale;
        PortKind kind;
    };
    for (const Case c : {
             Case{"an Integer signal", 900, 0, PortKind::Integer},
             Case{"span 32768: the search limit is not above it", 1024, 8, PortKind::Audio},
             Case{"span 65535", 1100, 10, PortKind::Audio},
         }) {
        const ScopeWindow s = scopeWindow(c.width, c.time_scale, true, c.kind, ring.data(), position);
        EXPECT_EQ(s.back, s.span) << c.what;
    }
    // Just below the limit the search runs: backs 32704 ... 32767 hold the
    // crossing at 32729.
    const ScopeWindow below = scopeWindow(1022, 8, true, PortKind::Control, ring.data(), position);
    EXPECT_EQ(below.span, 32704);
    EXPECT_EQ(below.back, 32729);

    // No crossing at all: the newest span.
    std::vector<float> flat(kRing, -0.5f);
    EXPECT_EQ(scopeWindow(900, 0, true, PortKind::Audio, flat.data(), position).back, 112);
}

TEST(ScopeTimeScale, LabelsAndTheWheel) {
    const char* labels[] = {"0.06x", "0.13x", "0.25x", "0.50x", "1x", "2x", "4x", "8x", "16x", "32x", "64x"};
    for (uint64_t i = 0; i < 11; ++i) {
        char buf[8];
        EXPECT_EQ(scopeTimeScaleLabel(buf, i), labels[i]);
    }
    struct Case {
        uint64_t from;
        float wheel;
        uint64_t to;
    };
    for (const Case c : {Case{4, 1, 5}, {4, -3, 3}, {10, 1, 10}, {0, -1, 0}, {0, 0, 0}}) {
        uint64_t t = c.from;
        float wheel = c.wheel;
        scopeWheel(t, wheel);
        EXPECT_EQ(t, c.to) << c.from << " " << c.wheel;
        EXPECT_EQ(wheel, 0) << "the wheel is taken even at a limit";
    }
}

// The open panel over a 1600 x 1200 window, 300 high: the content spans
// heights 35 to 300 from the sidebar's edge to x 1599, the plot 90 px
// narrower from 40 px in, heights 55 to 266; the header band runs from 274.
struct ScopeTabDrawing : test::InspectorFixture {
    static constexpr Rgba8 kAudio{69, 133, 136, 255};
    static constexpr float kRight = 1599, kButtonY = 287;  // the buttons' middle

    void SetUp() override {
        test::InspectorFixture::SetUp();
        open(InspectorTab::Scope);
        setPlotWidth(1474);
    }
    void setPlotWidth(float w) {
        e.sidebar_collapsed = false;
        e.sidebar_width = 1509 - w;
    }
    ScopeTab& scope() { return e.signal_views.scope; }
    // A node's output picked, its probe ring holding a sine, one frame run so
    // the Scope takes the write position.
    NodeId pick(NodeType type, PortKind kind, uint64_t position = 5000) {
        const NodeId id = add(type, 10, 10);
        selectSignal(e.signal_views, id, 0, true, kind);
        SignalProbe& p = wg.g().probe;
        p.write_pos = position;
        fillSine(p.ring_left, position);
        fillSine(p.ring_right, position, 0.25f);
        frame({});
        return id;
    }
    // Everything the tab pushed this frame (its clip flushes the list, which
    // keeps the commands in place).
    std::vector<DrawCommand> draw() {
        resetDrawList();
        scopeTabDraw(e, contentRect(inspectorLayout(e)));
        const size_t n = std::max<size_t>(draw_list.count, draw_list.frame_total);
        return {draw_list.commands, draw_list.commands + n};
    }
    static std::vector<std::string> texts(const std::vector<DrawCommand>& cs) {
        std::vector<std::string> out;
        for (const DrawCommand& c : cs)
            if (c.kind == DrawKind::Text) out.push_back(test::textOf(c));
        return out;
    }
    static std::vector<DrawCommand> lines(const std::vector<DrawCommand>& cs, Rgba8 colour) {
        std::vector<DrawCommand> out;
        for (const DrawCommand& c : cs)
            if (c.kind == DrawKind::Line && test::colourIs(c, colour)) out.push_back(c);
        return out;
    }
    static bool has(const std::vector<std::string>& ts, std::string_view t) {
        return std::find(ts.begin(), ts.end(), t) != ts.end();
    }
    // A press on a toolbar button whose left edge is `x`.
    void pressAt(float x) {
        ui_input.mouse_x = x + 5;
        ui_input.mouse_y = kButtonY;
        ui_input.click = true;
        draw();
        ui_input.click = false;
    }
};

TEST_F(ScopeTabDrawing, WithoutASelectionOnlyTheHintIsDrawn) {
    const auto cs = draw();
    EXPECT_EQ(texts(cs), std::vector<std::string>{"Click a connection to view its signal"});
    EXPECT_EQ(cs.size(), 1u);
    EXPECT_TRUE(std::none_of(test::gl_calls.begin(), test::gl_calls.end(),
                             [](const test::GlCall& c) { return c.kind == test::GlCall::Scissor; }));
}

TEST_F(ScopeTabDrawing, TheTraceHasOnePointPerColumnOfTheWindow) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    struct Case {
        float width;
        uint64_t time_scale;
        size_t points;
    };
    for (const Case c : {Case{900, 0, 112}, {1000, 4, 1000}, {1100, 10, 1111}}) {
        setPlotWidth(c.width);
        scope().time_scale = c.time_scale;
        const auto trace = lines(draw(), kAudio);
        ASSERT_EQ(trace.size(), c.points - 1) << c.width;
        // Spread over the whole plot, left to right.
        const float left = 1509 - c.width + 40;
        EXPECT_FLOAT_EQ(trace.front().line.x1, left);
        EXPECT_NEAR(trace.back().line.x2, left + c.width, 1e-3f);
    }
}

TEST_F(ScopeTabDrawing, SyncStartsTheTraceOnARisingZeroCrossing) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    setPlotWidth(900);
    scope().time_scale = 0;  // one sample a point
    // The zero line of the -1.25 ... 1.25 plot, 211 px high from height 55,
    // in draw space.
    const float zero = 1200 - (55 + 0.5f * 211);
    const float free_start = lines(draw(), kAudio).front().line.y1;
    EXPECT_GT(std::abs(free_start - zero), 5);
    scope().sync = true;
    const auto synced = lines(draw(), kAudio);
    // The first sample of a crossing is at most 0.5 sin(2 pi / 100) above zero.
    EXPECT_LE(synced.front().line.y1, zero);
    EXPECT_GT(synced.front().line.y1, zero - 0.04f / 2.5f * 211);
    EXPECT_LT(synced[1].line.y1, synced.front().line.y1);  // and rises
}

TEST_F(ScopeTabDrawing, StereoDrawsRightThenLeftOnlyForAudio) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    const Rgba8 left{120, 190, 235, 255}, right{55, 110, 170, 255};
    auto firstOf = [](const std::vector<DrawCommand>& cs, Rgba8 colour) {
        return std::find_if(cs.begin(), cs.end(), [&](const DrawCommand& c) {
                   return c.kind == DrawKind::Line && test::colourIs(c, colour);
               }) - cs.begin();
    };
    EXPECT_TRUE(has(texts(draw()), "S"));
    pressAt(kRight - 6 - 40 - 4 - 24);
    ASSERT_TRUE(scope().stereo);
    const auto cs = draw();
    EXPECT_TRUE(lines(cs, kAudio).empty());
    ASSERT_FALSE(lines(cs, left).empty());
    EXPECT_EQ(lines(cs, left).size(), lines(cs, right).size());
    EXPECT_LT(firstOf(cs, right), firstOf(cs, left));

    // A Control signal: no "S", one trace in its own colour whatever the flag.
    const NodeId lfo = add(NodeType::LFO, 30, 10);
    selectSignal(e.signal_views, lfo, 0, true, PortKind::Control);
    frame({});
    const auto control = draw();
    EXPECT_FALSE(has(texts(control), "S"));
    EXPECT_TRUE(lines(control, left).empty());
    EXPECT_FALSE(lines(control, {251, 73, 52, 255}).empty());
    EXPECT_TRUE(scope().stereo) << "a new selection keeps the toolbar's state";
}

TEST_F(ScopeTabDrawing, TheToolbarSetsSpeedSyncAndFreeze) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    const float sync_x = kRight - 6 - 40 - 4 - 24 - 4 - 34, plus_x = sync_x - 4 - 18;
    EXPECT_TRUE(has(texts(draw()), "1x"));
    pressAt(plus_x);
    EXPECT_EQ(scope().time_scale, 5u);
    EXPECT_TRUE(has(texts(draw()), "2x"));
    scope().time_scale = 10;
    pressAt(plus_x);
    EXPECT_EQ(scope().time_scale, 10u);
    // "-" stands 4 px left of the label, which ends 4 px left of "+".
    char buf[8];
    const float minus_x = plus_x - 4 - measure(scopeTimeScaleLabel(buf, 10), 10).width - 4 - 18;
    pressAt(minus_x);
    EXPECT_EQ(scope().time_scale, 9u);
    scope().time_scale = 0;
    pressAt(plus_x - 4 - measure(scopeTimeScaleLabel(buf, 0), 10).width - 4 - 18);
    EXPECT_EQ(scope().time_scale, 0u);

    pressAt(sync_x);
    EXPECT_TRUE(scope().sync);
    const float freeze_x = kRight - 6 - 40;
    pressAt(freeze_x);
    EXPECT_TRUE(scope().frozen);
    const auto ts = texts(draw());
    EXPECT_TRUE(has(ts, "Play"));
    EXPECT_FALSE(has(ts, "Freeze"));

    // Frozen, the view keeps its position while the probe moves on.
    const uint64_t held = scope().view_position;
    wg.g().probe.write_pos = held + 512;
    frame({});
    EXPECT_EQ(scope().view_position, held);
    pressAt(freeze_x);
    frame({});
    EXPECT_EQ(scope().view_position, held + 512);
}

TEST_F(ScopeTabDrawing, TheHeaderNamesTheNodePortDirectionAndBuffer) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    const auto ts = texts(draw());
    ASSERT_GE(ts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(ts.begin(), ts.begin() + 4),
              (std::vector<std::string>{"WaveformOsc", "Out", "Out", "AudioBuffer"}));
}

// A SIMP Osc placed and cabled to the Audio Output, its Out port pressed;
// Ctrl+Z twice (the cable, then the osc) and Ctrl+Y twice. The osc comes back
// under another id, so nothing is picked any more: the signal tabs show no
// signal and the probe stops, until a press picks the port again.
TEST_F(ScopeTabDrawing, AProbedNodeUndoneAndRedoneLeavesNoSignalShown) {
    // Both above the open panel.
    const NodeId out = add(NodeType::AudioOutput, 60, 30);
    pointAt(400, 300);
    frame({});
    ASSERT_EQ(addNodeFromSidebar(e, NodeType::WaveformOsc), Error::None);
    engine();
    frame({});
    const NodeId osc = e.placement.node_id;
    frame({.left = true});  // set down
    frame({});
    ASSERT_TRUE(e.gui_nodes.contains(osc));
    drag(port(osc, 0, true), port(out, 0, false));
    engine();
    frame({});
    ASSERT_TRUE(inGraph(osc, 0, out, 0));

    auto pressOut = [&](NodeId id) {
        const CanvasPoint p = port(id, 0, true);
        pointAt(p.x, p.y);
        frame({});
        frame({.left = true});
        frame({});
    };
    pressOut(osc);
    // The audio thread's part: a sine in the rings.
    SignalProbe& probe = wg.g().probe;
    probe.write_pos = 5000;
    fillSine(probe.ring_left, probe.write_pos);
    fillSine(probe.ring_right, probe.write_pos);
    frame({});
    const std::vector<std::string> header{"WaveformOsc", "Out", "Out", "AudioBuffer"};
    auto headerOf = [](const std::vector<std::string>& ts) {
        return std::vector<std::string>(ts.begin(), ts.begin() + std::min<size_t>(ts.size(), 4));
    };
    const auto probed = draw();
    ASSERT_EQ(headerOf(texts(probed)), header);
    ASSERT_FALSE(lines(probed, kAudio).empty());

    for (int key : {kKeyZ, kKeyZ, kKeyY, kKeyY}) {
        ctrlStroke(key);
        engine();
        frame({});
    }
    NodeId again = 0;
    for (const auto& [id, box] : e.gui_nodes)
        if (id != out) again = id;
    ASSERT_NE(again, 0);
    ASSERT_NE(again, osc);
    ASSERT_TRUE(inGraph(again, 0, out, 0));

    const auto shown = draw();
    EXPECT_EQ(texts(shown), std::vector<std::string>{"Click a connection to view its signal"});
    EXPECT_EQ(shown.size(), 1u) << "no header, trace or meter";
    EXPECT_EQ(probe.enabled, 0) << "the probe stops";
    const ContentRect c = contentRect(inspectorLayout(e));
    struct Hint {
        void (*draw)(EditorState&, const ContentRect&);
        std::string_view text;
    };
    for (const Hint h : {Hint{spectrumTabDraw, "Click a connection to view its spectrum"},
                         Hint{spectrogramTabDraw, "Click a connection to view its spectrogram"}}) {
        resetDrawList();
        h.draw(e, c);
        EXPECT_EQ(std::string_view(draw_list.text_arena, draw_list.arena_used), h.text);
    }

    pressOut(again);
    const auto picked = draw();
    EXPECT_EQ(headerOf(texts(picked)), header);
    EXPECT_FALSE(lines(picked, kAudio).empty());
    EXPECT_EQ(probe.probed_node, again);
    EXPECT_EQ(probe.enabled, 1);
}

TEST_F(ScopeTabDrawing, GridLabelsFollowTheKind) {
    struct Case {
        PortKind kind;
        std::vector<std::string> labels;
    };
    for (const Case& c : {Case{PortKind::Audio, {"-1.0", "-0.5", "0", "+0.5", "+1.0"}},
                          Case{PortKind::Gate, {"-0.8", "0", "+0.8"}},
                          Case{PortKind::Integer, {"-48", "-24", "-12", "0", "+12", "+24", "+48"}}}) {
        // A port index the node does not have keeps the kind as picked.
        e.signal_views = SignalViews{};
        selectSignal(e.signal_views, add(NodeType::Gain, 10, 10), 9, true, c.kind);
        frame({});
        // The grid's labels come first, bottom to top (the meter may show a
        // number after them).
        std::vector<std::string> grid;
        for (const std::string& t : texts(draw()))
            if (grid.size() < c.labels.size() && std::find(c.labels.begin(), c.labels.end(), t) != c.labels.end())
                grid.push_back(t);
        EXPECT_EQ(grid, c.labels) << kindIndex(c.kind);
    }
}

TEST_F(ScopeTabDrawing, AFlatPanelShowsHeaderAndToolbarButNoPlot) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    in().panel_height = 80;  // content 45 high: no room for the plot
    const auto cs = draw();
    EXPECT_TRUE(has(texts(cs), "Sync"));
    EXPECT_TRUE(lines(cs, kAudio).empty());
    EXPECT_FALSE(has(texts(cs), "+1.0"));
}

TEST_F(ScopeTabDrawing, TheWheelOverTheTabStepsTheTimeScaleAndNeverZooms) {
    pick(NodeType::WaveformOsc, PortKind::Audio);
    const float zoom = canvas_zoom;
    pointAtUi(800, 150);
    frame({.scroll = -1});  // towards the user: a longer time
    EXPECT_EQ(scope().time_scale, 5u);
    scope().time_scale = 10;
    frame({.scroll = -1});
    EXPECT_EQ(scope().time_scale, 10u);
    EXPECT_EQ(canvas_zoom, zoom);
    frame({.scroll = 1});
    EXPECT_EQ(scope().time_scale, 9u);
}

}  // namespace
}  // namespace vt
