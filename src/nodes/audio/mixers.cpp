#include "nodes/audio/mixers.h"

#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// out += in * gain, per channel.
void accumulate(float* out, const float* in, float gain) {
    for (size_t i = 0; i < block_size; ++i) out[i] += in[i] * gain;
}
void scale(AudioBuffer& b, float gain) {
    for (size_t i = 0; i < block_size; ++i) b.left[i] *= gain;
    for (size_t i = 0; i < block_size; ++i) b.right[i] *= gain;
}

}  // namespace

namespace Gain {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.level, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    const size_t n = block_size;
    if (!s.level.mod_active) {
        const float g = s.level.value;
        for (size_t i = 0; i < n; ++i) out.left[i] = in.left[i] * g;
        for (size_t i = 0; i < n; ++i) out.right[i] = in.right[i] * g;
        return;
    }
    float g[kMaxBlockSize];
    effectiveValues(s.level, g, n);
    for (size_t i = 0; i < n; ++i) out.left[i] = in.left[i] * g[i];
    for (size_t i = 0; i < n; ++i) out.right[i] = in.right[i] * g[i];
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
    for (size_t k = 0; k < kChannels; ++k) {
        if (s.mutes[k].value || (any_solo && !s.solos[k].value) || !inputConnected(*node, k)) continue;
        const AudioBuffer& in = audioIn(*node, k);
        const float v = s.volumes[k].value;
        const float p = s.pans[k].value;
        accumulate(out.left.data(), in.left.data(), v * (p > 0 ? 1.0f - p : 1.0f));
        accumulate(out.right.data(), in.right.data(), v * (p < 0 ? 1.0f + p : 1.0f));
    }
    scale(out, s.master_volume.value);
}

}  // namespace Mixer

namespace MiniMixer {

void process(Node* node) {
    const auto& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    for (size_t k = 0; k < kChannels; ++k) {
        if (!inputConnected(*node, k)) continue;
        const AudioBuffer& in = audioIn(*node, k);
        accumulate(out.left.data(), in.left.data(), s.volumes[k].value);
        accumulate(out.right.data(), in.right.data(), s.volumes[k].value);
    }
    scale(out, s.master_volume.value);
}

}  // namespace MiniMixer

}  // namespace vt
