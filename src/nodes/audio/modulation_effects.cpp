/*
 * Runs the Chorus and Flanger nodes one block at a time. setup takes two delay rings of
 * kRingLength from the node's SampleMemory, release gives that memory back, and process needs the
 * rings setup took. Each process binds its modulation inputs and silences the output when nothing
 * feeds input 0. Otherwise it reads held per-frame parameter values, then taps and writes each
 * ring frame by frame from a local cursor that is stored into write_pos at the end of the block.
 */
#include "nodes/audio/modulation_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/held_frames.h"

namespace vt {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
}  // namespace

namespace Chorus {

Error setup(Node& node, CreateContext& ctx) {
    auto& s = node.stateAs<State>();
    return takeRings(s.memory, ctx, kRingLength, {&s.left, &s.right});
}
void release(Node* node) { giveBack(node->stateAs<State>().memory); }

namespace {

struct Frames {
    ParamFrames rate, depth, delay, feedback, mix, width;
};

// One channel: two voices read the line at delays swinging around the base
// delay, and their average with the input is written back with feedback.
// `spread` turns the width into an angle added to every voice (0 on the left).
void runChannel(DelayRing& ring, Voice (&voices)[2], const Frames& f, float spread, const float* in, float* out,
                size_t n) {
    const float rate = sample_rate;
    // Each tap reads before this frame's write, so delays count back over samples already stored;
    // w goes back into write_pos after the loop.
    uint64_t w = ring.startPos();
    for (size_t i = 0; i < n; ++i) {
        // Delay in samples: 8 ms at 48 kHz is 384, and depth 0.5 swings 192 * sin, so reads span
        // 192 to 576.
        const float base = f.delay[i] * 0.001f * rate;
        const float step = (f.rate[i] / rate) * kTwoPi;
        const float swing = base * 0.5f * f.depth[i];
        const float shift = spread * f.width[i];
        float sum = in[i];
        for (Voice& v : voices) {
            // theta uses the phase before this frame's step; offsets of 1/3 and 2/3 cycle put the
            // two voices 120 degrees apart.
            const float theta = v.phase + kTwoPi * v.offset + shift;
            v.phase += step;
            if (v.phase > kTwoPi) v.phase -= kTwoPi;
            sum += ring.tap(w, base + swing * std::sin(theta));
        }
        // The input and both voices weigh a third each; finiteOrZero below keeps a NaN or infinity
        // from being stored in the ring and recirculating.
        const float wet = sum / 3.0f;
        ring.write(w, finiteOrZero(f.feedback[i] * wet + in[i]));
        out[i] = wet * f.mix[i] + in[i] * (1.0f - f.mix[i]);
    }
    ring.write_pos = w;
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    ModParam* knobs[] = {&s.rate, &s.depth, &s.delay, &s.feedback, &s.mix, &s.stereo_width};
    for (ModParam* p : knobs) bindModInput(*p, *node);
    AudioBuffer& out = audioOut(*node, 0);
    // Returning early leaves the rings, voice phases and write positions untouched, so they resume
    // where they stopped once input returns.
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const size_t n = block_size;
    Frames f;
    bindHeld(f.rate, s.rate, n);
    bindHeld(f.depth, s.depth, n);
    bindHeld(f.delay, s.delay, n);
    bindHeld(f.feedback, s.feedback, n);
    bindHeld(f.mix, s.mix, n);
    bindHeld(f.width, s.stereo_width, n);
    const AudioBuffer& in = audioIn(*node, 0);
    runChannel(s.left, s.left_voices, f, 0.0f, in.left.data(), out.left.data(), n);
    // The right channel gets a spread of pi, so a width of 0.7 turns its voices 0.7 pi radians
    // from the left's; width 0 runs the same sweep on both sides.
    runChannel(s.right, s.right_voices, f, kPi, in.right.data(), out.right.data(), n);
}

}  // namespace Chorus

namespace Flanger {

Error setup(Node& node, CreateContext& ctx) {
    auto& s = node.stateAs<State>();
    return takeRings(s.memory, ctx, kRingLength, {&s.left, &s.right});
}
void release(Node* node) { giveBack(node->stateAs<State>().memory); }

// One LFO drives both channels; the right one reads it shifted by half the
// stereo width, which is taken once per block at frame 0. The feedback path
// takes the previous frame's tap.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    ModParam* knobs[] = {&s.rate, &s.depth, &s.feedback, &s.delay_offset, &s.stereo_width, &s.mix};
    for (ModParam* p : knobs) bindModInput(*p, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const size_t n = block_size;
    const float rate = sample_rate;
    ParamFrames lfo_rate, depth, feedback, offset, mix;
    bindHeld(lfo_rate, s.rate, n);
    bindHeld(depth, s.depth, n);
    bindHeld(feedback, s.feedback, n);
    bindHeld(offset, s.delay_offset, n);
    bindHeld(mix, s.mix, n);
    const float width_offset = 0.5f * heldEffectiveValue(s.stereo_width, 0);
    // Any flanger_type other than 1 or 2 plays as Classic.
    const bool through_zero = s.flanger_type == ThroughZero;
    const float sign = s.flanger_type == Negative ? -1.0f : 1.0f;
    const AudioBuffer& in = audioIn(*node, 0);
    uint64_t wl = s.left.startPos(), wr = s.right.startPos();
    // A stored phase outside 0..1, NaN included, restarts at 0.
    float phase = s.phase >= 0.0f && s.phase < 1.0f ? s.phase : 0.0f;
    float last_l = s.last_left, last_r = s.last_right;
    for (size_t i = 0; i < n; ++i) {
        phase += lfo_rate[i] / rate;
        if (phase >= 1.0f) phase -= 1.0f;
        float right_phase = phase + width_offset;
        if (right_phase >= 1.0f) right_phase -= 1.0f;
        const float sl = std::sin(kTwoPi * phase);
        const float sr = std::sin(kTwoPi * right_phase);
        const float base = offset[i] * 0.001f * rate;
        // Caps the sweep so a read never reaches 0 or passes 20 ms: at 48 kHz and 1 ms, base is 48
        // and range min(45.6, 912) = 45.6; at 10 ms, range 456 keeps the longest read at 936 of
        // 960 samples.
        const float range = std::min(0.95f * base, (20.0f - offset[i]) * 0.001f * rate);
        const float sweep = range * depth[i];
        const float g = sign * feedback[i];
        // Classic maps the sine to 0..1 so the delay only grows from base; through-zero keeps
        // -1..1, so at depth 1 the delay dips to 0.05 of base.
        const float ml = through_zero ? sl : 0.5f * sl + 0.5f;
        const float mr = through_zero ? sr : 0.5f * sr + 0.5f;
        const float yl = s.left.tap(wl, base + sweep * ml);
        s.left.write(wl, finiteOrZero(in.left[i] + g * last_l));
        const float yr = s.right.tap(wr, base + sweep * mr);
        s.right.write(wr, finiteOrZero(in.right[i] + g * last_r));
        last_l = yl;
        last_r = yr;
        out.left[i] = yl * mix[i] + in.left[i] * (1.0f - mix[i]);
        out.right[i] = yr * mix[i] + in.right[i] * (1.0f - mix[i]);
    }
    s.left.write_pos = wl;
    s.right.write_pos = wr;
    s.phase = phase;
    s.last_left = last_l;
    s.last_right = last_r;
}

}  // namespace Flanger

}  // namespace vt
