// Saving and opening a large patch: 4999 nodes and 5000 connections, written
// to a real file and read back into the editor's graph.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "editor/patch_files.h"
#include "engine/global_buffers.h"
#include "engine/node_create.h"
#include "engine/wiring.h"
#include "panels/node_gui.h"

namespace vt {
namespace {

// The editor over the process graph in the graph arena, as the program runs it.
struct BigProject {
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();
    EditorState editor;
    std::string path = (std::filesystem::temp_directory_path() / "vt_patch_bench.patch").string();

    BigProject() {
        block_size = 256;
        initGraph(*g, commands.get(), replies.get());
        allocGlobalBuffers();
        editor.graph = g.get();
        // Half audio nodes, half gate/control converters: the pool holds
        // fewer audio buffers than a full graph of audio nodes would need.
        const NodeType audio[] = {NodeType::Gain, NodeType::Panner, NodeType::Mixer, NodeType::MiniMixer};
        const NodeType control[] = {NodeType::GateToControl, NodeType::ControlToGate};
        constexpr NodeId kHalf = kMaxNodes / 2;
        for (NodeId i = 1; i < kMaxNodes; ++i) {
            const NodeId id = *takeNodeId(*g);
            auto node = instantiateNode(i <= kHalf ? audio[i % 4] : control[i % 2], id, g->allocator, &g->pool);
            if (!node) throw std::runtime_error(errorName(node.error()));
            insertNode(*g, *node);
            editor.gui_nodes[id] = *dispatchSetupGUI(g->node_slots[id], i % 100, i / 100);
        }
        // A chain through each half, plus cables into the mini mixers' second inputs.
        size_t cables = 0;
        for (NodeId i = 1; i + 1 < kMaxNodes; ++i)
            if (i != kHalf) cables += ok(connectPorts(*g, i, 0, i + 1, 0, true));
        for (NodeId i = 2; cables < 5000 && i < kHalf; i += 4) cables += ok(connectPorts(*g, i, 0, i + 1, 1, true));
        if (cables != 5000) throw std::runtime_error("the bench patch lacks cables");
    }
    ~BigProject() {
        deinitGraph(*g);
        freeGlobalBuffers();
        std::remove(path.c_str());
    }
};

BigProject& project() {
    static BigProject p;
    return p;
}

void BM_SavePatch(benchmark::State& state) {
    BigProject& p = project();
    for (auto _ : state) {
        if (Error e = saveGraphState(p.editor, p.path); !ok(e)) state.SkipWithError(errorName(e));
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(p.path));
    state.counters["nodes"] = static_cast<double>(p.editor.gui_nodes.size());
    state.counters["cables"] = static_cast<double>(buildSaveRecord(p.editor).connections.size());
}
BENCHMARK(BM_SavePatch)->Unit(benchmark::kMillisecond);

void BM_LoadPatch(benchmark::State& state) {
    BigProject& p = project();
    saveGraphState(p.editor, p.path);
    for (auto _ : state) {
        if (Error e = loadPatchFile(p.editor, p.path); !ok(e)) state.SkipWithError(errorName(e));
    }
    state.counters["nodes"] = static_cast<double>(p.g->next_node_id - 1);
    state.counters["cables"] = static_cast<double>(p.editor.connections.size());
}
BENCHMARK(BM_LoadPatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vt
