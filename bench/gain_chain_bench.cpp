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
constexpr int64_t kBlocks = 7500;  // 10 seconds of audio at 48 kHz, timed per block
constexpr double kSeconds = 30;    // each side's audio in one round
constexpr int kRounds = 3;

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
    const auto render = [&] {
        renderAudio(*b.g, *st, preview, host_out.data(), host_out.size(), host_in.data(), host_in.size(), kBlock);
        benchmark::DoNotOptimize(host_out.data());
    };
    for (auto _ : state) render();
    if (host_out[2] == 0.0f) {
        state.SkipWithError("the chains are silent");
        return;
    }
    const bool pd = pdOnPath();
    if (!pd) state.SetLabel("pd not on the PATH: the Pure Data half is skipped");
    // Rounds of ten seconds of audio on each side, ours then Pd's, so that
    // the machine's load changes alike for both; a short run of ours would
    // be at the mercy of a moment's neighbours.
    const int64_t blocks = static_cast<int64_t>(kSeconds * kRate) / int64_t{kBlock};
    Range ours, theirs, ratio;
    for (int round = 0; round < kRounds; ++round) {
        const double cpu0 = processCpuSeconds();
        for (int64_t i = 0; i < blocks; ++i) render();
        const double us = (processCpuSeconds() - cpu0) / kSeconds;
        ours.add(us);
        if (!pd) {
            std::printf("gain chains: Vantorel %.4f CPU s per s of audio\n", us);
            continue;
        }
        std::string why;
        const auto pd_cpu =
            pdDspCpuSeconds([](int ms) { return pdPatch(ms); }, static_cast<int>(kSeconds * 1000.0 + 0.5), why);
        if (!pd_cpu) {
            std::printf("gain chains: the Pure Data run failed (%s)\n", why.c_str());
            continue;
        }
        const double pd_us = *pd_cpu / kSeconds;
        theirs.add(pd_us);
        ratio.add(us / pd_us);
        std::printf("gain chains: Vantorel %.4f, Pure Data %.4f CPU s per s of audio; ratio %.3f\n", us, pd_us,
                     us / pd_us);
    }
    state.counters["cpu_per_audio_s"] = ours.lo;
    if (theirs.count) state.counters["pd_cpu_per_audio_s"] = theirs.lo;
    reportRatios(state, "ratio", ratio, "gain chains");
}

BENCHMARK(GainChainVsPd)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
