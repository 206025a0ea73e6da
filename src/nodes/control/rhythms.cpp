#include "nodes/control/rhythms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/random.h"

namespace vt {

namespace {

// A time in seconds as whole frames at the current rate (in single precision,
// so 0.01 s at 1 kHz is 10 frames), at least one frame so a countdown always
// moves on. The seconds are finite here: the knobs are held to their ranges.
uint32_t framesOf(float seconds) {
    const float f = std::trunc(std::max(seconds, 0.001f) * sample_rate);
    return f >= 1.0f ? static_cast<uint32_t>(std::min(f, 4.0e9f)) : 1u;
}

}  // namespace

namespace RandomTrigger {

// Each rise of "Trigger" draws once: the gate goes to A with the chance
// `probability` percent, otherwise to B, and stays there until it falls.
// Nothing is written while "Trigger" has no cable.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.probability, *node);
    if (!inputConnected(*node, 0)) return;
    const uint8_t* in = gateIn(*node, 0);
    uint8_t* out_a = gateOut(*node, 0);
    uint8_t* out_b = gateOut(*node, 1);
    uint8_t prev = s.prev_trigger, a = s.out_a, b = s.out_b;
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t x = in[i];
        if (gateHigh(x) && !gateHigh(prev)) {
            const float p = heldEffectiveValue(s.probability, i);
            a = p > 100.0f * GlobalRandom::fraction() ? 1 : 0;
            b = a ? 0 : 1;
        } else if (!gateHigh(x) && gateHigh(prev)) {
            a = b = 0;
        }
        out_a[i] = a;
        out_b[i] = b;
        prev = x;
    }
    s.prev_trigger = prev;
    s.out_a = a;
    s.out_b = b;
}

}  // namespace RandomTrigger

namespace RandomClock {

// The first trigger comes 0.1 to 1 s after the node is made.
Error setup(Node& node, CreateContext&) {
    node.stateAs<State>().countdown = framesOf(0.1f + 0.9f * GlobalRandom::fraction());
    return Error::None;
}

// At each trigger the output goes high for the gate length and the next
// interval is drawn between min and max (a max below min gives min). A gate
// longer than the next interval merges with the next trigger.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.min_time, *node);
    bindModInput(s.max_time, *node);
    bindModInput(s.gate_length, *node);
    const float lo = std::max(heldEffectiveValue(s.min_time, 0), 0.001f);
    const float hi = std::max(heldEffectiveValue(s.max_time, 0), lo);
    const uint32_t gate_frames = framesOf(heldEffectiveValue(s.gate_length, 0));
    uint8_t* out = gateOut(*node, 0);
    uint32_t countdown = s.countdown, remaining = s.gate_remaining;
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        if (countdown == 0) {
            remaining = gate_frames;
            countdown = framesOf(lo + (hi - lo) * GlobalRandom::fraction());
        }
        out[i] = remaining != 0 ? 1 : 0;
        if (remaining != 0) --remaining;
        --countdown;
    }
    s.countdown = countdown;
    s.gate_remaining = remaining;
}

}  // namespace RandomClock

namespace RhythmMutator {

// Trigger rises queue up; each clock rise releases at most one and judges it:
// it fires with a chance that grows with density and wobbles with chaos, a
// fired beat may carry an accent and, when the measured clock period leaves
// room, a ratchet half a period later. Unconnected inputs follow the global
// clock.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* trigger = clockIn(*node, 0);
    const uint8_t* clock = clockIn(*node, 1);
    bindModInput(s.density, *node);
    bindModInput(s.chaos, *node);
    uint8_t* out = gateOut(*node, 0);
    uint8_t* accent = gateOut(*node, 1);
    const int32_t pulse = std::max<int32_t>(static_cast<int32_t>(sample_rate / 1000.0f), 1);

