#include "nodes/audio/mixers.h"

#include "engine/block_ops.h"
#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// out += in * gain, per channel.
VT_WIDE_LOOPS void accumulate(float* out, const float* in, float gain) {
    eachFrame(out, block_size, [&](size_t i) { return out[i] + in[i] * gain; });
}
// Scales both sides; a mono sum has only its left side computed, so the
// right gets a copy of it and the mark.
VT_WIDE_LOOPS void scale(AudioBuffer& b, float gain, bool mono) {
    float* l = b.left.data();
    float* r = b.right.data();
    eachFrame(l, block_size, [&](size_t i) { return l[i] * gain; });
    if (mono) return markRightAsLeft(b, block_size);
    eachFrame(r, block_size, [&](size_t i) { return r[i] * gain; });
    clearRightIsLeft(b);
}

}  // namespace

namespace Gain {

namespace {

// The level per frame. Apart so the common unmodulated block does not pay
// for this path's block-sized frame on the stack.
[[gnu::noinline]] VT_WIDE_LOOPS void processModulated(State& s, const AudioBuffer& in, AudioBuffer& out) {
    const size_t n = block_size;
    const float* il = in.left.data();
    const float* ir = in.right.data();
    float g[kMaxBlockSize];
    effectiveValues(s.level, g, n);
    eachFrame(out.left.data(), n, [&](size_t i) { return il[i] * g[i]; });
    // Both sides see the same level, so a mono input gives a mono output.
    if (rightIsLeft(in)) return markRightAsLeft(out, n);
    eachFrame(out.right.data(), n, [&](size_t i) { return ir[i] * g[i]; });
    clearRightIsLeft(out);
}

}  // namespace

VT_WIDE_LOOPS void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.level, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return clearRightIsLeft(out);
    }
    const AudioBuffer& in = audioIn(*node, 0);
    if (s.level.mod_active) return processModulated(s, in, out);
    const size_t n = block_size;
    const float* il = in.left.data();
    const float* ir = in.right.data();
    const float g = s.level.value;
    eachFrame(out.left.data(), n, [&](size_t i) { return il[i] * g; });
    if (rightIsLeft(in)) return markRightAsLeft(out, n);
    eachFrame(out.right.data(), n, [&](size_t i) { return ir[i] * g; });
    clearRightIsLeft(out);
}

}  // namespace Gain

namespace Panner {

// The input is summed to mono and placed: at 0 each side carries half the sum,
// at +1 the right side carries all of it.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.pan, *node);
    const AudioBuffer& in = audioIn(*node, 0);
    AudioBuffer& out = audioOut(*node, 0);
    const size_t n = block_size;
    float p[kMaxBlockSize];
    effectiveValues(s.pan, p, n);
    for (size_t i = 0; i < n; ++i) {
        const float sum = in.left[i] + in.right[i];
        out.left[i] = (1.0f - p[i]) * 0.5f * sum;
        out.right[i] = (1.0f + p[i]) * 0.5f * sum;
    }
}

}  // namespace Panner

namespace Mixer {

// The pan is a balance: it only attenuates the opposite side. Every setting is
// read once per block.
void process(Node* node) {
    const auto& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    bool any_solo = false;
    for (const BoolParam& solo : s.solos) any_solo |= solo.value;
    // The sum is mono while every channel it takes is mono and centred: then
    // the right side is the left one computed again, and is copied instead.
    bool mono = true;
    for (size_t k = 0; k < kChannels; ++k) {
        if (s.mutes[k].value || (any_solo && !s.solos[k].value) || !inputConnected(*node, k)) continue;
        mono = mono && s.pans[k].value == 0 && rightIsLeft(audioIn(*node, k));
    }
    for (size_t k = 0; k < kChannels; ++k) {
        if (s.mutes[k].value || (any_solo && !s.solos[k].value) || !inputConnected(*node, k)) continue;
        const AudioBuffer& in = audioIn(*node, k);
        const float v = s.volumes[k].value;
        const float p = s.pans[k].value;
        accumulate(out.left.data(), in.left.data(), v * (p > 0 ? 1.0f - p : 1.0f));
        if (!mono) accumulate(out.right.data(), in.right.data(), v * (p < 0 ? 1.0f + p : 1.0f));
    }
    scale(out, s.master_volume.value, mono);
}

}  // namespace Mixer

namespace MiniMixer {

void process(Node* node) {
    const auto& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    // Each channel's level is the same on both sides: mono inputs, mono sum.
    bool mono = true;
    for (size_t k = 0; k < kChannels; ++k) mono = mono && (!inputConnected(*node, k) || rightIsLeft(audioIn(*node, k)));
    for (size_t k = 0; k < kChannels; ++k) {
        if (!inputConnected(*node, k)) continue;
        const AudioBuffer& in = audioIn(*node, k);
        accumulate(out.left.data(), in.left.data(), s.volumes[k].value);
        if (!mono) accumulate(out.right.data(), in.right.data(), s.volumes[k].value);
    }
    scale(out, s.master_volume.value, mono);
}

}  // namespace MiniMixer

}  // namespace vt
