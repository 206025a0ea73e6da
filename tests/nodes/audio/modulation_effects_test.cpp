/*
 * Tests the chorus and flanger by running whole signals through runFrames at a fixed sample rate
 * and checking where delayed copies land. Settings that remove motion make the output exact: with
 * no depth the chorus echo sits at the base delay, and a ramp input through a fully wet flanger
 * turns each output sample into a reading of its delay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/audio/block_run.h"
#include "nodes/audio/modulation_effects.h"

namespace vt {
namespace {

using test::Frames;
using test::NodeRig;
using test::runFrames;
using test::SampleRateScope;

TEST(ChorusNode, StillVoicesEchoTheImpulseAtTheBaseDelay) {
    SampleRateScope rate(48000);
    NodeRig rig(NodeType::Chorus, 256);
    auto& s = rig.state<Chorus::State>();
    s.depth.value = 0;
    s.feedback.value = 0;
    s.mix.value = 1;
    // At 48 kHz, 30 ms is 30 × 48 = 1440 frames, the one place the echo may appear.
    s.delay.value = 30;
    const Frames out = runFrames(rig, 4096, test::impulse());
    for (size_t i = 0; i < out.left.size(); ++i) {
        // With depth and feedback at zero, the impulse shows up only as 1/3 at frame 0 and 2/3 at
        // frame 1440. Every other frame must stay within 1e-5 of zero.
        const float want = i == 0 ? 1.0f / 3 : i == 1440 ? 2.0f / 3 : 0.0f;
        ASSERT_NEAR(out.left[i], want, 1e-5f) << i;
        ASSERT_NEAR(out.right[i], want, 1e-5f) << i;
    }
}

TEST(ChorusNode, WidthSeparatesTheChannels) {
    SampleRateScope rate(44100);
    for (float width : {0.0f, 1.0f}) {
        NodeRig rig(NodeType::Chorus, 256);
        auto& s = rig.state<Chorus::State>();
        s.stereo_width.value = width;
        s.depth.value = 1;
        const Frames out = runFrames(rig, 8192, test::sine(440, 44100));
        float difference = 0;
        for (size_t i = 0; i < out.left.size(); ++i)
            difference = std::max(difference, std::fabs(out.left[i] - out.right[i]));
        // Width 0 must give bit-equal channels, while width 1 must split them by more than 0.05.
        if (width == 0)
            EXPECT_EQ(difference, 0.0f);
        else
            EXPECT_GT(difference, 0.05f);
    }
}

// With a ramp for input, fully wet and without feedback, the flanger's delay
// at frame t is t minus the output; the sweep's extremes over one LFO cycle.
TEST(FlangerNode, SweepRangeFollowsTypeDepthAndOffset) {
    struct Case {
        const char* what;
        float rate;
        int32_t type;
        float depth, offset_ms;
        float low, high;
    };
    const Case cases[] = {
        {"defaults", 44100, Flanger::Classic, 0.7f, 1, 44.1f, 73.4f},
        {"negative sweeps alike", 44100, Flanger::Negative, 0.7f, 1, 44.1f, 73.4f},
        {"through zero", 44100, Flanger::ThroughZero, 1, 1, 2.2f, 86.0f},
        {"longest offset at 192 kHz", 192000, Flanger::Classic, 1, 10, 1920, 3744},
    };
    for (const Case& c : cases) {
        SampleRateScope rate(c.rate);
        NodeRig rig(NodeType::Flanger, 1024);
        auto& s = rig.state<Flanger::State>();
        s.flanger_type = c.type;
        s.depth.value = c.depth;
        s.delay_offset.value = c.offset_ms;
        s.feedback.value = 0;
        s.mix.value = 1;
        s.rate.value = 2;  // a short cycle keeps the ramp exact in floats
        // A 2 Hz LFO completes one cycle in rate / 2 frames. The first 4096 frames are skipped
        // before the sweep is measured.
        const size_t cycle = size_t(c.rate / 2);
        const Frames out = runFrames(rig, cycle + 4096, [](size_t i) { return float(i); });
        float low = 1e9f, high = 0;
        for (size_t i = 4096; i < out.left.size(); ++i) {
            // On a ramp input, a sample delayed by d frames reads i − d, so i minus the output is
            // the delay. At 44.1 kHz the 1 ms offset is 44.1 frames, the lower bound of the
            // Classic sweep.
            const float d = float(i) - out.left[i];
            low = std::min(low, d);
            high = std::max(high, d);
        }
        EXPECT_NEAR(low, c.low, 0.1f) << c.what;
        EXPECT_NEAR(high, c.high, 0.1f) << c.what;
    }
}

// Negative feeds back with the opposite sign: the same as Classic with the
// feedback knob negated.
TEST(FlangerNode, NegativeTypeInvertsTheFeedback) {
    SampleRateScope rate(44100);
    Frames outs[2];
    const int32_t types[] = {Flanger::Negative, Flanger::Classic};
    const float feedback[] = {0.6f, -0.6f};
    for (int k = 0; k < 2; ++k) {
        NodeRig rig(NodeType::Flanger, 256);
        auto& s = rig.state<Flanger::State>();
        s.flanger_type = types[k];
        s.feedback.value = feedback[k];
        outs[k] = runFrames(rig, 4096, test::sine(300, 44100));
    }
    // Uses exact vector equality, so Negative at 0.6 must match Classic at −0.6 sample for sample.
    EXPECT_EQ(outs[0].left, outs[1].left);
    EXPECT_EQ(outs[0].right, outs[1].right);
}

}  // namespace
}  // namespace vt
