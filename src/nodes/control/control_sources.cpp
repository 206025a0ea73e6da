#include "nodes/control/control_sources.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/random.h"

namespace vt {

namespace LFO {

namespace {

uint64_t nextBits(uint64_t (&s)[4]) { return xoshiro256ppStep(s); }

constexpr float kTwoPi = 6.2831855f;

}  // namespace

// The leading zero bits of the draws choose the exponent, so small values keep
// their full 23-bit resolution.
float nextUniform(uint64_t (&rng)[4]) {
    const uint64_t r = nextBits(rng);
    uint32_t z = static_cast<uint32_t>(std::countl_zero(r));
    if (z >= 41) {
        z = 41 + static_cast<uint32_t>(std::countl_zero(nextBits(rng)));
        if (z == 105) z = 105 + static_cast<uint32_t>(std::countl_zero(static_cast<uint32_t>(nextBits(rng)) | 0x7FFu));
    }
    const uint32_t bits = ((126u - z) << 23) | static_cast<uint32_t>(r & 0x7FFFFFu);
    return std::bit_cast<float>(bits);
}

// The phase steps before the value is taken, so frame 0 of a new node already
// sits one step into the cycle.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.frequency, n);
    bindModInput(s.amplitude, n);
    const size_t frames = block_size;
    float f[kMaxBlockSize], amp[kMaxBlockSize];
    finiteValues(s.frequency, f, frames);
    finiteValues(s.amplitude, amp, frames);
    const uint8_t* sync = inputConnected(n, 0) ? gateIn(n, 0) : nullptr;
    const int32_t wave = std::clamp<int32_t>(s.waveform, Sine, SampleHold);
    const float inv_sr = 1.0f / sample_rate;
    float* out = controlOut(n, 0);
    float phase = s.phase;
    float held = s.held;
    uint8_t prev_sync = s.prev_sync;
    for (size_t i = 0; i < frames; ++i) {
        if (sync && risingEdge(prev_sync, sync[i])) phase = 0;
        const bool first_of_cycle = i == 0 && phase == 0.0f;
        float t = f[i] * inv_sr + phase;
        bool wrapped = false;
        if (t >= 1.0f || t < 0.0f) {
            // Negative rates from a patch wrap the same way as positive ones.
            t -= std::floor(t);
            wrapped = true;
        }
        // A non-finite rate would leave the phase NaN for good: restart it.
        phase = (t < 1.0f && t >= 0.0f) ? t : 0.0f;
        float w;
        switch (wave) {
            case Square: w = phase < 0.5f ? 1.0f : -1.0f; break;
            case Saw: w = 2.0f * phase - 1.0f; break;
            case Triangle: w = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase; break;
            case SampleHold:
                if (wrapped || first_of_cycle) held = 2.0f * nextUniform(s.rng) - 1.0f;
                w = held;
                break;
            default: w = std::sin(kTwoPi * phase); break;
        }
        out[i] = amp[i] * w;
    }
    s.phase = phase;
    s.held = held;
    s.prev_sync = prev_sync;
}

}  // namespace LFO

namespace {

// Followers of the input whose output is carried across blocks: an
// unconnected input writes zeros and restarts the output from 0. A value that
// is no longer finite (a NaN or infinity at the input) is not carried on.
template <class State, class Step>
void follow(const Node& n, State& s, ModParam& p, Step step) {
    float* out = controlOut(n, 0);
    const size_t frames = block_size;
    if (!inputConnected(n, 0)) {
        std::fill_n(out, frames, 0.0f);
        s.output = 0;
        return;
    }
    const float* in = controlIn(n, 0);
    float y = s.output;
    if (!p.mod_active) {
        const auto coeff = step.coefficient(steadyValue(p));
        for (size_t i = 0; i < frames; ++i) out[i] = y = step(y, in[i], coeff);
    } else {
        float k[kMaxBlockSize];
        finiteValues(p, k, frames);
        for (size_t i = 0; i < frames; ++i) out[i] = y = step(y, in[i], step.coefficient(k[i]));
    }
    s.output = std::isfinite(y) ? y : 0.0f;
}

}  // namespace

namespace SlewLimiter {

namespace {
// The knob sets a time constant of 2000^k ms (1 ms to 2 s); at 0.001 and below
// the output follows the input exactly (coefficient 1).
struct Step {
    float coefficient(float k) const {
        if (!(k > 0.001f)) return 1.0f;
        const float ms = std::pow(2000.0f, k);
        return 1.0f - std::exp(-1.0f / (ms * 0.001f * sample_rate));
    }
    float operator()(float y, float x, float c) const { return c >= 1.0f ? x : y + (x - y) * c; }
};
}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.knob_value, *node);
    follow(*node, s, s.knob_value, Step{});
}

}  // namespace SlewLimiter

