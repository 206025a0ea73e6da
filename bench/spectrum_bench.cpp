// The inspector's spectrum views: the analysis of one frame (the Spectrum
// tab's stereo pass: two 4096-point transforms and the stereo meter; the
// Spectrogram's 2048-point transform and band pass by style) and the drawing
// of each tab over a full-width panel, no GL (the heat map's texture calls
// included, which do nothing here).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "bench/bench_editor.h"
#include "engine/node_create.h"
#include "inspector/inspector_panel.h"
#include "inspector/spectrum_views.h"
#include "no_gl.h"
#include "render/draw_list.h"

namespace vt::bench {
namespace {

// Two tones and a little noise in both rings, left and right apart.
void fillProbe(SignalProbe& p) {
    uint32_t seed = 1;
    for (uint32_t i = 0; i < kProbeRingSize; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const float noise = static_cast<float>(seed) / 4294967296.0f - 0.5f;
        const float t = static_cast<float>(i);
        p.ring_left[i] = 0.5f * std::sin(0.0627f * t) + 0.2f * std::sin(0.9f * t) + 0.01f * noise;
        p.ring_right[i] = 0.4f * std::sin(0.031f * t) + 0.01f * noise;
    }
    p.write_pos = 777;
}

// The Spectrum tab's frame: range 0 with stereo (the 4096-point stereo
// frame), 1 without.
void SpectrumAnalysis(benchmark::State& state) {
    auto probe = std::make_unique<SignalProbe>();
    fillProbe(*probe);
    auto v = std::make_unique<SignalViews>();
    selectSignal(*v, 1, 0, true, PortKind::Audio);
    v->spectrum.stereo = state.range(0) == 0;
    double now = 1;
    for (auto _ : state) {
        probe->write_pos = (probe->write_pos + 735) % kProbeRingSize;  // one 60 Hz frame at 44.1 kHz
        updateSignalViews(*v, InspectorTab::Spectrum, *probe, now += 1.0 / 60);
        benchmark::DoNotOptimize(v->spectrum.magnitudes_left.data());
    }
}
BENCHMARK(SpectrumAnalysis)->Arg(0)->Arg(1)->ArgName("mono")->Unit(benchmark::kMicrosecond);

// The Spectrogram's frame by style: 0 Heatmap, 1 Ridges, 2 Lines, 3 Rings.
void SpectrogramAnalysis(benchmark::State& state) {
    auto probe = std::make_unique<SignalProbe>();
    fillProbe(*probe);
    auto v = std::make_unique<SignalViews>();
    selectSignal(*v, 1, 0, true, PortKind::Audio);
    v->spectrogram.style = static_cast<uint8_t>(state.range(0));
    double now = 1;
    for (auto _ : state) {
        probe->write_pos = (probe->write_pos + 735) % kProbeRingSize;
        updateSignalViews(*v, InspectorTab::Spectrogram, *probe, now += 1.0 / 60);
        benchmark::DoNotOptimize(v->spectrogram.values_64.data());
    }
}
BENCHMARK(SpectrogramAnalysis)->DenseRange(0, 3)->ArgName("style")->Unit(benchmark::kMicrosecond);

// One frame of a tab's drawing (range 0 Spectrum with stereo, 1-4 the
// Spectrogram's styles 0-3) with its analysis, the panel open at its usual
// 300 px, the histories full.
void SpectrumTabDrawing(benchmark::State& state) {
    const HeadlessSession session(state);
    if (!session) return;
    BenchEditor be(256);
    EditorState& e = *be.editor;
    auto id = takeNodeId(*e.graph);
    auto node = instantiateNode(NodeType::Gain, *id, e.graph->allocator, &e.graph->pool);
    if (!id || !node) {
        state.SkipWithError("could not build the graph");
        return;
    }
    insertNode(*e.graph, *node);
    fillProbe(e.graph->probe);
    selectSignal(e.signal_views, *id, 0, true, PortKind::Audio);
    e.inspector.open = true;
    const bool spectrum = state.range(0) == 0;
    const InspectorTab tab = spectrum ? InspectorTab::Spectrum : InspectorTab::Spectrogram;
    e.signal_views.spectrum.stereo = true;
    e.signal_views.spectrogram.style = static_cast<uint8_t>(spectrum ? 2 : state.range(0) - 1);
    double now = 1;
    for (int i = 0; i < 240; ++i) updateSignalViews(e.signal_views, tab, e.graph->probe, now += 1.0 / 60);
    const ContentRect c = contentRect(inspectorLayout(e));
    uint64_t commands = 0;
    for (auto _ : state) {
        resetDrawList();
        updateSignalViews(e.signal_views, tab, e.graph->probe, now += 1.0 / 60);
        if (spectrum) spectrumTabDraw(e, c);
        else spectrogramTabDraw(e, c);
        commands = drawCommandsThisFrame();
        benchmark::DoNotOptimize(draw_list.count);
    }
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(SpectrumTabDrawing)
    ->DenseRange(0, 4)
    ->ArgName("tab")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
