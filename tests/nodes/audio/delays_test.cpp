#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/globals.h"
#include "nodes/audio/block_run.h"
#include "nodes/audio/delays.h"

namespace vt {
namespace {

using test::Frames;
using test::NodeRig;
using test::runFrames;
using test::SampleRateScope;

TEST(DelayNode, ImpulseEchoesAtTheDefaultTime) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::Delay, 256);
    const Frames out = runFrames(rig, 66150 + 10, test::impulse());
    const struct {
        size_t frame;
        float value;
    } echoes[] = {{0, 0.5f}, {22050, 0.5f}, {44100, 0.15f}, {66150, 0.045f}};
    for (const auto& e : echoes) {
        EXPECT_NEAR(out.left[e.frame], e.value, 1e-5f) << e.frame;
        EXPECT_NEAR(out.right[e.frame], e.value, 1e-5f) << e.frame;
    }
    float between = 0;
    for (size_t i = 1; i < 22049; ++i) between = std::max(between, std::fabs(out.left[i]));
    EXPECT_LT(between, 1e-6f);
}

// With a ramp for input, fully wet and without feedback, the delay in use at
// frame t is t minus the output.
TEST(DelayNode, TimeChangeGlidesWithoutAJump) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::Delay, 256);
    auto& s = rig.state<Delay::State>();
    s.mix.value = 1;
    s.feedback.value = 0;
    const auto ramp = [](size_t i) { return float(i); };
    const size_t change = 51200;  // long enough for the ramp to fill a 1 s delay
    runFrames(rig, change, ramp);
    s.delay_time.value = 1.0f;
    const Frames out = runFrames(rig, 10000, ramp, {}, change);
    float previous = 22050, largest_step = 0;
    for (size_t i = 0; i < out.left.size(); ++i) {
        const float d = float(change + i) - out.left[i];
        largest_step = std::max(largest_step, std::fabs(d - previous));
        previous = d;
    }
    EXPECT_LT(largest_step, 3.0f);
    // 63 % of the way after 10,000 frames.
    EXPECT_NEAR(previous, 22050 + 0.632f * 22050, 30);
}

TEST(DelayNode, UnconnectedInputKeepsTheEchoesForLater) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::Delay, 256);
    runFrames(rig, 256, test::impulse());
    rig.disconnect(0);
    for (int b = 0; b < 20; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(rig.out().left[i], 0.0f);
    }
    // The impulse went in at frame 0; 256 frames were heard, so its echo is
    // 22050 - 256 frames into the reconnected input.
    const Frames out = runFrames(rig, 22050, test::constant(0));
    EXPECT_NEAR(out.left[22050 - 256], 0.5f, 1e-5f);
}

// The frame of the first echo of an impulse, fully wet.
std::optional<size_t> firstEcho(NodeRig& rig, size_t limit) {
    AudioBuffer& in = rig.feedAudio(0, 0.0f, 0.0f);
    for (size_t base = 0; base < limit; base += block_size) {
        in.left[0] = in.right[0] = base == 0 ? 1.0f : 0.0f;
        rig.run();
        for (size_t i = 0; i < block_size; ++i) {
            EXPECT_TRUE(std::isfinite(rig.out().left[i]));
            if (rig.out().left[i] > 0.5f) return base + i;
        }
    }
    return std::nullopt;
}

TEST(DelaySyncedNode, EchoFollowsTempoAndDivision) {
    SampleRateScope rate(44100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float bpm;
        int32_t division;
        float smoothing;
        size_t want;
    };
    const Case cases[] = {
        {120, 4, 0.9999f, 22050},   // "1/4": no glide from the start
        {120, 9, 0, 7350},          // "1/8T"
        {1, 0, 0, 959999},          // "1/1" at 1 BPM is 240 s: held at the ring
        {0, 4, 0.9999f, 22050},     // no tempo: the delay stays where it was
        {nan, 4, 0.9999f, 22050},
        {120, 99, 0, 3675},         // a division beyond the table: the last one, "1/16T"
        {120, -3, 0, 88200},        // and below it: the first, "1/1"
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::DelaySynced, 1024);
        auto& s = rig.state<DelaySynced::State>();
        globalBpm = c.bpm;
        s.division = c.division;
        s.smoothing_factor = c.smoothing;
        s.mix.value = 1;
        s.feedback.value = 0;
        EXPECT_EQ(firstEcho(rig, c.want + 2048), c.want) << c.bpm << " " << c.division;
    }
    globalBpm = 120;
}

