#include "nodes/audio/reverbs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/block_ops.h"
#include "engine/globals.h"
#include "nodes/common/delay_ring.h"
#include "nodes/common/float4.h"
#include "nodes/common/frame.h"
#include "nodes/common/frequency.h"
#include "nodes/common/held_frames.h"

namespace vt {

// ---- Feedback delay network ------------------------------------------------------

namespace FDNReverb {

namespace {

constexpr uint32_t kLineMask = kLineLength - 1;
constexpr uint32_t kStageMask = kStageLength - 1;
constexpr uint32_t kPreDelayMask = kPreDelayLength - 1;
constexpr uint32_t kEarlyMask = kEarlyLength - 1;
static_assert((kLineLength & kLineMask) == 0 && (kStageLength & kStageMask) == 0 &&
              (kPreDelayLength & kPreDelayMask) == 0 && (kEarlyLength & kEarlyMask) == 0);

constexpr float kBaseDelayMs[8] = {37.1f, 41.3f, 47.3f, 53.7f, 61.0f, 71.3f, 79.0f, 89.1f};
constexpr uint32_t kStageDelay[8] = {142, 379, 587, 907, 165, 402, 610, 930};
constexpr float kStageGain = 0.7f;
constexpr float kEarlyMs[6] = {7, 11, 13, 17, 19, 23};
constexpr float kEarlyGain[6] = {0.8f, 0.75f, 0.7f, 0.65f, 0.6f, 0.55f};
constexpr float kEarlyLeft[6] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
constexpr float kEarlyRight[6] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
constexpr float kInjection = 0.17677669f;  // 1 / sqrt(32)
constexpr float kHadamardScale = 0.35355338f;  // 1 / sqrt(8)

// The eight-lane helpers are always inlined into the network, so no vector is
// ever passed between the baseline and the AVX2 builds (the build turns
// GCC's -Wpsabi note on such a call off for this file).

// Filter states that decay into subnormal numbers are let go.
[[gnu::always_inline]] inline Float8 flushed(Float8 x) { return (x < 1e-20f && x > -1e-20f) ? Float8{} : x; }

// The 8-point Walsh-Hadamard transform in natural order, as three stages of
// butterflies across the lanes: in each pair of lanes the lower gets x + y and
// the upper x - y, as written out one line at a time.
[[gnu::always_inline]] inline Float8 butterflies(Float8 x, Float8 y, int stride) {
    const Float8 sum = x + y, difference = x - y;
    if (stride == 1) return __builtin_shufflevector(sum, difference, 0, 9, 2, 11, 4, 13, 6, 15);
    if (stride == 2) return __builtin_shufflevector(sum, difference, 0, 1, 10, 11, 4, 5, 14, 15);
    return __builtin_shufflevector(sum, difference, 0, 1, 2, 3, 12, 13, 14, 15);
}
[[gnu::always_inline]] inline Float8 hadamard(Float8 v) {
    v = butterflies(__builtin_shufflevector(v, v, 0, 0, 2, 2, 4, 4, 6, 6),
                    __builtin_shufflevector(v, v, 1, 1, 3, 3, 5, 5, 7, 7), 1);
    v = butterflies(__builtin_shufflevector(v, v, 0, 1, 0, 1, 4, 5, 4, 5),
                    __builtin_shufflevector(v, v, 2, 3, 2, 3, 6, 7, 6, 7), 2);
    return butterflies(__builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3),
                       __builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7), 4);
}

// What one frame of one channel needs from the block and the frame.
struct ChannelFrame {
    float feedback;  // decay x diffusion
    float damping;   // high damping
    float keep_low;  // 1 - low damping
};

// Frames are taken in chunks: the lines' delays for a chunk depend only on the
// knobs and the LFOs, so they are computed first, and while every read of the
// chunk falls on a sample written before it, the reads are made first too, line
// by line (sequential memory instead of sixteen streams per frame).
constexpr size_t kChunk = 64;

// The network's run-time for one block, in locals: the memories are written
// every frame through float pointers, and state fields the compiler cannot
// prove apart from them would be reloaded after each write.
struct Network {
    float* lines[16];
    float* stages[8];
    float filter_low[16], filter_high[16];
    uint32_t delay[16];
    uint32_t line_pos, stage_pos;

