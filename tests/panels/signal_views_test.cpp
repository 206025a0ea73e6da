#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "nodes/audio/drum_rack.h"
#include "nodes/audio/samplers.h"
#include "nodes/audio/simulations.h"
#include "nodes/common/capture_ring.h"
#include "nodes/common/trail.h"
#include "nodes/control/scopes.h"
#include "panels/signal_views.h"
#include "view_test_support.h"

namespace vt {
namespace {

using test::pushedOfKind;
using SignalViewTest = test::ViewFixture;

constexpr CellRect kScopeRect{1, 1, 14, 6};  // 140 x 60 canvas units

// A full ring holding k / 2048 in slot k, oldest first from slot 0.
std::unique_ptr<Scope::State> fullScope(uint64_t count, uint64_t stride) {
    auto s = std::make_unique<Scope::State>();
    for (size_t k = 0; k < Scope::kRingSize; ++k) s->ring[k] = float(k) / Scope::kRingSize;
    s->count = count;
    s->write_pos = count % Scope::kRingSize;
    s->draw_stride = stride;
    return s;
}

TEST_F(SignalViewTest, ScopeShowsTheNewestSamplesAtMostOnePointPerPixelColumn) {
    struct Case {
        float time_scale, zoom;
        uint64_t count, stride;
        uint64_t dots, points;
    };
    const Case cases[] = {
        {1, 1, 2048, 4, 140, 140},      // the newest 560 samples
        {0.25f, 1, 2048, 4, 512, 140},  // 2240 asked, the ring's 2048 feed 140 columns
        {0.25f, 2, 2048, 4, 512, 280},
        {1, 2, 2048, 4, 140, 140},
        {1, 1, 0, 4, 0, 0},             // nothing captured: only the frame
        {1, 1, 100, 8, 13, 13},         // a partial ring rounds up to whole strides
        {0, 1, 2048, 4, 512, 140},      // a broken time scale stands for the whole ring
        {1, 1, 2048, 0, 560, 140},      // a stride of 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time_scale << " zoom " << c.zoom << " count " << c.count);
        canvas_zoom = c.zoom;
        auto s = fullScope(c.count, c.stride);
        Widget w = test::viewWidget(WidgetKind::ScopeView, ValueTag::ScopeData, s.get());
        w.config.scope.time_scale = c.time_scale;
        const ScopeDots d = scopeDots(c.count, c.stride, c.time_scale, 140, c.zoom);
        EXPECT_EQ(d.dots, c.dots);
        EXPECT_EQ(d.points, c.points);
        resetDrawList();
        draw(w, kScopeRect);
        EXPECT_EQ(pushedOfKind(DrawKind::FilledCircle).size(), c.points);
        EXPECT_EQ(pushedOfKind(DrawKind::RoundRectOutline).size(), 1u);
    }
}

TEST_F(SignalViewTest, ScopeDotsRunFromOldestToNewestAcrossTheWidth) {
    auto s = fullScope(2048, 4);
    Widget w = test::viewWidget(WidgetKind::ScopeView, ValueTag::ScopeData, s.get());
    draw(w, kScopeRect);
    const auto dots = pushedOfKind(DrawKind::FilledCircle);
    ASSERT_EQ(dots.size(), 140u);
    // Dot i is sample 1488 + 4i: x = X + i, y = mid + s * H / 2.
    EXPECT_FLOAT_EQ(test::canvasX(dots[0].circle.cx), 10);
    EXPECT_NEAR(test::canvasY(dots[0].circle.cy), 40 + 1488.0f / 2048 * 30, 1e-3);
    EXPECT_FLOAT_EQ(test::canvasX(dots[139].circle.cx), 149);
    EXPECT_NEAR(test::canvasY(dots[139].circle.cy), 40 + 2044.0f / 2048 * 30, 1e-3);
    EXPECT_EQ(dots[0].circle.radius, 1.0f);
    EXPECT_TRUE(test::colourIs(dots[0], panel_colors::kAccent));

    w.config.scope.signal_mode = Scope::GateMode;
    resetDrawList();
    draw(w, kScopeRect);
    EXPECT_EQ(pushedOfKind(DrawKind::FilledCircle)[0].circle.radius, 1.5f);
}

TEST_F(SignalViewTest, ScopePanelSnapshotsTimeScaleAndSignalMode) {
    test::PanelOf p(NodeType::Scope);
    const Widget* w = p.widget(WidgetKind::ScopeView);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->value.ptr, p.node().state);
    EXPECT_STREQ(w->label, "Scope");
    EXPECT_EQ(w->rect.w, 14);
    EXPECT_EQ(w->config.scope.time_scale, 1.0f);
    EXPECT_EQ(w->config.scope.signal_mode, 0);

