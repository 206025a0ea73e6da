// The CPU cost of a frame with the Piano Roll tab showing a full clip (256
// notes, most of them in view) that a running Piano Roll node names, no GL.
// With whole_frame 1 the whole editor frame is measured, with 0 only the
// inspector's two passes (the tab's input and drawing, its flushes included).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_editor.h"
#include "bench/inspector_frame.h"
#include "engine/node_create.h"
#include "inspector/inspector_panel.h"
#include "nodes/control/players.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void PianoRollFullClip(benchmark::State& state) {
    const bool whole = state.range(0) != 0;
    const InspectorBenchSession session(state);
    if (!session) return;

    BenchEditor be(256);
    EditorState& e = *be.editor;
    SequenceStores& stores = sequenceStores();
    resetStores(stores);
    Clip& clip = stores.clips[0];
    clip.in_use = true;
    setStoreName(clip.name, clip.name_len, "Full");
    clip.length_bars = 16;
    for (size_t i = 0; i < kClipNotes; ++i)
        clip.notes[i] = {0.25f * static_cast<float>(i), 0.5f, static_cast<uint8_t>(48 + (i * 5) % 14), 100};
    clip.note_count = kClipNotes;
    publishSequenceStores();

    auto id = takeNodeId(*e.graph);
    if (!id) {
        state.SkipWithError("could not build the graph");
        return;
    }
    auto node = instantiateNode(NodeType::PianoRoll, *id, e.graph->allocator, &e.graph->pool);
    if (!node) {
        state.SkipWithError("could not build the graph");
        return;
    }
    insertNode(*e.graph, *node);
    auto& s = e.graph->node_slots[*id].stateAs<PianoRoll::State>();
    std::memcpy(s.clip_name, "Full", 4);
    s.clip_name_len = 4;
    s.playhead = 3.5f;

    e.signal_views.clip.slot = 0;
    e.signal_views.clip.found = true;
    e.signal_views.clip_editor.selected_note = 10;
    e.inspector.open = true;
    e.inspector.selected_tab = InspectorTab::PianoRoll;
    // The pointer over the grid, no button down.
    input_snapshot.cursor_x = 800;
    input_snapshot.cursor_y = 1200 - 150;

    timeInspectorFrames(state, e, whole);
    resetStores(stores);
    publishSequenceStores();
}
BENCHMARK(PianoRollFullClip)->Arg(0)->Arg(1)->ArgName("whole_frame")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