    explicit Network(const State& s) : line_pos(s.line_pos), stage_pos(s.stage_pos) {
        std::copy_n(s.lines, 16, lines);
        std::copy_n(s.stages, 8, stages);
        std::copy_n(s.filter_low, 16, filter_low);
        std::copy_n(s.filter_high, 16, filter_high);
        std::copy_n(s.line_delay, 16, delay);
    }
    void storeInto(State& s) const {
        std::copy_n(filter_low, 16, s.filter_low);
        std::copy_n(filter_high, 16, s.filter_high);
        std::copy_n(delay, 16, s.line_delay);
        s.line_pos = line_pos;
        s.stage_pos = stage_pos;
    }
};

// One channel: diffusion, the eight lines' outputs `o` through their filters,
// the mixing matrix and the write back. The channel's lines and stages start
// at `first_line` and `first_stage`. Answers the channel's output.
[[gnu::always_inline]] inline float runChannel(Network& w, int first_line, int first_stage, float x, const float* o,
                        const ChannelFrame& f) {
    const uint32_t sp = w.stage_pos;
    for (int k = 0; k < 4; ++k) {
        float* m = w.stages[first_stage + k];
        const float d = m[(sp - kStageDelay[first_stage + k]) & kStageMask];
        m[sp] = x + kStageGain * d;
        x = d - x;
    }
    const float v = x * kInjection;
    const uint32_t lp = w.line_pos;
    // The eight lines' filters side by side, each lane a line's arithmetic.
    Float8 in, low, high;
    std::memcpy(&in, o, sizeof in);
    std::memcpy(&low, w.filter_low + first_line, sizeof low);
    std::memcpy(&high, w.filter_high + first_line, sizeof high);
    const Float8 s1 = in + 0.1f * (low - in);
    const Float8 a = in + f.keep_low * (s1 - in);
    const Float8 s2 = a + 0.3f * (high - a);
    const Float8 filtered = a + f.damping * (s2 - a);
    low = flushed(s1);
    high = flushed(s2);
    std::memcpy(w.filter_low + first_line, &low, sizeof low);
    std::memcpy(w.filter_high + first_line, &high, sizeof high);
    float sum = 0;
    for (int j = 0; j < 8; ++j) sum += filtered[j];
    const Float8 back = f.feedback * (kHadamardScale * hadamard(filtered)) + v;
    for (int j = 0; j < 8; ++j) w.lines[first_line + j][lp] = back[j];
    return 0.25f * sum;
}

// The delay of every line at every frame of a chunk and, when they can be
// read ahead, the lines' outputs.
struct LineTaps {
    uint32_t delay[16][kChunk];
    float out[kChunk][16];  // by frame, so a frame's sixteen outputs are read as they were stored

    // Steps the LFOs over the `frames` frames from `first` and computes the
    // delays (line j of the right channel is 1 + 0.5 j ms longer). Answers
    // whether every read falls on a sample written before the chunk, and if
    // so makes them: at frame c the chunk has written the c samples after the
    // write position, which a delay of 1..c would read.
    bool prepare(Network& w, float (&lfo_phase)[8], float lfo_step, float mod_ms, const ParamFrames& size,
                 float rate_ms, size_t first, size_t frames) {
        // Four lines a vector, lane by lane the arithmetic of one line: the
        // LFOs of lines 0..3 and 4..7 (the right channel's lines share them),
        // then each line's delay.
        Float4 base[4], extra[4], phase[2];
        for (int line = 0; line < 16; ++line) {
            const int j = line & 7;
            const float extra_ms = line < 8 ? 0.0f : 1.0f, extra_step_ms = line < 8 ? 0.0f : 0.5f;
            base[line / 4][line % 4] = kBaseDelayMs[j];
            extra[line / 4][line % 4] = extra_ms + extra_step_ms * float(j);
        }
        std::memcpy(phase, lfo_phase, sizeof phase);
        const float longest = float(kLineMask);
        Int4 behind{};  // lanes with a read inside the chunk
        for (size_t c = 0; c < frames; ++c) {
            Float4 tri[2];
            for (int h = 0; h < 2; ++h) {
                phase[h] = stepPhase(phase[h], lfo_step);
                tri[h] = phase[h] < 0.5f ? 4.0f * phase[h] - 1.0f : 3.0f - 4.0f * phase[h];
            }
            const float stretch = 2.0f * size[first + c] + 0.25f;
            for (int q = 0; q < 4; ++q) {
                const Float4 ms = base[q] * stretch + mod_ms * tri[q % 2] + extra[q];
                const Float4 x = ms * rate_ms;
                const Float4 clamped = x > 0.0f ? (x < longest ? x : longest) : Float4{};
                const Int4 d = __builtin_convertvector(clamped, Int4);
                for (int l = 0; l < 4; ++l) delay[4 * q + l][c] = uint32_t(d[l]);
                behind |= (d >= 1) & (d <= int32_t(c));
            }
        }
        std::memcpy(lfo_phase, phase, sizeof phase);
        const bool ahead = !(behind[0] | behind[1] | behind[2] | behind[3]);
        for (int line = 0; line < 16; ++line) w.delay[line] = delay[line][frames - 1];
        if (!ahead) return false;
        for (int line = 0; line < 16; ++line) {
            const float* ring = w.lines[line];
            for (size_t c = 0; c < frames; ++c)
                out[c][line] = ring[(w.line_pos + uint32_t(c) - delay[line][c]) & kLineMask];
        }
        return true;
    }
};

}  // namespace

