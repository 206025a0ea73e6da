#include "nodes/audio/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace {

// ---- Biquad filters ---------------------------------------------------------------

// The coefficients of one frame from the two knob values.
template <BiquadKind K>
BiquadCoefficients design(float freq, float shape) {
    const BiquadAngle a = biquadAngle(freq);
    if constexpr (K == BiquadKind::Lowpass || K == BiquadKind::Highpass)
        return designBiquad(K, a.c, alphaFromQ(a, shape));
    else
        return designBiquad(K, a.c, alphaFromOctaves(a, freq, shape));
}

// The coefficients follow the knobs frame by frame. While neither knob is
// modulated every frame would compute the same set, so it is computed once.
template <BiquadKind K>
void runBiquadFilter(Node& node, ModParam& freq, ModParam& shape, BiquadFilterMemory& m) {
    bindModInput(freq, node);
    bindModInput(shape, node);
    AudioBuffer& out = audioOut(node, 0);
    if (!inputConnected(node, 0)) {
        clearAudio(out);
        clearRightIsLeft(out);
        return;
    }
    const AudioBuffer& in = audioIn(node, 0);
    const size_t n = block_size;
    float f[kMaxBlockSize], p[kMaxBlockSize];
    // Knobs that hold still over the block (unmodulated, or fed a steady
    // input) give one coefficient set; moving ones a new set only on the
    // frames where a value moved.
    bool steady = !freq.mod_active && !shape.mod_active;
    if (steady) {
        f[0] = heldValue(freq);
        p[0] = heldValue(shape);
    } else {
        heldEffectiveValues(freq, f, n);
        heldEffectiveValues(shape, p, n);
        steady = true;
        for (size_t i = 1; i < n; ++i) steady &= f[i] == f[0] && p[i] == p[0];
    }
    if (steady) {
        if (f[0] != m.designed_freq || p[0] != m.designed_shape || sample_rate != m.designed_rate) {
            m.coefficients = design<K>(f[0], p[0]);
            m.designed_freq = f[0];
            m.designed_shape = p[0];
            m.designed_rate = sample_rate;
        }
        // A mono input through equal memories stays mono: one side is run.
        if (rightIsLeft(in) && std::memcmp(&m.left, &m.right, sizeof m.left) == 0) {
            runBiquad(m.coefficients, m.left, in.left.data(), out.left.data(), n);
            m.right = m.left;
            markRightAsLeft(out, n);
        } else {
            runBiquadStereo(m.coefficients, m.left, m.right, in.left.data(), in.right.data(), out.left.data(),
                            out.right.data(), n);
            clearRightIsLeft(out);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            if (i == 0 || f[i] != f[i - 1] || p[i] != p[i - 1]) m.coefficients = design<K>(f[i], p[i]);
            out.left[i] = biquadStep(m.coefficients, m.left, in.left[i]);
            out.right[i] = biquadStep(m.coefficients, m.right, in.right[i]);
        }
        clearRightIsLeft(out);
        // The set in use is the design of the last frame's values.
        m.designed_freq = f[n - 1];
        m.designed_shape = p[n - 1];
        m.designed_rate = sample_rate;
    }
    settleHistory(m.left);
    settleHistory(m.right);
}

// ---- Comb and allpass ---------------------------------------------------------------

// Delay in whole samples for a glided time in milliseconds, at most the ring
// length less one.
size_t shortDelay(float ms) {
    const float n = (ms * 0.001f) * sample_rate;
    if (!(n > 0)) return 0;  // also NaN
    return n >= float(kShortRing - 1) ? kShortRing - 1 : static_cast<size_t>(n);
}

enum class ShortDelayKind { Comb, Allpass };

