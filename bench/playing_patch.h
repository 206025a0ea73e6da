#pragma once
// A patch that plays while the window benchmarks run frames: rows of an
// oscillator into a Gain into a Scope on the canvas, whose traces move every
// frame, beside the start-up Audio Output. The audio thread is stood in for
// by the frame: each frame first runs the blocks of a 60th of a second.
#include <benchmark/benchmark.h>

#include "bench/bench_editor.h"
#include "editor/connection_editing.h"
#include "engine/block.h"
#include "engine/wiring.h"

namespace vt::bench {

struct PlayingPatch {
    BenchEditor be{256};

    // `rows` rows of three nodes; false (and the benchmark skipped) when the
    // graph could not hold them.
    bool build(benchmark::State& state, int rows) {
        EditorState& e = *be.editor;
        if (!ok(addDefaultOutputNode(e, *e.graph))) return skip(state);
        for (int r = 0; r < rows; ++r) {
            const int32_t y = 4 + 10 * (r % 10), x = 4 + 60 * (r / 10);
            const auto osc = be.place(NodeType::WaveformOsc, x, y);
            const auto gain = osc ? be.place(NodeType::Gain, x + 14, y) : std::nullopt;
            const auto scope = gain ? be.place(NodeType::Scope, x + 26, y) : std::nullopt;
            if (!scope || !ok(connectPorts(*e.graph, *osc, 0, *gain, 0)) ||
                !ok(connectPorts(*e.graph, *gain, 0, *scope, 0)))
                return skip(state);
        }
        beginGraphEdit(*e.graph);
        rebuildConnectionList(e);
        endGraphEdit(*e.graph);
        return true;
    }

    // The blocks of one 60 Hz frame at 48 kHz (800 frames: four blocks).
    void play() {
        for (int b = 0; b < 4; ++b) processBlock(*be.editor->graph);
    }

private:
    static bool skip(benchmark::State& state) {
        state.SkipWithError("the playing patch could not be built");
        return false;
    }
};

}  // namespace vt::bench
