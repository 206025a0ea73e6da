#include "nodes/audio/filters.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_range.h"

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
        return;
    }
    const AudioBuffer& in = audioIn(node, 0);
    const size_t n = block_size;
    if (!freq.mod_active && !shape.mod_active) {
        m.coefficients = design<K>(heldValue(freq), heldValue(shape));
        runBiquadStereo(m.coefficients, m.left, m.right, in.left.data(), in.right.data(), out.left.data(),
                        out.right.data(), n);
    } else {
        float f[kMaxBlockSize], p[kMaxBlockSize];
        heldEffectiveValues(freq, f, n);
        heldEffectiveValues(shape, p, n);
        for (size_t i = 0; i < n; ++i) {
            m.coefficients = design<K>(f[i], p[i]);
            out.left[i] = biquadStep(m.coefficients, m.left, in.left[i]);
            out.right[i] = biquadStep(m.coefficients, m.right, in.right[i]);
        }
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

void runChannel(const BiquadCoefficients* k, BiquadHistory* h, const float* in, float* out, const float* gl,
                const float* gm, const float* gh, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float low = biquadStep(k[kLow1], h[kLow1], x);
        const float upper = biquadStep(k[kHigh1], h[kHigh1], x);
        const float mid = biquadStep(k[kLow2], h[kLow2], upper);
        const float high = biquadStep(k[kHigh2], h[kHigh2], upper);
        out[i] = gh[i] * high + (gm[i] * mid + gl[i] * low);
    }
    for (size_t j = 0; j < kSections; ++j) settleHistory(h[j]);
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
    runChannel(s.sections, s.left, in.left.data(), out.left.data(), gl, gm, gh, n);
    runChannel(s.sections, s.right, in.right.data(), out.right.data(), gl, gm, gh, n);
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

// The bands in order, each added to the sum times its gain.
void runChannel(const BiquadCoefficients* k, BiquadHistory* h, const float* gains, const float* in, float* out,
                size_t n) {
    float y[kMaxBlockSize];
    runBiquad(k[0], h[0], in, y, n);
    for (size_t i = 0; i < n; ++i) out[i] = gains[0] * y[i];
    for (size_t b = 1; b < kBands; ++b) {
        runBiquad(k[b], h[b], in, y, n);
        for (size_t i = 0; i < n; ++i) out[i] += gains[b] * y[i];
    }
    for (size_t b = 0; b < kBands; ++b) settleHistory(h[b]);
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
    runChannel(s.bands, s.left, gains, in.left.data(), out.left.data(), block_size);
    runChannel(s.bands, s.right, gains, in.right.data(), out.right.data(), block_size);
}

}  // namespace EQ8

}  // namespace vt
