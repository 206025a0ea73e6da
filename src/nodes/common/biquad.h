#pragma once
// One second-order recursive section (a biquad) in direct form I, with the
// lowpass, highpass, bandpass (0 dB peak) and notch designs of the Audio EQ
// Cookbook. Filters, equalisers and synthesizer voices share it.
#include <cmath>
#include <cstddef>

#include "engine/globals.h"

namespace vt {

inline constexpr float kTwoPi = 6.2831855f;

// One coefficient set, already divided by a0.
struct BiquadCoefficients {
    float a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
};

// The memory of one channel of one section.
struct BiquadHistory {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

enum class BiquadKind : unsigned char { Lowpass, Highpass, Bandpass, Notch };

// The frequency in radians per sample and its sine and cosine. Frequencies
// are kept below half the sample rate: at and above it the designs turn
// unstable or divide by a zero sine.
struct BiquadAngle {
    float w, s, c;
};
inline BiquadAngle biquadAngle(float freq) {
    freq = std::fmin(freq, 0.49f * sample_rate);
    const float w = (freq * kTwoPi) / sample_rate;
    return {w, std::sin(w), std::cos(w)};
}

// The bandwidth term from a quality factor.
inline float alphaFromQ(const BiquadAngle& a, float q) { return a.s / (q + q); }

// The bandwidth term from a width in octaves: the width in hertz from f to the
// frequency `octaves` above it, through the Cookbook's bandwidth formula (a
// width of 1 is the Cookbook's one octave).
inline float alphaFromOctaves(const BiquadAngle& a, float freq, float octaves) {
    const float hz = (std::exp2(octaves) - 1.0f) * freq;
    // Held where sinh would overflow, which only a width near half the sample
    // rate reaches.
    const float k = std::fmin(((0.3465736f * hz / freq) * a.w) / a.s, 80.0f);
    return a.s * std::sinh(k);
}

inline BiquadCoefficients designBiquad(BiquadKind kind, float c, float alpha) {
    const float a0 = 1.0f + alpha;
    BiquadCoefficients k;
    k.a1 = (-2.0f * c) / a0;
    k.a2 = (1.0f - alpha) / a0;
    switch (kind) {
        case BiquadKind::Lowpass:
            k.b0 = (1.0f - c) / (2.0f * a0);
            k.b1 = (1.0f - c) / a0;
            k.b2 = k.b0;
            break;
        case BiquadKind::Highpass:
            k.b0 = (1.0f + c) / (2.0f * a0);
            k.b1 = -(1.0f + c) / a0;
            k.b2 = k.b0;
            break;
        case BiquadKind::Bandpass:
            k.b0 = alpha / a0;
            k.b1 = 0.0f;
            k.b2 = -alpha / a0;
            break;
        case BiquadKind::Notch:
            k.b0 = 1.0f / a0;
            k.b1 = k.a1;
            k.b2 = k.b0;
            break;
    }
    return k;
}

// A design from a frequency and a quality factor.
inline BiquadCoefficients designBiquadQ(BiquadKind kind, float freq, float q) {
    const BiquadAngle a = biquadAngle(freq);
    return designBiquad(kind, a.c, alphaFromQ(a, q));
}

// The section's output from its input x, the last two inputs and the last two
// outputs, summed in the one order every biquad here keeps (the bits depend on
// it); for one float or for lanes of floats.
template <class V>
[[gnu::always_inline]] inline V biquadSum(V b0, V b1, V b2, V a1, V a2, V x, V x1, V x2, V y1, V y2) {
    return ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2;
}

// One sample through the section.
inline float biquadStep(const BiquadCoefficients& k, BiquadHistory& h, float x) {
    const float y = biquadSum(k.b0, k.b1, k.b2, k.a1, k.a2, x, h.x1, h.x2, h.y1, h.y2);
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

// A block of one channel through the section with fixed coefficients.
void runBiquad(const BiquadCoefficients& k, BiquadHistory& h, const float* in, float* out, size_t n);

// A block of two channels through one coefficient set, each with its own
// history; the two recursions run side by side.
void runBiquadStereo(const BiquadCoefficients& k, BiquadHistory& left, BiquadHistory& right, const float* in_l,
                     const float* in_r, float* out_l, float* out_r, size_t n);

// A history that a non-finite input has reached would keep the section
// silent-or-NaN for ever; such a history starts again from rest.
inline void settleHistory(BiquadHistory& h) {
    if (!std::isfinite(h.y1) || !std::isfinite(h.y2) || !std::isfinite(h.x1) || !std::isfinite(h.x2)) h = {};
}

}  // namespace vt
