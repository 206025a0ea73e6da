#pragma once
// One node of a type, created as the engine creates it, with inputs that the
// test fills by hand and runs block by block.
#include <gtest/gtest.h>

#include <functional>

#include "engine/node_create.h"
#include "engine/test_support.h"

namespace vt::test {

struct NodeRig {
    GraphFixture f;
    Allocator alloc;
    Node node;

    explicit NodeRig(NodeType type, size_t frames = 64) : f(frames), alloc(f.arena.allocator()) {
        auto n = instantiateNode(type, 1, alloc, &f.g().pool);
        if (!n) throw std::runtime_error(errorName(n.error()));
        node = *n;
    }
    BufferPool& pool() { return f.g().pool; }

    // Connects input k to a fresh Audio buffer filled frame by frame.
    AudioBuffer& feedAudio(size_t k, const std::function<float(size_t)>& left,
                           const std::function<float(size_t)>& right) {
        uint64_t b = *allocPortBuffer(pool(), static_cast<uint8_t>(PortKind::Audio));
        node.inputs[k].buffer = b;
        node.inputs[k].connection_count = 1;
        AudioBuffer& buf = pool().audio(b);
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
    void feedControl(size_t k, float v) {
        uint64_t b = *allocPortBuffer(pool(), static_cast<uint8_t>(PortKind::Control));
        node.inputs[k].buffer = b;
        node.inputs[k].connection_count = 1;
        for (size_t i = 0; i < block_size; ++i) pool().control(b)[i] = v;
    }
    void disconnect(size_t k) {
        node.inputs[k].buffer = 0;
        node.inputs[k].connection_count = 0;
    }
    void run() { node.process(&node); }
    AudioBuffer& out(size_t k = 0) { return pool().audio(node.outputs[k].buffer); }
    template <class S>
    S& state() { return node.stateAs<S>(); }
};

}  // namespace vt::test
