#include "nodes/audio/stereo.h"

#include <algorithm>

#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// Audio ports of the catalogue rows.
constexpr PortDesc audioInRow(const char* name, float at) { return inPort(name, at, PortKind::Audio, PortRole::Audio); }
constexpr PortDesc audioOutRow(const char* name, float at) { return outPort(name, at, PortKind::Audio, PortRole::Audio); }

const PortDesc kMergePorts[] = {audioInRow("L", 0), audioInRow("R", 2), audioOutRow("Out", 1)};
const PortDesc kSplitPorts[] = {audioInRow("In", 1), audioOutRow("L", 0), audioOutRow("R", 2)};
const PortDesc kEncodePorts[] = {audioInRow("In", 1), audioOutRow("Mid", 0), audioOutRow("Side", 2)};
const PortDesc kDecodePorts[] = {audioInRow("Mid", 0), audioInRow("Side", 2), audioOutRow("Out", 1)};
const PortDesc kWidenerPorts[] = {audioInRow("In", 1), audioOutRow("Out", 1)};
const ParamDesc kWidenerKnobs[] = {
    {.key = "delay", .widget = ParamWidget::Knob, .label = "Delay", .x = 1, .y = 1, .w = 2, .h = 2, .on_panel = true,
     .has_mod_port = true, .mod_position = 1, .mod_side = PortSide::Left, .mod_kind = PortKind::Control},
    {.key = "width", .widget = ParamWidget::Knob, .label = "Width", .x = 4, .y = 1, .w = 2, .h = 2, .on_panel = true,
     .has_mod_port = true, .mod_position = 2, .mod_side = PortSide::Left, .mod_kind = PortKind::Control},
};

void copyChannel(float* out, const float* in) { std::copy_n(in, block_size, out); }
void clearChannel(float* out) { std::fill_n(out, block_size, 0.0f); }

}  // namespace

namespace StereoMerge {

const NodeTypeRows rows{"Takes left channel from input 1 and right channel from input 2, outputs stereo",
                        kMergePorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode(NodeType::StereoMerge, id, alloc, pool, process);
}

void process(Node* node) {
    AudioBuffer& out = audioOut(*node, 0);
    if (inputConnected(*node, 0))
        copyChannel(out.left.data(), audioIn(*node, 0).left.data());
    else
        clearChannel(out.left.data());
    if (inputConnected(*node, 1))
        copyChannel(out.right.data(), audioIn(*node, 1).right.data());
    else
        clearChannel(out.right.data());
}

}  // namespace StereoMerge

namespace StereoSplit {

const NodeTypeRows rows{"Splits a stereo signal into two mono outputs (same signal on both channels)",
                        kSplitPorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode(NodeType::StereoSplit, id, alloc, pool, process);
}

void process(Node* node) {
    AudioBuffer& l = audioOut(*node, 0);
    AudioBuffer& r = audioOut(*node, 1);
    if (!inputConnected(*node, 0)) {
        clearAudio(l);
        clearAudio(r);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    copyChannel(l.left.data(), in.left.data());
    copyChannel(l.right.data(), in.left.data());
    copyChannel(r.left.data(), in.right.data());
    copyChannel(r.right.data(), in.right.data());
}

}  // namespace StereoSplit

namespace MSEncode {

const NodeTypeRows rows{"Encodes a stereo signal into mid and side components. Mid = (L+R)/2, Side = (L-R)/2",
                        kEncodePorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode(NodeType::MSEncode, id, alloc, pool, process);
}

void process(Node* node) {
    AudioBuffer& mid = audioOut(*node, 0);
    AudioBuffer& side = audioOut(*node, 1);
    if (!inputConnected(*node, 0)) {
        clearAudio(mid);
        clearAudio(side);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    for (size_t i = 0; i < block_size; ++i) {
        const float m = (in.left[i] + in.right[i]) * 0.5f;
        const float s = (in.left[i] - in.right[i]) * 0.5f;
        mid.left[i] = m;
        mid.right[i] = m;
        side.left[i] = s;
        side.right[i] = s;
    }
}

}  // namespace MSEncode

namespace MSDecode {

const NodeTypeRows rows{"Decodes mid and side signals back into stereo. L = Mid+Side, R = Mid-Side", kDecodePorts,
                        {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode(NodeType::MSDecode, id, alloc, pool, process);
}

// Only the left channel of each input is used. An unconnected input reads the
// silent buffer, so the sum and difference cover the one-sided cases too.
void process(Node* node) {
    AudioBuffer& out = audioOut(*node, 0);
    const float* m = audioIn(*node, 0).left.data();
    const float* s = audioIn(*node, 1).left.data();
    for (size_t i = 0; i < block_size; ++i) {
        out.left[i] = m[i] + s[i];
        out.right[i] = m[i] - s[i];
    }
}

}  // namespace MSDecode

namespace StereoWidener {

const NodeTypeRows rows{"Widens a stereo signal using the Haas effect by delaying one side", kWidenerPorts,
                        kWidenerKnobs};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<StereoWidenerState>(NodeType::StereoWidener, id, alloc, pool, process);
}

namespace {
// Delay in whole samples, kept inside the ring at very high sample rates.
size_t delaySamples(float delay_ms, float width) {
    const float n = delay_ms * width * 0.001f * sample_rate;
    return n <= 0 ? 0 : std::min(static_cast<size_t>(n), kWidenerRing - 1);
}
}  // namespace

// The right channel goes through the ring, delayed by delay x width ms; the
// left passes. Each sample is written before it is read, so a delay of 0
// passes the right channel unchanged.
void process(Node* node) {
    auto& s = node->stateAs<StereoWidenerState>();
    bindModInput(s.delay, *node);
    bindModInput(s.width, *node);
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = audioIn(*node, 0);
    const size_t frames = block_size;
    const bool modulated = s.delay.mod_active || s.width.mod_active;
    float d[kMaxBlockSize], w[kMaxBlockSize];
    if (modulated) {
        effectiveValues(s.delay, d, frames);
        effectiveValues(s.width, w, frames);
    }
    const size_t fixed = delaySamples(s.delay.value, s.width.value);
    size_t pos = s.write_pos % kWidenerRing;
    for (size_t i = 0; i < frames; ++i) {
        const size_t n = modulated ? delaySamples(d[i], w[i]) : fixed;
        s.ring[pos] = in.right[i];
        out.right[i] = s.ring[pos >= n ? pos - n : pos + kWidenerRing - n];
        pos = pos + 1 == kWidenerRing ? 0 : pos + 1;
    }
    s.write_pos = pos;
    copyChannel(out.left.data(), in.left.data());
}

}  // namespace StereoWidener

}  // namespace vt
