/*
 * Tests the stereo utility nodes (merge, split, mid/side encode and decode) and the stereo widener
 * by building each node in a NodeRig, feeding per-frame signal functions into its inputs, running
 * blocks and comparing every output frame. The widener tests also change the global sample_rate
 * and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/globals.h"
#include "nodes/audio/node_rig.h"
#include "nodes/audio/stereo.h"

namespace vt {
namespace {

using test::NodeRig;

// Every frame gets a distinct nonzero value (frame 0 gives 0.01, frame 9 gives 0.1), so a swapped
// channel or a frame offset shows up in the comparison.
float ramp(size_t i) { return 0.01f * float(i + 1); }
// The opposite sign and twice the slope keep this from ever equalling ramp, so the two channels
// can be told apart.
float negRamp(size_t i) { return -0.02f * float(i + 1); }
float zero(size_t) { return 0; }

// Each case wires some inputs with (left, right) signals and names the
// expected left and right of every output.
TEST(StereoUtilities, RearrangeChannels) {
    using Fn = float (*)(size_t);
    struct Input {
        bool connected;
        Fn left, right;
    };
    struct Output {
        Fn left;
        // The expected sample is this sign times the function. The "decode, only side" case uses
        // -1 because its right output is the negated side signal.
        float left_sign;
        Fn right;
        float right_sign;
    };
    struct Case {
        const char* what;
        NodeType type;
        std::vector<Input> in;
        std::vector<Output> out;
    };
    const Case cases[] = {
        {"merge", NodeType::StereoMerge, {{true, ramp, zero}, {true, zero, negRamp}}, {{ramp, 1, negRamp, 1}}},
        {"merge, only R", NodeType::StereoMerge, {{false, ramp, ramp}, {true, ramp, negRamp}},
         {{zero, 1, negRamp, 1}}},
        {"split", NodeType::StereoSplit, {{true, ramp, negRamp}}, {{ramp, 1, ramp, 1}, {negRamp, 1, negRamp, 1}}},
        {"split, no input", NodeType::StereoSplit, {{false, ramp, ramp}}, {{zero, 1, zero, 1}, {zero, 1, zero, 1}}},
        {"encode mono", NodeType::MSEncode, {{true, ramp, ramp}}, {{ramp, 1, ramp, 1}, {zero, 1, zero, 1}}},
        {"encode, no input", NodeType::MSEncode, {{false, ramp, ramp}}, {{zero, 1, zero, 1}, {zero, 1, zero, 1}}},
        {"decode", NodeType::MSDecode, {{true, ramp, zero}, {false, ramp, ramp}}, {{ramp, 1, ramp, 1}}},
        {"decode, only side", NodeType::MSDecode, {{false, ramp, ramp}, {true, ramp, negRamp}},
         {{ramp, 1, ramp, -1}}},
    };
    for (const Case& c : cases) {
        NodeRig rig(c.type);
        // Inputs marked unconnected are never fed, so their functions go unused and the case
        // checks what the node does with a missing input.
        for (size_t k = 0; k < c.in.size(); ++k)
            if (c.in[k].connected) rig.feedAudio(k, c.in[k].left, c.in[k].right);
        rig.run();
        for (size_t k = 0; k < c.out.size(); ++k) {
            for (size_t i = 0; i < block_size; ++i) {
                ASSERT_FLOAT_EQ(rig.out(k).left[i], c.out[k].left_sign * c.out[k].left(i)) << c.what << " out " << k;
                ASSERT_FLOAT_EQ(rig.out(k).right[i], c.out[k].right_sign * c.out[k].right(i))
                    << c.what << " out " << k;
            }
        }
    }
}

TEST(StereoUtilities, EncodeThenDecodeGivesTheInputBack) {
    NodeRig enc(NodeType::MSEncode);
    enc.feedAudio(0, ramp, negRamp);
    enc.run();
    NodeRig dec(NodeType::MSDecode);
    // The lambdas read enc's outputs by reference after enc.run(). Only the left channel of each
    // encoder output carries mid or side.
    dec.feedAudio(0, [&](size_t i) { return enc.out(0).left[i]; }, zero);
    dec.feedAudio(1, [&](size_t i) { return enc.out(1).left[i]; }, zero);
    dec.run();
    for (size_t i = 0; i < block_size; ++i) {
        EXPECT_NEAR(dec.out().left[i], ramp(i), 1e-6f);
        EXPECT_NEAR(dec.out().right[i], negRamp(i), 1e-6f);
    }
}

// An impulse on the right channel at frame 0 comes out `want` frames later.
TEST(StereoWidenerNode, DelaysTheRightChannelByDelayTimesWidth) {
    struct Case {
        float delay, width, rate;
        size_t want;
    };
    // Delay is in milliseconds: 8 * 0.7 = 5.6 ms at 44100 Hz is 246.96 frames, truncated to 246,
    // and 30 ms at 48000 Hz is 1440. At 384000 Hz, 30 ms would be 11520 frames, but the result
    // stops at 5760.
    const Case cases[] = {
        {8, 0.7f, 44100, 246},  // 246.96 truncated: the defaults
        {8, 0, 44100, 0},       // width 0 passes the right channel through
        {30, 1, 48000, 1440},
        {30, 1, 384000, 5760},  // beyond the ring: held at its length
        {NAN, 1, 44100, 0},     // a delay that is not a number delays nothing
    };
    const StereoWidener::State defaults;
    EXPECT_EQ(defaults.delay.value, 8.0f);
    EXPECT_EQ(defaults.width.value, 0.7f);
    // sample_rate is a global read by the node, so it is restored after the loop for the tests
    // that follow.
    const float saved_rate = sample_rate;
    for (const Case& c : cases) {
        sample_rate = c.rate;
        NodeRig rig(NodeType::StereoWidener, 64);
        auto& s = rig.state<StereoWidener::State>();
        s.delay.value = c.delay;
        s.width.value = c.width;
        std::optional<size_t> at;
        // Only block 0, frame 0 carries the impulse. `at` records the absolute frame of the first
        // nonzero right sample, and the search stops there or after 100 blocks.
        for (size_t block = 0; block < 100 && !at; ++block) {
            rig.feedAudio(0, [](size_t) { return 0.3f; },
                          [&](size_t i) { return block == 0 && i == 0 ? 1.0f : 0.0f; });
            rig.run();
            for (size_t i = 0; i < block_size; ++i) {
                // The constant left channel must pass through untouched whatever the delay.
                ASSERT_EQ(rig.out().left[i], 0.3f);
                if (rig.out().right[i] != 0) at = block * block_size + i;
            }
        }
        // If no impulse appears in 100 blocks, `at` stays empty and this comparison fails.
        EXPECT_EQ(at, c.want) << c.delay << " " << c.width << " " << c.rate;
    }
    sample_rate = saved_rate;
}

TEST(StereoWidenerNode, UnconnectedInputLeavesTheRingAlone) {
    NodeRig rig(NodeType::StereoWidener);
    rig.feedAudio(0, 0.5f, 0.5f);
    rig.run();
    auto& s = rig.state<StereoWidener::State>();
    const uint64_t pos = s.write_pos;
    // After the disconnect the next run must neither advance write_pos nor leave anything in
    // either output channel.
    rig.disconnect(0);
    rig.run();
    EXPECT_EQ(s.write_pos, pos);
    EXPECT_EQ(rig.out().left[0], 0);
    EXPECT_EQ(rig.out().right[0], 0);
}

}  // namespace
}  // namespace vt
