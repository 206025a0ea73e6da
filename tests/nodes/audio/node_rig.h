#pragma once
// One node of a type on the shared node harness, with its inputs fed by
// per-frame functions.
#include <functional>

#include "nodes/common/node_harness.h"

namespace vt::test {

struct NodeRig : NodeHarness {
    Node node;

    explicit NodeRig(NodeType type, size_t frames = 64) : NodeHarness(frames), node(make(type)) {}

    // Connects input k to a fresh Audio buffer filled frame by frame.
    AudioBuffer& feedAudio(size_t k, const std::function<float(size_t)>& left,
                           const std::function<float(size_t)>& right) {
        AudioBuffer& buf = NodeHarness::feedAudio(node, k);
        for (size_t i = 0; i < block_size; ++i) {
            buf.left[i] = left(i);
            buf.right[i] = right(i);
        }
        return buf;
    }
    AudioBuffer& feedAudio(size_t k, float left, float right) {
        return feedAudio(k, [=](size_t) { return left; }, [=](size_t) { return right; });
    }
    // Connects input k to a fresh Control buffer holding one value.
    void feedControl(size_t k, float v) { std::fill_n(NodeHarness::feedControl(node, k), block_size, v); }
    void disconnect(size_t k) {
        node.inputs[k].buffer = 0;
        node.inputs[k].connection_count = 0;
    }
    void run() { node.process(&node); }
    AudioBuffer& out(size_t k = 0) { return audioOut(node, k); }
    template <class S>
    S& state() {
        return node.stateAs<S>();
    }
};

}  // namespace vt::test
