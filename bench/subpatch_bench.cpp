// Grouping 500 cabled nodes into a subpatch (Ctrl+G) and pasting 500 copied
// nodes (Ctrl+V), each on a fresh editor over a graph of its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "editor/clipboard.h"
#include "editor/subpatch_creation.h"
#include "engine/global_buffers.h"
#include "engine/node_create.h"
#include "engine/wiring.h"
#include "panels/node_gui.h"

namespace vt {
namespace {

// The chain length; each project builds kGrouped + 2 nodes, so one source and one sink sit outside
// the selection.
constexpr NodeId kGrouped = 500;

// A source, a chain of 500 gains and a sink; the chain is selected.
struct ChainProject {
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();
    EditorState editor;

    // Sets the block size and global buffers before building nodes; each node after the first is
    // cabled from id - 1, so the chain relies on takeNodeId handing out consecutive ids.
    ChainProject() {
        block_size = 256;
        initGraph(*g, commands.get(), replies.get());
        allocGlobalBuffers();
        editor.graph = g.get();
        for (NodeId i = 0; i < kGrouped + 2; ++i) {
            const NodeId id = *takeNodeId(*g);
            auto node = instantiateNode(NodeType::Gain, id, g->allocator, &g->pool);
            if (!node) throw std::runtime_error(errorName(node.error()));
            insertNode(*g, *node);
            // Lays nodes out 25 per row, 6 cells apart: i = 30 lands at (30, 6).
            editor.gui_nodes[id] = *dispatchSetupGUI(g->node_slots[id], (i % 25) * 6, (i / 25) * 6);
            if (i > 0) connectPorts(*g, id - 1, 0, id, 0, true);
            // Mirrors the graph cable in the editor's own list, which grouping and copying read.
            if (i > 0) editor.connections.push_back({NodeId(id - 1), id, 0, 0});
            // Selects indices 1 to 500, so cables cross the selection's edge at both ends.
            if (i > 0 && i <= kGrouped) editor.selection.insert(id);
        }
    }
    ~ChainProject() {
        deinitGraph(*g);
        freeGlobalBuffers();
    }
};

// Builds a fresh project per iteration because grouping changes the graph; building and teardown
// run with timing paused, so only createSubpatch is measured.
void BM_Group500(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<ChainProject>();
        state.ResumeTiming();
        if (Error e = createSubpatch(p->editor); !ok(e)) state.SkipWithError(errorName(e));
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Group500)->Unit(benchmark::kMillisecond);

void BM_Paste500(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<ChainProject>();
        // The copy runs untimed; clearing copy_requested makes the timed call paste only.
        p->editor.copy_requested = true;
        copyCutPaste(p->editor);
        p->editor.copy_requested = false;
        p->editor.paste_requested = true;
        state.ResumeTiming();
        if (Error e = copyCutPaste(p->editor); !ok(e)) state.SkipWithError(errorName(e));
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Paste500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vt
