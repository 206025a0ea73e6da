/*
 * Tests the oscillator nodes' pitch, waveform and phase state. Each test builds a NodeRig for one
 * oscillator type, runs one block and compares either output samples or the stored phase with
 * values worked out by hand. The kPhaseOf table reads the base oscillator's phase field for each
 * of five types, so one pitch test covers them all. SampleRate swaps the global sample rate for a
 * scope when a test needs exact steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "nodes/audio/node_rig.h"
#include "nodes/audio/oscillators.h"
#include "nodes/audio/wavetables.h"

namespace vt {
namespace {

using test::NodeRig;

// NaN is itself a test input, so infinity marks an unconnected Freq input instead.
constexpr float kUnconnected = INFINITY;  // "Freq" left unconnected
constexpr double kTwoPi = 6.283185307179586;

// The fractional part, which stays in [0, 1) even for negative x: frac(−0.25) = 0.75.
double frac(double x) { return x - std::floor(x); }

// Holds the sample rate for one test and puts the old one back.
struct SampleRate {
    float saved = sample_rate;
    explicit SampleRate(float r) { sample_rate = r; }
    ~SampleRate() { sample_rate = saved; }
};

// The phase of the oscillator that its base frequency drives, per type.
struct PhaseOf {
    NodeType type;
    std::function<float(NodeRig&)> phase;
};
const PhaseOf kPhaseOf[] = {
    {NodeType::WaveformOsc, [](NodeRig& r) { return r.state<WaveformOsc::State>().phase; }},
    {NodeType::FMoscillator, [](NodeRig& r) { return r.state<FMoscillator::State>().phase; }},
    {NodeType::AdditiveOsc, [](NodeRig& r) { return r.state<AdditiveOsc::State>().partial_phases[0]; }},
    {NodeType::WavetableOsc, [](NodeRig& r) { return r.state<WavetableOsc::State>().phase; }},
    {NodeType::WavetableMorphOsc, [](NodeRig& r) { return r.state<WavetableMorphOsc::State>().phases[0]; }},
};

TEST(OscillatorPitch, FreqControlStandsFor20Times1000PowC) {
    struct Case {
        float control, hz;
    };
    // The control is clamped to [0, 1] and maps to 20 × 1000^c. For c = 0.5 that is 20 × 31.62 =
    // 632.46 Hz; 3 clamps to 20000 Hz, and −1 and NaN both give 20 Hz. An unconnected input plays
    // 440 Hz.
    const Case cases[] = {
        {kUnconnected, 440.0f}, {0.0f, 20.0f},   {0.5f, 632.4555f}, {1.0f, 20000.0f},
        {3.0f, 20000.0f},       {-1.0f, 20.0f},  {NAN, 20.0f},
    };
    for (const PhaseOf& t : kPhaseOf) {
        for (const Case& c : cases) {
            NodeRig rig(t.type, 256);
            if (c.control != kUnconnected) rig.feedControl(0, c.control);
            rig.run();
            // After one block every phase has moved 256 steps of f / sr.
            const double want = frac(256.0 * c.hz / sample_rate);
            EXPECT_NEAR(t.phase(rig), want, 2e-4) << nodeTypeName(t.type) << " control " << c.control;
        }
    }
}

TEST(WaveformOscNode, SineStartsAtZeroAndFollowsTheExactSine) {
    for (float control : {kUnconnected, 0.0f, 0.3f}) {
        NodeRig rig(NodeType::WaveformOsc, 256);
        if (control != kUnconnected) rig.feedControl(0, control);
        rig.run();
        const double f = control == kUnconnected ? 440.0 : 20.0 * std::pow(1000.0, control);
        EXPECT_EQ(rig.out().left[0], 0.0f);
        for (size_t n = 0; n < block_size; ++n) {
            // Frame n uses phase n × f / sr from before that frame's step, so frame 0 is exactly
            // 0; the amplitude is 0.5.
            const double want = 0.5 * std::sin(kTwoPi * f * n / sample_rate);
            ASSERT_NEAR(rig.out().left[n], want, 1e-5) << "frame " << n << " at " << f << " Hz";
            ASSERT_EQ(rig.out().right[n], rig.out().left[n]);
        }
    }
}

TEST(WaveformOscNode, ShapesAtQuarterCycles) {
    // 20 Hz at 1280 Hz: a step of exactly 1/64 cycle, so frame 16k is at
    // phase k/4. The saw and square carry their rounding at the wrap.
    SampleRate rate(1280.0f);
    struct Case {
        int32_t waveform;
        float at0, at16, at32, at48;
    };
    // With a 1/64 step, frames 0, 16, 32 and 48 sit at phases 0, 1/4, 1/2 and 3/4. A waveform
    // value outside the known ones plays a sine.
    const Case cases[] = {
        {kSine, 0.0f, 0.5f, 0.0f, -0.5f},
        {kSquare, 0.25f, 0.5f, -0.25f, -0.5f},
        {kSaw, -0.75f, -0.25f, 0.0f, 0.25f},
        {kTriangle, -0.5f, 0.0f, 0.5f, 0.0f},
        {17, 0.0f, 0.5f, 0.0f, -0.5f},  // unknown: sine
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::WaveformOsc, 64);
        rig.state<WaveformOsc::State>().waveform = c.waveform;
        rig.feedControl(0, 0.0f);
        rig.run();
        const float* y = rig.out().left.data();
        EXPECT_NEAR(y[0], c.at0, 1e-6) << c.waveform;
        EXPECT_NEAR(y[16], c.at16, 1e-6) << c.waveform;
        EXPECT_NEAR(y[32], c.at32, 1e-6) << c.waveform;
        EXPECT_NEAR(y[48], c.at48, 1e-6) << c.waveform;
    }
}

TEST(FMoscillatorNode, AdvancesFirstAndTakesTheModulatorIntoThePhase) {
    struct Case {
        float ratio, index, fm;  // fm: NaN leaves "FM In" unconnected
        double first_phase;      // after frame 0, with d the plain step
    };
    const double d20 = 20.0 / 44100.0;
    // The FM oscillator steps its phase before producing frame 0, so the first sample is at one
    // step, 20 / 44100 at base 20 Hz. An FM input of 0.25 at index 1 adds a quarter cycle, and at
    // index 2 half a cycle. An infinite input makes the phase non-finite, and the phase restarts
    // at 0.
    const Case cases[] = {
        {1.0f, 1.0f, NAN, d20},
        {0.25f, 1.0f, NAN, 0.25 * d20},   // 5 Hz
        {1.0f, 1.0f, 0.25f, d20 + 0.25},  // a full-scale input moves whole cycles
        {1.0f, 2.0f, 0.25f, d20 + 0.5},
        {1.0f, 1.0f, INFINITY, 0.0},      // a phase that is no longer a number restarts
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::FMoscillator, 64);
        auto& s = rig.state<FMoscillator::State>();
        s.ratio.value = c.ratio;
        s.fm_index.value = c.index;
        rig.feedControl(0, 0.0f);
        if (!std::isnan(c.fm)) rig.feedAudio(1, c.fm, 0.0f);
        rig.run();
        EXPECT_NEAR(rig.out().left[0], 0.5 * std::sin(kTwoPi * c.first_phase), 1e-5) << c.ratio << " " << c.fm;
        // The last frame must stay finite too, even after a phase restart.
        EXPECT_TRUE(std::isfinite(rig.out().left[63]));
    }
}

TEST(FMoscillatorNode, ModulationInputsMoveIndexAndRatio) {
    NodeRig rig(NodeType::FMoscillator, 64);
    rig.feedControl(0, 0.0f);
    rig.feedControl(3, 1.0f);  // ratio knob to the top: 16
    rig.run();
    auto& s = rig.state<FMoscillator::State>();
    EXPECT_FLOAT_EQ(s.ratio.last_effective, 16.0f);
    // The ratio of 16 raises the step to 16 × 20 / 44100, and 64 frames of it give the expected
    // phase.
    EXPECT_NEAR(s.phase, frac(64 * 16 * 20.0 / 44100.0), 1e-4);
}

TEST(AdditiveOscNode, QuietPartialsAreSilentAndRest) {
    NodeRig rig(NodeType::AdditiveOsc, 64);
    auto& s = rig.state<AdditiveOsc::State>();
    // All amplitudes at 0.0009, plus one NaN and one negative, must produce nothing. The quiet
    // partials' phases stay where they were: partial 0 stays at 0 and partial 2 at 0.3.
    for (float& a : s.harmonic_amplitudes) a = 0.0009f;
    s.harmonic_amplitudes[3] = NAN;
    s.harmonic_amplitudes[5] = -1.0f;
    s.partial_phases[2] = 0.3f;
    rig.run();
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(rig.out().left[i], 0.0f);
    EXPECT_EQ(s.partial_phases[0], 0.0f);
    EXPECT_EQ(s.partial_phases[2], 0.3f);
}

TEST(AdditiveOscNode, DefaultIsSawLikeWithPeakNear043) {
    NodeRig rig(NodeType::AdditiveOsc, 256);
    float peak = 0;
    for (int b = 0; b < 20; ++b) {
        rig.run();
        for (size_t i = 0; i < block_size; ++i) peak = std::max(peak, std::fabs(rig.out().left[i]));
    }
    EXPECT_NEAR(peak, 0.43f, 0.02f);
}

TEST(AdditiveOscNode, SpreadStretchesPartialK_ToKPowSpreadPlusOne) {
    struct Case {
        float spread, mod;  // mod: NaN leaves the modulation input unconnected
        double multiple_of_3rd;
    };
    // Partial k runs at k^(spread + 1) times the base, so the 3rd partial is at 3 with spread 0
    // and 9 with spread 1. Modulation 0.5 raises the spread to 0.5, giving 3^1.5. The fundamental,
    // k = 1, is unchanged by any spread.
    const Case cases[] = {
        {0, NAN, 3},
        {1, NAN, 9},
        {0, 0.5f, std::pow(3.0, 1.5)},
        {NAN, NAN, 3},  // not a number: back to the default 0
    };
    for (const Case& c : cases) {
        NodeRig rig(NodeType::AdditiveOsc, 64);
        auto& s = rig.state<AdditiveOsc::State>();
        s.spread.value = c.spread;
        if (!std::isnan(c.mod)) rig.feedControl(1, c.mod);
        rig.feedControl(0, 0.0f);
        rig.run();
        EXPECT_NEAR(s.partial_phases[2], frac(64 * c.multiple_of_3rd * 20.0 / 44100.0), 1e-4) << c.spread;
        EXPECT_NEAR(s.partial_phases[0], frac(64 * 20.0 / 44100.0), 1e-4) << c.spread;
    }
}

}  // namespace
}  // namespace vt