Error setup(Node& node, CreateContext& ctx) {
    auto& s = node.stateAs<State>();
    if (Error e = takeSamples(s.memory, ctx, kMemoryFloats); !ok(e)) return e;
    SampleCarver carve{s.memory.data};
    for (float*& l : s.lines) l = carve.take(kLineLength + kStagger);
    for (float*& m : s.stages) m = carve.take(kStageLength + kStagger);
    s.pre_delay_left = carve.take(kPreDelayLength + kStagger);
    s.pre_delay_right = carve.take(kPreDelayLength + kStagger);
    s.early = carve.take(kEarlyLength);
    for (int k = 0; k < 6; ++k)
        s.early_taps[k] = static_cast<uint32_t>(clampOrLow(kEarlyMs[k] * 0.001f * sample_rate, 0.0f, 1e9f));
    return Error::None;
}

void release(Node* node) { giveBack(node->stateAs<State>().memory); }

// Size, decay, high damping and the mix follow their knobs frame by frame; the
// other knobs are read at the first frame of the block.
VT_WIDE_LOOPS void process(Node* node) {
    auto& s = node->stateAs<State>();
    ModParam* knobs[] = {&s.size,      &s.decay,    &s.damping,   &s.low_damping, &s.diffusion, &s.early_mix,
                         &s.mod_depth, &s.mod_rate, &s.pre_delay, &s.width,       &s.dry_wet};
    for (ModParam* p : knobs) bindModInput(*p, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const size_t n = block_size;
    const float rate = sample_rate;
    ParamFrames size, decay, damping, dry_wet;
    bindHeld(size, s.size, n);
    bindHeld(decay, s.decay, n);
    bindHeld(damping, s.damping, n);
    bindHeld(dry_wet, s.dry_wet, n);
    const float keep_low = 1.0f - heldEffectiveValue(s.low_damping, 0);
    const float diffusion = heldEffectiveValue(s.diffusion, 0);
    const float early_mix = heldEffectiveValue(s.early_mix, 0);
    const float mod_ms = 3.0f * heldEffectiveValue(s.mod_depth, 0);
    const float width = heldEffectiveValue(s.width, 0);
    const float lfo_step = heldEffectiveValue(s.mod_rate, 0) / rate;
    const auto pre = static_cast<uint32_t>(clampOrLow(heldEffectiveValue(s.pre_delay, 0) * rate, 0.0f, 1e9f));
    const float rate_ms = 0.001f * rate;
    const AudioBuffer& in = audioIn(*node, 0);
    uint32_t taps[6];
    for (int k = 0; k < 6; ++k) taps[k] = s.early_taps[k] & kEarlyMask;
    Network w(s);
    float lfo_phase[8];
    std::copy_n(s.lfo_phase, 8, lfo_phase);
    float* const early = s.early;
    uint32_t early_pos = s.early_pos;
    float* const pre_left = s.pre_delay_left;
    float* const pre_right = s.pre_delay_right;
    uint32_t pre_pos = s.pre_delay_pos;
    LineTaps lines;
    size_t chunk_start = 0;
    bool read_ahead = false;
    for (size_t i = 0; i < n; ++i) {
        if (i % kChunk == 0) {
            chunk_start = i;
            read_ahead = lines.prepare(w, lfo_phase, lfo_step, mod_ms, size, rate_ms, i, std::min(kChunk, n - i));
        }
        // Only finite input enters the memories, which would keep anything else.
        const float xl = finiteOrZero(in.left[i]), xr = finiteOrZero(in.right[i]);

        early[early_pos] = 0.5f * (xl + xr);
        early_pos = (early_pos + 1) & kEarlyMask;
        float early_l = 0, early_r = 0;
        for (int k = 0; k < 6; ++k) {
            const float t = early[(early_pos - taps[k]) & kEarlyMask] * kEarlyGain[k];
            early_l += kEarlyLeft[k] * t;
            early_r += kEarlyRight[k] * t;
        }

        float dl = xl, dr = xr;
        if (pre > 0) {
            const uint32_t q = pre_pos;
            pre_left[q] = xl;
            pre_right[q] = xr;
            dl = pre_left[(q - pre) & kPreDelayMask];
            dr = pre_right[(q - pre) & kPreDelayMask];
            pre_pos = (q + 1) & kPreDelayMask;
        }

        const size_t c = i - chunk_start;
        float direct[16];
        if (!read_ahead)
            for (int line = 0; line < 16; ++line)
                direct[line] = w.lines[line][(w.line_pos - lines.delay[line][c]) & kLineMask];
        const float* o = read_ahead ? lines.out[c] : direct;
        const ChannelFrame f{decay[i] * diffusion, damping[i], keep_low};
        const float hl = runChannel(w, 0, 0, dl, o, f);
        const float hr = runChannel(w, 8, 4, dr, o + 8, f);
        w.stage_pos = (w.stage_pos + 1) & kStageMask;
        w.line_pos = (w.line_pos + 1) & kLineMask;

        const float mid = 0.5f * (hl + hr);
        const float side = 0.5f * (hl - hr) * width;
        const float wet = 2.0f * dry_wet[i];
        out.left[i] = wet * (early_mix * early_l + mid + side) + (1.0f - dry_wet[i]) * in.left[i];
        out.right[i] = wet * (early_mix * early_r + mid - side) + (1.0f - dry_wet[i]) * in.right[i];
    }
    w.storeInto(s);
    std::copy_n(lfo_phase, 8, s.lfo_phase);
    s.early_pos = early_pos;
    s.pre_delay_pos = pre_pos;
}

}  // namespace FDNReverb