    auto& s = p.state<Scope::State>();
    s.time_scale.value = 0.5f;
    s.mode = Scope::GateMode;
    auto again = dispatchSetupGUI(p.graph.arena_alloc(), p.node(), 0, 0);
    ASSERT_TRUE(again);
    for (const Widget& x : again->widgets)
        if (x.kind == WidgetKind::ScopeView) {
            EXPECT_EQ(x.config.scope.time_scale, 0.5f);
            EXPECT_EQ(x.config.scope.signal_mode, Scope::GateMode);
        }
}

TEST_F(SignalViewTest, ViewsOfEveryNodeThatKeepsADisplayRecord) {
    struct Case {
        NodeType type;
        WidgetKind kind;
        CellRect rect;
    };
    const Case cases[] = {
        {NodeType::PhaseScope, WidgetKind::PhaseScopeView, {1, 1, 8, 8}},
        {NodeType::LorenzLFO, WidgetKind::PhaseScopeView, {1, 3, 14, 7}},
        {NodeType::ThreeBody, WidgetKind::PhaseScopeView, {1, 1, 15, 9}},
        {NodeType::Sampler, WidgetKind::WaveformView, {1, 1, 13, 4}},
        {NodeType::Granular, WidgetKind::WaveformView, {0.5f, 12, 6, 3}},
        {NodeType::DrumRack, WidgetKind::DrumPads, {0.5f, 0.5f, 12, 10}},
        {NodeType::DrumRack, WidgetKind::WaveformView, {0.5f, 11, 12, 3.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nodeTypeName(c.type));
        test::PanelOf p(c.type);
        const Widget* w = p.widget(c.kind);
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w->value.ptr, nullptr);
        EXPECT_EQ(w->rect.x, c.rect.x);
        EXPECT_EQ(w->rect.y, c.rect.y);
        EXPECT_EQ(w->rect.w, c.rect.w);
        EXPECT_EQ(w->rect.h, c.rect.h);
    }
}

// ---- Rings read while the audio thread writes them ----------------------------

TEST(CaptureRing, ACopyNeverReadsPastThePublishedPositionOrTheRing) {
    std::vector<float> ring(8);
    for (size_t k = 0; k < ring.size(); ++k) ring[k] = float(k);
    struct Case {
        uint64_t count, pos;
        size_t room;
        std::vector<float> expect;
    };
    const Case cases[] = {
        {3, 3, 8, {0, 1, 2}},
        {5, 4, 8, {0, 1, 2, 3}},               // the count already counts a slot not yet published
        {8, 3, 8, {3, 4, 5, 6, 7, 0, 1, 2}},   // full: oldest at the write position
        {100, 19, 8, {3, 4, 5, 6, 7, 0, 1, 2}},  // a count and position beyond the ring wrap into it
        {8, 3, 2, {3, 4}},                     // no more than the room given
        {0, 0, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " at " << c.pos);
        std::vector<float> out(c.room, -1);
        const size_t n = copyOldestFirst(ring, c.count, c.pos, out);
        out.resize(n);
        EXPECT_EQ(out, c.expect);
    }
}

TEST(CaptureRing, ATrailReadWhileItIsPushedShowsOnlyPublishedPoints) {
    auto trail = std::make_unique<TrailBuffer>();
    constexpr int kPushes = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 0; k < kPushes; ++k) trail->push(1, float(k), -float(k));
        done.store(true);
    });
    float x[TrailBuffer::kPoints], y[TrailBuffer::kPoints];
    size_t reads = 0;
    while (!done.load() || reads == 0) {
        const size_t n = readTrail(*trail, 1, x, y);
        ++reads;
        ASSERT_LE(n, TrailBuffer::kPoints);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_GE(x[i], 0.0f);
            ASSERT_LT(x[i], float(kPushes));
            // Until the ring is full, point i comes from slot i, which only
            // ever holds pushes i, i + 256, ... (the writer may lap the copy:
            // a frame may mix two blocks, but never reads outside the ring).
            if (n < TrailBuffer::kPoints) {
                ASSERT_EQ(static_cast<size_t>(x[i]) % TrailBuffer::kPoints, i);
                ASSERT_EQ(static_cast<size_t>(-y[i]) % TrailBuffer::kPoints, i);
            }
        }
    }
    writer.join();
    EXPECT_EQ(readTrail(*trail, 1, x, y), TrailBuffer::kPoints);
    EXPECT_EQ(x[255], float(kPushes - 1));
    EXPECT_EQ(readTrail(*trail, 0, x, y), 0u);
    EXPECT_EQ(readTrail(*trail, 7, x, y), 0u);  // no such trace
}

