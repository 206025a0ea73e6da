// The polyphonic instruments with all eight voices sounding, ns per node per
// 256-frame block. The all-types rows run them without notes (no registered
// type makes a note stream yet), which measures only their silent path; here
// a chord is held in every node, so the figure is the cost of a full voice
// load. Run alone with --benchmark_filter=PolyInstruments.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_graph.h"
#include "engine/node_create.h"
#include "nodes/audio/synths.h"
#include "nodes/common/waveforms.h"

namespace vt::bench {
namespace {

constexpr int kNodes = 20;

// kNodes instruments of one type, their "Notes" inputs all reading one note
// buffer of the bench's own, in blocks of `frames` at 48 kHz.
struct InstrumentRig {
    BenchGraph b;
    NoteBuffer* chord = nullptr;
    std::vector<Node> nodes;

    InstrumentRig(benchmark::State& state, NodeType type, size_t frames) : b(frames) {
        sample_rate = 48000;
        const auto notes = allocPortBuffer(b.g->pool, PortKind::Note);
        if (!notes) {
            state.SkipWithError("no note buffer");
            return;
        }
        chord = &b.g->pool.notes(*notes);
        for (int i = 0; i < kNodes; ++i) {
            auto n = instantiateNode(type, NodeId(i + 1), b.g->allocator, &b.g->pool);
            if (!n) {
                state.SkipWithError("the node could not be made");
                nodes.clear();
                return;
            }
            n->inputs[0].buffer = *notes;
            n->inputs[0].connection_count = 1;
            nodes.push_back(*n);
        }
    }
    bool ready() const { return nodes.size() == size_t(kNodes); }
    void block() {
        for (Node& n : nodes) n.process(&n);
    }
};

void PolyInstruments(benchmark::State& state, NodeType type, int32_t unison) {
    InstrumentRig rig(state, type, 256);
    if (!rig.ready()) return;
    if (type == NodeType::PolySynth)
        for (Node& n : rig.nodes) n.stateAs<PolySynth::State>().unison_voices = unison;
    // Eight held notes, spread over the keyboard, each started at its own frame.
    NoteBuffer& chord = *rig.chord;
    chord.count = 8;
    for (uint8_t k = 0; k < 8; ++k) chord.events[k] = NoteEvent{uint16_t(k * 9), 0, uint8_t(40 + 5 * k), 100, 0};
    // The chord is struck again every 64 blocks (about a third of a second),
    // so the modal voices never fall silent and note-ons are part of the cost.
    int64_t blocks = 0;
    const int64_t t0 = nowNs();
    for (auto _ : state) {
        chord.count = blocks++ % 64 == 0 ? 8 : 0;
        rig.block();
    }
    state.counters["ns_per_node"] = double(nowNs() - t0) / double(state.iterations()) / kNodes;
}

// Eight saw voices held in sustain, the load of a synthesizer pad: each node
// is struck once and run until its envelopes settle before the clock starts.
// Blocks of 64 frames, ns per node per block.
void PolySynthHeldSaws(benchmark::State& state) {
    InstrumentRig rig(state, NodeType::PolySynth, 64);
    if (!rig.ready()) return;
    for (Node& n : rig.nodes) {
        auto& s = n.stateAs<PolySynth::State>();
        s.osc1_waveform = kSaw;
        s.osc2_waveform = kSaw;
    }
    NoteBuffer& chord = *rig.chord;
    chord.count = 8;
    for (uint8_t k = 0; k < 8; ++k) chord.events[k] = NoteEvent{0, 0, uint8_t(48 + 2 * k), 100, 0};
    // A second of audio reaches sustain on both envelopes.
    for (int blk = 0; blk < 750; ++blk) {
        rig.block();
        chord.count = 0;
    }
    const int64_t t0 = nowNs();
    for (auto _ : state) rig.block();
    state.counters["ns_per_node"] = double(nowNs() - t0) / double(state.iterations()) / kNodes;
}

// The modal voices ring for seconds; the piano's and the synthesizer's hold.
BENCHMARK_CAPTURE(PolyInstruments, ModalSynth, NodeType::ModalSynth, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PolyInstruments, ElectricPiano, NodeType::ElectricPiano, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PolyInstruments, PolySynth_1copy, NodeType::PolySynth, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PolyInstruments, PolySynth_4copies, NodeType::PolySynth, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(PolySynthHeldSaws)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
