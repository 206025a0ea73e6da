#pragma once
// A headless graph for the benchmarks, built the way the editor builds one:
// every node and connection goes through the command ring and is applied by
// the audio thread's processBlock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/graph.h"

namespace vt::bench {

struct BenchGraph {
    Arena arena{};
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();
    uint64_t refused = 0;  // commands answered not ok

    explicit BenchGraph(size_t frames) {
        block_size = frames;
        initArena(arena, processAllocator(), 64 << 20);
        initGraph(*g, commands.get(), replies.get(), arena.allocator());
        allocGlobalBuffers(arena.allocator());
        g->paused = 0;
    }
    ~BenchGraph() {
        deinitGraph(*g);
        freeGlobalBuffers();
        arena.destroy();
    }
    BenchGraph(const BenchGraph&) = delete;
    BenchGraph& operator=(const BenchGraph&) = delete;

    // Queues one command; a block applies the queue before the ring fills.
    void send(GraphCommand c) {
        if (commands->size() >= 200) flush();
        commands->push(c);
    }
    // Applies every queued command, as the next block would.
    void flush() {
        processBlock(*g);
        while (auto r = replies->pop())
            if (r->kind() != GraphReplyKind::nodeRemoved && !r->ok) ++refused;
    }
    NodeId add(NodeType t) {
        NodeId id = *takeNodeId(*g);
        send(GraphCommand::addNode(t, id));
        return id;
    }
    void connect(NodeId s, uint8_t so, NodeId t, uint8_t ti) { send(GraphCommand::connect(s, so, t, ti)); }
    Node& node(NodeId id) { return g->node_slots[id]; }
    size_t liveNodes() const {
        size_t n = 0;
        for (uint16_t i = 1; i < g->next_node_id; ++i) n += g->node_slots[i].id != 0;
        return n;
    }
    // Applies the queue and answers whether everything was built (with
    // exactly `expected_nodes` nodes, unless that is 0).
    bool ready(benchmark::State& state, size_t expected_nodes) {
        flush();
        if (refused == 0 && (expected_nodes == 0 || liveNodes() == expected_nodes)) return true;
        state.SkipWithError("the graph could not be built");
        return false;
    }
};

// Nanoseconds of a steady clock, for timing whole benchmark loops.
inline int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vt::bench
