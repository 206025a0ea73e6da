// The CPU cost of one canvas frame without GL: the editor's frame logic
// (input, the reply drain, the panels' input dispatch, the port, cable and
// box picks of a left press) and the draw list of its canvas (cables, boxes
// with their widgets and ports). 500 Gain boxes on a grid and 1000 cables
// between them, all in view; the press lands on empty canvas, so every pick
// scans everything. Reports the commands the frame pushed (the draw list
// keeps 10,000). The third argument 0 leaves the drawing out.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_editor.h"
#include "engine/node_create.h"
#include "render/draw_list.h"
#include "no_gl.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void CanvasFrame(benchmark::State& state) {
    const size_t boxes = static_cast<size_t>(state.range(0));
    const size_t cables = static_cast<size_t>(state.range(1));
    const bool draw = state.range(2) != 0;  // 0: the frame logic alone
    const HeadlessSession session(state);
    if (!session) return;

    BenchEditor be(256);
    EditorState& e = *be.editor;
    // Zoomed out to 0.5 so the whole grid is in view.
    for (int i = 0; i < 3; ++i) zoomStep(-1, 0, 0);

    // 25 columns of boxes, 8 cells apart.
    std::vector<NodeId> ids;
    for (size_t i = 0; i < boxes; ++i) {
        const auto id = be.placeGain(static_cast<int32_t>(8 + 8 * (i % 25)), static_cast<int32_t>(6 + 7 * (i / 25)));
        if (!id) {
            state.SkipWithError("could not build the graph");
            return;
        }
        ids.push_back(*id);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, boxes - 1);
    for (size_t i = 0; i < cables; ++i) e.connections.push_back({ids[pick(rng)], ids[pick(rng)], 0, 0});

    // The press lands on empty canvas above the grid.
    InputSnapshot& s = input_snapshot;
    s.cursor_x = 800;
    s.cursor_y = 200;
    FrameClock clock;
    uint64_t pushed = 0;
    for (auto _ : state) {
        s.mouse_down_prev[0] = 0;
        s.mouse_down[0] = 1;
        s.mouse_latch[0] = 0;
        clock.step();
        resetDrawList();
        canvasFrameAt(e, clock.now, clock.ns);
        if (draw) panelsFrame(e);
        endPanelFrame(e.panel);
        pushed = drawCommandsThisFrame();
        // Back to nothing in progress for the next frame's press.
        e.canvas_mode = CanvasMode::Idle;
        e.rubber_band = {};
        benchmark::DoNotOptimize(draw_list.count);
    }
    state.counters["commands_pushed"] = static_cast<double>(pushed);
}
BENCHMARK(CanvasFrame)->Args({500, 1000, 1})->Args({500, 1000, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
