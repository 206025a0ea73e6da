#include "nodes/audio/delays.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/held_frames.h"

namespace vt {

namespace {

// The glide factor as the loop may use it: inside 0..1, so the glided delay
// can neither run away nor ring; not a number gives the usual factor.
float glideFactor(float s) { return std::isnan(s) ? kDelayGlide : std::clamp(s, 0.0f, 1.0f); }

// One channel of an echo: the delay glides towards its target, the tap is
// read, and the input plus the fed-back tap is written.
void runEcho(DelayRing& ring, float& current, const ParamFrames& target, float glide, const ParamFrames& feedback,
             const ParamFrames& mix, const float* in, float* out, size_t n) {
    uint64_t w = ring.startPos();
    const float rest = 1.0f - glide;
    float c = std::isfinite(current) ? current : target[0];
    for (size_t i = 0; i < n; ++i) {
        c = c * glide + target[i] * rest;
        const float x = in[i];
        const float y = ring.tap(w, c);
        ring.write(w, finiteOrZero(feedback[i] * y + x));
        out[i] = y * mix[i] + x * (1.0f - mix[i]);
    }
    ring.write_pos = w;
    current = c;
}

// Both channels of an echo whose delay target (in samples) is `target`.
template <class S>
void runStereoEcho(Node& node, S& s, const ParamFrames& target) {
    const size_t n = block_size;
    ParamFrames feedback, mix;
    bindHeld(feedback, s.feedback, n);
    bindHeld(mix, s.mix, n);
    const float glide = glideFactor(s.smoothing_factor);
    const AudioBuffer& in = audioIn(node, 0);
    AudioBuffer& out = audioOut(node, 0);
    runEcho(s.left, s.current_left, target, glide, feedback, mix, in.left.data(), out.left.data(), n);
    runEcho(s.right, s.current_right, target, glide, feedback, mix, in.right.data(), out.right.data(), n);
    s.target_left = s.target_right = target[n - 1];
}

// An echo's memory: the rings, and glided delays that start at half a second
// so a node at the default time starts without a glide.
template <class S>
Error setupEcho(Node& node, CreateContext& ctx, uint64_t length) {
    auto& s = node.stateAs<S>();
    if (Error e = takeRings(s.memory, ctx, length, {&s.left, &s.right}); !ok(e)) return e;
    s.current_left = s.current_right = s.target_left = s.target_right = 0.5f * sample_rate;
    return Error::None;
}

template <class S>
void releaseRings(Node* node) {
    auto& s = node->stateAs<S>();
    giveBack(s.memory);
}

}  // namespace

namespace Delay {

Error setup(Node& node, CreateContext& ctx) { return setupEcho<State>(node, ctx, kRingLength); }
void release(Node* node) { releaseRings<State>(node); }

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.delay_time, *node);
    bindModInput(s.feedback, *node);
    bindModInput(s.mix, *node);
    if (!inputConnected(*node, 0)) {
        clearAudio(audioOut(*node, 0));
        return;
    }
    const size_t n = block_size;
    ParamFrames target;
    const float rate = sample_rate;
    target.bind(s.delay_time, n, [&s, rate](float t) { return heldToRange(s.delay_time, t) * rate; });
    runStereoEcho(*node, s, target);
}

}  // namespace Delay

namespace DelaySynced {

float divisionBeats(int32_t division) {
    static constexpr float kBeats[] = {
        4.0f, 2.0f, 2.0f * 1.5f, 2.0f * 0.6666667f, 1.0f, 1.5f, 0.6666667f,
        0.5f, 0.5f * 1.5f, 0.5f * 0.6666667f, 0.25f, 0.25f * 1.5f, 0.25f * 0.6666667f,
    };
    constexpr int32_t last = static_cast<int32_t>(std::size(kBeats)) - 1;
    return kBeats[std::clamp(division, 0, last)];
}

Error setup(Node& node, CreateContext& ctx) { return setupEcho<State>(node, ctx, kRingLength); }
void release(Node* node) { releaseRings<State>(node); }

// The tempo and division are read once per block. A tempo that is not a
// positive number (it should never be one) leaves the delay where it was.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.feedback, *node);
    bindModInput(s.mix, *node);
    if (!inputConnected(*node, 0)) {
        clearAudio(audioOut(*node, 0));
        return;
    }
    const float bpm = globalBpm.load(std::memory_order_relaxed);
    ParamFrames target;
    target.one = s.target_left;
    if (bpm > 0 && std::isfinite(bpm)) target.one = (60.0f / bpm) * divisionBeats(s.division) * sample_rate;
    runStereoEcho(*node, s, target);
}

}  // namespace DelaySynced

namespace DelayLine {

Error setup(Node& node, CreateContext& ctx) {
    auto& s = node.stateAs<State>();
    return takeRings(s.memory, ctx, kRingLength, {&s.first, &s.second});
}
void release(Node* node) { releaseRings<State>(node); }

namespace {
// A Control signal, or one channel of Audio, through a ring.
void delayChannel(DelayRing& ring, const ParamFrames& delay, const float* in, float* out, size_t n) {
    uint64_t w = ring.startPos();
    for (size_t i = 0; i < n; ++i) {
        const float y = ring.tap(w, delay[i]);
        ring.write(w, in[i]);
        out[i] = y;
    }
    ring.write_pos = w;
}
}  // namespace

// The input's kind decides what goes through; kinds other than Audio,
// Control and Gate pass nothing and leave the output as it was. Without an
// input the output is silent (low gates, zero control) while the ring keeps
// what it holds. The delay follows the knob without a glide.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.delay_time, *node);
    if (!inputConnected(*node, 0)) {
        const Port& out = node->outputs[0];
        if (out.buffer >= kFirstPoolIndex) clearPoolBuffer(*node->pool, out.kind, out.buffer);
        return;
    }
    const PortKind kind = node->inputs[0].kind;
    if (!outputWritable(*node, 0, kind)) return;
    const size_t n = block_size;
    const float rate = sample_rate;
    ParamFrames delay;
    delay.bind(s.delay_time, n, [&s, rate](float t) { return heldToRange(s.delay_time, t) * rate; });
    switch (kind) {
        case PortKind::Gate: {
            const uint8_t* in = gateIn(*node, 0);
            uint8_t* out = gateOut(*node, 0);
            uint64_t w = s.first.startPos();
            for (size_t i = 0; i < n; ++i) {
                const float y = s.first.tap(w, delay[i]);
                s.first.write(w, in[i] ? 1.0f : 0.0f);
                out[i] = y > 0.5f ? 1 : 0;
            }
            s.first.write_pos = w;
            break;
        }
        case PortKind::Control: delayChannel(s.first, delay, controlIn(*node, 0), controlOut(*node, 0), n); break;
        case PortKind::Audio: {
            const AudioBuffer& in = audioIn(*node, 0);
            AudioBuffer& out = audioOut(*node, 0);
            delayChannel(s.first, delay, in.left.data(), out.left.data(), n);
            delayChannel(s.second, delay, in.right.data(), out.right.data(), n);
            break;
        }
        default: break;
    }
}

}  // namespace DelayLine

}  // namespace vt
