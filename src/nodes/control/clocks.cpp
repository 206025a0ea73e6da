#include "nodes/control/clocks.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/param_frames.h"

namespace vt {

namespace Clock {

namespace {
// The knob's tempo moved by a "Mod" sample m (399 BPM per unit), held to
// 1..400. A NaN sample leaves the knob's tempo.
float tempoOf(float m, float bpm) {
    const float t = orIfNaN(m * 399.0f + bpm, bpm);
    return std::max(std::min(t, 400.0f), 1.0f);
}
int16_t wholeTempo(float tempo) { return static_cast<int16_t>(tempo + 0.5f); }
}  // namespace

// Each cycle lasts the smallest whole number of frames not below the period;
// its first frames, while the phase is below one millisecond, are high. A
// change of tempo acts on the next frame. "BPM" carries the tempo in use,
// rounded to a whole number.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const float sr = sample_rate;
    const float pulse = sr / 1000.0f;
    const float bpm = orIfNaN(s.bpm.value, s.bpm.default_value);
    uint8_t* gate = gateOut(*node, 0);
    int16_t* tempo_out = integerOut(*node, 1);
    const size_t n = block_size;
    float phase = s.phase;
    if (!inputConnected(*node, 0)) {
        const float tempo = tempoOf(0, bpm);
        const float period = sr / (tempo / 60.0f);
        for (size_t i = 0; i < n; ++i) {
            gate[i] = phase < pulse ? 1 : 0;
            phase = period > phase + 1.0f ? phase + 1.0f : 0.0f;
        }
        std::fill_n(tempo_out, integerEntries(), wholeTempo(tempo));
    } else {
        const float* mod = controlIn(*node, 0);
        for (size_t i = 0; i < n; ++i) {
            const float tempo = tempoOf(mod[i], bpm);
            const float period = sr / (tempo / 60.0f);
            gate[i] = phase < pulse ? 1 : 0;
            phase = period > phase + 1.0f ? phase + 1.0f : 0.0f;
            tempo_out[entryOfFrame(i)] = wholeTempo(tempo);
        }
    }
    s.phase = phase;
}

}  // namespace Clock

namespace ClockDivider {

namespace {
// The division as a whole count of edges, halves rounded away from zero; at
// least 1, whatever a patch or a modulation input brings.
uint32_t edgesPerPulse(float division) {
    const float r = std::round(division);
    return r >= 1.0f ? static_cast<uint32_t>(std::min(r, 16777216.0f)) : 1u;
}
}  // namespace

// The N-th, 2N-th, ... input pulse passes, closing one frame after the input
// falls.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.division, *node);
    const uint32_t n_edges = edgesPerPulse(orIfNaN(effectiveValue(s.division, 0), s.division.default_value));
    const uint8_t* in = clockIn(*node, 0);
    uint8_t* out = gateOut(*node, 0);
    uint32_t count = static_cast<uint32_t>(std::max(s.count, 0));
    uint8_t prev = s.prev_in, open = s.open;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        const bool high = gateHigh(in[i]);
        if (high && !gateHigh(prev)) {
            if (count + 1 >= n_edges) {
                open = 1;
                count = 0;
            } else {
                ++count;
            }
        }
        out[i] = open;
        if (!high && gateHigh(prev)) open = 0;
        prev = in[i];
    }
    s.count = static_cast<int32_t>(count);
    s.prev_in = prev;
    s.open = open;
}

}  // namespace ClockDivider

namespace ClockMultiplier {

namespace {
// The knob's ratio moved by a "Mod" sample m (15 per unit), held to 1..16.
float ratioOf(float m, float multiplier) {
    const float r = orIfNaN(m * 15.0f + multiplier, multiplier);
    return std::max(std::min(r, 16.0f), 1.0f);
}
}  // namespace

// Measures the input period between rising edges and emits M pulses per
// period, each high for the first half of its sub-period, restarting in step
// at every input edge. Frames before the first edge are not counted, so the
// output stays silent until a second edge has measured a period.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const float multiplier = orIfNaN(s.multiplier.value, s.multiplier.default_value);
    const bool modulated = inputConnected(*node, 1);
    const float fixed_ratio = ratioOf(0, multiplier);
    const float* mod = controlIn(*node, 1);
    const uint8_t* in = clockIn(*node, 0);
    uint8_t* out = gateOut(*node, 0);
    float out_phase = s.out_phase, since_edge = s.since_edge, period = s.period;
    uint8_t prev = s.prev_in;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        if (risingEdge(prev, in[i])) {
            period = since_edge;
            out_phase = 0;
            since_edge = 1;
        } else if (since_edge > 0) {
            since_edge += 1;
        }
        if (!(period > 0)) {
            out[i] = 0;
            continue;
        }
        const float ratio = modulated ? ratioOf(mod[i], multiplier) : fixed_ratio;
        const float sub = period / ratio;
        out_phase += 1;
        out[i] = sub * 0.5f > out_phase ? 1 : 0;
        if (out_phase >= sub) out_phase = 0;
    }
    s.out_phase = out_phase;
    s.since_edge = since_edge;
    s.period = period;
    s.prev_in = prev;
}

}  // namespace ClockMultiplier

namespace ClockQuantize {

// Every trigger edge is remembered and released as one 1-ms pulse at a later
// clock edge, one per clock edge; a clock edge during a pulse restarts it.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const int32_t pulse = static_cast<int32_t>(triggerPulseFrames());
    const bool triggered = inputConnected(*node, 0);
    const uint8_t* trigger = gateIn(*node, 0);
    const uint8_t* clock = clockIn(*node, 1);
    uint8_t* out = gateOut(*node, 0);
    int32_t countdown = s.countdown;
    uint16_t pending = s.pending;
    uint8_t prev_trigger = s.prev_trigger, prev_clock = s.prev_clock;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        if (triggered && risingEdge(prev_trigger, trigger[i]) && pending < UINT16_MAX) ++pending;
        if (risingEdge(prev_clock, clock[i]) && pending > 0) {
            countdown = pulse;
            --pending;
        }
        out[i] = countdown > 0 ? 1 : 0;
        if (countdown > 0) --countdown;
    }
    s.countdown = countdown;
    s.pending = pending;
    s.prev_trigger = triggered ? prev_trigger : 0;
    s.prev_clock = prev_clock;
}

}  // namespace ClockQuantize

}  // namespace vt
