#include "nodes/control/gates.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/param_frames.h"

namespace vt {

namespace {

// The length in frames of a gate of the knob's `duration_ms` moved by a "Mod"
// sample m (9999 ms per unit), at most 10 s and at least 1 ms. NaN from a
// patch or a modulation input leaves the knob's default or value.
int32_t gateFrames(float m, const ModParam& duration_ms) {
    const float knob = orIfNaN(duration_ms.value, duration_ms.default_value);
    const float d = std::min(orIfNaN(m * 9999.0f + knob, knob), 10000.0f);
    return static_cast<int32_t>(sample_rate / 1000.0f * std::max(d, 1.0f));
}

// The "Mod" sample at frame i, 0 while "Mod" is unconnected.
struct ModInput {
    const float* samples;
    bool connected;
    float at(size_t i) const { return connected ? samples[i] : 0.0f; }
};
ModInput modInput(const Node& node) { return {controlIn(node, 1), inputConnected(node, 1)}; }

}  // namespace

namespace GateExtend {

// A trigger while the gate is closed opens it for the full length at once; a
// trigger while it is open forces one low frame and then a fresh full length,
// so what follows sees a new rising edge.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const ModInput mod = modInput(*node);
    const uint8_t* trigger = clockIn(*node, 0);
    uint8_t* out = gateOut(*node, 0);
    int32_t countdown = s.countdown, hold_off = s.hold_off;
    uint8_t prev = s.prev_trigger;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        const bool rising = risingEdge(prev, trigger[i]);
        const int32_t g = rising && countdown > 0 ? 1 : hold_off;
        if (rising) countdown = gateFrames(mod.at(i), s.duration_ms);
        if (g > 0) {
            out[i] = 0;
            hold_off = g - 1;
        } else {
            out[i] = countdown > 0 ? 1 : 0;
            if (countdown > 0) --countdown;
        }
    }
    s.countdown = countdown;
    s.hold_off = hold_off;
    s.prev_trigger = prev;
}

}  // namespace GateExtend

namespace GateLength {

// Each edge yields one full pulse; edges during a pulse queue up and their
// pulses follow without a gap, joining into one longer gate. The length is
// read on the frame a pulse starts.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const ModInput mod = modInput(*node);
    const uint8_t* trigger = clockIn(*node, 0);
    uint8_t* out = gateOut(*node, 0);
    int32_t countdown = s.countdown;
    uint16_t pending = s.pending;
    uint8_t prev = s.prev_trigger;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        if (risingEdge(prev, trigger[i]) && pending < UINT16_MAX) ++pending;
        if (countdown <= 0 && pending > 0) {
            countdown = std::max(gateFrames(mod.at(i), s.duration_ms), 1);
            --pending;
        }
        out[i] = countdown > 0 ? 1 : 0;
        if (countdown > 0) --countdown;
    }
    s.countdown = countdown;
    s.pending = pending;
    s.prev_trigger = prev;
}

}  // namespace GateLength

namespace Counter {

// Up runs 1 .. L-1, 0, 1, ...; Down L-1 .. 0, L-1, ...; UpDown turns at 0 and
// L-1 without repeating them. The limit is read once per block; one that a
// patch brings outside what a count can hold is kept to 1..32767.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.limit, *node);
    const int32_t limit = std::clamp(effectiveValue(s.limit), 1, static_cast<int32_t>(INT16_MAX));
    const uint8_t* clock = clockIn(*node, 0);
    int16_t* out = integerOut(*node, 0);
    int32_t count = s.count;
    uint8_t prev = s.prev_clock;
    bool ascending = s.ascending != 0;
    const int32_t direction = s.direction;
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) {
        if (risingEdge(prev, clock[i])) {
            if (direction == Down) {
                count = count > 0 ? count - 1 : limit - 1;
            } else if (direction == UpDown) {
                if (ascending) {
                    ++count;
                    if (count >= limit - 1) ascending = false;
                } else {
                    if (count < 2) ascending = true;
                    --count;
                }
            } else {
                ++count;
                if (count >= limit) count = 0;
            }
        }
        out[entryOfFrame(i)] = static_cast<int16_t>(count);
    }
    s.count = static_cast<int16_t>(count);
    s.prev_clock = prev;
    s.ascending = ascending ? 1 : 0;
}

}  // namespace Counter

}  // namespace vt
