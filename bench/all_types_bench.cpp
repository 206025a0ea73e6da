// Every registered node type, ns per node per 256-frame block: 100 nodes of
// the type with their default state, each input fed by a running source of
// its kind. The rows come from the type table, so a new type gets its row by
// being registered.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_graph.h"
#include "engine/stream_config.h"
#include "engine/typing.h"
#include "nodes/audio/io.h"
#include "nodes/node_table.h"

namespace vt::bench {
namespace {

constexpr size_t kBlock = 256;
constexpr int kNodes = 100;
constexpr int64_t kBaselineBlocks = 2000;

using test::Source;
using test::TypeFeeds;

// Nanoseconds per block of the graph as it stands.
double blockNs(BenchGraph& b, int64_t blocks) {
    const int64_t t0 = nowNs();
    for (int64_t i = 0; i < blocks; ++i) processBlock(*b.g);
    return double(nowNs() - t0) / double(blocks);
}

void runType(benchmark::State& state, NodeType type) {
    BenchGraph b(kBlock);
    TypeFeeds sources(b);
    if (!b.ready(state, 0)) return;
    blockNs(b, 100);
    const double base = blockNs(b, kBaselineBlocks);
    std::vector<NodeId> ids;
    for (int i = 0; i < kNodes; ++i) ids.push_back(b.add(type));
    b.flush();
    std::string unfed;
    for (NodeId id : ids) {
        const std::vector<uint8_t> left = sources.feedAll(b, id, type);
        if (id == ids.front())
            for (uint8_t i : left) unfed += (unfed.empty() ? "" : ", ") + std::to_string(i);
    }
    // A connection the engine refuses leaves that input unfed; a node it
    // refuses spoils the row.
    b.flush();
    if (b.refused != b.refused_connections) {
        state.SkipWithError("the graph could not be built");
        return;
    }
    std::string label;
    if (!unfed.empty()) label = "no source for input " + unfed;
    if (b.refused_connections) label += (label.empty() ? "" : "; ") + std::to_string(b.refused_connections) + " refused";
    if (!label.empty()) state.SetLabel(label);
    const int64_t t0 = nowNs();
    for (auto _ : state) processBlock(*b.g);
    const double per_block = double(nowNs() - t0) / double(state.iterations());
    state.counters["ns_per_node"] = (per_block - base) / kNodes;
}

}  // namespace

void registerAllTypesBenchmarks() {
    for (const NodeTypeSpec* spec : nodeTypeTable()) {
        if (!spec || spec->type == NodeType::Empty) continue;
        const std::string name = "AllTypes/" + std::string(nodeTypeName(spec->type));
        benchmark::RegisterBenchmark(name.c_str(), runType, spec->type);
    }
}

}  // namespace vt::bench
