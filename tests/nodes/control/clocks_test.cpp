#include <gtest/gtest.h>

#include <cmath>

#include "nodes/control/clocks.h"
#include "signal_rig.h"

namespace vt {
namespace {

using test::pulses;
using test::SignalRig;

// A 10-frame pulse every `spacing` frames, the first at frame `first`.
std::function<bool(size_t)> pulseTrain(size_t spacing, size_t first = 0, size_t width = 10) {
    return [=](size_t t) { return t >= first && (t - first) % spacing < width; };
}

TEST(ClockNode, PeriodAndPulseFollowTempoAndMod) {
    struct Case {
        float bpm, mod;  // mod NaN: "Mod" unconnected
        size_t period;
        int16_t tempo;
    };
    const Case cases[] = {
        {120, NAN, 24000, 120},
        {120, 1, 7200, 400},      // 120 + 399 held to 400
        {120, -1, 2880000, 1},    // 120 - 399 held to 1
        {NAN, NAN, 48000, 60},    // a NaN tempo from a patch plays the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        SignalRig rig(NodeType::Clock);
        rig.state<Clock::State>().bpm.value = c.bpm;
        if (!std::isnan(c.mod)) rig.control(0, c.mod);
        std::vector<uint8_t> g;
        int16_t tempo = 0;
        rig.run(c.period + 100, [&](size_t, size_t i) {
            g.push_back(rig.gateOut(rig.node, 0)[i]);
            tempo = rig.integerOut(rig.node, 1)[i / 4];
        });
        const auto p = pulses(g);
        ASSERT_EQ(p.starts.size(), 2u);
        EXPECT_EQ(p.starts[0], 0u);
        EXPECT_EQ(p.starts[1], c.period);
        EXPECT_EQ(p.lengths[0], 48u);  // phases 0..47 are below 48
        EXPECT_EQ(tempo, c.tempo);
    }
}

TEST(ClockNode, AFractionalPeriodLastsTheNextWholeFrame) {
    SignalRig rig(NodeType::Clock, 44100);
    rig.state<Clock::State>().bpm.value = 100;  // 26,460 frames exactly
    auto p = pulses(rig.gates(3 * 26460 + 10));
    ASSERT_EQ(p.starts.size(), 4u);
    EXPECT_EQ(p.starts[3], 3u * 26460);
    EXPECT_EQ(p.lengths[0], 45u);  // 44.1 frames: phases 0..44

    SignalRig odd(NodeType::Clock, 44100);
    odd.state<Clock::State>().bpm.value = 130;  // 20,353.8 frames: cycles of 20,354
    p = pulses(odd.gates(2 * 20354 + 10));
    ASSERT_EQ(p.starts.size(), 3u);
    EXPECT_EQ(p.starts[1], 20354u);
    EXPECT_EQ(p.starts[2], 2u * 20354);
}

TEST(ClockDividerNode, PassesEveryNthEdgeOneFrameLonger) {
    struct Case {
        float division, mod;  // mod NaN: unconnected
        std::vector<size_t> passed;  // which input pulses (0-based) pass
    };
    const Case cases[] = {
        {1, NAN, {0, 1, 2, 3, 4, 5}},
        {2, NAN, {1, 3, 5}},
        {2.5f, NAN, {2, 5}},        // rounds half away from zero to 3
        {2, 1, {}},                 // 2 + 15 held to 16: no 16th pulse yet
        {NAN, NAN, {0, 1, 2, 3, 4, 5}},  // a NaN division counts as its default, 1
        {-40, NAN, {0, 1, 2, 3, 4, 5}},  // below 1 passes every pulse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        SignalRig rig(NodeType::ClockDivider);
        rig.state<ClockDivider::State>().division.value = c.division;
        rig.gate(0, pulseTrain(100));
        if (!std::isnan(c.mod)) rig.control(1, c.mod);
        const auto p = pulses(rig.gates(600));
        ASSERT_EQ(p.starts.size(), c.passed.size());
        for (size_t k = 0; k < c.passed.size(); ++k) {
            EXPECT_EQ(p.starts[k], c.passed[k] * 100);
            EXPECT_EQ(p.lengths[k], 11u);
        }
    }
}

TEST(ClockDividerNode, AnInputFallingAtABlockBoundaryClosesOneFrameLater) {
    SignalRig rig(NodeType::ClockDivider, 48000, 64);
    rig.state<ClockDivider::State>().division.value = 1;
    rig.gate(0, [](size_t t) { return t < 64; });
    const auto g = rig.gates(128);
    EXPECT_EQ(g[64], 1);
    EXPECT_EQ(g[65], 0);
}

TEST(ClockMultiplierNode, SpreadsPulsesOverTheMeasuredPeriod) {
    struct Case {
        float multiplier, mod;
        size_t first_edge;
        size_t spacing, high;
    };
    const Case cases[] = {
        {4, NAN, 0, 25, 12},     // sub-period 25, high while phase < 12.5
        {4, NAN, 50, 25, 12},    // frames before the first edge measure nothing
        {1, 1, 0, 7, 3},         // "Mod" 1 is 16 whatever the knob: sub-period 6.25
        {NAN, NAN, 0, 100, 49},  // a NaN knob counts as 1: high while phase < 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_edge);
        SignalRig rig(NodeType::ClockMultiplier);
        rig.state<ClockMultiplier::State>().multiplier.value = c.multiplier;
        rig.gate(0, pulseTrain(100, c.first_edge));
        if (!std::isnan(c.mod)) rig.control(1, c.mod);
        const auto g = rig.gates(c.first_edge + 400);
        // Silent until the second edge.
        for (size_t i = 0; i < c.first_edge + 100; ++i) ASSERT_EQ(g[i], 0) << i;
        const auto p = pulses(g);
        ASSERT_GE(p.starts.size(), 2u);
        EXPECT_EQ(p.starts[0], c.first_edge + 100);
        EXPECT_EQ(p.starts[1] - p.starts[0], c.spacing);
        EXPECT_EQ(p.lengths[0], c.high);
    }
}

TEST(ClockQuantizeNode, ReleasesEachQueuedTriggerOnALaterClockEdge) {
    SignalRig rig(NodeType::ClockQuantize);
    // Three triggers between frames 10 and 70, clock edges every 200 from 100.
    rig.gate(0, [](size_t t) { return t == 10 || t == 40 || t == 70; });
    rig.gate(1, [](size_t t) { return t >= 100 && (t - 100) % 200 < 5; });
    const auto p = pulses(rig.gates(1000));
    ASSERT_EQ(p.starts.size(), 3u);
    EXPECT_EQ(p.starts[0], 100u);
    EXPECT_EQ(p.starts[1], 300u);
    EXPECT_EQ(p.starts[2], 500u);
    EXPECT_EQ(p.lengths[0], 48u);  // 1 ms
}

TEST(ClockQuantizeNode, WithNothingConnectedStaysLowWhileTheGlobalClockRuns) {
    SignalRig rig(NodeType::ClockQuantize);
    rig.global_clock = true;
    size_t clock_high = 0, out_high = 0;
    rig.run(48000, [&](size_t, size_t i) {
        clock_high += globalClockBuffer[i];
        out_high += rig.gateOut(rig.node, 0)[i];
    });
    EXPECT_GT(clock_high, 0u);
    EXPECT_EQ(out_high, 0u);
}

}  // namespace
}  // namespace vt