namespace Interpolate {

namespace {
float sign(float d) { return d > 0 ? 1.0f : d < 0 ? -1.0f : 0.0f; }

// The step s = 0.001^rate: a larger rate takes smaller steps. Within one step
// of the target the output lands on it.
template <int32_t M>
struct Step {
    float coefficient(float r) const { return std::pow(0.001f, r); }
    float operator()(float y, float x, float s) const {
        const float d = x - y;
        if (s >= std::fabs(d)) return x;
        if constexpr (M == Smooth) return y + s * d;
        else if constexpr (M == Exponential) return y + sign(d) * std::sqrt(std::fabs(d)) * (std::fabs(d) > 1 ? 2 * s : s);
        else if constexpr (M == Asymptotic) return y + 0.1f * s * d;
        else return y + s * sign(d);
    }
};
}  // namespace

// A mode outside the four (from a patch) works as Linear.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.rate, *node);
    switch (s.mode) {
        case Smooth: follow(*node, s, s.rate, Step<Smooth>{}); break;
        case Exponential: follow(*node, s, s.rate, Step<Exponential>{}); break;
        case Asymptotic: follow(*node, s, s.rate, Step<Asymptotic>{}); break;
        default: follow(*node, s, s.rate, Step<Linear>{}); break;
    }
}

}  // namespace Interpolate

namespace Derivative {

// Units per second: a step of 1 between two frames gives sample_rate for one
// frame.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const float* in = controlIn(*node, 0);
    float* out = controlOut(*node, 0);
    const float sr = sample_rate;
    float prev = s.previous;
    for (size_t i = 0; i < block_size; ++i) {
        out[i] = (in[i] - prev) * sr;
        prev = in[i];
    }
    s.previous = prev;
}

}  // namespace Derivative

namespace RectifierFW {

namespace {
void rectify(const float* in, float* out, size_t n, bool half) {
    if (half)
        for (size_t i = 0; i < n; ++i) out[i] = in[i] > 0.0f ? in[i] : (in[i] == in[i] ? 0.0f : in[i]);
    else
        for (size_t i = 0; i < n; ++i) out[i] = std::fabs(in[i]);
}
}  // namespace

// Audio channels are rectified separately; any other kind is left unwritten.
void process(Node* node) {
    const Node& n = *node;
    const PortKind kind = resolvedKind(n);
    if ((kind != PortKind::Audio && kind != PortKind::Control) || !outputWritable(n, 0, kind)) return;
    const bool half = n.stateAs<State>().mode == Half;
    if (kind == PortKind::Audio) {
        const AudioBuffer& in = audioIn(n, 0);
        AudioBuffer& out = audioOut(n, 0);
        rectify(in.left.data(), out.left.data(), block_size, half);
        rectify(in.right.data(), out.right.data(), block_size, half);
    } else {
        rectify(controlIn(n, 0), controlOut(n, 0), block_size, half);
    }
}

}  // namespace RectifierFW

namespace SampleAndHold {

// The trigger acts by level: while it is high the output follows the signal
// (audio as mono, from its left channel), and the last high frame is held.
// An unconnected trigger follows the global clock.
void process(Node* node) {
    const Node& n = *node;
    const PortKind kind = n.inputs[1].kind;
    if ((kind != PortKind::Audio && kind != PortKind::Control) || !outputWritable(n, 0, kind)) return;
    auto& s = n.stateAs<State>();
    const uint8_t* trig = clockIn(n, 0);
    float held = s.held;
    if (kind == PortKind::Audio) {
        const float* in = audioIn(n, 1).left.data();
        AudioBuffer& out = audioOut(n, 0);
        for (size_t i = 0; i < block_size; ++i) {
            if (gateHigh(trig[i])) held = in[i];
            out.left[i] = out.right[i] = held;
        }
    } else {
        const float* in = controlIn(n, 1);
        float* out = controlOut(n, 0);
        for (size_t i = 0; i < block_size; ++i) {
            if (gateHigh(trig[i])) held = in[i];
            out[i] = held;
        }
    }
    s.held = held;
}

}  // namespace SampleAndHold

namespace ControlConstant {

void process(Node* node) {
    std::fill_n(controlOut(*node, 0), block_size, steadyValue(node->stateAs<State>().value));
}

}  // namespace ControlConstant

namespace ToggleSwitch {

void process(Node* node) {
    std::fill_n(gateOut(*node, 0), block_size, node->stateAs<State>().state.value ? uint8_t{1} : uint8_t{0});
}

}  // namespace ToggleSwitch

namespace Trigger {

// High for the whole of the first block that sees the button on.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t on = s.state.value ? 1 : 0;
    const uint8_t fire = (on && !s.prev_state) ? 1 : 0;
    std::fill_n(gateOut(*node, 0), block_size, fire);
    s.prev_state = on;
}

}  // namespace Trigger

namespace Integer {

// A value from a patch beyond 16 bits is held at the nearest end.
void process(Node* node) {
    std::fill_n(integerOut(*node, 0), integerEntries(), saturate16(node->stateAs<State>().value.value));
}

}  // namespace Integer

}  // namespace vt
