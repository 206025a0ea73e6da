#include "nodes/audio/oscillators.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/frequency.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/waveforms.h"

namespace vt {

namespace {

constexpr float kTwoPi = 6.2831855f;  // 2 pi as a float

// The oscillators are mono: the right side is a copy of the left, and the
// buffer says so for the nodes downstream.
void copyLeftToRight(AudioBuffer& out) { markRightAsLeft(out, block_size); }

}  // namespace

namespace FMoscillator {

// The phase moves first, by the modulator's sample times the index plus the
// step of f * ratio; the edge rounding uses the plain step. The block's phases
// come first, then the waveform over them.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.fm_index, s.ratio);
    const size_t n = block_size;
    float hz[kMaxBlockSize], index[kMaxBlockSize], ratio[kMaxBlockSize];
    frequencies(*node, 0, hz, n);
    effectiveValues(s.fm_index, index, n);
    effectiveValues(s.ratio, ratio, n);
    const bool fm = inputConnected(*node, 1);
    const float* mod = audioIn(*node, 1).left.data();
    const float inv_sr = 1.0f / sample_rate;
    AudioBuffer& out = audioOut(*node, 0);
    float* y = out.left.data();
    float phases[kMaxBlockSize], d[kMaxBlockSize];
    float phase = s.phase;
    for (size_t i = 0; i < n; ++i) {
        d[i] = hz[i] * ratio[i] * inv_sr;
        const float m = fm ? index[i] * mod[i] : 0.0f;
        phase = wrapPhase(phase + (m + d[i]));
        phases[i] = phase;
    }
    s.phase = phase;
    withWaveform(s.waveform, [&](auto w) {
        constexpr int kWave = decltype(w)::value;
        if constexpr (kWave == kSine) {
            sineBlock(phases, y, n, 0.5f);
        } else {
            for (size_t i = 0; i < n; ++i) y[i] = 0.5f * wave<kWave>(phases[i], d[i]);
        }
    });
    copyLeftToRight(out);
}

}  // namespace FMoscillator

namespace WaveformOsc {

// Each sample is read at the phase before the frame's step, so a sine starts
// at 0. The phases of the block come first; the waveform is then one loop over
// them (the sine four frames at a time). A pitch that holds still over the
// block has one step for every frame.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const size_t n = block_size;
    const float inv_sr = 1.0f / sample_rate;
    AudioBuffer& out = audioOut(*node, 0);
    float* y = out.left.data();
    float phases[kMaxBlockSize], hz[kMaxBlockSize], d[kMaxBlockSize];
    float steady_hz = 0;
    const bool steady = steadyFrequency(*node, 0, n, steady_hz);
    const float steady_step = steady_hz * inv_sr;
    if (steady) {
        s.phase = blockPhases(s.phase, steady_step, phases, n);
    } else {
        frequencies(*node, 0, hz, n);
        for (size_t i = 0; i < n; ++i) d[i] = hz[i] * inv_sr;
        s.phase = blockPhases(s.phase, d, phases, n);
    }
    withWaveform(s.waveform, [&](auto w) {
        constexpr int kWave = decltype(w)::value;
        if constexpr (kWave == kSine) {
            sineBlock(phases, y, n, 0.5f);
        } else if (steady) {
            waveBlock<kWave>(phases, steady_step, y, n);
            for (size_t i = 0; i < n; ++i) y[i] = 0.5f * y[i];
        } else {
            for (size_t i = 0; i < n; ++i) y[i] = 0.5f * wave<kWave>(phases[i], d[i]);
        }
    });
    copyLeftToRight(out);
}

}  // namespace WaveformOsc

namespace AdditiveOsc {

// Partial k sits at k^(spread + 1) times the base frequency: harmonic at
// spread 0, at k^2 f at spread 1. Partials are summed in order 1..16 into each
// frame and the sum is scaled by 0.25. A partial quieter than 0.001 (or not a
// number) is skipped and its phase rests.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.spread);
    const size_t n = block_size;
    float hz[kMaxBlockSize], exponent[kMaxBlockSize];
    frequencies(*node, 0, hz, n);
    const bool modulated = s.spread.mod_active;
    if (modulated) {
        effectiveValues(s.spread, exponent, n);
        for (size_t i = 0; i < n; ++i) exponent[i] += 1.0f;
    }
    const float fixed_exponent = s.spread.value + 1.0f;
    const float inv_sr = 1.0f / sample_rate;
    AudioBuffer& out = audioOut(*node, 0);
    float* y = out.left.data();
    std::fill_n(y, n, 0.0f);
    for (size_t k = 0; k < kPartials; ++k) {
        const float a = s.harmonic_amplitudes[k];
        if (!(a >= 0.001f) || !std::isfinite(a)) continue;
        const float number = static_cast<float>(k + 1);
        float ph = s.partial_phases[k];
        float e = fixed_exponent;
        float multiple = std::pow(number, e);
        for (size_t i = 0; i < n; ++i) {
            // A modulated spread costs a power only when it moves.
            if (modulated && exponent[i] != e) {
                e = exponent[i];
                multiple = std::pow(number, e);
            }
            y[i] += a * std::sin(kTwoPi * ph);
            ph = wrapPhase(ph + multiple * hz[i] * inv_sr);
        }
        s.partial_phases[k] = ph;
    }
    for (size_t i = 0; i < n; ++i) y[i] *= 0.25f;
    copyLeftToRight(out);
}

Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    State& s = node.stateAs<State>();
    s.step_view = s.harmonic_amplitudes;
    return Error::None;
}

}  // namespace AdditiveOsc

}  // namespace vt
