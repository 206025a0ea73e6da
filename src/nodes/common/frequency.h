#pragma once
// Pitch inputs of the oscillators: a "Freq" Control value c in 0..1 stands for
// 20 * 1000^c Hz (20 Hz .. 20 kHz); an unconnected input plays 440 Hz. Also
// the phase wrap every phase accumulator shares.
#include <cmath>
#include <cstddef>

#include "engine/globals.h"
#include "engine/node.h"
#include "nodes/common/frame.h"

namespace vt {

constexpr float kUnconnectedFrequency = 440.0f;

// The frequency of a note number: 440 * 2^((n - 69) / 12) Hz.
inline float noteFrequency(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

// c held to 0..1 (NaN counts as 0), then 20 * 1000^c in single precision.
inline float frequencyFromControl(float c) {
    c = c > 0.0f ? c : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    return 20.0f * std::pow(1000.0f, c);
}

// The frequency of every frame of the block from Control input `input`. A
// control value repeated from the previous frame reuses its frequency, so a
// steady input costs one power per block.
inline void frequencies(const Node& node, size_t input, float* hz, size_t frames) {
    if (!inputConnected(node, input)) {
        std::fill_n(hz, frames, kUnconnectedFrequency);
        return;
    }
    const float* c = controlIn(node, input);
    float last_c = c[0];
    float last_f = frequencyFromControl(last_c);
    for (size_t i = 0; i < frames; ++i) {
        if (c[i] != last_c) {
            last_c = c[i];
            last_f = frequencyFromControl(last_c);
        }
        hz[i] = last_f;
    }
}

// Whether Control input `input` holds one value over the block (or is not
// connected), and then its frequency, the one frequencies() gives every frame.
inline bool steadyFrequency(const Node& node, size_t input, size_t frames, float& hz) {
    if (!inputConnected(node, input)) {
        hz = kUnconnectedFrequency;
        return true;
    }
    const float* c = controlIn(node, input);
    for (size_t i = 1; i < frames; ++i)
        if (c[i] != c[0]) return false;
    hz = frequencyFromControl(c[0]);
    return true;
}

// A phase in cycles brought back into [0, 1). A phase that is no longer a
// number (a NaN or infinite step) starts again from 0 instead of staying stuck.
inline float wrapPhase(float p) {
    p -= std::floor(p);
    return p >= 0.0f && p < 1.0f ? p : 0.0f;
}

// A phase in [0, 1) moved by a step in [0, 1): the sum stays below 2, so the
// wrap is one subtraction, exact and equal to wrapPhase. For one float or for
// lanes of floats.
template <class V, class S>
[[gnu::always_inline]] inline V stepPhase(V phase, S step) {
    const V p = phase + step;
    return p >= 1.0f ? p - 1.0f : p;
}

// The phase before each frame of a block, starting from `phase` and moving by
// steps[i] after frame i; answers the phase after the block. While the phase
// and every step lie in [0, 1) the sum stays below 2, so the wrap is one
// subtraction, exact and equal to wrapPhase; any other step takes wrapPhase
// frame by frame.
inline float blockPhases(float phase, const float* steps, float* phases, size_t n) {
    bool plain = phase >= 0.0f && phase < 1.0f;
    for (size_t i = 0; i < n; ++i) plain &= steps[i] >= 0.0f && steps[i] < 1.0f;
    if (plain) {
        for (size_t i = 0; i < n; ++i) {
            phases[i] = phase;
            phase = stepPhase(phase, steps[i]);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            phases[i] = phase;
            phase = wrapPhase(phase + steps[i]);
        }
    }
    return phase;
}

// The same with one step for every frame.
inline float blockPhases(float phase, float step, float* phases, size_t n) {
    if (phase >= 0.0f && phase < 1.0f && step >= 0.0f && step < 1.0f) {
        for (size_t i = 0; i < n; ++i) {
            phases[i] = phase;
            phase = stepPhase(phase, step);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            phases[i] = phase;
            phase = wrapPhase(phase + step);
        }
    }
    return phase;
}

// Two phases, each with one step for every frame, over the same frames: what
// two calls of blockPhases give, with both recursions in one loop so that
// neither waits on the other.
inline void blockPhasePair(float& a, float step_a, float* phases_a, float& b, float step_b, float* phases_b,
                           size_t n) {
    const auto plain = [](float phase, float step) {
        return phase >= 0.0f && phase < 1.0f && step >= 0.0f && step < 1.0f;
    };
    if (!plain(a, step_a) || !plain(b, step_b)) {
        a = blockPhases(a, step_a, phases_a, n);
        b = blockPhases(b, step_b, phases_b, n);
        return;
    }
    float pa = a, pb = b;
    for (size_t i = 0; i < n; ++i) {
        phases_a[i] = pa;
        phases_b[i] = pb;
        pa = stepPhase(pa, step_a);
        pb = stepPhase(pb, step_b);
    }
    a = pa;
    b = pb;
}

}  // namespace vt
