#include "nodes/audio/stereo.h"

#include <algorithm>

#include "engine/globals.h"
#include "nodes/common/node_basics.h"

namespace vt {

namespace {

const PortDesc kMergePorts[] = {audioInPort("L", 0), audioInPort("R", 2), audioOutPort("Out", 1)};
const PortDesc kSplitPorts[] = {audioInPort("In", 1), audioOutPort("L", 0), audioOutPort("R", 2)};
const PortDesc kEncodePorts[] = {audioInPort("In", 1), audioOutPort("Mid", 0), audioOutPort("Side", 2)};
const PortDesc kDecodePorts[] = {audioInPort("Mid", 0), audioInPort("Side", 2), audioOutPort("Out", 1)};
const PortDesc kWidenerPorts[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
const ParamDesc kWidenerKnobs[] = {modulatedKnob("delay", "Delay", 1, 1, 1), modulatedKnob("width", "Width", 4, 1, 2)};

void copyChannel(float* out, const float* in) { std::copy_n(in, block_size, out); }
void clearChannel(float* out) { std::fill_n(out, block_size, 0.0f); }

}  // namespace

namespace StereoMerge {

const NodeTypeRows rows{"Takes left channel from input 1 and right channel from input 2, outputs stereo",
                        kMergePorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createStateless(NodeType::StereoMerge, id, alloc, pool, process);
}

void process(Node* node) {
    AudioBuffer& out = outputAudio(node, 0);
    if (inputConnected(node, 0))
        copyChannel(out.left.data(), inputAudio(node, 0).left.data());
    else
        clearChannel(out.left.data());
    if (inputConnected(node, 1))
        copyChannel(out.right.data(), inputAudio(node, 1).right.data());
    else
        clearChannel(out.right.data());
}

}  // namespace StereoMerge

namespace StereoSplit {

const NodeTypeRows rows{"Splits a stereo signal into two mono outputs (same signal on both channels)",
                        kSplitPorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createStateless(NodeType::StereoSplit, id, alloc, pool, process);
}

void process(Node* node) {
    AudioBuffer& l = outputAudio(node, 0);
    AudioBuffer& r = outputAudio(node, 1);
    if (!inputConnected(node, 0)) {
        clearAudio(l);
        clearAudio(r);
        return;
    }
    const AudioBuffer& in = inputAudio(node, 0);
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
    return createStateless(NodeType::MSEncode, id, alloc, pool, process);
}

void process(Node* node) {
    AudioBuffer& mid = outputAudio(node, 0);
    AudioBuffer& side = outputAudio(node, 1);
    if (!inputConnected(node, 0)) {
        clearAudio(mid);
        clearAudio(side);
        return;
    }
    const AudioBuffer& in = inputAudio(node, 0);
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
    return createStateless(NodeType::MSDecode, id, alloc, pool, process);
}

// Only the left channel of each input is used. An unconnected input reads the
// silent buffer, so the sum and difference cover the one-sided cases too.
void process(Node* node) {
    AudioBuffer& out = outputAudio(node, 0);
    const float* m = inputAudio(node, 0).left.data();
    const float* s = inputAudio(node, 1).left.data();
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
    return createWithState<StereoWidenerState>(NodeType::StereoWidener, id, alloc, pool, process);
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
    AudioBuffer& out = outputAudio(node, 0);
    if (!inputConnected(node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& in = inputAudio(node, 0);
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
