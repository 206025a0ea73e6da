#pragma once
// The four oscillator waveforms over a phase in cycles: sine, and square and
// saw with their edges rounded over one phase step, and triangle. The
// oscillator node types and the synthesizer voices share them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "nodes/common/float4.h"

namespace vt {

// The waveforms by value, as nodes store them.
enum OscWaveform : int32_t { kSine = 0, kSquare = 1, kSaw = 2, kTriangle = 3 };
inline constexpr const char* kOscWaveformNames[] = {"Sine", "Square", "Saw", "Triangle"};

// The rounding of the saw's and square's edges over one phase step d on
// either side of the wrap. Both branches are non-negative: the term is
// subtracted at the wrap as it is, not as an antisymmetric residual.
inline float stepCorrection(float p, float d) {
    if (p < d) {
        const float t = p / d;
        return 0.5f * t * t - t + 0.5f;
    }
    if (p > 1.0f - d) {
        const float t = (p - 1.0f) / d;
        return 0.5f * t * t + t + 0.5f;
    }
    return 0.0f;
}

// sin(2 pi p) for a phase p in [0, 1), within 1.2e-7 of std::sin(6.2831855f * p),
// the frame-by-frame form: the same float argument, folded into -pi/2..pi/2
// with pi split in two so the fold loses nothing, then an odd polynomial
// fitted to sin there. F is float or a vector of floats, so a block runs four
// frames at a time with the same result per frame.
template <class F>
inline F sineOfPhase(F p) {
    constexpr float kPiHi = 3.14159274f;      // pi rounded to float
    constexpr float kPiLo = -8.74227766e-8f;  // pi - kPiHi
    constexpr float kHalfPi = 1.57079637f;
    const F x = 6.2831855f * p;
    const F u = x - kPiHi;  // exact from pi/2 up
    // Past pi/2, sin(x) = -sin(u - kPiLo); past 3 pi/2 that is folded once more
    // by sin(pi - a) = sin(a), where kPiHi - u is exact again.
    const F upper = u - kPiLo;
    const F folded = (kPiHi - u) + 2.0f * kPiLo;
    const F t = x <= kHalfPi ? x : (u > kHalfPi ? -folded : -upper);
    const F t2 = t * t;
    F q = t2 * -2.379471862e-08f + 2.751885599e-06f;
    q = q * t2 + -1.984070287e-04f;
    q = q * t2 + 8.333329265e-03f;
    q = q * t2 + -1.666666654e-01f;
    // t plus the small rest, so the last rounding is half a unit of the result.
    return t + t * (t2 * q);
}


// out[i] = gain * sin(2 pi phases[i]) over a block of phases in [0, 1).
inline void sineBlock(const float* phases, float* out, size_t n, float gain) {
    const size_t whole = n - n % 4;
    for (size_t i = 0; i < whole; i += 4) {
        Float4 p;
        std::memcpy(&p, phases + i, sizeof p);
        const Float4 y = gain * sineOfPhase(p);
        std::memcpy(out + i, &y, sizeof y);
    }
    for (size_t i = whole; i < n; ++i) out[i] = gain * sineOfPhase(phases[i]);
}

// The saw over a block of phases with one step d, four frames at a time: both
// edge roundings are computed and the one that applies is kept, which gives
// the same value as wave<kSaw> frame by frame.
inline void sawBlock(const float* phases, float d, float* out, size_t n) {
    const size_t whole = n - n % 4;
    for (size_t i = 0; i < whole; i += 4) {
        Float4 p;
        std::memcpy(&p, phases + i, sizeof p);
        const Float4 t1 = p / d, t2 = (p - 1.0f) / d;
        const Float4 rise = 0.5f * t1 * t1 - t1 + 0.5f, fall = 0.5f * t2 * t2 + t2 + 0.5f;
        const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
        const Float4 correction = p < d ? rise : (p > 1.0f - d ? fall : zero);
        const Float4 y = 2.0f * p - 1.0f - correction;
        std::memcpy(out + i, &y, sizeof y);
    }
    for (size_t i = whole; i < n; ++i) out[i] = 2.0f * phases[i] - 1.0f - stepCorrection(phases[i], d);
}

// Waveform W at phase p (0 <= p < 1) with phase step d.
template <int W>
inline float wave(float p, float d) {
    if constexpr (W == kSine) {
        return std::sin(6.2831855f * p);
    } else if constexpr (W == kSquare) {
        float q = p + 0.5f;
        q -= std::floor(q);
        return (p < 0.5f ? 1.0f : -1.0f) - stepCorrection(p, d) + stepCorrection(q, d);
    } else if constexpr (W == kSaw) {
        return 2.0f * p - 1.0f - stepCorrection(p, d);
    } else {
        return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    }
}

// Waveform W over a block of phases with one step d (the saw four frames at a
// time), equal frame for frame to wave<W>.
template <int W>
inline void waveBlock(const float* phases, float d, float* out, size_t n) {
    if constexpr (W == kSaw) {
        sawBlock(phases, d, out, n);
    } else {
        for (size_t i = 0; i < n; ++i) out[i] = wave<W>(phases[i], d);
    }
}

// The same with the waveform chosen at run time; a value outside the four
// plays a sine.
inline float waveOf(int32_t w, float p, float d) {
    switch (w) {
        case kSquare: return wave<kSquare>(p, d);
        case kSaw: return wave<kSaw>(p, d);
        case kTriangle: return wave<kTriangle>(p, d);
        default: return wave<kSine>(p, d);
    }
}

// Calls f with the waveform as a compile-time constant, picked once per
// block; a value outside the four plays a sine.
template <class F>
void withWaveform(int32_t waveform, F&& f) {
    switch (waveform) {
        case kSquare: f(std::integral_constant<int, kSquare>{}); break;
        case kSaw: f(std::integral_constant<int, kSaw>{}); break;
        case kTriangle: f(std::integral_constant<int, kTriangle>{}); break;
        default: f(std::integral_constant<int, kSine>{}); break;
    }
}

}  // namespace vt
