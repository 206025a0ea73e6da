/*
 * Tests the Scope and PhaseScope display nodes. Each test feeds an input of a given port kind,
 * runs 256-frame blocks, and inspects the capture state directly or through readScope and
 * readTrail. Several inputs carry their frame index as the value, so a captured sample's value
 * shows which frame it came from. The Scope tests also switch the input's kind between runs to
 * check that each kind is recorded in its own form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nodes/control/scopes.h"
#include "signal_rig.h"

namespace vt {
namespace {

using test::SignalRig;

TEST(ScopeNode, CapturesEveryStepthSampleOfEachBlock) {
    struct Case {
        float time_scale;
        size_t per_block;
    };
    // The per-block counts imply a stride of 256 / per_block. For example, 1 gives stride 4 and
    // 0.5 gives stride 8. Very small, zero and negative scales keep one sample per block, and NaN
    // and infinity act like 1.
    const Case cases[] = {
        {1, 64}, {0.8f, 64}, {0.5f, 32}, {0.001f, 1}, {NAN, 64}, {0, 1}, {-3, 1}, {INFINITY, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time_scale);
        SignalRig rig(NodeType::Scope);
        rig.resolve(rig.node, PortKind::Control);
        rig.control(0, [](size_t t) { return float(t); });
        auto& s = rig.state<Scope::State>();
        s.time_scale.value = c.time_scale;
        rig.run(256, [](size_t, size_t) {});
        EXPECT_EQ(s.count, c.per_block);
        // Because the input is the frame index, the second captured value equals the stride, for
        // example 8 when 32 samples are kept. With one sample per block, that slot stays 0.
        EXPECT_EQ(s.ring[1], c.per_block > 1 ? float(256 / c.per_block) : 0.0f);
    }
}

TEST(ScopeNode, TheRingWrapsAfter2048Samples) {
    SignalRig rig(NodeType::Scope);
    rig.resolve(rig.node, PortKind::Control);
    rig.control(0, [](size_t t) { return float(t); });
    auto& s = rig.state<Scope::State>();
    // 33 blocks of 64 samples make 2112 captures. The 2048-entry ring keeps the last 2048, and
    // writing wraps round to position 2112 − 2048 = 64.
    rig.run(256 * 33, [](size_t, size_t) {});
    EXPECT_EQ(s.count, 2048u);
    EXPECT_EQ(s.write_pos, 64u);
    // The view is larger than the ring, yet readScope still reports only the 2048 held samples,
    // oldest first.
    std::vector<float> view(4096);
    const ScopeView v = readScope(s, view);
    ASSERT_EQ(v.count, 2048u);
    EXPECT_EQ(view[0], 256.0f);                 // oldest: the first sample of the second block
    EXPECT_EQ(view[2047], float(256 * 33 - 4));     // newest
}

TEST(ScopeNode, EachKindIsCapturedInItsOwnForm) {
    SignalRig rig(NodeType::Scope);
    auto& s = rig.state<Scope::State>();
    rig.resolve(rig.node, PortKind::Gate);
    uint8_t* g = rig.feedGate(rig.node, 0);
    // Only frame 0 is high, so the first capture reads +0.8 and the next reads −0.8.
    g[0] = 1;
    rig.run(256, [](size_t, size_t) {});
    EXPECT_EQ(s.ring[0], 0.8f);
    EXPECT_EQ(s.ring[1], -0.8f);
    EXPECT_EQ(s.draw_stride, 8u);
    EXPECT_EQ(s.mode, Scope::GateMode);

    rig.node.inputs[0].kind = PortKind::Integer;
    // Integer inputs carry 64 entries per block. The value is divided by 127, so 60 becomes about
    // 0.47.
    std::fill_n(rig.feedInteger(rig.node, 0), 64, int16_t{60});
    const uint64_t before = s.count;
    rig.run(256, [](size_t, size_t) {});
    EXPECT_EQ(s.count - before, 16u);  // 64 entries, every 4th
    EXPECT_FLOAT_EQ(s.ring[before], 60.0f / 127.0f);

    rig.node.inputs[0].kind = PortKind::Note;
    rig.feed(rig.node, 0, PortKind::Note);
    rig.run(256, [](size_t, size_t) {});
    EXPECT_EQ(s.count - before, 16u);  // notes: nothing captured

    rig.node.inputs[0].kind = PortKind::Audio;
    rig.feedAudio(rig.node, 0);
    rig.run(256, [](size_t, size_t) {});
    EXPECT_EQ(s.draw_stride, 4u);
    EXPECT_EQ(s.mode, Scope::AudioMode);
}

TEST(PhaseScopeNode, OneFrameInSixteenFillsTheFirstTrace) {
    SignalRig rig(NodeType::PhaseScope);
    // The same buffer is played again on every block. That is why, after wrapping, the oldest kept
    // point still reads 15.
    AudioBuffer& in = rig.feedAudio(rig.node, 0);
    for (size_t i = 0; i < 256; ++i) {
        in.left[i] = float(i);
        in.right[i] = -float(i);
    }
    const TrailBuffer& t = rig.state<PhaseScope::State>().trail;
    rig.run(256, [](size_t, size_t) {});
    // One frame in 16 gives 16 points per block, taken at frames 15, 31, ….
    EXPECT_EQ(t.traces[0].count, 16u);
    EXPECT_EQ(t.points[0][0], 15.0f);
    EXPECT_EQ(t.points[1][1], -31.0f);
    rig.run(256 * 16, [](size_t, size_t) {});
    // 17 blocks make 272 points. The 256-point trace wraps, so its write position is 272 − 256 =
    // 16, and trace 1 is never filled.
    EXPECT_EQ(t.traces[0].count, 256u);
    EXPECT_EQ(t.traces[0].write, 16u);
    EXPECT_EQ(t.traces[1].count, 0u);
    std::vector<float> x(256), y(256);
    EXPECT_EQ(readTrail(t, 0, x, y), 256u);
    EXPECT_EQ(x[0], 15.0f);
    EXPECT_EQ(y[255], -255.0f);
}

}  // namespace
}  // namespace vt
