// A first whole-patch benchmark against a reference: N voices of
// sine oscillator (110 + i Hz) -> lowpass (1000 Hz) -> gain (0.001), summed into
// one Audio Output, built through the command ring and run through
// processBlock for 10 s of audio at 48 kHz in blocks of 64. When `pd` is on
// PATH the same voices run in Pure Data (batch mode, no audio device) in two
// forms, and the CPU times are printed beside ours with the ratios:
//  - like for like: osc~ -> two biquad~ (left and right) with the lowpass
//    coefficients our filter computes -> two *~ -> dac~, the stereo work our
//    chain does;
//  - the older, lighter reference: osc~ -> lop~ (a one-pole lowpass) -> one *~
//    into both sides of dac~.
// Our side also runs a tree of 8-input mixers (an input takes one cable),
// where Pd adds the voices at the dac~ inlets. The three are measured in
// turn, round after round, so a busy machine weighs on each alike.
//
// Run alone with --benchmark_filter=FilterChain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/pd_reference.h"
#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/graph.h"
#include "engine/node_description.h"
#include "nodes/audio/filters.h"
#include "nodes/common/biquad.h"
#include "nodes/control/subpatch.h"
#include "nodes/node_table.h"

namespace vt {
namespace {

constexpr int kVoices = 1000;
constexpr float kRate = 48000;
constexpr size_t kBlock = 64;
constexpr double kSeconds = 10;
constexpr int kMixerInputs = 8;

// ---- The patch in the engine ---------------------------------------------------

// A graph fed through the command ring the way the editor feeds it: commands
// queue up and the next block carries them out.
struct ChainGraph {
    Arena arena{};
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();
    std::string refusal;  // the first command the engine refused

    explicit ChainGraph(size_t frames = kBlock, float rate = kRate) {
        block_size = frames;
        sample_rate = rate;
        initArena(arena, processAllocator(), 16 << 20);
        initGraph(*g, commands.get(), replies.get(), arena.allocator());
        allocGlobalBuffers(arena.allocator());
        g->paused = 0;
    }
    ~ChainGraph() {
        deinitGraph(*g);
        freeGlobalBuffers();
        arena.destroy();
    }

