#include <gtest/gtest.h>

#include <cmath>

#include "nodes/control/gates.h"
#include "signal_rig.h"

namespace vt {
namespace {

using test::pulses;
using test::SignalRig;

// 1-ms (48-frame) triggers at the given frames.
std::function<bool(size_t)> triggersAt(std::vector<size_t> at) {
    return [at](size_t t) {
        for (size_t a : at)
            if (t >= a && t < a + 48) return true;
        return false;
    };
}

TEST(GateExtendNode, HoldsForTheDurationAndReopensAfterOneLowFrame) {
    struct Case {
        std::vector<size_t> triggers;
        float mod;  // NaN: "Mod" unconnected
        std::vector<size_t> starts, lengths;
    };
    const Case cases[] = {
        {{100}, NAN, {100}, {4800}},
        {{100, 1100}, NAN, {100, 1101}, {1000, 4800}},  // closes 5,801 frames after opening
        {{100}, 1, {100}, {480000}},                    // 10 s whatever the knob
        {{100}, -1, {100}, {48}},                       // 1 ms
        {{100}, NAN, {100}, {4800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triggers.size());
        SignalRig rig(NodeType::GateExtend);
        rig.gate(0, triggersAt(c.triggers));
        if (!std::isnan(c.mod)) rig.control(1, c.mod);
        const auto p = pulses(rig.gates(c.lengths.back() + 2000));
        EXPECT_EQ(p.starts, c.starts);
        EXPECT_EQ(p.lengths, c.lengths);
    }
}

TEST(GateExtendNode, NaNFromOutsideKeepsAUsableLength) {
    struct Case {
        float knob, mod;
        size_t length;
    };
    const Case cases[] = {
        {100, NAN, 4800},   // NaN modulation sample: the knob's length
        {NAN, 0, 4800},     // NaN knob from a patch: its default
        {-50, 0, 48},       // below 1 ms: 1 ms
    };
    for (const Case& c : cases) {
        SignalRig rig(NodeType::GateExtend);
        rig.state<GateExtend::State>().duration_ms.value = c.knob;
        rig.gate(0, triggersAt({0}));
        rig.control(1, c.mod);
        EXPECT_EQ(pulses(rig.gates(6000)).lengths, std::vector<size_t>{c.length}) << c.knob << " " << c.mod;
    }
}

TEST(GateLengthNode, QueuedEdgesJoinIntoOneLongerGate) {
    SignalRig rig(NodeType::GateLength);
    rig.gate(0, triggersAt({0, 100}));
    const auto p = pulses(rig.gates(12000));
    EXPECT_EQ(p.starts, std::vector<size_t>{0});
    EXPECT_EQ(p.lengths, std::vector<size_t>{9600});
}

TEST(GateLengthNode, ModSetsTheLengthOfThePulseThatStartsThen) {
    SignalRig rig(NodeType::GateLength);
    rig.gate(0, [](size_t t) { return t % 20000 < 5 || (t >= 30 && t < 35); });
    // -1 while the first pulse starts; 0 by the time the queued one starts.
    rig.control(1, [](size_t t) { return t < 10 ? -1.0f : 0.0f; });
    const auto p = pulses(rig.gates(30000));
    EXPECT_EQ(p.starts, (std::vector<size_t>{0, 20000}));
    EXPECT_EQ(p.lengths, (std::vector<size_t>{48 + 4800, 4800}));
}

TEST(CounterNode, CountsRisingEdgesInEachDirection) {
    struct Case {
        int32_t limit, direction;
        int16_t mod;  // on the limit's modulation input; 0: unconnected
        std::vector<int16_t> counts;  // after each edge
    };
    const Case cases[] = {
        {8, Counter::Up, 0, {1, 2, 3, 4, 5, 6, 7, 0, 1}},
        {8, Counter::Down, 0, {7, 6, 5, 4, 3, 2, 1, 0, 7}},
        {4, Counter::UpDown, 0, {1, 2, 3, 2, 1, 0, 1, 2}},
        {2, Counter::UpDown, 0, {1, 0, 1, 0}},
        {8, Counter::Up, -10, {1, 0, 1, 0}},     // held to the minimum limit, 2
        {8, 7, 0, {1, 2, 3}},                    // an unknown direction counts up
        {0, Counter::Down, 0, {0, 0, 0}},        // a limit below 1 from a patch counts as 1
        {100000, Counter::Down, 0, {32766, 32765}},  // ...and one above a count's range as 32767
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.direction);
        SignalRig rig(NodeType::Counter);
        auto& s = rig.state<Counter::State>();
        s.limit.value = c.limit;
        s.direction = c.direction;
        if (c.mod != 0) rig.integer(1, c.mod);
        // An edge every 100 frames; the count is read a quarter of the way
        // through each period, in the entry of that frame.
        rig.gate(0, [](size_t t) { return t % 100 < 10; });
        std::vector<int16_t> seen;
        rig.run(c.counts.size() * 100, [&](size_t t, size_t i) {
            if (t % 100 == 24) seen.push_back(rig.integerOut(rig.node, 0)[i / 4]);
        });
        EXPECT_EQ(seen, c.counts);
    }
}

TEST(CounterNode, EachEntryHoldsTheCountAfterItsLastFrame) {
    SignalRig rig(NodeType::Counter, 48000, 64);
    rig.gate(0, [](size_t t) { return t == 6 || t == 9; });  // edges in entries 1 and 2
    rig.gates(64);
    const int16_t* out = rig.integerOut(rig.node, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 2);
}

TEST(CounterNode, WithNothingConnectedCountsTheGlobalClock) {
    SignalRig rig(NodeType::Counter);
    rig.state<Counter::State>().limit.value = 64;
    rig.global_clock = true;
    uint8_t prev = 0;
    int16_t edges = 0, count = 0;
    rig.run(96000, [&](size_t, size_t i) {
        edges += globalClockBuffer[i] && !prev;
        prev = globalClockBuffer[i];
        count = rig.integerOut(rig.node, 0)[i / 4];
    });
    EXPECT_GT(edges, 1);
    EXPECT_EQ(count, edges);
}

}  // namespace
}  // namespace vt
