#include "nodes/audio/mixers.h"

#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// Audio ports of the catalogue rows.
constexpr PortDesc audioInRow(const char* name, float at) { return inPort(name, at, PortKind::Audio, PortRole::Audio); }
constexpr PortDesc audioOutRow(const char* name, float at) { return outPort(name, at, PortKind::Audio, PortRole::Audio); }

// A knob with a Control modulation input on the left edge.
constexpr ParamDesc modulatedKnob(const char* key, const char* label, float x, float mod_position) {
    return ParamDesc{.key = key, .widget = ParamWidget::Knob, .label = label, .x = x, .y = 1, .w = 2, .h = 2,
                     .on_panel = true, .has_mod_port = true, .mod_position = mod_position,
                     .mod_side = PortSide::Left, .mod_kind = PortKind::Control};
}

const PortDesc kInOut[] = {audioInRow("In", 1), audioOutRow("Out", 1)};
const ParamDesc kLevel[] = {modulatedKnob("level", "", 1, 2)};
const ParamDesc kPan[] = {modulatedKnob("pan", "", 1, 2)};
const PortDesc kMixerPorts[] = {
    audioInRow("In 0", 2.5f),  audioInRow("In 1", 5.5f),  audioInRow("In 2", 8.5f),  audioInRow("In 3", 11.5f),
    audioInRow("In 4", 14.5f), audioInRow("In 5", 17.5f), audioInRow("In 6", 20.5f), audioInRow("In 7", 23.5f),
    audioOutRow("Stereo Out", 27),
};
const PortDesc kMiniMixerPorts[] = {
    audioInRow("In 1", 2.5f), audioInRow("In 2", 5.5f), audioInRow("In 3", 8.5f), audioInRow("In 4", 11.5f),
    audioOutRow("Out", 7.5f),
};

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

const NodeTypeRows rows{"Stereo gain module with modulation input", kInOut, kLevel};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<GainState>(NodeType::Gain, id, alloc, pool, process);
}

void process(Node* node) {
    auto& s = node->stateAs<GainState>();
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

const NodeTypeRows rows{"Stereo panner with modulatable pan position", kInOut, kPan};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<PannerState>(NodeType::Panner, id, alloc, pool, process);
}

// The input is summed to mono and placed: at 0 each side carries half the sum,
// at +1 the right side carries all of it.
void process(Node* node) {
    auto& s = node->stateAs<PannerState>();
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

const NodeTypeRows rows{"8-channel mixer supporting both mono and stereo inputs with volume, pan, and master control",
                        kMixerPorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<MixerState>(NodeType::Mixer, id, alloc, pool, process);
}

// The pan is a balance: it only attenuates the opposite side. Every setting is
// read once per block.
void process(Node* node) {
    const auto& s = node->stateAs<MixerState>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    bool any_solo = false;
    for (const BoolParam& solo : s.solos) any_solo |= solo.value;
    for (size_t k = 0; k < kMixerChannels; ++k) {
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

const NodeTypeRows rows{"4-channel mixer supporting both mono and stereo inputs with volume control and master volume",
                        kMiniMixerPorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<MiniMixerState>(NodeType::MiniMixer, id, alloc, pool, process);
}

void process(Node* node) {
    const auto& s = node->stateAs<MiniMixerState>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    for (size_t k = 0; k < kMiniMixerChannels; ++k) {
        if (!inputConnected(*node, k)) continue;
        const AudioBuffer& in = audioIn(*node, k);
        accumulate(out.left.data(), in.left.data(), s.volumes[k].value);
        accumulate(out.right.data(), in.right.data(), s.volumes[k].value);
    }
    scale(out, s.master_volume.value);
}

}  // namespace MiniMixer

}  // namespace vt