    // Queues a command; a nearly full ring is applied first.
    void send(GraphCommand c) {
        if (commands->size() >= GraphCommandRing::kSlots - 2) apply();
        commands->push(c);
    }
    // Runs one block, which carries out the queued commands, and reads the
    // answers.
    void apply() {
        processBlock(*g);
        while (auto r = replies->pop()) {
            if (r->ok || !refusal.empty()) continue;
            if (r->kind() == GraphReplyKind::nodeAdded) {
                refusal = std::string("adding node ") + std::to_string(r->id()) + " was refused";
            } else if (r->kind() == GraphReplyKind::connected) {
                refusal = std::string("connecting node ") + std::to_string(r->source) + " to node " +
                          std::to_string(r->target) + " was refused";
            }
        }
    }
    NodeId add(NodeType t) {
        auto id = takeNodeId(*g);
        if (!id) {
            if (refusal.empty()) refusal = "no node id left";
            return 0;
        }
        send(GraphCommand::addNode(t, *id));
        return *id;
    }
    void connect(NodeId s, uint8_t sp, NodeId t, uint8_t tp) { send(GraphCommand::connect(s, sp, t, tp)); }
    Node& node(NodeId id) { return g->node_slots[id]; }
    // Sets a knob the way the panel does: into the live state, by its key.
    bool setKnob(NodeId id, const char* key, float v) {
        Node& n = node(id);
        const NodeTypeSpec* spec = nodeTypeSpec(n.node_type);
        const FieldDesc* f = spec && n.state ? spec->field(key) : nullptr;
        if (!f || f->kind != FieldKind::ModParam) return false;
        f->in<ModParam>(n.state)->value = v;
        return true;
    }
};

// Why the chain cannot be built in this build, or nothing.
std::optional<std::string> missingType() {
    for (NodeType t : {NodeType::SubpatchKnob, NodeType::WaveformOsc, NodeType::LowpassFilter, NodeType::Gain,
                       NodeType::Mixer, NodeType::AudioOutput}) {
        if (!nodeTypeSpec(t))
            return std::string(nodeTypeName(t)) + " (node type " + std::to_string(static_cast<int>(t)) +
                   ") is not in this build";
    }
    return std::nullopt;
}

// Builds the voices and the summing tree. The oscillator takes its pitch from
// a Control input (20 * 1000^c Hz), so each voice has a constant knob for it;
// an input takes one cable, so the voices are summed by a tree of 8-input
// mixers.
std::string buildChain(ChainGraph& b) {
    std::vector<NodeId> voices;
    std::vector<NodeId> knobs, filters;
    for (int i = 0; i < kVoices; ++i) {
        const NodeId knob = b.add(NodeType::SubpatchKnob);
        const NodeId osc = b.add(NodeType::WaveformOsc);
        const NodeId lp = b.add(NodeType::LowpassFilter);
        const NodeId gain = b.add(NodeType::Gain);
        b.connect(knob, 0, osc, 0);
        b.connect(osc, 0, lp, 0);
        b.connect(lp, 0, gain, 0);
        knobs.push_back(knob);
        filters.push_back(lp);
        voices.push_back(gain);
        if (i % 16 == 15) b.apply();
    }
    b.apply();
    if (!b.refusal.empty()) return b.refusal;
    for (int i = 0; i < kVoices; ++i) {
        const float hz = 110.0f + float(i);
        b.node(knobs[size_t(i)]).stateAs<SubpatchKnob::State>().knob.value = std::log(hz / 20.0f) / std::log(1000.0f);
        if (!b.setKnob(voices[size_t(i)], "level", 0.001f)) return "Gain has no knob \"level\"";
        if (!b.setKnob(filters[size_t(i)], "cutoff", 1000.0f)) return "LowpassFilter has no knob \"cutoff\"";
    }
    std::vector<NodeId> level = voices;
    while (level.size() > 1) {
        std::vector<NodeId> next;
        for (size_t k = 0; k < level.size(); k += kMixerInputs) {
            const NodeId mix = b.add(NodeType::Mixer);
            for (size_t j = k; j < level.size() && j < k + kMixerInputs; ++j)
                b.connect(level[j], 0, mix, static_cast<uint8_t>(j - k));
            next.push_back(mix);
        }
        b.apply();
        level = next;
    }
    const NodeId out = b.add(NodeType::AudioOutput);
    b.connect(level[0], 0, out, 0);
    b.apply();
    return b.refusal;
}

// ---- The patch in Pure Data ----------------------------------------------------

// The two Pure Data forms of the voices.
enum class PdForm { Lop, Biquad };

// The reference patch: loadbang turns DSP on and quits after `ms` of logical
// time. Lop: each voice is osc~ -> lop~ -> *~ into both inlets of one dac~.
// Biquad: osc~ into two biquad~ carrying our lowpass's coefficients (Pd's
// feedback terms are ours negated), each into its own *~ and dac~ inlet; osc~
// swings +-1 where our oscillator swings +-0.5, so the gain is halved.
std::string pdPatch(int voices, int ms, PdForm form, const BiquadCoefficients& k) {
    std::string p = "#N canvas 0 0 450 300 12;\n";
    p += "#X obj 10 10 loadbang;\n#X msg 10 40 \\; pd dsp 1;\n";
    p += "#X obj 10 70 delay " + std::to_string(ms) + ";\n#X msg 10 100 \\; pd quit;\n#X obj 10 130 dac~;\n";
    std::string wires = "#X connect 0 0 1 0;\n#X connect 0 0 2 0;\n#X connect 2 0 3 0;\n";
    const int dac = 4;
    const auto wire = [&](int from, int to, int inlet) {
        wires += "#X connect " + std::to_string(from) + " 0 " + std::to_string(to) + " " + std::to_string(inlet) +
                 ";\n";
    };
    char coefficients[160];
    std::snprintf(coefficients, sizeof coefficients, "%.9g %.9g %.9g %.9g %.9g", double(-k.a1), double(-k.a2),
                  double(k.b0), double(k.b1), double(k.b2));
    for (int i = 0; i < voices; ++i) {
        if (form == PdForm::Lop) {
            const int o = 5 + 3 * i;
            p += "#X obj 10 10 osc~ " + std::to_string(110 + i) + ";\n#X obj 10 40 lop~ 1000;\n#X obj 10 70 *~ 0.001;\n";
            wire(o, o + 1, 0);
            wire(o + 1, o + 2, 0);
            wire(o + 2, dac, 0);
            wire(o + 2, dac, 1);
        } else {
            const int o = 5 + 5 * i;
            p += "#X obj 10 10 osc~ " + std::to_string(110 + i) + ";\n";
            for (int side = 0; side < 2; ++side) p += std::string("#X obj 10 40 biquad~ ") + coefficients + ";\n";
            for (int side = 0; side < 2; ++side) p += "#X obj 10 70 *~ 0.0005;\n";
            for (int side = 0; side < 2; ++side) {
                wire(o, o + 1 + side, 0);
                wire(o + 1 + side, o + 3 + side, 0);
                wire(o + 3 + side, dac, side);
            }
        }
    }
    return p + wires;
}

// Pure Data's CPU seconds for the DSP of the voices in one form.
std::optional<double> pdCpuSeconds(PdForm form, const BiquadCoefficients& k, std::string& why) {
    return bench::pdDspCpuSeconds([&](int ms) { return pdPatch(kVoices, ms, form, k); }, int(kSeconds * 1000), why);
}

// ---- The benchmark ---------------------------------------------------------------

constexpr int kRounds = 3;

void FilterChainVersusPd(benchmark::State& state) {
    registerNodeTypes();
    if (auto missing = missingType()) {
        std::printf("filter chain: %s; the chain cannot be built\n", missing->c_str());
        state.SkipWithError(missing->c_str());
        return;
    }
    ChainGraph b;
    if (std::string why = buildChain(b); !why.empty()) {
        std::printf("filter chain: the engine refused the patch: %s\n", why.c_str());
        state.SkipWithError(why.c_str());
        return;
    }
    // The coefficients our lowpass computes for 1000 Hz at its default Q.
    const BiquadCoefficients k = designBiquadQ(BiquadKind::Lowpass, 1000.0f, LowpassFilter::State{}.resonance.value);
    const bool pd = bench::pdOnPath();
    if (!pd) std::printf("filter chain: pd is not on PATH; the reference half is skipped\n");
    const size_t blocks = size_t(kSeconds * kRate) / kBlock;
    bench::Range ours, lop, biquad, lop_ratio, biquad_ratio;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double start = bench::processCpuSeconds();
            for (size_t i = 0; i < blocks; ++i) processBlock(*b.g);
            const double us = (bench::processCpuSeconds() - start) / kSeconds;
            ours.add(us);
            std::printf("filter chain, %d voices, %g s at %g Hz, block %zu: Vantorel %.4f CPU s per s of audio\n",
                        kVoices, kSeconds, double(kRate), kBlock, us);
            if (!pd) continue;
            for (PdForm form : {PdForm::Biquad, PdForm::Lop}) {
                std::string why;
                const auto cpu = pdCpuSeconds(form, k, why);
                const char* name = form == PdForm::Lop ? "lop~" : "biquad~ pairs";
                if (!cpu) {
                    std::printf("filter chain: the Pure Data run (%s) failed (%s)\n", name, why.c_str());
                    continue;
                }
                const double theirs = *cpu / kSeconds;
                (form == PdForm::Lop ? lop : biquad).add(theirs);
                (form == PdForm::Lop ? lop_ratio : biquad_ratio).add(us / theirs);
                std::printf("filter chain: Pure Data (%s) %.4f CPU s per s of audio; Vantorel / Pure Data = %.3f\n",
                            name, theirs, us / theirs);
            }
        }
    }
    state.counters["cpu_s_per_audio_s"] = ours.lo;
    if (biquad.count) state.counters["pd_biquad_cpu_s_per_audio_s"] = biquad.lo;
    reportRatios(state, "ratio_biquad", biquad_ratio, "filter chain: like for like (biquad~ pairs)");
    if (lop.count) state.counters["pd_lop_cpu_s_per_audio_s"] = lop.lo;
    reportRatios(state, "ratio_lop", lop_ratio, "filter chain: against lop~", false);
}

