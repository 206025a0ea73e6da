/*
 * Checks the control-source nodes (LFO, slew limiter, interpolator, derivative, rectifier,
 * sample-and-hold, the panel sources and the trigger) by building each through test::NodeHarness,
 * filling its input buffers, running one block at a time and reading its output buffers. Settings
 * written through stateAs before a run are what the node uses in that run, and state fields such
 * as phase or output are read back after it. Tests that need a particular rate put a SampleRate
 * guard first, so the process-wide sample_rate is changed before the rig is built and put back
 * only after the rig is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nodes/common/frame.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/control_sources.h"

namespace vt {
namespace {

// Runs a test at another sample rate and puts the process-wide one back.
struct SampleRate {
    // Default member initializers run before the constructor body, so saved holds the rate in
    // force before this guard changes it.
    float saved = sample_rate;
    explicit SampleRate(float sr) { sample_rate = sr; }
    ~SampleRate() { sample_rate = saved; }
};

// h is declared before n, and members are built in declaration order, so the harness exists when
// make creates the node.
struct LfoRig {
    test::NodeHarness h;
    Node n = h.make(NodeType::LFO);
    LFO::State& s() { return n.stateAs<LFO::State>(); }
    // Copies output 0 into a vector so the caller keeps the values after the next run reuses the
    // buffer.
    std::vector<float> block() {
        test::NodeHarness::run(n);
        const float* out = h.controlOut(n, 0);
        return {out, out + block_size};
    }
};

TEST(LFO, PhaseStepsBeforeTheFirstValue) {
    SampleRate sr(48000);
    LfoRig r;
    r.s().amplitude.value = 0.5f;
    const auto out = r.block();
    // The phase steps before the first value is computed, so frame 0 is the sine of one step
    // rather than sin(0); with the frequency left at its default the step is 1/48000.
    EXPECT_NEAR(out[0], 0.5f * std::sin(2 * M_PI / 48000), 1e-7);
    EXPECT_NEAR(out[9], 0.5f * std::sin(2 * M_PI * 10 / 48000), 1e-6);
}

TEST(LFO, SquareIsHighForTheFirstHalfOfEachCycle) {
    SampleRate sr(6400);  // 10 Hz: 640 frames per cycle, 10 blocks of 64
    LfoRig r;
    r.s().waveform = LFO::Square;
    r.s().frequency.value = 10;
    std::vector<float> all;
    for (int b = 0; b < 10; ++b) {
        const auto out = r.block();
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_EQ(all[0], 1.0f);
    // Frame i shows phase (i + 1) / 640 because the phase steps first: frame 318 is 319/640, still
    // high, while frame 319 is exactly 0.5 and already low.
    EXPECT_EQ(all[318], 1.0f);  // phase 319/640 < 0.5
    EXPECT_EQ(all[319], -1.0f);
    EXPECT_EQ(all[638], -1.0f);
}

TEST(LFO, SampleAndHoldDrawsAtTheFirstFrameAndEveryWrapTheSameForEveryNode) {
    SampleRate sr(6400);
    LfoRig a, b;
    for (LfoRig* r : {&a, &b}) {
        r->s().waveform = LFO::SampleHold;
        // 6400 / 50 = 128 frames per cycle; frame i shows phase (i + 1) / 128, so frames 0..126
        // keep the first draw and frame 127 wraps and draws again.
        r->s().frequency.value = 50;  // a wrap every 128 frames
    }
    std::vector<float> va, vb;
    for (int block = 0; block < 6; ++block) {
        const auto x = a.block();
        const auto y = b.block();
        va.insert(va.end(), x.begin(), x.end());
        vb.insert(vb.end(), y.begin(), y.end());
    }
    // Two nodes in separate harnesses give identical sequences, so every node's generator starts
    // in the same state.
    EXPECT_EQ(va, vb);
    EXPECT_NE(va[0], 0.0f);
    EXPECT_EQ(va[0], va[126]);
    EXPECT_NE(va[127], va[126]);  // the phase wraps at frame 127
    for (float v : va) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
}

// The range is checked on every one of the 20000 draws; the mean within 0.01 of 0.5 is only a
// rough check of uniformity.
TEST(LFO, GeneratorGivesUniformValuesInTheUnitInterval) {
    uint64_t rng[4] = {LFO::kSeed[0], LFO::kSeed[1], LFO::kSeed[2], LFO::kSeed[3]};
    double sum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float u = LFO::nextUniform(rng);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        sum += u;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
}

TEST(LFO, SyncRestartsTheCycle) {
    SampleRate sr(48000);
    LfoRig r;
    r.s().waveform = LFO::Saw;
    // A 1 on the sync gate at frame 20 restarts the cycle in that frame.
    uint8_t* sync = r.h.feedGate(r.n, 0);
    sync[20] = 1;
    const auto out = r.block();
    // After the restart the phase still steps once before output, so the saw (2 * phase - 1) reads
    // one step above its bottom; frame 19 being higher proves it was reset rather than still
    // rising.
    EXPECT_FLOAT_EQ(out[20], 2.0f / 48000 - 1);
    EXPECT_GT(out[19], out[20]);
}

// A NaN rate and an infinite amount must give finite output, and once sane values return the
// stored phase must be back in [0, 1), so a bad block leaves nothing non-finite in state.
TEST(LFO, NonFiniteRateOrAmountNeverSticks) {
    LfoRig r;
    r.s().frequency.value = NAN;
    r.s().amplitude.value = INFINITY;
    for (float v : r.block()) ASSERT_TRUE(std::isfinite(v));
    r.s().frequency.value = 1;
    r.s().amplitude.value = 1;
    for (float v : r.block()) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GE(r.s().phase, 0.0f);
    EXPECT_LT(r.s().phase, 1.0f);
}

TEST(SlewLimiter, FollowsExactlyAtZeroAndSmoothsOtherwise) {
    test::NodeHarness h;
    Node n = h.make(NodeType::SlewLimiter);
    auto& s = n.stateAs<SlewLimiter::State>();
    float* in = h.feedControl(n, 0);
    std::fill_n(in, block_size, 1.0f);
    // With the knob at 0 the first frame already equals the input.
    s.knob_value.value = 0;
    test::NodeHarness::run(n);
    EXPECT_EQ(h.controlOut(n, 0)[0], 1.0f);

    // Resets the stored output so the second run slews up from 0.
    s.output = 0;
    s.knob_value.value = 0.5f;  // about 44.7 ms
    test::NodeHarness::run(n);
    const float* out = h.controlOut(n, 0);
    EXPECT_GT(out[0], 0.0f);
    // After a whole block the output is still below 0.1 but has risen from its first frame.
    EXPECT_LT(out[block_size - 1], 0.1f);
    EXPECT_GT(out[block_size - 1], out[0]);
}

TEST(SlewLimiter, UnconnectedWritesZerosAndRestartsFromZero) {
    test::NodeHarness h;
    Node n = h.make(NodeType::SlewLimiter);
    auto& s = n.stateAs<SlewLimiter::State>();
    // A stale output of 0.8 must be dropped: unconnected, the node writes zeros and resets its
    // stored output, so a later connection starts from 0.
    s.output = 0.8f;
    test::NodeHarness::run(n);
    EXPECT_EQ(h.controlOut(n, 0)[3], 0.0f);
    EXPECT_EQ(s.output, 0.0f);

    // A NaN at the input is not carried into the next block.
    float* in = h.feedControl(n, 0);
    std::fill_n(in, block_size, NAN);
    test::NodeHarness::run(n);
    std::fill_n(in, block_size, 0.25f);
    test::NodeHarness::run(n);
    EXPECT_TRUE(std::isfinite(h.controlOut(n, 0)[block_size - 1]));
}

TEST(Interpolate, StepSizeFollowsTheRate) {
    struct Case {
        float rate;
        int32_t mode;
        // The 1-based frame at which the output first equals 1 exactly; matched within 2 frames.
        size_t frames_to_reach;
    };
    // Linear at rate 1 steps 0.001 per frame; at 0.001 it steps 0.9931 and then snaps.
    for (const Case c : {Case{1, Interpolate::Linear, 1000}, Case{0.001f, Interpolate::Linear, 2}}) {
        test::NodeHarness h;
        Node n = h.make(NodeType::Interpolate);
        auto& s = n.stateAs<Interpolate::State>();
        s.rate.value = c.rate;
        s.mode = c.mode;
        std::fill_n(h.feedControl(n, 0), block_size, 1.0f);
        size_t reached = 0;
        // Stops once the target is reached or after 2000 frames, leaving reached at 0 for never.
        for (size_t frame = 0; reached == 0 && frame < 2000; frame += block_size) {
            test::NodeHarness::run(n);
            for (size_t i = 0; i < block_size; ++i)
                if (h.controlOut(n, 0)[i] == 1.0f) {
                    // Counting from 1 keeps a hit on the very first frame distinct from the 0 that
                    // means never reached.
                    reached = frame + i + 1;
                    break;
                }
        }
        EXPECT_NEAR(static_cast<double>(reached), static_cast<double>(c.frames_to_reach), 2) << c.rate;
    }
}

TEST(Interpolate, EveryModeMovesTowardTheInput) {
    // 42 checks that a mode value far past the others still moves toward the input.
    for (int32_t mode : {0, 1, 2, 3, 42}) {
        test::NodeHarness h;
        Node n = h.make(NodeType::Interpolate);
        auto& s = n.stateAs<Interpolate::State>();
        s.mode = mode;
        s.rate.value = 0.2f;
        std::fill_n(h.feedControl(n, 0), block_size, -3.0f);
        test::NodeHarness::run(n);
        const float* out = h.controlOut(n, 0);
        EXPECT_LT(out[block_size - 1], out[0]) << mode;
        // The last frame is below the first yet not past -3, so within one block no mode
        // overshoots the target.
        EXPECT_GE(out[block_size - 1], -3.0f) << mode;
    }
}

TEST(Derivative, GivesTheSlopePerSecond) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Derivative);
    float* in = h.feedControl(n, 0);
    std::fill_n(in, block_size, 0.0f);
    std::fill(in + 10, in + block_size, 1.0f);
    test::NodeHarness::run(n);
    const float* out = h.controlOut(n, 0);
    EXPECT_EQ(out[9], 0.0f);
    // A step of 1 between frames 9 and 10 gives 1 * sample_rate, the slope per second; flat frames
    // on either side give 0.
    EXPECT_EQ(out[10], sample_rate);
    EXPECT_EQ(out[11], 0.0f);
}

TEST(RectifierFW, FullOrHalfWaveOnAudioAndControl) {
    struct Case {
        int32_t mode;
        PortKind kind;
        float in, want;
    };
    const Case cases[] = {
        {RectifierFW::Full, PortKind::Control, -0.5f, 0.5f}, {RectifierFW::Half, PortKind::Control, -0.5f, 0.0f},
        {RectifierFW::Half, PortKind::Control, 0.3f, 0.3f},  {RectifierFW::Full, PortKind::Audio, -0.25f, 0.25f},
        {RectifierFW::Half, PortKind::Audio, -0.25f, 0.0f},  {5, PortKind::Control, -2.0f, 2.0f},  // unknown: Full
    };
    for (const Case& c : cases) {
        test::NodeHarness h;
        Node n = h.make(NodeType::RectifierFW);
        n.stateAs<RectifierFW::State>().mode = c.mode;
        // resolve fixes the port kind before feeding, which decides whether audio or control
        // buffers carry the signal.
        h.resolve(n, c.kind);
        if (c.kind == PortKind::Audio) {
            AudioBuffer& in = h.feedAudio(n, 0);
            std::fill_n(in.left.data(), block_size, c.in);
            // The right channel gets the negated input, so the check below expects each channel
            // rectified on its own.
            std::fill_n(in.right.data(), block_size, -c.in);
            test::NodeHarness::run(n);
            EXPECT_EQ(h.audioOut(n, 0).left[1], c.want) << c.mode;
            EXPECT_EQ(h.audioOut(n, 0).right[1], c.mode == RectifierFW::Half ? std::max(-c.in, 0.0f) : std::fabs(c.in));
        } else {
            std::fill_n(h.feedControl(n, 0), block_size, c.in);
            test::NodeHarness::run(n);
            EXPECT_EQ(h.controlOut(n, 0)[1], c.want) << c.mode;
        }
    }
}

TEST(SampleAndHold, TracksWhileHighAndHoldsTheLastHighFrame) {
    test::NodeHarness h;
    Node n = h.make(NodeType::SampleAndHold);
    test::NodeHarness::run(n);  // unresolved: writes nothing
    h.resolve(n, PortKind::Control);
    uint8_t* trig = h.feedGate(n, 0);
    float* sig = h.feedControl(n, 1);
    for (size_t i = 0; i < block_size; ++i) sig[i] = float(i);
    // The trigger is high on frames 4..7 only.
    std::fill(trig + 4, trig + 8, uint8_t{1});
    test::NodeHarness::run(n);
    const float* out = h.controlOut(n, 0);
    // Before the first high frame the output is 0; while high it follows the signal, and after the
    // trigger falls it keeps 7, the last high frame's value, to the end of the block.
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[5], 5.0f);
    EXPECT_EQ(out[7], 7.0f);
    EXPECT_EQ(out[block_size - 1], 7.0f);
    std::fill_n(trig, block_size, uint8_t{0});
    test::NodeHarness::run(n);
    // out still points at the node's output buffer, so this reads the first frame of the second
    // block.
    EXPECT_EQ(out[0], 7.0f);  // held across blocks
}

TEST(SampleAndHold, HoldsAudioAsMono) {
    test::NodeHarness h;
    Node n = h.make(NodeType::SampleAndHold);
    h.resolve(n, PortKind::Audio);
    std::fill_n(h.feedGate(n, 0), block_size, uint8_t{1});
    AudioBuffer& sig = h.feedAudio(n, 1);
    std::fill_n(sig.left.data(), block_size, 0.5f);
    std::fill_n(sig.right.data(), block_size, -0.5f);
    test::NodeHarness::run(n);
    EXPECT_EQ(h.audioOut(n, 0).left[2], 0.5f);
    // The right output shows the left input's 0.5, not the -0.5 fed on the right, so one channel
    // is held and written to both sides.
    EXPECT_EQ(h.audioOut(n, 0).right[2], 0.5f);
}

TEST(ManualSources, WriteTheirPanelValue) {
    test::NodeHarness h;
    Node c = h.make(NodeType::ControlConstant);
    c.stateAs<ControlConstant::State>().value.value = 3.5f;  // unclamped
    test::NodeHarness::run(c);
    EXPECT_EQ(h.controlOut(c, 0)[block_size - 1], 3.5f);

    Node i = h.make(NodeType::Integer);
    i.stateAs<Integer::State>().value.value = 127;
    test::NodeHarness::run(i);
    for (size_t k = 0; k < integerEntries(); ++k) ASSERT_EQ(h.integerOut(i, 0)[k], 127);
    i.stateAs<Integer::State>().value.value = 100000;  // from a patch: held to 16 bits
    test::NodeHarness::run(i);
    // 100000 does not fit in int16_t and comes out as its maximum, 32767.
    EXPECT_EQ(h.integerOut(i, 0)[0], 32767);

    Node t = h.make(NodeType::ToggleSwitch);
    t.stateAs<ToggleSwitch::State>().state.value = true;
    test::NodeHarness::run(t);
    EXPECT_EQ(h.gateOut(t, 0)[9], 1);
}

TEST(Trigger, OneBlockOfGatePerPress) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Trigger);
    auto& s = n.stateAs<Trigger::State>();
    // Fetched once before any run; every later check reads through this same pointer.
    const uint8_t* out = h.gateOut(n, 0);
    // A block counts as high only when both its first and last frames are 1.
    auto high = [&] {
        test::NodeHarness::run(n);
        return out[0] == 1 && out[block_size - 1] == 1;
    };
    EXPECT_FALSE(high());
    s.state.value = true;
    EXPECT_TRUE(high());
    // A pulse comes only on a change from off to on: holding the switch on, or turning it off,
    // gives no further pulse.
    EXPECT_FALSE(high());  // held on: no second pulse
    s.state.value = false;
    EXPECT_FALSE(high());
    s.state.value = true;
    EXPECT_TRUE(high());
}

}  // namespace
}  // namespace vt
