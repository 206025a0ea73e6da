/*
 * Tests the FDN reverb and MVerb nodes by sending impulses, sines and constant inputs through
 * runFrames at fixed sample rates. The results are checked against exact sample values, onset
 * frames and the delay-line state kept in each node. Modulation and early reflections are switched
 * off where a test needs still, predictable line lengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/globals.h"
#include "nodes/audio/block_run.h"
#include "nodes/audio/reverbs.h"

namespace vt {
namespace {

using test::Frames;
using test::NodeRig;
using test::runFrames;
using test::SampleRateScope;

TEST(FDNReverbNode, ImpulseGivesDryPartThenFirstEarlyReflection) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::FDNReverb, 256);
    const Frames out = runFrames(rig, 512, test::impulse());
    // At default settings, frame 0 carries 0.7 of the impulse on both sides. Then nothing is heard
    // until the first early reflection at frame 307, which is louder on the left.
    EXPECT_NEAR(out.left[0], 0.7f, 1e-6f);
    EXPECT_NEAR(out.right[0], 0.7f, 1e-6f);
    for (size_t i = 1; i < 307; ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
    EXPECT_NEAR(out.left[307], 0.144f, 1e-6f);
    EXPECT_NEAR(out.right[307], 0.072f, 1e-6f);
}

TEST(FDNReverbNode, MixAndWidthSettings) {
    SampleRateScope rate(44100);
    // Fully dry: the input unchanged.
    {
        NodeRig rig(NodeType::FDNReverb, 256);
        rig.state<FDNReverb::State>().dry_wet.value = 0;
        const auto in = test::sine(330, 44100);
        // The right channel is fed the negated sine. With dry_wet 0 both sides must come back
        // bit-exact, showing the channels are not mixed.
        const Frames out = runFrames(rig, 8192, in, [&](size_t i) { return -in(i); });
        for (size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_EQ(out.left[i], in(i)) << i;
            ASSERT_EQ(out.right[i], -in(i)) << i;
        }
    }
    // Width 0 and no early reflections: both channels carry the same late
    // reverb, although the right lines are longer.
    {
        NodeRig rig(NodeType::FDNReverb, 256);
        auto& s = rig.state<FDNReverb::State>();
        s.width.value = 0;
        s.early_mix.value = 0;
        const Frames out = runFrames(rig, 16384, test::impulse());
        float tail = 0;
        for (size_t i = 0; i < out.left.size(); ++i) {
            // The tail check shows the late reverb did sound, so equal channels are not just
            // silence.
            ASSERT_EQ(out.left[i], out.right[i]) << i;
            tail = std::max(tail, std::fabs(out.left[i]));
        }
        EXPECT_GT(tail, 0.0f);
    }
}

// The first frame at which the late reverb answers an impulse, with the line
// lengths held still.
size_t lateOnset(float pre_delay) {
    NodeRig rig(NodeType::FDNReverb, 256);
    auto& s = rig.state<FDNReverb::State>();
    // Zero modulation holds the line lengths still, and zero early mix leaves the late network as
    // the first thing heard after frame 0.
    s.mod_depth.value = 0;
    s.early_mix.value = 0;
    s.pre_delay.value = pre_delay;
    const Frames out = runFrames(rig, 8192, test::impulse());
    for (size_t i = 1; i < out.left.size(); ++i)
        if (out.left[i] != 0) return i;
    // Returns 0 if the late reverb never answers within 8192 frames.
    return 0;
}

TEST(FDNReverbNode, PreDelayHoldsBackTheNetwork) {
    SampleRateScope rate(44100);
    const size_t direct = lateOnset(0);
    EXPECT_GT(direct, 3000u);  // the shortest line, 37.1 ms x 1.95
    // A 0.02 s pre-delay at 44100 Hz is 882 frames, added to the onset unchanged. The shortest
    // line alone, 0.0371 × 1.95 s, is about 3190 frames.
    EXPECT_EQ(lateOnset(0.02f), direct + 882);
}

TEST(FDNReverbNode, LongestLinesAreHeldInsideTheirMemory) {
    // The highest sample rate with the largest size and modulation depth pushes the line delays as
    // long as they go.
    SampleRateScope rate(96000);
    NodeRig rig(NodeType::FDNReverb, 256);
    auto& s = rig.state<FDNReverb::State>();
    s.size.value = 1;
    s.mod_depth.value = 1;
    uint32_t longest = 0;
    AudioBuffer& in = rig.feedAudio(0, 0.1f, 0.1f);
    static_cast<void>(in);
    for (int b = 0; b < 400; ++b) {
        rig.run();
        longest = std::max(longest, *std::max_element(std::begin(s.line_delay), std::end(s.line_delay)));
        for (size_t i = 0; i < block_size; ++i) ASSERT_TRUE(std::isfinite(rig.out().left[i]));
    }
    // Over 400 blocks the longest delay reaches exactly the last index of the line memory and
    // never goes past it, and every sample stays finite.
    EXPECT_EQ(longest, FDNReverb::kLineLength - 1);
}

TEST(MVerbNode, SizeChangeClearsAndLaysOutTheTank) {
    NodeRig rig(NodeType::MVerb, 256);
    auto& s = rig.state<MVerb::State>();
    EXPECT_EQ(s.allpass_left_a.length, 3840u);
    EXPECT_EQ(s.delay_left_a.length, 28800u);
    runFrames(rig, 48000, test::sine(220, 44100));
    s.size.value = 0.5f;
    // Replaces the input with silence, so any nonzero sample in a line after this block had to
    // come from this block.
    rig.feedAudio(0, 0.0f, 0.0f);
    rig.run();
    EXPECT_EQ(s.allpass_left_a.length, 2015u);
    EXPECT_EQ(s.delay_left_a.length, 15120u);
    // Only this block's frames can have reached the cleared lines.
    for (const MVerb::Line* l : {&s.allpass_left_a, &s.allpass_left_b, &s.allpass_right_a, &s.allpass_right_b,
                                 &s.delay_left_a, &s.delay_left_b, &s.delay_right_a, &s.delay_right_b}) {
        const auto written = std::count_if(l->samples, l->samples + MVerb::kCapacity, [](float v) { return v != 0; });
        // The lines were cleared on the size change, so each holds at most one block's worth of
        // nonzero samples.
        EXPECT_LE(size_t(written), block_size);
    }
}

TEST(MVerbNode, DryMixPassesGainTimesInput) {
    NodeRig rig(NodeType::MVerb, 256);
    auto& s = rig.state<MVerb::State>();
    s.mix.value = 0;
    s.gain.value = 0.5f;
    const auto in = test::sine(440, 44100);
    const Frames out = runFrames(rig, 4096, in);
    // With mix 0, each output sample is the input scaled by the gain, 0.5 here.
    for (size_t i = 0; i < out.left.size(); ++i) ASSERT_FLOAT_EQ(out.left[i], 0.5f * in(i)) << i;
}

}  // namespace
}  // namespace vt