BENCHMARK(FilterChainVersusPd)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// What one node of each filter, dynamics and shaper type costs per 256-frame
// block with its default state and its audio input connected (to a constant
// 0.5), as 100 nodes of the type in one graph.
void FilterFamilyBlockCost(benchmark::State& state) {
    registerNodeTypes();
    const auto type = static_cast<NodeType>(state.range(0));
    state.SetLabel(std::string(nodeTypeName(type)));
    ChainGraph b(256, 44100);
    const NodeId knob = b.add(NodeType::SubpatchKnob);
    const NodeId source = b.add(NodeType::ControlToAudio);
    b.connect(knob, 0, source, 0);
    constexpr int kNodes = 100;
    for (int i = 0; i < kNodes; ++i) b.connect(source, 0, b.add(type), 0);
    b.apply();
    if (!b.refusal.empty()) {
        state.SkipWithError(b.refusal.c_str());
        return;
    }
    b.node(knob).stateAs<SubpatchKnob::State>().knob.value = 0.5f;
    for (auto _ : state) processBlock(*b.g);
    state.counters["per_node"] =
        benchmark::Counter(kNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(FilterFamilyBlockCost)
    ->ArgName("type")
    ->Arg(int(NodeType::LowpassFilter))
    ->Arg(int(NodeType::CombFilter))
    ->Arg(int(NodeType::AllpassFilter))
    ->Arg(int(NodeType::HighpassFilter))
    ->Arg(int(NodeType::BandpassFilter))
    ->Arg(int(NodeType::BandrejectFilter))
    ->Arg(int(NodeType::EQ3))
    ->Arg(int(NodeType::Limiter))
    ->Arg(int(NodeType::EQ8))
    ->Arg(int(NodeType::Waveshaper))
    ->Arg(int(NodeType::EnvFollower))
    ->Arg(int(NodeType::Wavefolder))
    ->Arg(int(NodeType::Clipper));

}  // namespace
}  // namespace vt
