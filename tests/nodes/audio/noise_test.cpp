/*
 * Tests the noise and random nodes against the shared GlobalRandom generator. Reseeding it to the
 * same value before the node runs and again before the test draws lets a test predict each sample.
 * A node that draws one bipolar value per frame must reproduce that sequence exactly. Other tests
 * check range, memory kept across blocks, and behaviour at edges and unconnected inputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/global_buffers.h"
#include "nodes/audio/node_rig.h"
#include "nodes/audio/noise.h"
#include "nodes/common/random.h"

namespace vt {
namespace {

using test::NodeRig;

TEST(NoiseNode, WhiteIsTheSharedSourceOnEveryOutput) {
    // Type 1 is pink and type 2 is brown; 0, 5 and −1 all must play white.
    for (int32_t type : {0, 5, -1}) {  // any value but pink and brown plays white
        NodeRig rig(NodeType::Noise, 64);
        rig.state<Noise::State>().noise_type = type;
        GlobalRandom::seed(1234);
        rig.run();
        GlobalRandom::seed(1234);
        const float* ctrl = rig.controlOut(rig.node, 1);
        // The same draw must appear on left, right and control output 1, so the node draws once
        // per frame and shares that value with every output.
        for (size_t i = 0; i < block_size; ++i) {
            const float w = GlobalRandom::bipolar();
            ASSERT_EQ(rig.out().left[i], w) << type;
            ASSERT_EQ(rig.out().right[i], w);
            ASSERT_EQ(ctrl[i], w);
        }
    }
}

TEST(NoiseNode, ColouredNoiseStaysInRangeAndResumesItsMemory) {
    NodeRig rig(NodeType::Noise, 256);
    auto& s = rig.state<Noise::State>();
    GlobalRandom::seed(99);
    s.noise_type = 2;  // brown
    for (int b = 0; b < 200; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) ASSERT_LE(std::fabs(rig.out().left[i]), 1.0f);
    }
    const float brown = s.brown;
    // After 200 brown blocks stay within [−1, 1], switching to pink must leave the brown
    // integrator's value exactly unchanged.
    s.noise_type = 1;  // pink: the brown integrator rests
    float pink_peak = 0;
    for (int b = 0; b < 20; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) pink_peak = std::max(pink_peak, std::fabs(rig.out().left[i]));
    }
    EXPECT_EQ(s.brown, brown);
    EXPECT_GT(pink_peak, 0.05f);
    EXPECT_LT(pink_peak, 1.0f);
    // Pink is smoother than white: neighbouring samples correlate.
    double corr = 0, energy = 0;
    for (size_t i = 1; i < block_size; ++i) {
        corr += rig.out().left[i] * rig.out().left[i - 1];
        energy += rig.out().left[i] * rig.out().left[i];
    }
    // Compares the lag-1 products with the energy of the last block. Independent white samples
    // would give a value near zero, so above 0.3 shows smoothing.
    EXPECT_GT(corr / energy, 0.3);
}

TEST(PerlinNoiseNode, ZeroAtEveryWholePositionAndBounded) {
    struct Case {
        double time;
        float scale;
        int32_t octaves;
        float persistence;
    };
    // Whole-number times (zero, negative and 1e9) with different scale, octaves and persistence
    // must all start the block at exactly 0.
    const Case cases[] = {
        {0.0, 1, 3, 0.5f}, {3.0, 1, 3, 0.5f}, {2.0, 1.5f, 8, 0.9f}, {-7.0, 1, 1, 0.5f}, {1e9, 1, 8, 0.5f},
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::PerlinNoise, 256);
        auto& s = rig.state<PerlinNoise::State>();
        s.time = c.time;
        s.scale.value = c.scale;
        s.octaves.value = c.octaves;
        s.persistence.value = c.persistence;
        rig.run();
        const float* y = rig.controlOut(rig.node, 0);
        EXPECT_EQ(y[0], 0.0f) << c.time;
    }
    // At full speed and amplitude the output stays within half the amount.
    NodeRig rig(NodeType::PerlinNoise, 256);
    auto& s = rig.state<PerlinNoise::State>();
    s.speed.value = 5;
    s.scale.value = 10;
    s.octaves.value = 8;
    float peak = 0;
    for (int b = 0; b < 100; ++b) {
        rig.run();
        const float* y = rig.controlOut(rig.node, 0);
        for (size_t i = 0; i < block_size; ++i) peak = std::max(peak, std::fabs(y[i]));
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 0.5f);
}

TEST(PerlinNoiseNode, TimeMovesBySpeedPerSecond) {
    NodeRig rig(NodeType::PerlinNoise, 256);
    auto& s = rig.state<PerlinNoise::State>();
    rig.feedControl(0, -1.0f);  // speed modulated to its minimum, 0.01 units/s
    rig.run();
    // One 256-frame block at 44100 Hz and 0.01 units/s moves time by 256 × 0.01 / 44100.
    EXPECT_NEAR(s.time, 256 * 0.01 / 44100.0, 1e-9);
    // A speed that is not a number is put back at its default, 0.2.
    s.time = 0;
    rig.disconnect(0);
    s.speed.value = NAN;
    rig.run();
    EXPECT_NEAR(s.time, 256 * 0.2 / 44100.0, 1e-8);
    // The NaN is replaced by the default and written back into the knob, not just used for this
    // block.
    EXPECT_EQ(s.speed.value, 0.2f);
}

TEST(DiscreteRandomNode, HoldsBetweenRisingEdges) {
    NodeRig rig(NodeType::DiscreteRandom, 64);
    uint8_t* clock = rig.feedGate(rig.node, 0);
    // The output pointer is taken once and read again after later runs, so the test assumes the
    // node's buffer stays in place.
    const float* y = rig.controlOut(rig.node, 0);
    GlobalRandom::seed(7);
    std::fill_n(clock, block_size, 0);
    clock[10] = clock[11] = clock[12] = 1;  // one edge, held three frames
    clock[40] = 1;
    rig.run();
    GlobalRandom::seed(7);
    const float first = GlobalRandom::bipolar(), second = GlobalRandom::bipolar();
    // Before the first edge the output is 0; frames 10–12 count as one edge, so only one value is
    // drawn before frame 40.
    EXPECT_EQ(y[9], 0.0f);
    EXPECT_EQ(y[10], first);
    EXPECT_EQ(y[39], first);
    EXPECT_EQ(y[40], second);
    EXPECT_EQ(y[63], second);

    // An edge at frame 0 counts against the previous block's last frame.
    std::fill_n(clock, block_size, 0);
    clock[63] = 1;
    rig.run();
    const float third = y[63];
    std::fill_n(clock, block_size, 1);
    rig.run();
    // The whole block is high and the previous block ended high, so frame 0 is no edge and keeps
    // the last value.
    EXPECT_EQ(y[0], third);  // still high: no new edge
}

TEST(DiscreteRandomNode, UnconnectedClockFollowsTheGlobalClock) {
    NodeRig rig(NodeType::DiscreteRandom, 64);
    // With no clock connected the node reads globalClockBuffer, which is shared and set here with
    // one edge at frame 5.
    std::fill_n(globalClockBuffer.data(), block_size, 0);
    globalClockBuffer[5] = 1;
    GlobalRandom::seed(3);
    rig.run();
    GlobalRandom::seed(3);
    EXPECT_EQ(rig.controlOut(rig.node, 0)[5], GlobalRandom::bipolar());
}

}  // namespace
}  // namespace vt
