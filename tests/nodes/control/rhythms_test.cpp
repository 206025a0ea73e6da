/*
 * Tests four gate-rhythm nodes by driving each through a SignalRig, feeding gate trains into its
 * inputs and reading its gate outputs frame by frame. Results are checked with pulses(), which
 * splits a gate stream into start frames and lengths. Tests that depend on chance first call
 * GlobalRandom::seed with a fixed value, so their bounds hold on every run. Some cases set knobs
 * to NaN, infinity or out-of-range numbers, as a loaded patch could, and check that the output
 * stays within a held range.
 */
#include "nodes/control/rhythms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nodes/common/random.h"
#include "signal_rig.h"

namespace vt {
namespace {

using test::pulses;
using test::SignalRig;

// A `width`-frame gate every `spacing` frames from frame `first`.
std::function<bool(size_t)> train(size_t spacing, size_t width, size_t first = 0) {
    // Frames before `first` are low. For example, train(100, 70, 30) is high over 30–99, 130–199
    // and so on, and low elsewhere.
    return [=](size_t t) { return t >= first && (t - first) % spacing < width; };
}

TEST(RandomTrigger, EachGateGoesWholeToOneOutputByTheProbability) {
    struct Case {
        float probability;
        size_t min_a, max_a;  // of 50 gates
    };
    // Each case has 50 gates, since 5000 frames hold gates starting at 30, 130, …, 4930.
    // Probability 0 sends none of them to output a, and 100 or a huge value sends all of them. 50
    // and NaN are each only required to fall between 10 and 40.
    const Case cases[] = {{0, 0, 0}, {100, 50, 50}, {50, 10, 40}, {NAN, 10, 40}, {1e9f, 50, 50}};
    GlobalRandom::seed(1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probability);
        SignalRig rig(NodeType::RandomTrigger, 48000, 64);
        rig.state<RandomTrigger::State>().probability.value = c.probability;
        // With 64-frame blocks, the first gate (30–99) already spans the boundary at frame 64.
        rig.gate(0, train(100, 70, 30));  // gates cross block boundaries
        std::vector<uint8_t> in, a, b;
        rig.run(5000, [&](size_t t, size_t i) {
            in.push_back(train(100, 70, 30)(t));
            a.push_back(rig.gateOut(rig.node, 0)[i]);
            b.push_back(rig.gateOut(rig.node, 1)[i]);
        });
        size_t to_a = 0;
        for (size_t t = 0; t < in.size(); ++t) {
            // The sum also has to be 0 while the input is low, so neither output may fire outside
            // a gate.
            EXPECT_EQ(a[t] + b[t], in[t]) << t;  // on exactly one output while high
            // This is checked only between two high frames, so the choice is made once per gate,
            // not once per frame.
            if (t > 0 && in[t] && in[t - 1]) {
                EXPECT_EQ(a[t], a[t - 1]) << t;  // and it stays there
            }
        }
        // A gate counts toward output a when output a is high on the frame that gate rises.
        for (size_t s : pulses(in).starts) to_a += a[s];
        EXPECT_GE(to_a, c.min_a);
        EXPECT_LE(to_a, c.max_a);
    }
}

TEST(RandomTrigger, WithoutATriggerCableNothingIsWritten) {
    SignalRig rig(NodeType::RandomTrigger, 48000, 64);
    // The output is pre-filled with 1s. If those 1s survive the run, the node did not touch the
    // buffer.
    std::fill_n(rig.gateOut(rig.node, 0), 64, uint8_t{1});
    rig.run(64, [](size_t, size_t) {});
    EXPECT_EQ(rig.gateOut(rig.node, 0)[10], 1);
}

// The rate the nodes are made at, as the engine has it when a node is added.
struct RateAtCreate {
    // The default member initializer runs before the constructor body, so `saved` holds the old
    // global rate before it is overwritten.
    float saved = sample_rate;
    explicit RateAtCreate(float r) { sample_rate = r; }
    ~RateAtCreate() { sample_rate = saved; }
};

TEST(RandomClock, TheFirstTriggerComesAfterATenthToASecond) {
    // The first countdown is drawn from the global rate at creation. At 1000 Hz, 100–1000 frames
    // is 0.1–1 s.
    RateAtCreate rate(1000);
    SignalRig rig(NodeType::RandomClock, 1000, 64);
    const uint32_t first = rig.state<RandomClock::State>().countdown;
    EXPECT_GE(first, 100u);
    EXPECT_LE(first, 1000u);
    // Running `first + 10` frames leaves room for exactly one pulse, which is 10 frames long.
    const auto p = pulses(rig.gates(first + 10));
    ASSERT_EQ(p.starts.size(), 1u);
    EXPECT_EQ(p.starts[0], first);
    EXPECT_EQ(p.lengths[0], 10u);  // 0.01 s
}

TEST(RandomClock, IntervalsFollowTheKnobs) {
    struct Case {
        float min, max, gate;
        size_t interval_lo, interval_hi, length;
    };
    // At a rig rate of 1000, the case min 2 s with max 1 s fires every 2000 frames. The case
    // 0.2–0.4 s fires every 200–400 frames with 5-frame gates.
    const Case cases[] = {
        {2, 1, 0.01f, 2000, 2000, 10},       // max below min: every min
        {0.1f, 0.1f, 0.5f, 100, 100, 0},     // the gate outlasts the interval: high throughout
        {0.2f, 0.4f, 0.005f, 200, 400, 5},
        {NAN, INFINITY, NAN, 100, 10000, 10},  // a patch's non-numbers: defaults, range held
    };
    GlobalRandom::seed(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        SignalRig rig(NodeType::RandomClock, 1000, 64);
        auto& s = rig.state<RandomClock::State>();
        s.min_time.value = c.min;
        s.max_time.value = c.max;
        s.gate_length.value = c.gate;
        // A countdown of 1 skips the random first delay, so pulses begin at once.
        s.countdown = 1;
        const std::vector<uint8_t> g = rig.gates(30000);
        const auto p = pulses(g);
        if (c.length == 0) {
            // Frame 0 comes before the first trigger, so the gate is only required to be high from
            // frame 1 on.
            EXPECT_TRUE(std::all_of(g.begin() + 1, g.end(), [](uint8_t v) { return v == 1; }));
            continue;
        }
        ASSERT_GE(p.starts.size(), 2u);
        for (size_t k = 1; k < p.starts.size(); ++k) {
            EXPECT_GE(p.starts[k] - p.starts[k - 1], c.interval_lo);
            EXPECT_LE(p.starts[k] - p.starts[k - 1], c.interval_hi);
            // Only pulses before the last are checked, because the last one may be cut short when
            // the run ends.
            EXPECT_EQ(p.lengths[k - 1], c.length);
        }
    }
}

TEST(RhythmMutator, FullDensityWithoutChaosFiresEveryGlobalBeat) {
    SignalRig rig(NodeType::RhythmMutator, 44100, 256);
    // The rig fills globalClockBuffer each block, and the node follows it when its clock input is
    // unconnected.
    rig.global_clock = true;
    auto& s = rig.state<RhythmMutator::State>();
    s.density.value = 1;
    s.chaos.value = 0;
    std::vector<uint8_t> clock, out;
    rig.run(44100 * 3, [&](size_t, size_t i) {
        clock.push_back(globalClockBuffer[i]);
        out.push_back(rig.gateOut(rig.node, 0)[i]);
    });
    const auto beats = pulses(clock), fired = pulses(out);
    ASSERT_GE(beats.starts.size(), 5u);
    EXPECT_EQ(fired.starts, beats.starts);
    // 44 frames is about one millisecond at 44100 Hz.
    for (size_t len : fired.lengths) EXPECT_EQ(len, 44u);
}

TEST(RhythmMutator, QueuedTriggersAreReleasedOnePerClockRise) {
    SignalRig rig(NodeType::RhythmMutator, 44100, 256);
    auto& s = rig.state<RhythmMutator::State>();
    s.density.value = 1;
    s.chaos.value = 0;
    // Input 0 rises three times within 30 frames. Input 1 is the clock and rises at 500, 1500,
    // 2500, 3500 and 4500. The queue is empty after three releases, so the last two clock rises
    // output nothing.
    rig.gate(0, [](size_t t) { return t == 10 || t == 20 || t == 30; });
    rig.gate(1, train(1000, 5, 500));
    const auto p = pulses(rig.gates(5000));
    EXPECT_EQ(p.starts, (std::vector<size_t>{500, 1500, 2500}));
}

TEST(RhythmMutator, ARatchetFollowsHalfAPeriodLaterWhenThereIsRoom) {
    // Full chaos makes ratchets likely; over many beats some fire, and each
    // extra pulse comes half the measured clock period after its beat.
    GlobalRandom::seed(99);
    SignalRig rig(NodeType::RhythmMutator, 44100, 256);
    auto& s = rig.state<RhythmMutator::State>();
    s.density.value = 1;
    s.chaos.value = 1;
    const size_t period = 1000;
    rig.gate(0, train(period, 5, 0));
    // Beats rise at 0, 1000, … and clock rises at 200, 1200, …. A plain output at 1200 gives phase
    // (1200+800)%1000 = 0. A ratchet at 1700 gives phase 500.
    rig.gate(1, train(period, 5, 200));
    const auto p = pulses(rig.gates(period * 60));
    size_t ratchets = 0;
    for (size_t start : p.starts) {
        if (start < period + 200) continue;  // the first beat measured a shorter period
        const size_t phase = (start + period - 200) % period;
        EXPECT_TRUE(phase == 0 || phase == period / 2) << start;
        ratchets += phase == period / 2;
    }
    EXPECT_GT(ratchets, 0u);
}

TEST(Humanizer, DelaysEachGateByUpToAmountTimesFiftyMilliseconds) {
    struct Case {
        float amount;
        size_t most;
    };
    GlobalRandom::seed(7);
    // Amount 1 allows up to 2205 frames, which is 50 ms at 44100 Hz. NaN is bounded at 661 frames.
    for (const Case c : {Case{0, 0}, Case{1, 2205}, Case{NAN, 661}}) {
        SCOPED_TRACE(c.amount);
        SignalRig rig(NodeType::Humanizer, 44100, 256);
        rig.state<Humanizer::State>().amount.value = c.amount;
        rig.gate(0, train(3000, 100, 0));
        const auto p = pulses(rig.gates(3000 * 40));
        // All 40 input gates fit in the run. The loop below skips the last detected start.
        ASSERT_GE(p.starts.size(), 38u);
        size_t lo = SIZE_MAX, hi = 0;
        for (size_t k = 0; k + 1 < p.starts.size(); ++k) {
            // The delay is measured against input gate k's rise at 3000·k. This relies on gates
            // staying separate, which holds because 100 frames plus the largest delay is less than
            // 3000.
            const size_t delay = p.starts[k] - 3000 * k;
            lo = std::min(lo, delay);
            hi = std::max(hi, delay);
            EXPECT_LE(delay, c.most);
            EXPECT_EQ(p.lengths[k], 100u);
        }
        if (c.most == 0) {
            EXPECT_EQ(hi, 0u);
        } else {
            // A spread wider than a quarter of the bound shows that the delays really vary rather
            // than staying at one value.
            EXPECT_GT(hi - lo, c.most / 4);
        }
    }
}

TEST(Humanizer, WithoutAnInputCableNothingIsWritten) {
    SignalRig rig(NodeType::Humanizer, 44100, 64);
    // The output is pre-filled with 1s, as in the RandomTrigger test, so a surviving 1 shows the
    // node wrote nothing.
    std::fill_n(rig.gateOut(rig.node, 0), 64, uint8_t{1});
    rig.run(64, [](size_t, size_t) {});
    EXPECT_EQ(rig.gateOut(rig.node, 0)[0], 1);
}

}  // namespace
}  // namespace vt
