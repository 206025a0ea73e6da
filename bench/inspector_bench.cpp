// The CPU cost of a frame with the inspector open over a 500-box patch, no
// GL: the Parameters tab showing the one selected Gain (range 0 = 1) or the
// Performance tab (7), the pointer over the panel. With the second argument
// 1 the whole editor frame is measured (canvas logic, canvas and panel
// drawing with the inspector in it), with 0 only the inspector's two passes.
#include <benchmark/benchmark.h>

#include "bench/bench_editor.h"
#include "bench/inspector_frame.h"
#include "engine/node_create.h"
#include "inspector/inspector_panel.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void InspectorOpen(benchmark::State& state) {
    const auto tab = static_cast<InspectorTab>(state.range(0));
    const bool whole = state.range(1) != 0;
    const InspectorBenchSession session(state);
    if (!session) return;

    BenchEditor be(256);
    EditorState& e = *be.editor;
    for (int i = 0; i < 3; ++i) zoomStep(-1, 0, 0);
    for (size_t i = 0; i < 500; ++i) {
        const auto id = be.placeGain(static_cast<int32_t>(8 + 8 * (i % 25)), static_cast<int32_t>(6 + 7 * (i / 25)));
        if (!id) {
            state.SkipWithError("could not build the graph");
            return;
        }
        if (i == 0) {
            // As the canvas frame leaves it for the one selected box.
            e.selection = {*id};
            e.inspector.param_node = *id;
            e.inspector.param_node_valid = true;
        }
    }
    e.inspector.open = true;
    e.inspector.selected_tab = tab;
    // The pointer over the panel's content, no button down.
    input_snapshot.cursor_x = 800;
    input_snapshot.cursor_y = 1200 - 150;

    timeInspectorFrames(state, e, whole);
}
BENCHMARK(InspectorOpen)
    ->ArgsProduct({{1, 7}, {0, 1}})
    ->ArgNames({"tab", "whole_frame"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
