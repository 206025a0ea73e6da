#pragma once
// A graph with the engine's global buffers, in which a test creates one node
// through its type's create, wires its inputs by hand to buffers it fills,
// and runs the node's process.
#include <gtest/gtest.h>

#include <span>

#include "engine/global_buffers.h"
#include "engine/node_create.h"
#include "engine/test_support.h"

namespace vt::test {

struct NodeHarness {
    GraphFixture fixture;

    explicit NodeHarness(size_t frames = 64) : fixture(frames) {
        resetGlobals();
        if (!ok(allocGlobalBuffers(fixture.arena.allocator()))) throw std::runtime_error("global buffers");
    }
    ~NodeHarness() {
        freeGlobalBuffers();
        globalClockBuffer = {};
        globalResetBuffer = {};
        globalPitchBuffer = {};
        resetGlobals();
    }

    // The tempo, root, division and reset state a fresh process starts with.
    static void resetGlobals() {
        globalBpm = 120.0f;
        globalRootPitch = 60;
        clockDivisionIndex = 4;
        transportResetRequest = false;
        globalClockPhase = 0;
        previousResetRequest = false;
    }

    BufferPool& pool() { return fixture.g().pool; }

    Node make(NodeType type) {
        auto node = instantiateNode(type, 1, fixture.g().allocator, &pool());
        if (!node) throw std::runtime_error(errorName(node.error()));
        return *node;
    }

    // Connects input i to a fresh buffer of the input's kind (or `kind`, for a
    // Generic input) and answers its index.
    uint64_t feed(Node& n, size_t i, PortKind kind = PortKind::Empty) {
        Port& p = n.inputs[i];
        if (kind == PortKind::Empty) kind = p.kind;
        auto index = allocPortBuffer(pool(), kind);
        if (!index) throw std::runtime_error(errorName(index.error()));
        p.buffer = *index;
        p.connection_count = 1;
        return *index;
    }
    float* feedControl(Node& n, size_t i) { return pool().control(feed(n, i, PortKind::Control)); }
    uint8_t* feedGate(Node& n, size_t i) { return pool().gate(feed(n, i, PortKind::Gate)); }
    int16_t* feedInteger(Node& n, size_t i) { return pool().integer(feed(n, i, PortKind::Integer)); }
    AudioBuffer& feedAudio(Node& n, size_t i) { return pool().audio(feed(n, i, PortKind::Audio)); }

    // Types every Generic port of the node to `kind` and gives its outputs
    // buffers, as the engine does when the first connection resolves them.
    void resolve(Node& n, PortKind kind) {
        for (Port& p : n.inputs)
            if (p.kind == PortKind::Generic) p.kind = kind;
        for (Port& p : n.outputs) {
            if (p.kind != PortKind::Generic) continue;
            p.kind = kind;
            p.buffer = *allocPortBuffer(pool(), p.kind);
        }
    }

    static void run(Node& n) { n.process(&n); }

    float* controlOut(const Node& n, size_t i) { return pool().control(n.outputs[i].buffer); }
    uint8_t* gateOut(const Node& n, size_t i) { return pool().gate(n.outputs[i].buffer); }
    int16_t* integerOut(const Node& n, size_t i) { return pool().integer(n.outputs[i].buffer); }
    AudioBuffer& audioOut(const Node& n, size_t i) { return pool().audio(n.outputs[i].buffer); }
};

}  // namespace vt::test
