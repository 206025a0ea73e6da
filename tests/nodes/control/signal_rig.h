#pragma once
// One control node on the node harness, its inputs fed frame by frame from
// functions of the absolute frame number and its outputs recorded frame by
// frame, over as many blocks as a test needs.
#include <functional>
#include <vector>

#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/node_harness.h"

namespace vt::test {

struct SignalRig : NodeHarness {
    Node node;
    float saved_rate = sample_rate;
    size_t now = 0;  // absolute frame of the next block's frame 0
    bool global_clock = false;  // refill the global buffers every block
    std::vector<std::function<void(size_t block_frame)>> feeders;

    explicit SignalRig(NodeType type, float rate = 48000, size_t frames = 256)
        : NodeHarness(frames), node(make(type)) {
        sample_rate = rate;
    }
    ~SignalRig() { sample_rate = saved_rate; }

    template <class S>
    S& state() {
        return node.stateAs<S>();
    }

    void gate(size_t input, std::function<bool(size_t)> f) {
        uint8_t* b = feedGate(node, input);
        feeders.push_back([this, b, f](size_t i) { b[i] = f(now + i) ? 1 : 0; });
    }
    void control(size_t input, std::function<float(size_t)> f) {
        float* b = feedControl(node, input);
        feeders.push_back([this, b, f](size_t i) { b[i] = f(now + i); });
    }
    void control(size_t input, float v) {
        control(input, [v](size_t) { return v; });
    }
    void integer(size_t input, int16_t v) { std::fill_n(feedInteger(node, input), integerEntries(), v); }
    void audio(size_t input, float v) {
        AudioBuffer& b = feedAudio(node, input);
        std::fill_n(b.left.data(), block_size, v);
        std::fill_n(b.right.data(), block_size, v);
    }
    void disconnect(size_t input) {
        node.inputs[input].buffer = 0;
        node.inputs[input].connection_count = 0;
    }

    // Runs whole blocks until `frames` more frames are covered, calling
    // read(absolute frame, frame in block) after each block for its frames.
    void run(size_t frames, const std::function<void(size_t, size_t)>& read) {
        const size_t end = now + frames;
        while (now < end) {
            if (global_clock) fillGlobalBuffers();
            for (size_t i = 0; i < block_size; ++i)
                for (auto& f : feeders) f(i);
            node.process(&node);
            for (size_t i = 0; i < block_size && now + i < end; ++i) read(now + i, i);
            now += block_size;
        }
    }
    std::vector<uint8_t> gates(size_t frames, size_t out = 0) {
        std::vector<uint8_t> v;
        run(frames, [&](size_t, size_t i) { v.push_back(gateOut(node, out)[i]); });
        return v;
    }
    std::vector<float> controls(size_t frames, size_t out = 0) {
        std::vector<float> v;
        run(frames, [&](size_t, size_t i) { v.push_back(controlOut(node, out)[i]); });
        return v;
    }
};

// The frames at which a gate rises, and the length of each high run.
struct Pulses {
    std::vector<size_t> starts, lengths;
};
inline Pulses pulses(const std::vector<uint8_t>& g) {
    Pulses p;
    for (size_t i = 0; i < g.size(); ++i) {
        if (g[i] && (i == 0 || !g[i - 1])) {
            p.starts.push_back(i);
            p.lengths.push_back(0);
        }
        if (g[i]) ++p.lengths.back();
    }
    return p;
}

}  // namespace vt::test
