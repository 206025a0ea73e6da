// The CPU cost of a frame of the Markov tab showing a full chain (64 states,
// 256 edges, each with an opposite edge so that every one is drawn bent), no
// GL: a selected state with its panel, the square grid (range 0 = 0) or the
// hex grid (1), the pointer over the chain canvas. With the second argument
// 1 the whole editor frame is measured, with 0 only the inspector's passes.
#include <benchmark/benchmark.h>

#include "bench/bench_editor.h"
#include "bench/inspector_frame.h"
#include "inspector/inspector_panel.h"
#include "inspector/markov_chains.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void MarkovTabFullChain(benchmark::State& state) {
    const bool hex = state.range(0) != 0;
    const bool whole = state.range(1) != 0;
    const InspectorBenchSession session(state);
    if (!session) return;

    BenchEditor be(256);
    EditorState& e = *be.editor;
    SequenceStores& stores = sequenceStores();
    resetStores(stores);
    const auto slot = createChain(stores);
    Chain& chain = stores.chains[*slot];
    for (int i = 0; i < 64; ++i) addChainState(chain, 1.0f + 1.5f * static_cast<float>(i % 16), 1.0f + 1.5f * static_cast<float>(i / 16));
    for (int i = 0; i < 64; ++i)
        for (const int d : {1, 2, -1, -2}) addChainEdge(chain, static_cast<uint8_t>(i), static_cast<uint8_t>((i + d + 64) % 64));
    for (ChainEdge& ed : chain.edges) ed.weight = 1.5f;  // every weight labelled
    publishSequenceStores();

    e.signal_views.chain.slot = *slot;
    e.signal_views.chain.found = true;
    MarkovEditorState& m = e.signal_views.markov;
    m.shown = true;
    m.shown_slot = *slot;
    m.selected_state = 5;
    m.grid = hex ? ChainGrid::Hex : ChainGrid::Square;
    m.zoom = 30;
    e.inspector.open = true;
    e.inspector.panel_height = 600;
    e.inspector.selected_tab = InspectorTab::Markov;
    input_snapshot.cursor_x = 400;
    input_snapshot.cursor_y = 1200 - 300;

    timeInspectorFrames(state, e, whole);
    resetStores(stores);
    publishSequenceStores();
}
BENCHMARK(MarkovTabFullChain)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"hex", "whole_frame"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
