// The CPU cost of the node panels in one frame, no GL: the widget input pass
// over 500 boxes and the draw-list building of all of them (titles, bodies,
// widgets, ports). The boxes are the panels of every node type in turn,
// scattered over a canvas larger than the window, with the pointer over one.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "engine/graph.h"
#include "engine/node_create.h"
#include "engine/node_types.h"
#include "nodes/node_table.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/draw_list.h"
#include "no_gl.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

struct PanelScene {
    GraphCommandRing commands;
    GraphReplyRing replies;
    Arena arena{};
    std::unique_ptr<Graph> graph = std::make_unique<Graph>();
    std::map<NodeId, NodeGUI> panels;
    PanelContext ctx;

    explicit PanelScene(size_t boxes) {
        registerNodeTypes();
        initArena(arena, processAllocator());
        if (!ok(initGraph(*graph, &commands, &replies, arena.allocator()))) return;
        std::mt19937 rng(3);
        std::uniform_int_distribution<int32_t> gx(-20, 180), gy(-20, 140);
        size_t type = 1;
        while (panels.size() < boxes) {
            const NodeType t = static_cast<NodeType>(type);
            type = type % (kNodeTypeCount - 2) + 1;
            if (!nodeTypeSpec(t)) continue;
            auto id = takeNodeId(*graph);
            if (!id) break;
            auto node = instantiateNode(t, *id, graph->allocator, &graph->pool);
            if (!node) continue;
            insertNode(*graph, *node);
            auto gui = dispatchSetupGUI(graph->node_slots[*id], gx(rng), gy(rng));
            if (gui) panels[*id] = *gui;
        }
        ctx.graph = graph.get();
        ctx.panels = &panels;
    }
};

void PanelsFrame(benchmark::State& state) {
    const HeadlessSession session(state);
    if (!session) return;
    canvas_zoom = 1.0f;
    canvas_pan_x = canvas_pan_y = 0.0f;
    PanelScene scene(static_cast<size_t>(state.range(0)));
    ui_input = {};
    ui_input.mouse_world_x = 800;
    ui_input.mouse_world_y = 600;
    uint64_t pushed = 0;
    for (auto _ : state) {
        resetDrawList();
        dispatchWidgetInput(scene.ctx);
        for (auto& [id, gui] : scene.panels) drawNodePanel(scene.ctx, gui, scene.graph->node_slots[id], 1.0f, false);
        endPanelFrame(scene.ctx);
        pushed = drawCommandsThisFrame();
        benchmark::DoNotOptimize(draw_list.count);
    }
    state.counters["boxes"] = static_cast<double>(scene.panels.size());
    state.counters["commands_pushed"] = static_cast<double>(pushed);
    closeFont();
}
BENCHMARK(PanelsFrame)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
