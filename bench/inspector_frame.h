#pragma once
// The inspector's benchmarks: the headless renderer with the inspector hooked
// in for one benchmark, and one measured frame: the whole editor frame
// (canvas logic, canvas and panel drawing with the inspector in it), or only
// the inspector's two passes.
#include <benchmark/benchmark.h>

#include "editor/canvas_frame.h"
#include "editor/editor_state.h"
#include "inspector/inspector_panel.h"
#include "no_gl.h"
#include "panels/widget_dispatch.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {

// The headless session with the inspector hooked into the editor's frame;
// unhooked when it goes.
class InspectorBenchSession : public HeadlessSession {
public:
    explicit InspectorBenchSession(benchmark::State& state) : HeadlessSession(state) {
        if (*this) installInspector();
    }
    ~InspectorBenchSession() {
        inspector_input_pass = nullptr;
        inspector_draw_pass = nullptr;
    }
};

inline void inspectorBenchFrame(EditorState& e, FrameClock& clock, bool whole) {
    clock.step();
    resetDrawList();
    if (whole) {
        canvasFrameAt(e, clock.now, clock.ns);
        panelsFrame(e);
        endPanelFrame(e.panel);
    } else {
        updateUiInputAt(clock.now, clock.ns);
        sequencingPanelInput(e, clock.now);
        drawInspectorPanel(e);
    }
}

// The benchmark's measured loop: one such frame an iteration.
inline void timeInspectorFrames(benchmark::State& state, EditorState& e, bool whole) {
    FrameClock clock;
    for (auto _ : state) {
        inspectorBenchFrame(e, clock, whole);
        benchmark::DoNotOptimize(draw_list.count);
    }
}

}  // namespace vt::bench