// ---- Phase scope -------------------------------------------------------------

TEST_F(SignalViewTest, PhaseTrailsDrawTheirPointsAndTheirHead) {
    auto b = std::make_unique<TrailBuffer>();
    Widget w = test::viewWidget(WidgetKind::PhaseScopeView, ValueTag::PhaseData, b.get());
    const CellRect r{1, 1, 8, 8};
    struct Case {
        int trace0, trace1, trace2;
        bool show1;
        size_t circles;
    };
    const Case cases[] = {
        {1, 0, 0, true, 0},    // one point draws nothing
        {3, 0, 0, true, 4},    // three dots and the head
        {3, 2, 0, true, 7},
        {3, 2, 0, false, 4},   // a hidden trail draws nothing
        {300, 0, 1, true, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.trace0 << "/" << c.trace1 << "/" << c.trace2);
        *b = {};
        for (int k = 0; k < c.trace0; ++k) b->push(0, 0.5f, -0.5f);
        for (int k = 0; k < c.trace1; ++k) b->push(1, 0, 0);
        for (int k = 0; k < c.trace2; ++k) b->push(2, 0, 0);
        b->show[1] = c.show1;
        resetDrawList();
        draw(w, r);
        EXPECT_EQ(pushedOfKind(DrawKind::FilledCircle).size(), c.circles);
        EXPECT_EQ(pushedOfKind(DrawKind::Line).size(), 2u);
    }
    // The newest point sits at (x + 1) / 2 of the inset plot, the oldest is
    // nearly transparent and the newest at alpha 200.
    *b = {};
    b->push(0, -1, -1);
    b->push(0, 1, 0);
    resetDrawList();
    draw(w, r);
    const auto dots = pushedOfKind(DrawKind::FilledCircle);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_FLOAT_EQ(test::canvasX(dots[0].circle.cx), 16);
    EXPECT_EQ(dots[0].color[3], 20.0f);
    EXPECT_EQ(dots[1].color[3], 200.0f);
    EXPECT_FLOAT_EQ(test::canvasX(dots[2].circle.cx), 84);
    EXPECT_FLOAT_EQ(test::canvasY(dots[2].circle.cy), 50);
    EXPECT_EQ(dots[2].circle.radius, 3.0f);
}

// ---- Waveform view -------------------------------------------------------------

