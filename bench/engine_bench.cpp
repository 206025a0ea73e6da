// The block driver's cost: graphs are built through the real command ring,
// then processBlock runs one block per iteration. Reported per node per block.
#include <benchmark/benchmark.h>

#include "bench/bench_graph.h"
#include "engine/wiring.h"

namespace vt::bench {
namespace {

// Runs the benchmark loop and reports nanoseconds per node per block.
void report(benchmark::State& state, BenchGraph& b) {
    const size_t nodes = b.liveNodes();
    const int64_t t0 = nowNs();
    for (auto _ : state) processBlock(*b.g);
    const int64_t t1 = nowNs();
    state.counters["ns_per_node"] =
        nodes && state.iterations() ? double(t1 - t0) / double(state.iterations()) / double(nodes) : 0.0;
}

// 1000 converters in a chain, alternating Audio -> Control -> Audio.
void ConverterChain(benchmark::State& state) {
    BenchGraph b(static_cast<size_t>(state.range(0)));
    NodeId prev = b.add(NodeType::ControlToAudio);
    for (int i = 1; i < 1000; ++i) {
        NodeId next = b.add(i % 2 ? NodeType::AudioToControl : NodeType::ControlToAudio);
        b.connect(prev, 0, next, 0);
        prev = next;
    }
    if (b.ready(state, 1000)) report(state, b);
}

// 10 Generic Add nodes, each fanning out into 100 converters.
void AddFanOut(benchmark::State& state) {
    BenchGraph b(static_cast<size_t>(state.range(0)));
    NodeId knob = b.add(NodeType::SubpatchKnob);
    for (int a = 0; a < 10; ++a) {
        NodeId add = b.add(NodeType::Add);
        b.connect(knob, 0, add, 0);
        for (int i = 0; i < 100; ++i) {
            NodeId conv = b.add(NodeType::ControlToAudio);
            b.connect(add, 0, conv, 0);
        }
    }
    if (b.ready(state, 1011)) report(state, b);
}

// Nodes whose process does nothing (text notes): what is left is the
// driver's own cost per node. Their hook is the shared no-op, which the
// block loop does not call, so this is the walk of the step list alone (a
// node with a hook adds one indirect call). Arguments: nodes, block size.
void DriverOverhead(benchmark::State& state) {
    BenchGraph b(static_cast<size_t>(state.range(1)));
    const auto nodes = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < nodes; ++i) b.add(NodeType::TextNote);
    if (b.ready(state, nodes)) report(state, b);
}

// The dearest connect the audio thread drains: a chain of N unsettled Adds
// ending in a list mixer, which no scalar kind can settle, so a knob cabled
// to the head makes the spread walk and check all N and be refused (nothing
// changes, so every iteration does the same work).
void RefusedSpread(benchmark::State& state) {
    BenchGraph b(64);
    const auto nodes = static_cast<int>(state.range(0));
    const NodeId knob = b.add(NodeType::SubpatchKnob);
    const NodeId head = b.add(NodeType::Add);
    NodeId prev = head;
    for (int i = 1; i < nodes; ++i) {
        const NodeId next = b.add(NodeType::Add);
        b.connect(prev, 0, next, 0);
        prev = next;
    }
    b.connect(prev, 0, b.add(NodeType::ListMix), 0);
    if (!b.ready(state, static_cast<size_t>(nodes) + 2)) return;
    for (auto _ : state) benchmark::DoNotOptimize(connectPorts(*b.g, knob, 0, head, 0));
}

BENCHMARK(ConverterChain)->Arg(64)->Arg(256);
BENCHMARK(RefusedSpread)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddFanOut)->Arg(64)->Arg(256);
BENCHMARK(DriverOverhead)->ArgsProduct({{100, 1000, 4000}, {64, 256}})->ArgNames({"nodes", "block"});

}  // namespace
}  // namespace vt::bench
