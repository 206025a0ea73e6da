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

// A phase in cycles brought back into [0, 1). A phase that is no longer a
// number (a NaN or infinite step) starts again from 0 instead of staying stuck.
inline float wrapPhase(float p) {
    p -= std::floor(p);
    return p >= 0.0f && p < 1.0f ? p : 0.0f;
}

}  // namespace vt
