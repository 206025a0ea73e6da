// The block driver's cost: graphs are built through the real command ring,
// then processBlock runs one block per iteration. Reported per node per block.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/graph.h"

namespace vt {
namespace {

struct BenchGraph {
    Arena arena{};
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();

    explicit BenchGraph(size_t frames) {
        block_size = frames;
        initArena(arena, processAllocator(), 16 << 20);
        initGraph(*g, commands.get(), replies.get(), arena.allocator());
        allocGlobalBuffers(arena.allocator());
        g->paused = 0;
    }
    ~BenchGraph() {
        deinitGraph(*g);
        freeGlobalBuffers();
        arena.destroy();
    }
    // Sends one command and applies it at once, as the next block would.
    void send(GraphCommand c) {
        commands->push(c);
        processBlock(*g);
        while (replies->pop()) {
        }
    }
    NodeId add(NodeType t) {
        NodeId id = *takeNodeId(*g);
        send(GraphCommand::addNode(t, id));
        return id;
    }
    size_t liveNodes() {
        size_t n = 0;
        for (uint16_t i = 1; i < g->next_node_id; ++i) n += g->node_slots[i].id != 0;
        return n;
    }
};

void report(benchmark::State& state, BenchGraph& b) {
    for (auto _ : state) processBlock(*b.g);
    // Seconds per node per block (printed with an SI prefix: "57n" is 57 ns).
    state.counters["per_node"] = benchmark::Counter(
        static_cast<double>(b.liveNodes()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 1000 converters in a chain, alternating Audio -> Control -> Audio.
void ConverterChain(benchmark::State& state) {
    BenchGraph b(static_cast<size_t>(state.range(0)));
    NodeId prev = b.add(NodeType::ControlToAudio);
    for (int i = 1; i < 1000; ++i) {
        NodeId next = b.add(i % 2 ? NodeType::AudioToControl : NodeType::ControlToAudio);
        b.send(GraphCommand::connect(prev, 0, next, 0));
        prev = next;
    }
    report(state, b);
}

// 10 Generic Add nodes, each fanning out into 100 converters.
void AddFanOut(benchmark::State& state) {
    BenchGraph b(static_cast<size_t>(state.range(0)));
    NodeId knob = b.add(NodeType::SubpatchKnob);
    for (int a = 0; a < 10; ++a) {
        NodeId add = b.add(NodeType::Add);
        b.send(GraphCommand::connect(knob, 0, add, 0));
        for (int i = 0; i < 100; ++i) {
            NodeId conv = b.add(NodeType::ControlToAudio);
            b.send(GraphCommand::connect(add, 0, conv, 0));
        }
    }
    report(state, b);
}

// Nodes that do nothing: what is left is the driver's own cost per node
// (the two clock reads, the class of the node, the probe check).
void DriverOverhead(benchmark::State& state) {
    BenchGraph b(static_cast<size_t>(state.range(0)));
    for (int i = 0; i < 1000; ++i) b.add(NodeType::TextNote);
    report(state, b);
}

BENCHMARK(ConverterChain)->Arg(64)->Arg(256);
BENCHMARK(AddFanOut)->Arg(64)->Arg(256);
BENCHMARK(DriverOverhead)->Arg(64)->Arg(256);

}  // namespace
}  // namespace vt

BENCHMARK_MAIN();