TEST(DelayLineNode, EachKindComesOutDelayed) {
    SampleRateScope rate(44100);
    const size_t d = 11025;  // the default quarter second
    for (PortKind kind : {PortKind::Gate, PortKind::Control, PortKind::Audio}) {
        NodeRig rig(NodeType::DelayLine, 256);
        rig.resolve(rig.node, kind);
        const uint64_t in = rig.feed(rig.node, 0, kind);
        const auto input = [](size_t i) { return i < 100 ? 0.25f + float(i) : 0.0f; };
        for (size_t base = 0; base < d + 512; base += block_size) {
            for (size_t i = 0; i < block_size; ++i) {
                const float x = input(base + i);
                if (kind == PortKind::Gate) rig.pool().gate(in)[i] = x > 0 ? 1 : 0;
                if (kind == PortKind::Control) rig.pool().control(in)[i] = x;
                if (kind == PortKind::Audio) {
                    rig.pool().audio(in).left[i] = x;
                    rig.pool().audio(in).right[i] = -x;
                }
            }
            rig.run();
            for (size_t i = 0; i < block_size; ++i) {
                const size_t t = base + i;
                const float want = t >= d ? input(t - d) : 0.0f;
                if (kind == PortKind::Gate) {
                    ASSERT_EQ(rig.gateOut(rig.node, 0)[i], want > 0 ? 1 : 0) << t;
                } else if (kind == PortKind::Control) {
                    ASSERT_EQ(rig.controlOut(rig.node, 0)[i], want) << t;
                } else {
                    ASSERT_EQ(rig.out().left[i], want) << t;
                    ASSERT_EQ(rig.out().right[i], -want) << t;
                }
            }
        }
    }
}

// When the cable into "In" goes while a signal plays, the output falls
// silent at once instead of repeating its last block; the ring keeps what it
// holds for a later cable.
TEST(DelayLineNode, OutputFallsSilentWhenItsInputCableGoes) {
    SampleRateScope rate(44100);
    for (PortKind kind : {PortKind::Gate, PortKind::Control, PortKind::Audio}) {
        NodeRig rig(NodeType::DelayLine, 64);
        rig.node.stateAs<DelayLine::State>().delay_time.value = 0.001f;  // 44 frames
        rig.resolve(rig.node, kind);
        const uint64_t in = rig.feed(rig.node, 0, kind);
        for (size_t i = 0; i < block_size; ++i) {
            if (kind == PortKind::Gate) rig.pool().gate(in)[i] = 1;
            if (kind == PortKind::Control) rig.pool().control(in)[i] = 0.5f;
            if (kind == PortKind::Audio) rig.pool().audio(in).left[i] = rig.pool().audio(in).right[i] = 0.5f;
        }
        for (int b = 0; b < 4; ++b) rig.run();
        ASSERT_TRUE(kind == PortKind::Gate ? rig.gateOut(rig.node, 0)[block_size - 1] == 1
                    : kind == PortKind::Control ? rig.controlOut(rig.node, 0)[block_size - 1] == 0.5f
                                                : rig.out().right[block_size - 1] == 0.5f)
            << int(kind);
        rig.disconnect(0);
        rig.run();
        for (size_t i = 0; i < block_size; ++i) {
            if (kind == PortKind::Gate) {
                ASSERT_EQ(rig.gateOut(rig.node, 0)[i], 0) << i;
            }
            if (kind == PortKind::Control) {
                ASSERT_EQ(rig.controlOut(rig.node, 0)[i], 0.0f) << i;
            }
            if (kind == PortKind::Audio) {
                ASSERT_TRUE(rig.out().left[i] == 0.0f && rig.out().right[i] == 0.0f) << i;
            }
        }
    }
}

TEST(DelayLineNode, AnInputKindItDoesNotCarryLeavesTheOutputAlone) {
    NodeRig rig(NodeType::DelayLine, 64);
    rig.resolve(rig.node, PortKind::Control);
    float* out = rig.controlOut(rig.node, 0);
    rig.feed(rig.node, 0, PortKind::Control);
    std::fill_n(out, block_size, 7.0f);
    rig.node.inputs[0].kind = PortKind::Integer;  // a kind it does not carry
    rig.run();
    EXPECT_EQ(out[block_size - 1], 7.0f);
}

}  // namespace
}  // namespace vt