// ---- Plate reverb ---------------------------------------------------------------

namespace MVerb {

namespace {

constexpr float kFilterRate = 768000.0f;
constexpr uint32_t kControlPeriod = 192;
constexpr float kPi = 3.1415927f;

void advance(Line& l) {
    if (++l.pos >= l.length) l.pos = 0;
    for (uint32_t k = 0; k < l.tap_count; ++k)
        if (++l.taps[k] >= l.length) l.taps[k] = 0;
}

float allpass(Line& l, float x) {
    const float d = l.samples[l.pos];
    const float y = d - l.gain * x;
    l.samples[l.pos] = x + l.gain * y;
    advance(l);
    return y;
}

float delay(Line& l, float x) {
    const float y = l.samples[l.pos];
    l.samples[l.pos] = x;
    advance(l);
    return y;
}

float tap(const Line& l, uint32_t k) { return l.samples[l.taps[k]]; }

float lowpass(Svf& f, float x) {
    for (int pass = 0; pass < 4; ++pass) {
        f.low = f.low + f.f * f.band + 1e-25f;
        f.high = x - f.low - 2.0f * f.band;
        f.band = f.band + f.f * f.high;
    }
    f.notch = f.high + f.low;
    return f.low;
}

float coefficient(float hz) { return 2.0f * std::sin(kPi * hz / kFilterRate); }

// Lays a line out afresh: length and taps scaled by h, each product
// truncated, the write position back at 0.
void lay(Line& l, float h, float length, std::initializer_list<float> taps, uint32_t min_length = 0) {
    const auto scaled = [h](float v) { return static_cast<uint32_t>(clampOrLow(v * h, 0.0f, float(kCapacity))); };
    l.length = std::clamp(scaled(length), std::max<uint32_t>(min_length, 1), kCapacity);
    l.pos = 0;
    l.tap_count = 0;
    for (float t : taps) {
        const uint32_t at = scaled(t);
        l.taps[l.tap_count++] = at < l.length ? at : l.length - 1;
    }
    l.used = std::max(l.used, l.length);
}

// A line of fixed length with taps at fixed positions.
void layFixed(Line& l, uint32_t length, std::initializer_list<uint32_t> taps, float gain = 0) {
    l.length = length;
    l.used = length;
    l.pos = 0;
    l.gain = gain;
    l.tap_count = 0;
    for (uint32_t t : taps) l.taps[l.tap_count++] = t;
}

// The tank at size h: its eight lines cleared and laid out again.
void layTank(State& s, float h) {
    Line* tank[] = {&s.allpass_left_a,  &s.allpass_left_b, &s.allpass_right_a, &s.allpass_right_b,
                    &s.delay_left_a, &s.delay_left_b,    &s.delay_right_a,   &s.delay_right_b};
    for (Line* l : tank) {
        std::fill_n(l->samples, l->used, 0.0f);
        l->used = 0;
    }
    lay(s.allpass_left_a, h, 3840, {});
    lay(s.allpass_left_b, h, 11520, {1152, 7872});
    lay(s.allpass_right_a, h, 5760, {});
    lay(s.allpass_right_b, h, 17088, {5952, 2112});
    lay(s.delay_left_a, h, 28800.002f, {12864, 2112, 23232}, 1);
    lay(s.delay_left_b, h, 23040, {6911.9995f, 17088}, 1);
    lay(s.delay_right_a, h, 26880, {1708.7999f, 19008, 0}, 1);
    lay(s.delay_right_b, h, 21120, {12864, 787.2f}, 1);
}

Line* lines(State& s, size_t k) {
    Line* all[kLineCount] = {&s.diffusers[0],    &s.diffusers[1],     &s.diffusers[2],      &s.diffusers[3],
                             &s.allpass_left_a,  &s.allpass_left_b,   &s.allpass_right_a,   &s.allpass_right_b,
                             &s.pre_delay,       &s.delay_left_a,     &s.delay_left_b,      &s.delay_right_a,
                             &s.delay_right_b,   &s.early_left,       &s.early_right};
    return all[k];
}

}  // namespace

Error setup(Node& node, CreateContext& ctx) {
    auto& s = node.stateAs<State>();
    if (Error e = takeSamples(s.memory, ctx, size_t{kCapacity} * kLineCount); !ok(e)) return e;
    SampleCarver carve{s.memory.data};
    for (size_t k = 0; k < kLineCount; ++k) lines(s, k)->samples = carve.take(kCapacity);
    layFixed(s.diffusers[0], 921, {}, 0.75f);
    layFixed(s.diffusers[1], 691, {}, 0.75f);
    layFixed(s.diffusers[2], 2438, {}, 0.625f);
    layFixed(s.diffusers[3], 1785, {}, 0.625f);
    layFixed(s.pre_delay, 19200, {});
    layFixed(s.early_left, 17088, {4204, 6796, 7468, 7948, 13286, 0});
    layFixed(s.early_right, 13248, {2112, 3494, 3628, 4089, 8275, 0});
    layTank(s, 1.0f);
    for (Line* l : {&s.allpass_left_a, &s.allpass_left_b, &s.allpass_right_a, &s.allpass_right_b}) l->gain = 0.5f;
    s.bandwidth_left.f = s.bandwidth_right.f = 0.13619383f;
    s.damping_left.f = s.damping_right.f = 0.015871422f;
    return Error::None;
}

void release(Node* node) { giveBack(node->stateAs<State>().memory); }

// Damping, bandwidth, decay and the mix follow their knobs frame by frame;
// density, size, pre-delay, early mix and gain are their set values, read once
// per block. Every control eases towards its knob over about a block.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    ModParam* knobs[] = {&s.damping, &s.bandwidth, &s.decay, &s.density, &s.size,
                         &s.predelay, &s.early_mix, &s.gain,  &s.mix};
    for (ModParam* p : knobs) bindModInput(*p, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const size_t n = block_size;
    const float density = heldValue(s.density);
    const float size = heldValue(s.size);
    const float early_mix = heldValue(s.early_mix);
    const float gain = heldValue(s.gain);
    if (std::fabs(size - s.previous_size) > 0.001f) {
        s.previous_size = size;
        layTank(s, 0.95f * size + 0.05f);
    }
    const float k = 1.0f / static_cast<float>(n);
    const float pre_delay_target = heldValue(s.predelay) * 200.0f * 192.0f;
    ParamFrames damping, bandwidth, decay, mix;
    bindHeld(damping, s.damping, n);
    bindHeld(bandwidth, s.bandwidth, n);
    bindHeld(decay, s.decay, n);
    bindHeld(mix, s.mix, n);
    s.allpass_left_a.gain = s.allpass_right_a.gain = density;
    const AudioBuffer& in = audioIn(*node, 0);
    for (size_t i = 0; i < n; ++i) {
        s.smooth_mix += k * (mix[i] - s.smooth_mix);
        s.smooth_early_mix += k * (early_mix - s.smooth_early_mix);
        s.smooth_bandwidth_hz += k * ((bandwidth[i] * 18400.0f + 100.0f) - s.smooth_bandwidth_hz);
        s.smooth_damping_hz += k * (((1.0f - damping[i]) * 18400.0f + 100.0f) - s.smooth_damping_hz);
        s.smooth_pre_delay += k * (pre_delay_target - s.smooth_pre_delay);
        s.smooth_decay += k * ((0.7995f * decay[i] + 0.005f) - s.smooth_decay);

        if (s.control_counter < kControlPeriod) {
            ++s.control_counter;
        } else {
            s.bandwidth_left.f = s.bandwidth_right.f = coefficient(s.smooth_bandwidth_hz);
            s.damping_left.f = s.damping_right.f = coefficient(s.smooth_damping_hz);
            s.control_counter = 1;
        }
        s.pre_delay.length = static_cast<uint32_t>(clampOrLow(s.smooth_pre_delay, 1.0f, float(kCapacity - 1)));
        s.allpass_left_b.gain = s.allpass_right_b.gain = std::clamp(s.smooth_decay + 0.15f, 0.25f, 0.5f);

        // Only finite input enters the memories, which would keep anything else.
        const float low_l = lowpass(s.bandwidth_left, finiteOrZero(in.left[i]));
        const float low_r = lowpass(s.bandwidth_right, finiteOrZero(in.right[i]));

        const float e_l = delay(s.early_left, 0.5f * low_l + 0.3f * low_r);
        const float e_r = delay(s.early_right, 0.3f * low_l + 0.5f * low_r);

        float x = delay(s.pre_delay, 0.5f * (low_l + low_r));
        for (Line& d : s.diffusers) x = allpass(d, x);

        float l = allpass(s.allpass_left_a, x + s.cross_right);
        l = delay(s.delay_left_a, l);
        l = lowpass(s.damping_left, l);
        l = allpass(s.allpass_left_b, l);
        const float left_out = delay(s.delay_left_b, l);
        float r = allpass(s.allpass_right_a, x + s.cross_left);
        r = delay(s.delay_right_a, r);
        r = lowpass(s.damping_right, r);
        r = allpass(s.allpass_right_b, r);
        const float right_out = delay(s.delay_right_b, r);
        s.cross_left = s.smooth_decay * left_out;
        s.cross_right = s.smooth_decay * right_out;

        const Line& el = s.early_left;
        const Line& er = s.early_right;
        const float early_l = e_l + 0.6f * tap(el, 0) + 0.4f * tap(el, 1) + 0.3f * tap(el, 2) + 0.3f * tap(el, 3) +
                              0.1f * tap(el, 4) + 0.1f * tap(el, 5) + 0.5f * (0.4f * low_l + 0.2f * low_r);
        const float early_r = e_r + 0.6f * tap(er, 0) + 0.4f * tap(er, 1) + 0.3f * tap(er, 2) + 0.3f * tap(er, 3) +
                              0.1f * tap(er, 4) + 0.1f * tap(er, 5) + 0.5f * (0.2f * low_l + 0.4f * low_r);
        const float tank_l = 0.6f * tap(s.delay_right_a, 0) + 0.6f * tap(s.delay_right_a, 1) -
                             0.6f * tap(s.allpass_right_b, 0) + 0.6f * tap(s.delay_right_b, 0) -
                             0.6f * tap(s.delay_left_a, 0) - 0.6f * tap(s.allpass_left_b, 0) -
                             0.6f * tap(s.delay_left_b, 0);
        const float tank_r = 0.6f * tap(s.delay_left_a, 1) + 0.6f * tap(s.delay_left_a, 2) -
                             0.6f * tap(s.allpass_left_b, 1) + 0.6f * tap(s.delay_left_b, 1) -
                             0.6f * tap(s.delay_right_a, 2) - 0.6f * tap(s.allpass_right_b, 1) -
                             0.6f * tap(s.delay_right_b, 1);

        const float wet_l = early_l + s.smooth_early_mix * (tank_l - early_l);
        const float wet_r = early_r + s.smooth_early_mix * (tank_r - early_r);
        out.left[i] = gain * ((1.0f - s.smooth_mix) * in.left[i] + s.smooth_mix * wet_l);
        out.right[i] = gain * ((1.0f - s.smooth_mix) * in.right[i] + s.smooth_mix * wet_r);
    }
}

}  // namespace MVerb

}  // namespace vt
