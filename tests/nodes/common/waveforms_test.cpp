#include "nodes/common/waveforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "nodes/common/frequency.h"

namespace vt {
namespace {

// The block sine stands in for std::sin(6.2831855f * p) frame by frame: over
// every phase on a grid of 2^-24 (every float from 0.5 up, and the folds at
// each quarter) it stays within 2e-7 of it.
TEST(SineOfPhase, StaysWithinTwoTenMillionthsOfSinfOverTheWholeCycle) {
    constexpr size_t kSteps = size_t(1) << 24;
    std::vector<float> phases(4096), block(4096);
    float worst = 0, worst_at = 0;
    for (size_t base = 0; base < kSteps; base += phases.size()) {
        for (size_t i = 0; i < phases.size(); ++i) phases[i] = float(base + i) * 0x1p-24f;
        sineBlock(phases.data(), block.data(), phases.size(), 1.0f);
        for (size_t i = 0; i < phases.size(); ++i) {
            const float e = std::fabs(block[i] - std::sin(6.2831855f * phases[i]));
            if (!(e <= worst)) {
                worst = e;
                worst_at = phases[i];
            }
        }
    }
    EXPECT_LE(worst, 2e-7f) << "at phase " << worst_at;
}

// Four frames at a time or one by one, a phase gives the same value, so the
// output does not depend on where a frame falls in the block.
TEST(SineOfPhase, TheBlockAndTheSingleFrameAgree) {
    std::vector<float> phases(1023), block(1023);
    for (size_t i = 0; i < phases.size(); ++i) phases[i] = std::fmod(0.61803398f * float(i), 1.0f);
    sineBlock(phases.data(), block.data(), phases.size(), 0.5f);
    for (size_t i = 0; i < phases.size(); ++i) {
        const float one = 0.5f * sineOfPhase(phases[i]);
        EXPECT_EQ(std::memcmp(&one, &block[i], sizeof one), 0) << i;
    }
}

// The saw four frames at a time gives wave<kSaw> bit for bit, on the rounded
// edges too, for steps from tiny to half a cycle, zero and not a number.
TEST(SawBlock, EqualsTheSawFrameByFrame) {
    std::vector<float> phases(1027), block(1027);
    for (float d : {1e-6f, 0.003f, 0.05f, 0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        for (size_t i = 0; i < phases.size(); ++i) phases[i] = std::fmod(0.0173f * float(i), 1.0f);
        phases[0] = 0.0f;
        phases[1] = 0.99999994f;
        sawBlock(phases.data(), d, block.data(), phases.size());
        for (size_t i = 0; i < phases.size(); ++i) {
            const float one = wave<kSaw>(phases[i], d);
            EXPECT_EQ(std::memcmp(&one, &block[i], sizeof one), 0) << "step " << d << ", frame " << i;
        }
    }
}

// The block's phases equal the frame-by-frame wrap bit for bit, including a
// step that is not a number (the phase starts again from 0) and a step of a
// whole cycle or more.
TEST(BlockPhases, MatchTheFrameByFrameWrap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float start;
        std::vector<float> steps;
    };
    const Case cases[] = {
        {0.0f, {0.3f, 0.3f, 0.3f, 0.3f, 0.999999f, 0.5f}},
        {0.9999999f, {0.9999999f, 1e-9f, 0.0f, 0.25f}},
        {0.2f, {0.1f, nan, 0.1f, 0.4f}},
        {0.5f, {1.0f, 2.75f, -0.3f, 0.2f}},
    };
    for (const Case& c : cases) {
        std::vector<float> got(c.steps.size());
        const float end = blockPhases(c.start, c.steps.data(), got.data(), c.steps.size());
        float phase = c.start;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(std::memcmp(&got[i], &phase, sizeof phase), 0) << "frame " << i;
            phase = wrapPhase(phase + c.steps[i]);
        }
        EXPECT_EQ(std::memcmp(&end, &phase, sizeof phase), 0);
    }
}

}  // namespace
}  // namespace vt
