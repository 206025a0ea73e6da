/*
 * Tests the biquad filters, the comb and allpass short-delay filters and the three- and eight-band
 * equalisers by driving NodeRigs with constant, sine and impulse signals, then comparing chosen
 * samples, tail peaks or whole output vectors. knobsOf lets one loop set frequency and shape on
 * any of the four biquad types, whose state comes in two layouts. Each test makes fresh rigs and
 * sets knobs or modulation ports before running. The last test runs the same input twice, once
 * marked mono and once not, and compares the outputs bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "nodes/audio/block_run.h"
#include "nodes/audio/filters.h"

namespace vt {
namespace {

using test::Frames;
using test::NodeRig;
using test::runFrames;
using test::SampleRateScope;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The two knobs of a biquad filter, whichever pair the type has.
struct Knobs {
    // References into the rig's state, so writing through them sets the node's own knobs; a Knobs
    // must not outlive its rig.
    ModParam& freq;
    ModParam& shape;
};
Knobs knobsOf(NodeRig& rig) {
    // Lowpass and highpass keep cutoff and resonance in CutoffFilterState; every other type is
    // read as BandFilterState, so only the four biquad types may be passed here.
    const NodeType t = rig.node.node_type;
    if (t == NodeType::LowpassFilter || t == NodeType::HighpassFilter) {
        auto& s = rig.state<CutoffFilterState>();
        return {s.cutoff, s.resonance};
    }
    auto& s = rig.state<BandFilterState>();
    return {s.center_freq, s.bandwidth};
}

TEST(BiquadFilters, ConstantInputSettlesAtTheResponseAtZeroHertz) {
    SampleRateScope rate(44100);
    struct Case {
        NodeType type;
        float freq, shape, want;
    };
    // At 0 Hz, lowpass and bandreject pass a constant at gain 1 and highpass and bandpass block
    // it, whatever frequency and shape are set.
    const Case cases[] = {
        {NodeType::LowpassFilter, 1000, 0.707f, 1},    {NodeType::LowpassFilter, 200, 8, 1},
        {NodeType::LowpassFilter, 20000, 0.1f, 1},     {NodeType::HighpassFilter, 1000, 0.707f, 0},
        {NodeType::HighpassFilter, 50, 3, 0},          {NodeType::BandpassFilter, 1000, 1, 0},
        {NodeType::BandpassFilter, 200, 0.3f, 0},      {NodeType::BandpassFilter, 12000, 4, 0},
        {NodeType::BandrejectFilter, 1000, 1, 1},      {NodeType::BandrejectFilter, 300, 0.2f, 1},
    };
    for (const Case& c : cases) {
        NodeRig rig(c.type, 1024);
        Knobs k = knobsOf(rig);
        k.freq.value = c.freq;
        k.shape.value = c.shape;
        // One second of constant 1 on both channels lets every case settle before its last sample
        // is checked.
        const Frames out = runFrames(rig, 44100, test::constant(1), test::constant(1));
        SCOPED_TRACE(testing::Message() << nodeTypeName(c.type) << " " << c.freq << " " << c.shape);
        EXPECT_NEAR(out.left.back(), c.want, 1e-4f);
        EXPECT_NEAR(out.right.back(), c.want, 1e-4f);
    }
}

// Defaults at 44.1 kHz: the lowpass is 3 dB down at its 1000 Hz cutoff (Q
// 0.707), the one-octave bandpass passes 1000 Hz at unit gain; both channels
// alike.
TEST(BiquadFilters, DefaultsAtOneKilohertz) {
    SampleRateScope rate(44100);
    for (auto [type, gain] : {std::pair{NodeType::LowpassFilter, 0.707f}, {NodeType::BandpassFilter, 1.0f}}) {
        NodeRig rig(type, 1024);
        // Half a second of a 1000 Hz sine; the last 441 frames span ten full cycles, so their peak
        // is the settled amplitude.
        const Frames out = runFrames(rig, 22050, test::sine(1000, 44100));
        EXPECT_NEAR(test::tailPeak(out.left, 441), gain, 0.005f) << nodeTypeName(type);
        EXPECT_EQ(out.left, out.right);
    }
}

// A modulation input at +1 or -1 drives the cutoff to the end of its range;
// the output then equals that of the knob set there.
TEST(BiquadFilters, CutoffModulationReachesTheEndsOfTheRange) {
    SampleRateScope rate(44100);
    // Modulation 0 leaves the default cutoff of 1000 Hz, so the third pair checks that an idle
    // port changes nothing.
    for (auto [mod, cutoff] : {std::pair{1.0f, 20000.0f}, {-1.0f, 20.0f}, {0.0f, 1000.0f}}) {
        NodeRig modulated(NodeType::LowpassFilter), fixed(NodeType::LowpassFilter);
        // Port 1 carries the cutoff modulation; the fixed rig gets the same cutoff through its
        // knob instead.
        modulated.feedControl(1, mod);
        fixed.state<CutoffFilterState>().cutoff.value = cutoff;
        const Frames a = runFrames(modulated, 640, test::sine(3000, 44100));
        const Frames b = runFrames(fixed, 640, test::sine(3000, 44100));
        // Every 37th sample is compared, and last_effective must hold the cutoff the node actually
        // used, within 1e-5 of it relative to its size.
        for (size_t i = 0; i < a.left.size(); i += 37) EXPECT_NEAR(a.left[i], b.left[i], 1e-5f) << mod << " " << i;
        EXPECT_NEAR(modulated.state<CutoffFilterState>().cutoff.last_effective, cutoff, cutoff * 1e-5f);
    }
}

TEST(BiquadFilters, UnconnectedInputGivesZerosAndKeepsTheFilterState) {
    for (NodeType t : {NodeType::LowpassFilter, NodeType::HighpassFilter, NodeType::BandpassFilter,
                       NodeType::BandrejectFilter}) {
        SCOPED_TRACE(nodeTypeName(t));
        NodeRig paused(t), steady(t);
        const Frames first = runFrames(paused, 64, test::sine(700, 44100));
        runFrames(steady, 64, test::sine(700, 44100));
        // disconnect(0) removes the audio input; the stale 9 put in the output shows whether the
        // node rewrites the whole block with zeros.
        paused.disconnect(0);
        paused.out().left[5] = 9;
        paused.run();
        for (size_t i = 0; i < block_size; ++i) {
            ASSERT_EQ(paused.out().left[i], 0.0f);
            ASSERT_EQ(paused.out().right[i], 0.0f);
        }
        // Reconnected, it continues exactly where it stopped.
        const Frames a = runFrames(paused, 128, test::sine(700, 44100), {}, 64);
        const Frames b = runFrames(steady, 128, test::sine(700, 44100), {}, 64);
        EXPECT_EQ(a.left, b.left);
        // A first block that did not end on 0 shows the filters were producing signal, so the
        // equal outputs above are not two runs of silence.
        EXPECT_NE(first.left.back(), 0.0f);
    }
}

// Bad values from a patch or a modulation input never leave a filter stuck
// on NaN, and an out-of-range knob acts as the end of its range.
TEST(BiquadFilters, NonFiniteValuesDoNotStickAndOutOfRangeKnobsAreHeld) {
    SampleRateScope rate(44100);
    struct Case {
        const char* what;
        float freq, shape, mod, input;
    };
    // mod is not read from the case; ports 1 and 2 get NaN only in the NaN modulation case. Each
    // case runs a block of its input, then a block of 0.5 that must be finite throughout.
    const Case cases[] = {
        {"NaN frequency", kNaN, 1, kNaN, 0.5f},     {"infinite frequency", kInf, 1, kNaN, 0.5f},
        {"zero shape", 1000, 0, kNaN, 0.5f},        {"NaN shape", 1000, kNaN, kNaN, 0.5f},
        {"NaN modulation", 1000, 1, kNaN, 0.5f},    {"NaN input", 1000, 1, kNaN, kNaN},
        {"infinite input", 1000, 1, kNaN, kInf},
    };
    for (NodeType t : {NodeType::LowpassFilter, NodeType::HighpassFilter, NodeType::BandpassFilter,
                       NodeType::BandrejectFilter}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << nodeTypeName(t) << ": " << c.what);
            NodeRig rig(t);
            Knobs k = knobsOf(rig);
            k.freq.value = c.freq;
            k.shape.value = c.shape;
            if (std::string(c.what) == "NaN modulation") {
                rig.feedControl(1, kNaN);
                rig.feedControl(2, kNaN);
            }
            runFrames(rig, 64, test::constant(c.input));
            const Frames after = runFrames(rig, 64, test::constant(0.5f));
            for (float v : after.left) ASSERT_TRUE(std::isfinite(v));
        }
    }
    // Out of range: a cutoff of 1e6 filters like the maximum of 20000.
    NodeRig high(NodeType::LowpassFilter), top(NodeType::LowpassFilter);
    high.state<CutoffFilterState>().cutoff.value = 1e6f;
    top.state<CutoffFilterState>().cutoff.value = 20000;
    // Equal outputs show that a cutoff of 1e6 is held to 20000 before the filter uses it.
    EXPECT_EQ(runFrames(high, 64, test::sine(5000, 44100)).left, runFrames(top, 64, test::sine(5000, 44100)).left);
}

// At low sample rates the cutoff range reaches half the sample rate; the
// filter stays stable there.
TEST(BiquadFilters, StayStableWhenTheRangePassesHalfTheSampleRate) {
    // At 22050 Hz, half the sample rate is 11025 Hz; each type gets its largest frequency and
    // shape, and the peak over the last 1024 frames of a unit sine must stay under 2, which an
    // unstable filter would soon exceed.
    SampleRateScope rate(22050);
    for (NodeType t : {NodeType::LowpassFilter, NodeType::HighpassFilter, NodeType::BandpassFilter,
                       NodeType::BandrejectFilter}) {
        NodeRig rig(t, 1024);
        Knobs k = knobsOf(rig);
        k.freq.value = k.freq.max;
        k.shape.value = k.shape.max;
        const Frames out = runFrames(rig, 22050, test::sine(440, 22050));
        EXPECT_LT(test::tailPeak(out.left, 1024), 2.0f) << nodeTypeName(t);
    }
}

// ---- Comb and allpass ------------------------------------------------------------

TEST(ShortDelayFilters, ImpulseResponseRightAfterCreation) {
    SampleRateScope rate(44100);
    struct Case {
        NodeType type;
        std::vector<std::pair<size_t, float>> peaks;
    };
    // The comb repeats the impulse every 441 samples, 10 ms at 44.1 kHz, scaled by 0.7 on each
    // pass: 1, 0.7, 0.49. The allpass gives -0.7 at once and 1.7 at sample 176; every other
    // checked sample must be near 0.
    const Case cases[] = {
        {NodeType::CombFilter, {{0, 1.0f}, {441, 0.7f}, {882, 0.49f}}},
        {NodeType::AllpassFilter, {{0, -0.7f}, {176, 1.7f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nodeTypeName(c.type));
        NodeRig rig(c.type, 256);
        const Frames out = runFrames(rig, 1024, test::impulse());
        for (size_t i = 0; i < out.left.size(); ++i) {
            float want = 0;
            for (auto [at, v] : c.peaks) want = i == at ? v : want;
            // Past frame 882 the comb's further echoes are not listed, so those frames are skipped
            // rather than checked against 0.
            if (want == 0 && c.type == NodeType::CombFilter && i > 882) continue;  // later echoes
            ASSERT_NEAR(out.left[i], want, 0.005f) << i;
            ASSERT_EQ(out.left[i], out.right[i]) << i;
        }
    }
}

// The delay is held at 511 samples, the ring's length less one.
TEST(ShortDelayFilters, LongestDelayIsHeldToTheRing) {
    SampleRateScope rate(48000);
    NodeRig rig(NodeType::AllpassFilter, 256);
    auto& s = rig.state<AllpassFilter::State>();
    s.delay_ms.value = 12;
    // At 48 kHz, 12 ms is 576 samples; setting the smoothed value as well skips the glide, so the
    // impulse arrives at the held 511 and nothing arrives at 576.
    s.smoothed_delay_ms = 12;  // 576 samples before the limit
    const Frames out = runFrames(rig, 768, test::impulse());
    EXPECT_NEAR(out.left[511], 1.7f, 0.01f);
    EXPECT_EQ(out.left[576], 0.0f);
}

TEST(ShortDelayFilters, DelayChangesGlide) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::CombFilter, 1000);
    auto& s = rig.state<CombFilter::State>();
    s.delay_ms.value = 4;
    // The knob moves from its starting 10 ms to 4 ms, and the glide goes forward only as frames
    // are run.
    runFrames(rig, 1000, test::constant(0));
    // One time constant of 1000 frames: 63 % of the way from 10 to 4 ms.
    EXPECT_NEAR(s.smoothed_delay_ms, 10 - 6 * 0.632f, 0.01f);
}

template <class S>
void expectFrozenWhenUnconnected(NodeType t) {
    NodeRig rig(t);
    auto& s = rig.state<S>();
    s.delay_ms.value = 1;
    const float before = s.smoothed_delay_ms;
    rig.out().left[3] = 5;
    rig.run();
    EXPECT_EQ(rig.out().left[3], 0.0f) << nodeTypeName(t);
    EXPECT_EQ(s.smoothed_delay_ms, before) << nodeTypeName(t);
}

TEST(ShortDelayFilters, UnconnectedInputFreezesTheGlide) {
    expectFrozenWhenUnconnected<CombFilter::State>(NodeType::CombFilter);
    expectFrozenWhenUnconnected<AllpassFilter::State>(NodeType::AllpassFilter);
}

TEST(ShortDelayFilters, NonFiniteValuesDoNotStick) {
    for (NodeType t : {NodeType::CombFilter, NodeType::AllpassFilter}) {
        for (float bad : {kNaN, kInf, -kInf}) {
            SCOPED_TRACE(testing::Message() << nodeTypeName(t) << " " << bad);
            NodeRig rig(t, 256);
            // Ports 1 and 2 and the input get the bad value for 256 frames. Both ports are then
            // disconnected and 1024 frames of 0.25 are run; frames from 512 on must be finite,
            // since by then all 512 slots of the ring hold finite input.
            rig.feedControl(1, bad);  // delay modulation
            rig.feedControl(2, bad);
            runFrames(rig, 256, test::constant(bad));
            rig.disconnect(1);
            rig.disconnect(2);
            const Frames after = runFrames(rig, 1024, test::constant(0.25f));
            for (size_t i = 512; i < after.left.size(); ++i) ASSERT_TRUE(std::isfinite(after.left[i])) << i;
        }
    }
}

// ---- Equalisers ----------------------------------------------------------------------

TEST(Equalisers, ConstantInputPassesTheLowBandOnly) {
    SampleRateScope rate(44100);
    struct Case {
        NodeType type;
        float low_gain, want;
    };
    // A constant sits in the lowest band, so the output settles to the low gain: EQ-3's low_gain,
    // or, for EQ-8, every band gain set to the same value.
    for (const Case& c : {Case{NodeType::EQ3, 1, 1}, Case{NodeType::EQ3, 0, 0}, Case{NodeType::EQ3, 2.5f, 2.5f},
                          Case{NodeType::EQ8, 1, 1}, Case{NodeType::EQ8, 0, 0}}) {
        NodeRig rig(c.type, 1024);
        if (c.type == NodeType::EQ3)
            rig.state<EQ3::State>().low_gain.value = c.low_gain;
        else
            for (ModParam& g : rig.state<EQ8::State>().band_gains) g.value = c.low_gain;
        const Frames out = runFrames(rig, 44100, test::constant(1));
        EXPECT_NEAR(out.left.back(), c.want, 1e-3f) << nodeTypeName(c.type) << " " << c.low_gain;
        EXPECT_NEAR(out.right.back(), c.want, 1e-3f);
    }
}

// With the upper bands off, EQ-3 is a lowpass at the low/mid crossover with
// Q = sqrt(2): a gain of sqrt(2) at the crossover, times the low gain.
TEST(Equalisers, Eq3WithUpperBandsOffIsTheLowCrossover) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::EQ3, 1024);
    auto& s = rig.state<EQ3::State>();
    s.mid_gain.value = s.high_gain.value = 0;
    s.low_gain.value = 0.5f;
    // The test expects its 250 Hz sine to sit at the crossover; the peak over the last 2000 frames
    // must be 0.5 × 1.4142 within 0.01.
    const Frames out = runFrames(rig, 44100, test::sine(250, 44100));
    EXPECT_NEAR(test::tailPeak(out.left, 2000), 0.5f * 1.4142f, 0.01f);
}

// Only the first sample of a crossover modulation counts in a block.
TEST(Equalisers, Eq3CrossoverFollowsFrameZero) {
    NodeRig steady(NodeType::EQ3), moving(NodeType::EQ3);
    // Port 4 carries the crossover modulation; the moving rig has 0.25 only at frame 0 and -1
    // after, so equal outputs show the later frames are not read.
    steady.feedControl(4, 0.25f);
    float* m = moving.NodeHarness::feedControl(moving.node, 4);
    for (size_t i = 0; i < block_size; ++i) m[i] = i == 0 ? 0.25f : -1.0f;
    const Frames a = runFrames(steady, 64, test::sine(300, 44100));
    const Frames b = runFrames(moving, 64, test::sine(300, 44100));
    EXPECT_EQ(a.left, b.left);
}

TEST(Equalisers, Eq8SingleBandPassesItsFrequency) {
    SampleRateScope rate(44100);
    NodeRig rig(NodeType::EQ8, 1024);
    auto& s = rig.state<EQ8::State>();
    // Only band 4 is left on, and a 1280 Hz sine must come through it at unit gain over the last
    // 441 frames.
    for (size_t b = 0; b < EQ8::kBands; ++b) s.band_gains[b].value = b == 4 ? 1.0f : 0.0f;
    const Frames out = runFrames(rig, 22050, test::sine(1280, 44100));
    EXPECT_NEAR(test::tailPeak(out.left, 441), 1.0f, 0.01f);
}

TEST(Equalisers, UnconnectedInputGivesZerosAndBadGainsAreHeld) {
    for (NodeType t : {NodeType::EQ3, NodeType::EQ8}) {
        NodeRig rig(t);
        // A stale 3 in the right output must be replaced by 0 when nothing is connected.
        rig.out().right[7] = 3;
        rig.run();
        EXPECT_EQ(rig.out().right[7], 0.0f) << nodeTypeName(t);
    }
    NodeRig eq3(NodeType::EQ3), eq8(NodeType::EQ8);
    // A NaN crossover, an infinite low gain and a NaN band gain, followed by a block of NaN input
    // and then a block of 0.5 whose output must be finite.
    eq3.state<EQ3::State>().low_mid_crossover.value = kNaN;
    eq3.state<EQ3::State>().low_gain.value = kInf;
    eq8.state<EQ8::State>().band_gains[0].value = kNaN;
    for (NodeRig* r : {&eq3, &eq8}) {
        const Frames out = runFrames(*r, 256, test::constant(kNaN));
        const Frames after = runFrames(*r, 256, test::constant(0.5f));
        for (float v : after.left) ASSERT_TRUE(std::isfinite(v)) << nodeTypeName(r->node.node_type);
    }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A mono input (marked right-equals-left) through a biquad filter gives a
// marked output with exactly the samples of the same input unmarked, block
// after block; a modulated cutoff or a stereo input leaves the output unmarked.
TEST(BiquadMonoMark, AMonoInputStaysMonoWithTheSameSamples) {
    struct Case {
        const char* name;
        NodeType type;
        bool modulated;
        bool want_mark;
    };
    const Case cases[] = {
        {"lowpass", NodeType::LowpassFilter, false, true},
        {"bandpass", NodeType::BandpassFilter, false, true},
        {"lowpass, cutoff modulated", NodeType::LowpassFilter, true, false},
    };
    for (const Case& c : cases) {
        std::vector<float> outs[2];
        bool marked[2] = {};
        // Each case runs twice on fresh rigs with the same samples: run 0 marks the input
        // right_is_left and run 1 leaves it unmarked.
        for (int run = 0; run < 2; ++run) {
            NodeRig rig(c.type);
            AudioBuffer& in = rig.feedAudio(0, 0.0f, 0.0f);
            // The modulation ramps from 0 toward 0.1 within each block, so the cutoff changes from
            // frame to frame.
            float* mod = c.modulated ? rig.NodeHarness::feedControl(rig.node, 1) : nullptr;
            for (int block = 0; block < 4; ++block) {
                for (size_t i = 0; i < block_size; ++i) {
                    in.left[i] = in.right[i] = std::sin(0.3f * float(block * block_size + i));
                    if (mod) mod[i] = 0.1f * float(i) / float(block_size);
                }
                in.right_is_left = run == 0;
                rig.run();
                for (size_t i = 0; i < block_size; ++i) {
                    outs[run].push_back(rig.out().left[i]);
                    outs[run].push_back(rig.out().right[i]);
                }
                // marked keeps the output mark from the last of the four blocks.
                marked[run] = rightIsLeft(rig.out());
            }
        }
        EXPECT_EQ(marked[0], c.want_mark) << c.name;
        // The unmarked run must never give a marked output, even though its two input channels are
        // equal.
        EXPECT_FALSE(marked[1]) << c.name;
        ASSERT_EQ(outs[0].size(), outs[1].size());
        // memcmp compares bit patterns, so the marked path must produce exactly the same floats as
        // the unmarked one, not just close values.
        EXPECT_EQ(std::memcmp(outs[0].data(), outs[1].data(), outs[0].size() * sizeof(float)), 0) << c.name;
    }
}

}  // namespace
}  // namespace vt