template <ShortDelayKind K, class S>
void runShortDelay(Node& node, S& s, ModParam& gain) {
    bindModInput(s.delay_ms, node);
    bindModInput(gain, node);
    AudioBuffer& out = audioOut(node, 0);
    if (!inputConnected(node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(node, 0);
    const size_t n = block_size;
    float g[kMaxBlockSize], t[kMaxBlockSize];
    heldEffectiveValues(gain, g, n);
    heldEffectiveValues(s.delay_ms, t, n);
    size_t wl = s.left.write_pos % kShortRing, wr = s.right.write_pos % kShortRing;
    float gs = s.smoothed_gain, ds = s.smoothed_delay_ms;
    for (size_t i = 0; i < n; ++i) {
        gs = 0.99f * gs + 0.01f * g[i];
        ds = 0.999f * ds + 0.001f * t[i];
        const size_t d = shortDelay(ds);
        const auto step = [&](ShortRing& ring, size_t& w, float x) {
            const size_t r = w >= d ? w - d : w + kShortRing - d;
            float y;
            if constexpr (K == ShortDelayKind::Comb) {
                y = gs * ring.samples[r] + x;
                // A non-finite sample would circulate for ever.
                ring.samples[w] = std::isfinite(y) ? y : 0.0f;
            } else {
                const float delayed = ring.samples[r];
                ring.samples[w] = x;
                y = (delayed - gs * x) + gs * delayed;
            }
            w = w + 1 == kShortRing ? 0 : w + 1;
            return y;
        };
        out.left[i] = step(s.left, wl, in.left[i]);
        out.right[i] = step(s.right, wr, in.right[i]);
    }
    s.left.write_pos = wl;
    s.right.write_pos = wr;
    s.smoothed_gain = gs;
    s.smoothed_delay_ms = ds;
}

}  // namespace

namespace LowpassFilter {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    runBiquadFilter<BiquadKind::Lowpass>(*node, s.cutoff, s.resonance, s.memory);
}
}  // namespace LowpassFilter

namespace HighpassFilter {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    runBiquadFilter<BiquadKind::Highpass>(*node, s.cutoff, s.resonance, s.memory);
}
}  // namespace HighpassFilter

namespace BandpassFilter {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    runBiquadFilter<BiquadKind::Bandpass>(*node, s.center_freq, s.bandwidth, s.memory);
}
}  // namespace BandpassFilter

namespace BandrejectFilter {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    runBiquadFilter<BiquadKind::Notch>(*node, s.center_freq, s.bandwidth, s.memory);
}
}  // namespace BandrejectFilter

namespace CombFilter {
// A feedback comb: the output goes back into the ring.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    runShortDelay<ShortDelayKind::Comb>(*node, s, s.feedback);
}
}  // namespace CombFilter

namespace AllpassFilter {
// The ring holds the plain input, so an impulse gives -g at once and 1 + g
// one delay later, and nothing recirculates.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    runShortDelay<ShortDelayKind::Allpass>(*node, s, s.gain);
}
}  // namespace AllpassFilter

