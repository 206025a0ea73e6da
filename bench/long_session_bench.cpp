// A long session: 30,000 frames (over eight minutes at 60 frames a second)
// of a 30-node playing patch (ten rows of an oscillator, a Gain and a Scope),
// the whole editor frame with the inspector hooked in, run back to back
// without a GPU. Argument: the inspector's tab, showing the first
// oscillator's output (0: the inspector closed, 2: Scope, 4: Spectrogram,
// 7: Performance). Whatever grows per frame shows as a rise from the first
// 1,000 frames to the last: reported are the mean frame time of each, the
// resident memory, the heap in use and the GUI arena's bytes at both ends.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "bench/inspector_frame.h"
#include "bench/playing_patch.h"
#include "engine/memory.h"
#include "render/flush.h"

namespace vt::bench {
namespace {

struct MemoryFigures {
    double rss_kb = 0, heap_kb = 0, gui_arena_kb = 0;
};

int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

size_t arenaBytes(const Arena& a) {
    size_t n = 0;
    for (const Arena::Chunk* c = a.chunks; c; c = c->next) n += c->used;
    for (const Arena::Large* l = a.large; l; l = l->next) n += l->in_use ? l->size : 0;
    return n;
}

MemoryFigures memoryNow() {
    MemoryFigures m;
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    m.rss_kb = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
    m.heap_kb = static_cast<double>(mallinfo2().uordblks) / 1024.0;
    m.gui_arena_kb = static_cast<double>(arenaBytes(guiArena())) / 1024.0;
    return m;
}

void LongSession(benchmark::State& state) {
    const InspectorBenchSession session(state);
    if (!session) return;
    PlayingPatch patch;
    if (!patch.build(state, 10)) return;
    EditorState& e = *patch.be.editor;
    if (const auto tab = state.range(0); tab != 0) {
        NodeId osc = 0;
        for (const auto& [id, gui] : e.gui_nodes)
            if (!osc && e.graph->node_slots[id].node_type == NodeType::WaveformOsc) osc = id;
        selectSignal(e.signal_views, osc, 0, true, PortKind::Audio);
        e.inspector.open = true;
        e.inspector.selected_tab = static_cast<InspectorTab>(tab);
    }
    FrameClock clock;

    constexpr int kFrames = 30'000, kWindow = 1'000;
    double first_ms = 0, last_ms = 0;
    MemoryFigures first, last;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            if (i == 2 * kWindow) first = memoryNow();
            patch.play();
            const int64_t t0 = threadCpuNs();
            inspectorBenchFrame(e, clock, true);
            flushFrame();
            frameArena().reset();
            const double ms = static_cast<double>(threadCpuNs() - t0) / 1e6;
            if (i >= kWindow && i < 2 * kWindow) first_ms += ms;
            if (i >= kFrames - kWindow) last_ms += ms;
        }
        last = memoryNow();
    }
    state.counters["first_frame_ms"] = first_ms / kWindow;
    state.counters["last_frame_ms"] = last_ms / kWindow;
    state.counters["first_rss_kb"] = first.rss_kb;
    state.counters["last_rss_kb"] = last.rss_kb;
    state.counters["first_heap_kb"] = first.heap_kb;
    state.counters["last_heap_kb"] = last.heap_kb;
    state.counters["first_gui_arena_kb"] = first.gui_arena_kb;
    state.counters["last_gui_arena_kb"] = last.gui_arena_kb;
}
BENCHMARK(LongSession)->Arg(0)->Arg(2)->Arg(4)->Arg(7)->ArgName("tab")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vt::bench
