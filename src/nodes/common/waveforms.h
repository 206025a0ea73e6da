#pragma once
// The four oscillator waveforms over a phase in cycles: sine, and square and
// saw with their edges rounded over one phase step, and triangle. The
// oscillator node types and the synthesizer voices share them.
#include <cmath>
#include <cstdint>
#include <type_traits>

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
