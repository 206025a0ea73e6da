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
#include "nodes/audio/io.h"
#include "nodes/node_table.h"

namespace vt::bench {
namespace {

constexpr size_t kBlock = 256;
constexpr int kNodes = 100;
constexpr int64_t kBaselineBlocks = 2000;

// A source for a port kind: the node and output that carry it.
struct Source {
    NodeId node = 0;
    uint8_t port = 0;
};

// The sources: an Audio Input node playing a fixed wave from the device
// input, then, kind by kind, the first registered type whose inputs are all
// of kinds already fed and that has an output of a kind not yet fed.
struct Sources {
    std::array<std::optional<Source>, kPortKindCount> by_kind{};

    explicit Sources(BenchGraph& b) {
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < kMaxBlockSize; ++i)
                inputChannelBuffers[c][i] = 0.5f * std::sin(0.05f * float(i) + float(c));
        const NodeId in = b.add(NodeType::AudioInput);
        b.flush();
        storeChannel(b.node(in).stateAs<AudioInput::State>().choices, 0);
        by_kind[kindIndex(PortKind::Audio)] = Source{in, 0};
        for (bool grew = true; grew;) {
            grew = false;
            for (const NodeTypeSpec* spec : nodeTypeTable()) {
                if (!spec || spec->type == NodeType::Empty) continue;
                // Inputs as a node gets them: the declared ones, then one per
                // modulated knob.
                std::vector<PortKind> ins;
                for (const PortDesc& p : spec->ports)
                    if (!p.is_output) ins.push_back(p.kind);
                for (const ParamDesc& k : spec->params)
                    if (k.has_mod_port) ins.push_back(k.mod_kind);
                bool all_fed = !ins.empty();
                for (PortKind k : ins) all_fed = all_fed && fed(k);
                if (!all_fed) continue;
                uint8_t out_index = 0;
                for (const PortDesc& p : spec->ports) {
                    if (!p.is_output) continue;
                    if (p.kind != PortKind::Generic && !by_kind[kindIndex(p.kind)]) {
                        const NodeId id = b.add(spec->type);
                        for (uint8_t i = 0; i < ins.size(); ++i) b.connect(feed(ins[i]).node, feed(ins[i]).port, id, i);
                        by_kind[kindIndex(p.kind)] = Source{id, out_index};
                        grew = true;
                    }
                    ++out_index;
                }
            }
        }
    }
    bool fed(PortKind k) const { return k == PortKind::Generic || by_kind[kindIndex(k)].has_value(); }
    // Generic inputs are fed audio.
    Source feed(PortKind k) const { return *by_kind[kindIndex(k == PortKind::Generic ? PortKind::Audio : k)]; }
};

// Nanoseconds per block of the graph as it stands.
double blockNs(BenchGraph& b, int64_t blocks) {
    const int64_t t0 = nowNs();
    for (int64_t i = 0; i < blocks; ++i) processBlock(*b.g);
    return double(nowNs() - t0) / double(blocks);
}

void runType(benchmark::State& state, NodeType type) {
    BenchGraph b(kBlock);
    Sources sources(b);
    if (!b.ready(state, 0)) return;
    blockNs(b, 100);
    const double base = blockNs(b, kBaselineBlocks);
    std::vector<NodeId> ids;
    for (int i = 0; i < kNodes; ++i) ids.push_back(b.add(type));
    b.flush();
    std::string unfed;
    for (NodeId id : ids) {
        Node& n = b.node(id);
        for (uint8_t i = 0; i < n.inputs.size(); ++i) {
            const PortKind k = n.inputs[i].kind;
            if (sources.fed(k)) {
                const Source s = sources.feed(k);
                b.connect(s.node, s.port, id, i);
            } else if (id == ids.front()) {
                unfed += (unfed.empty() ? "" : ", ") + std::to_string(i);
            }
        }
    }
    if (!b.ready(state, 0)) return;
    if (!unfed.empty()) state.SetLabel("no source for input " + unfed);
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