    int32_t out_remaining = s.out_remaining, accent_remaining = s.accent_remaining;
    int32_t ratchet = s.ratchet_countdown, since = std::max(s.since_clock, 0);
    uint32_t period = s.clock_period;
    uint16_t pending = s.pending;
    uint8_t prev_trigger = s.prev_trigger, prev_clock = s.prev_clock;
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        const int32_t r = ratchet;
        if (risingEdge(prev_trigger, trigger[i]) && pending < UINT16_MAX) ++pending;
        bool judged = false;
        if (risingEdge(prev_clock, clock[i])) {
            if (since != 0) period = static_cast<uint32_t>(since);
            if (pending != 0) {
                --pending;
                judged = true;
                const float d = std::clamp(heldEffectiveValue(s.density, i), 0.0f, 1.0f);
                const float c = std::clamp(heldEffectiveValue(s.chaos, i), 0.0f, 1.0f);
                const float u1 = GlobalRandom::fraction();
                const float u2 = GlobalRandom::fraction();
                const float fire = std::clamp(0.1f + 0.9f * d + (2.0f * u1 - 1.0f) * 0.35f * c, 0.0f, 1.0f);
                if (u2 < fire) {
                    const float u3 = GlobalRandom::fraction();
                    const float u4 = GlobalRandom::fraction();
                    const float accent_chance = std::clamp(0.75f * c + 0.08f + 0.1f * (1.0f - d), 0.0f, 1.0f);
                    const float ratchet_chance = std::clamp(0.45f * c, 0.0f, 1.0f);
                    out_remaining = pulse;
                    if (u3 < accent_chance) accent_remaining = pulse;
                    const bool room = period > 3u * static_cast<uint32_t>(pulse);
                    ratchet = u4 < ratchet_chance && room ? static_cast<int32_t>(period / 2) - 1 : -1;
                } else {
                    ratchet = -1;  // a beat that does not fire drops a waiting ratchet
                }
            }
            since = 0;
        }
        if (!judged) {
            if (r == 0) out_remaining = pulse;
            if (ratchet >= 0) --ratchet;
        }
        out[i] = out_remaining > 0 ? 1 : 0;
        accent[i] = accent_remaining > 0 ? 1 : 0;
        if (out_remaining > 0) --out_remaining;
        if (accent_remaining > 0) --accent_remaining;
        if (since < INT32_MAX) ++since;
    }
    s.out_remaining = out_remaining;
    s.accent_remaining = accent_remaining;
    s.ratchet_countdown = ratchet;
    s.since_clock = since;
    s.clock_period = period;
    s.pending = pending;
    s.prev_trigger = prev_trigger;
    s.prev_clock = prev_clock;
}

}  // namespace RhythmMutator

namespace Humanizer {

// The gate runs through a delay line; each rise draws the delay (0 to amount
// x 50 ms) for what follows it, so a gate keeps its length unless the next
// rise changes the delay while it is still coming out. Nothing is written
// while "In" has no cable.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.amount, *node);
    if (!inputConnected(*node, 0)) return;
    const uint8_t* in = gateIn(*node, 0);
    uint8_t* out = gateOut(*node, 0);
    const float most = std::trunc(heldEffectiveValue(s.amount, 0) * 0.05f * sample_rate);
    const uint64_t h = most > 0 ? static_cast<uint64_t>(most) : 0;
    constexpr uint64_t kMask = kLine - 1;
    uint64_t pos = s.write_pos & kMask, delay = s.delay;
    uint8_t prev = s.prev_input;
    uint8_t* ring = s.ring.data();
    const size_t frames = block_size;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t x = in[i];
        if (gateHigh(x) && !gateHigh(prev))
            delay = h == 0 ? 0 : static_cast<uint64_t>(GlobalRandom::fraction() * float(h + 1));
        prev = x;
        ring[pos] = x;
        out[i] = ring[(pos - delay) & kMask];
        pos = (pos + 1) & kMask;
    }
    s.write_pos = pos;
    s.delay = delay;
    s.prev_input = prev;
}

}  // namespace Humanizer

}  // namespace vt
