// 1000 stereo chains of Gain (level 0.5) into Audio Output at block 64, run
// through processBlock and the audio callback's output mix, beside the same
// arithmetic in Pure Data (adc~ into 1000 pairs of *~ 0.5 into dac~) when
// `pd` is on the PATH. Both figures are CPU seconds per second of audio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/callbacks.h"
#include "bench/bench_graph.h"
#include "bench/pd_reference.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"

namespace vt::bench {
namespace {

constexpr int kChains = 1000;
constexpr size_t kBlock = 64;
constexpr float kRate = 48000;     // the rate the Pure Data runs take
constexpr int64_t kBlocks = 7500;  // 10 seconds of audio at 48 kHz
constexpr double kPdRuns = 10;     // Pd's audio, in multiples of ours

// The Pd patch: the chains, and a loadbang that turns DSP on and quits after
// `ms` milliseconds of logical time (batch mode runs it as fast as it can).
std::string pdPatch(int ms) {
    std::string p = "#N canvas 0 50 450 300 12;\n#X obj 10 10 adc~ 1 2;\n#X obj 10 200 dac~ 1 2;\n";
    for (int k = 0; k < 2 * kChains; ++k) p += "#X obj 10 100 *~ 0.5;\n";
    const int control = 2 + 2 * kChains;
    p += "#X obj 300 10 loadbang;\n#X msg 300 40 \\; pd dsp 1;\n";
    p += "#X obj 300 70 delay " + std::to_string(ms) + ";\n#X msg 300 100 \\; pd quit;\n";
    for (int k = 0; k < kChains; ++k) {
        const int l = 2 + 2 * k, r = l + 1;
        p += "#X connect 0 0 " + std::to_string(l) + " 0;\n#X connect 0 1 " + std::to_string(r) + " 0;\n";
        p += "#X connect " + std::to_string(l) + " 0 1 0;\n#X connect " + std::to_string(r) + " 0 1 1;\n";
    }
    p += "#X connect " + std::to_string(control) + " 0 " + std::to_string(control + 1) + " 0;\n";
    p += "#X connect " + std::to_string(control) + " 0 " + std::to_string(control + 2) + " 0;\n";
    p += "#X connect " + std::to_string(control + 2) + " 0 " + std::to_string(control + 3) + " 0;\n";
    return p;
}

void GainChainVsPd(benchmark::State& state) {
    BenchGraph b(kBlock);
    sample_rate = kRate;
    const NodeId in = b.add(NodeType::AudioInput);
    std::vector<NodeId> gains, outs;
    for (int k = 0; k < kChains; ++k) {
        gains.push_back(b.add(NodeType::Gain));
        outs.push_back(b.add(NodeType::AudioOutput));
        b.connect(in, 0, gains.back(), 0);
        b.connect(gains.back(), 0, outs.back(), 0);
    }
    if (!b.ready(state, 1 + 2 * kChains)) return;
    // The settings the panels would make: the device's first stereo pair
    // and the level knob at 0.5.
    storeChannel(b.node(in).stateAs<AudioInput::State>().choices, 0);
    for (NodeId id : outs) storeChannel(b.node(id).stateAs<AudioOutput::State>().choices, 0);
    for (NodeId id : gains) b.node(id).stateAs<Gain::State>().level.value = 0.5f;

    auto st = std::make_unique<AudioCallbackState>();
    SamplePreview preview;
    std::vector<float> host_in(kBlock * 2), host_out(kBlock * 2);
    for (size_t i = 0; i < host_in.size(); ++i) host_in[i] = 1e-3f * float(i % 97) - 0.05f;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        renderAudio(*b.g, *st, preview, host_out.data(), host_out.size(), host_in.data(), host_in.size(), kBlock);
        benchmark::DoNotOptimize(host_out.data());
    }
    const double cpu = processCpuSeconds() - cpu0;
    if (host_out[2] == 0.0f) {
        state.SkipWithError("the chains are silent");
        return;
    }
    const double audio_seconds = double(state.iterations()) * double(kBlock) / double(kRate);
    const double ours = cpu / audio_seconds;
    state.counters["cpu_per_audio_s"] = ours;

    if (!pdOnPath()) {
        state.SetLabel("pd not on the PATH: the Pure Data half is skipped");
        return;
    }
    // Pd renders ten times as much audio, so the jitter of its start-up (tens
    // of ms, taken out by a run of 0 ms) stays small beside what is measured.
    const double pd_seconds = audio_seconds * kPdRuns;
    std::string why;
    const auto pd_cpu = pdDspCpuSeconds([](int ms) { return pdPatch(ms); }, static_cast<int>(pd_seconds * 1000.0 + 0.5),
                                        why);
    if (!pd_cpu) {
        state.SetLabel(why + ": the Pure Data half is skipped");
        return;
    }
    const double theirs = *pd_cpu / pd_seconds;
    state.counters["pd_cpu_per_audio_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    std::fprintf(stderr, "gain chains, %.2f s of audio: Vantorel %.4f CPU s per audio s, Pure Data %.4f, ratio %.3f\n",
                 audio_seconds, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

BENCHMARK(GainChainVsPd)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
