// The CPU cost of one frame of the inspector's Scope tab, no GL: the header,
// the toolbar, the grid, the trace over a probe ring holding a sine, the meter,
// and the two flushes around its clip (vertices built, nothing drawn). The
// panel is open at its start-up height over a 1600-px window with the sidebar
// collapsed: a plot of 1474 columns. Arguments: the time-scale index (0 is
// 1/16, 4 is 1x, 10 is 64x) and the mode (0 plain, 1 sync, 2 stereo). Reports
// the commands the tab pushed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "bench/bench_editor.h"
#include "engine/node_create.h"
#include "inspector/inspector_panel.h"
#include "inspector/tabs.h"
#include "no_gl.h"
#include "panels/node_gui.h"
#include "render/draw_list.h"

namespace vt::bench {
namespace {

void ScopeTabDraw(benchmark::State& state) {
    const HeadlessSession session(state);
    if (!session) return;
    BenchEditor be(256);
    EditorState& e = *be.editor;
    const auto id = takeNodeId(*e.graph);
    if (!id) {
        state.SkipWithError("no node id");
        return;
    }
    auto node = instantiateNode(NodeType::WaveformOsc, *id, e.graph->allocator, &e.graph->pool);
    if (!node) {
        state.SkipWithError("could not build the oscillator");
        return;
    }
    insertNode(*e.graph, *node);
    e.gui_nodes[*id] = *dispatchSetupGUI(e.graph->node_slots[*id], 20, 20);

    SignalProbe& p = e.graph->probe;
    for (uint32_t i = 0; i < kProbeRingSize; ++i) {
        const float v = 0.5f * std::sin(2 * std::numbers::pi_v<float> * static_cast<float>(i % 100) / 100);
        p.ring_left[i] = v;
        p.ring_right[i] = 0.5f * v;
    }
    p.write_pos = 12345;

    selectSignal(e.signal_views, *id, 0, true, PortKind::Audio);
    ScopeTab& s = e.signal_views.scope;
    s.view_position = p.write_pos;
    s.time_scale = static_cast<uint64_t>(state.range(0));
    s.sync = state.range(1) == 1;
    s.stereo = state.range(1) == 2;
    e.inspector.open = true;
    e.inspector.selected_tab = InspectorTab::Scope;
    const ContentRect c = contentRect(inspectorLayout(e));

    for (auto _ : state) {
        resetDrawList();
        scopeTabDraw(e, c);
        benchmark::DoNotOptimize(draw_list.frame_total);
    }
    state.counters["commands"] = static_cast<double>(draw_list.frame_total);
}
BENCHMARK(ScopeTabDraw)
    ->ArgsProduct({{0, 4, 10}, {0, 1, 2}})
    ->ArgNames({"time_scale", "mode"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
