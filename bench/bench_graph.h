#pragma once
// A headless graph for the benchmarks, built the way the editor builds one:
// every node and connection goes through the command ring and is applied by
// the audio thread's processBlock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "tests/nodes/type_feeds.h"

namespace vt::bench {

struct BenchGraph : test::RingGraph {
    using RingGraph::RingGraph;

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
