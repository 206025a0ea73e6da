/*
 * Tests the limiter and envelope follower nodes by running constant or NaN signals through a
 * NodeRig with runFrames, then checking chosen samples against time-constant arithmetic at 44.1
 * kHz. The limiter cases cover how it settles at defaults, threshold and make-up gain, one gain
 * shared by both channels, an unconnected input, and recovery from values that are not finite. The
 * follower cases cover its rise and fall, the mid signal it follows, the one frame of attack
 * modulation it reads, and recovery from NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nodes/audio/block_run.h"
#include "nodes/audio/dynamics.h"

namespace vt {
namespace {

using test::Frames;
using test::NodeRig;
using test::runFrames;
using test::SampleRateScope;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LimiterNode, DefaultsHoldAConstantInputToTheThreshold) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::Limiter, 1024);
    // One second of constant 1 at default settings: the output is exactly 1 through frame 1014,
    // first falls at 1015, is near 0.9004 by frame 4410 and ends at the 0.9 threshold.
    const Frames out = runFrames(rig, 44100, test::constant(1));
    for (size_t i = 0; i <= 1014; ++i) ASSERT_EQ(out.left[i], 1.0f) << i;
    EXPECT_LT(out.left[1015], 1.0f);
    EXPECT_NEAR(out.left[2000], 0.933f, 0.001f);
    EXPECT_NEAR(out.left[4410], 0.9004f, 0.0001f);
    EXPECT_NEAR(out.left.back(), 0.9f, 0.0001f);
    EXPECT_EQ(out.left, out.right);
}

TEST(LimiterNode, GainAndThresholdCases) {
    SampleRateScope rate(44100);
    struct Case {
        const char* what;
        float threshold, makeup, in_l, in_r;
        bool same_gain;    // both channels reduced by one factor
        float want_ratio;  // output / input after a second (NaN: not checked)
    };
    const Case cases[] = {
        {"make-up 0 silences", 0.9f, 0, 1, 1, true, 0},
        {"threshold 1 passes times make-up", 1, 2, 0.8f, -0.5f, true, 2},
        {"loud left, silent right", 0.5f, 1, 1, 0, true, 0.5f},
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::Limiter, 1024);
        auto& s = rig.state<Limiter::State>();
        s.threshold.value = c.threshold;
        s.makeup_gain.value = c.makeup;
        const Frames out = runFrames(rig, 44100, test::constant(c.in_l), test::constant(c.in_r));
        EXPECT_NEAR(out.left.back(), c.in_l * c.want_ratio, 1e-3f) << c.what;
        // A non-zero right input must be scaled by the same factor as the left; a silent right
        // input must stay exactly 0.
        if (c.in_r != 0) {
            EXPECT_NEAR(out.right.back() / c.in_r, out.left.back() / c.in_l, 1e-5f) << c.what;
        } else {
            EXPECT_EQ(out.right.back(), 0.0f) << c.what;
        }
    }
    // With a silent right channel the right output still carries the left's
    // gain: a right input of 0.1 alongside a loud left is reduced too.
    NodeRig rig(NodeType::Limiter, 1024);
    rig.state<Limiter::State>().threshold.value = 0.5f;
    const Frames out = runFrames(rig, 44100, test::constant(1), test::constant(0.1f));
    // The loud left input at threshold 0.5 sets a gain of 0.5, and that gain also scales the right
    // input of 0.1 down to 0.05, though 0.1 is under the threshold.
    EXPECT_NEAR(out.right.back(), 0.05f, 1e-4f);
}

TEST(LimiterNode, UnconnectedInputGivesZerosButComputesItsCoefficients) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::Limiter);
    rig.out().left[0] = 1;
    rig.run();
    EXPECT_EQ(rig.out().left[0], 0.0f);
    // Both coefficients have the form exp(-1/n), with n = 441 samples for attack and 4410 for
    // release, 10 ms and 100 ms at 44.1 kHz; they are set even when no input is connected.
    EXPECT_NEAR(rig.state<Limiter::State>().attack_coef, std::exp(-1.0f / 441.0f), 1e-7f);
    EXPECT_NEAR(rig.state<Limiter::State>().release_coef, std::exp(-1.0f / 4410.0f), 1e-7f);
}

TEST(LimiterNode, RecoversFromNonFiniteInputAndKnobs) {
    NodeRig rig(NodeType::Limiter, 256);
    auto& s = rig.state<Limiter::State>();
    s.attack.value = kNaN;
    s.release.value = 0;  // held to its minimum
    // The attack is NaN, the release 0, the threshold modulation on port 1 NaN and the input NaN;
    // once port 1 is disconnected, 256 frames of 0.5 must all come out finite.
    rig.feedControl(1, kNaN);  // threshold modulation
    runFrames(rig, 256, test::constant(kNaN));
    rig.disconnect(1);
    const Frames after = runFrames(rig, 256, test::constant(0.5f));
    for (float v : after.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(EnvFollowerNode, RisesAndFallsWithItsTimeConstants) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::EnvFollower, 1024);
    const Frames rise = runFrames(rig, 5120, test::constant(1));
    // The rise toward 1 has a time constant of 441 samples: frame 0 is 1 - exp(-1/441) ≈
    // 0.0022650, frame 440 is 1 - e^-1 ≈ 0.632 and frame 881 is 1 - e^-2 ≈ 0.865.
    EXPECT_NEAR(rise.left[0], 0.0022650f, 1e-7f);
    EXPECT_NEAR(rise.left[440], 0.632f, 0.001f);
    EXPECT_NEAR(rise.left[881], 0.865f, 0.001f);
    const float top = rise.left.back();
    const Frames fall = runFrames(rig, 4410, test::constant(0));
    // 4410 frames of silence, one release time constant, leave the level at e^-1 times its top.
    EXPECT_NEAR(fall.left.back(), top * std::exp(-1.0f), 0.001f);
}

TEST(EnvFollowerNode, FollowsTheMidSignal) {
    struct Case {
        float l, r, want;
    };
    // The follower tracks the size of (l + r) / 2: 1 and -1 cancel to 0, 1 and 0 give 0.5, and
    // -0.6 on both channels gives 0.6.
    for (const Case& c : {Case{1, -1, 0}, Case{1, 0, 0.5f}, Case{-0.6f, -0.6f, 0.6f}}) {
        NodeRig rig(NodeType::EnvFollower, 1024);
        const Frames out = runFrames(rig, 44100, test::constant(c.l), test::constant(c.r));
        EXPECT_NEAR(out.left.back(), c.want, 1e-4f) << c.l << " " << c.r;
    }
}

// The attack is read at frame 0 of each block only.
TEST(EnvFollowerNode, AttackModulationCountsThroughItsFirstSample) {
    NodeRig steady(NodeType::EnvFollower), moving(NodeType::EnvFollower);
    steady.feedControl(1, 0.5f);
    // NodeHarness::feedControl returns the raw control buffer so each frame can be set: 0.5 at
    // frame 0 and -1 after it, matching the steady rig's 0.5 only at frame 0.
    float* m = moving.NodeHarness::feedControl(moving.node, 1);
    for (size_t i = 0; i < block_size; ++i) m[i] = i == 0 ? 0.5f : -1.0f;
    EXPECT_EQ(runFrames(steady, 64, test::constant(1)).left, runFrames(moving, 64, test::constant(1)).left);
}

TEST(EnvFollowerNode, RecoversFromNonFiniteInput) {
    NodeRig rig(NodeType::EnvFollower);
    runFrames(rig, 64, test::constant(kNaN));
    const Frames after = runFrames(rig, 64, test::constant(0.5f));
    for (float v : after.left) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace vt