namespace EQ3 {

// Crossover sections with Q = sqrt(2).
constexpr float kCrossoverQ = 1.4142135f;
static_assert(kCrossoverQ + kCrossoverQ == 2.828427f);

namespace {
enum Section { kLow1, kHigh1, kLow2, kHigh2 };

// Section by section over the block, each over both channels side by side;
// the bands are then weighted and summed frame by frame.
void runStereo(State& s, const AudioBuffer& in, AudioBuffer& out, const float* gl, const float* gm, const float* gh,
               size_t n) {
    float low_l[kMaxBlockSize], low_r[kMaxBlockSize], up_l[kMaxBlockSize], up_r[kMaxBlockSize];
    float mid_l[kMaxBlockSize], mid_r[kMaxBlockSize];
    const auto run = [&](Section k, const float* x_l, const float* x_r, float* y_l, float* y_r) {
        runBiquadStereo(s.sections[k], s.left[k], s.right[k], x_l, x_r, y_l, y_r, n);
        settleHistory(s.left[k]);
        settleHistory(s.right[k]);
    };
    run(kLow1, in.left.data(), in.right.data(), low_l, low_r);
    run(kHigh1, in.left.data(), in.right.data(), up_l, up_r);
    run(kLow2, up_l, up_r, mid_l, mid_r);
    // The high band is written where the upper split was; it is not needed
    // after this section.
    run(kHigh2, up_l, up_r, up_l, up_r);
    for (size_t i = 0; i < n; ++i) out.left[i] = gh[i] * up_l[i] + (gm[i] * mid_l[i] + gl[i] * low_l[i]);
    for (size_t i = 0; i < n; ++i) out.right[i] = gh[i] * up_r[i] + (gm[i] * mid_r[i] + gl[i] * low_r[i]);
}
}  // namespace

// The crossovers are read at frame 0 only; the gains at every frame.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    for (ModParam* p : {&s.low_gain, &s.mid_gain, &s.high_gain, &s.low_mid_crossover, &s.mid_high_crossover})
        bindModInput(*p, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    const size_t n = block_size;
    const float f1 = heldEffectiveValue(s.low_mid_crossover, 0);
    const float f2 = heldEffectiveValue(s.mid_high_crossover, 0);
    s.sections[kLow1] = designBiquadQ(BiquadKind::Lowpass, f1, kCrossoverQ);
    s.sections[kHigh1] = designBiquadQ(BiquadKind::Highpass, f1, kCrossoverQ);
    s.sections[kLow2] = designBiquadQ(BiquadKind::Lowpass, f2, kCrossoverQ);
    s.sections[kHigh2] = designBiquadQ(BiquadKind::Highpass, f2, kCrossoverQ);
    float gl[kMaxBlockSize], gm[kMaxBlockSize], gh[kMaxBlockSize];
    heldEffectiveValues(s.low_gain, gl, n);
    heldEffectiveValues(s.mid_gain, gm, n);
    heldEffectiveValues(s.high_gain, gh, n);
    runStereo(s, in, out, gl, gm, gh, n);
}

}  // namespace EQ3

namespace EQ8 {

namespace {
struct Band {
    float freq;
    float q;
    BiquadKind kind;
};
constexpr Band kBandTable[kBands] = {
    {80, 0.7071f, BiquadKind::Lowpass},     {160, 1, BiquadKind::Bandpass},  {320, 1, BiquadKind::Bandpass},
    {640, 1, BiquadKind::Bandpass},         {1280, 1, BiquadKind::Bandpass}, {2560, 1, BiquadKind::Bandpass},
    {5120, 1, BiquadKind::Bandpass},        {10240, 0.7071f, BiquadKind::Highpass},
};

// The bands in order, each added to the sum times its gain; the two
// channels of a band run side by side.
void runBands(State& s, const float* gains, const AudioBuffer& in, AudioBuffer& out, size_t n) {
    float yl[kMaxBlockSize], yr[kMaxBlockSize];
    for (size_t b = 0; b < kBands; ++b) {
        runBiquadStereo(s.bands[b], s.left[b], s.right[b], in.left.data(), in.right.data(), yl, yr, n);
        const float g = gains[b];
        if (b == 0) {
            for (size_t i = 0; i < n; ++i) out.left[i] = g * yl[i];
            for (size_t i = 0; i < n; ++i) out.right[i] = g * yr[i];
        } else {
            for (size_t i = 0; i < n; ++i) out.left[i] += g * yl[i];
            for (size_t i = 0; i < n; ++i) out.right[i] += g * yr[i];
        }
        settleHistory(s.left[b]);
        settleHistory(s.right[b]);
    }
}
}  // namespace

Error setup(Node& node, CreateContext&) {
    auto& s = node.stateAs<State>();
    for (size_t b = 0; b < kBands; ++b)
        s.bands[b] = designBiquadQ(kBandTable[b].kind, kBandTable[b].freq, kBandTable[b].q);
    return Error::None;
}

void process(Node* node) {
    auto& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    float gains[kBands];
    for (size_t b = 0; b < kBands; ++b) gains[b] = heldValue(s.band_gains[b]);
    runBands(s, gains, in, out, block_size);
}

}  // namespace EQ8

}  // namespace vt
