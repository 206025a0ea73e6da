// The CPU cost of a frame of the Step Seq tab over a full step-sequence store
// (32 sequences of 16 channels × 64 steps, every step on), no GL: the panel
// 700 high so all 16 rows are drawn, a channel selected so the whole toolbar
// shows. With `editing` 0 the pointer rests over the grid; with 1 a velocity
// drag moves every frame, so each frame edits the store and publishes it to
// the players. `list` 1 opens the sequence list over the grid (32 items).
#include <benchmark/benchmark.h>

#include "bench/bench_editor.h"
#include "inspector/inspector_panel.h"
#include "inspector/step_seq_layout.h"
#include "no_gl.h"
#include "nodes/common/step_sequence_edits.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void StepSeqTabFrame(benchmark::State& state) {
    const bool editing = state.range(0) != 0;
    const bool list = state.range(1) != 0;
    const HeadlessSession session(state);
    if (!session) return;

    SequenceStores& stores = sequenceStores();
    resetStores(stores);
    for (size_t i = 0; i < kStepSequenceSlots; ++i) {
        StepSequence& q = stores.step_sequences[*createStepSequence(stores)];
        q.num_channels = kStepChannels;
        for (StepChannel& ch : q.channels) {
            ch.length = kChannelSteps;
            for (size_t s = 0; s < kChannelSteps; ++s) ch.velocities[s] = static_cast<uint8_t>(1 + (s * 37 + i) % 127);
        }
    }
    publishSequenceStores();

    BenchEditor be(256);
    EditorState& e = *be.editor;
    e.inspector.open = true;
    e.inspector.selected_tab = InspectorTab::StepSeq;
    e.inspector.panel_height = 700;
    e.signal_views.step_sequence.slot = 0;
    e.signal_views.step_sequence.found = true;
    StepSeqTabState& t = e.signal_views.step_seq;
    t.selected_channel = 3;
    t.list_open = list;

    const StepSeqLayout l = stepSeqLayout(contentRect(inspectorLayout(e)), &stores.step_sequences[0], 0);
    const float x = l.stepX(20) + l.cw / 2, y = l.rowBase(3) + 2 + l.bh / 2;
    input_snapshot.cursor_x = x;
    input_snapshot.cursor_y = 1200 - y;
    if (editing) {
        t.drag_kind = StepDragKind::Velocity;
        t.drag_channel = 3;
        t.drag_step = 20;
        t.drag_start_y = y;
        t.drag_start_velocity = 60;
        input_snapshot.mouse_down[0] = input_snapshot.mouse_down_prev[0] = 1;
    }

    FrameClock clock;
    bool up = false;
    for (auto _ : state) {
        clock.step();
        if (editing) {
            up = !up;
            input_snapshot.cursor_y = 1200 - (up ? y + 10 : y);
        }
        resetDrawList();
        updateUiInputAt(clock.now, clock.ns);
        sequencingPanelInput(e, clock.now);
        drawInspectorPanel(e);
        benchmark::DoNotOptimize(draw_list.count);
    }
    resetStores(stores);
    publishSequenceStores();
}
BENCHMARK(StepSeqTabFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"editing", "list"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