struct Markers {
    float start, end;
    WaveformView view;
    Markers(float s, float e) : start(s), end(e) {
        view.start = &start;
        view.end = &end;
    }
};

TEST_F(SignalViewTest, AWaveformPressMovesTheNearerMarker) {
    struct Case {
        float start, end, press;
        float expect_start, expect_end;
    };
    const Case cases[] = {
        {0.25f, 0.75f, 0.5f, 0.25f, 0.5f},     // equally near, right half: the end
        {0.25f, 0.5f, 0.375f, 0.375f, 0.5f},   // equally near, left half: the start
        {0.25f, 0.75f, 0.1f, 0.1f, 0.75f},
        {0.25f, 0.75f, 0.9f, 0.25f, 0.9f},
    };
    const CellRect r{2, 3, 10, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        Markers m(c.start, c.end);
        Widget w = test::viewWidget(WidgetKind::WaveformView, ValueTag::SampleData, &m.view);
        pointer(20 + c.press * 100, 50, true);
        handle(w, r, 7, 2);
        EXPECT_FLOAT_EQ(m.start, c.expect_start);
        EXPECT_FLOAT_EQ(m.end, c.expect_end);
        EXPECT_FALSE(ui_input.click);
        EXPECT_EQ(ctx.active_widget, (WidgetRef{7, 2}));
        pointer(20 + c.press * 100, 50, false, false, true);
        handle(w, r, 7, 2);
        EXPECT_EQ(m.view.drag, 0);
        EXPECT_FALSE(ctx.active_widget);
    }
}

TEST_F(SignalViewTest, DraggedMarkersNeverCross) {
    const CellRect r{2, 3, 10, 4};
    Markers m(0.25f, 0.5f);
    Widget w = test::viewWidget(WidgetKind::WaveformView, ValueTag::SampleData, &m.view);
    pointer(20 + 25, 50, true);
    handle(w, r);
    pointer(20 + 90, 500, false, true);  // far right, off the view vertically
    handle(w, r);
    EXPECT_FLOAT_EQ(m.start, 0.49f);
    EXPECT_FALSE(ui_input.left_down);
    pointer(0, 0, false, false, true);
    handle(w, r);

    pointer(20 + 50, 50, true);  // the end marker
    handle(w, r);
    pointer(-100, 50, false, true);
    handle(w, r);
    EXPECT_FLOAT_EQ(m.end, 0.5f);  // 0.01 after the start
    EXPECT_FLOAT_EQ(m.start, 0.49f);
}

TEST_F(SignalViewTest, WaveformBarsAndMarkers) {
    Markers m(0, 1);
    for (size_t i = 0; i < kOverviewPoints; ++i) m.view.overview[i] = i == 0 ? 0.0f : 1.0f;
    m.view.overview_len = kOverviewPoints;
    Widget w = test::viewWidget(WidgetKind::WaveformView, ValueTag::SampleData, &m.view);
    draw(w, {1, 1, 6, 4});  // 60 units wide
    const auto bars = pushedOfKind(DrawKind::FilledRect);
    ASSERT_EQ(bars.size(), 64u);
    EXPECT_FLOAT_EQ(bars[0].rect.w, 1);
    EXPECT_FLOAT_EQ(bars[0].rect.h, 0.5f);  // a peak of 0 is a sliver at mid
    EXPECT_FLOAT_EQ(bars[1].rect.h, 36);    // 0.45 * 40 each way
    const auto markers = pushedOfKind(DrawKind::Line);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_FLOAT_EQ(test::canvasX(markers[0].line.x1), 10.5f);
    EXPECT_FLOAT_EQ(test::canvasX(markers[1].line.x1), 69.5f);

    // An overview length from a damaged record is held to the 64 bars kept.
    m.view.overview_len = 1000;
    resetDrawList();
    draw(w, {1, 1, 6, 4});
    EXPECT_EQ(pushedOfKind(DrawKind::FilledRect).size(), 64u);
}

}  // namespace
}  // namespace vt
