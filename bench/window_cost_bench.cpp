// What the window costs the machine, with frames that would draw what the
// window already shows left out and with every frame drawn, side by side: in
// a real window with the OpenGL the display offers (run under the test
// display, that is Mesa's software rasteriser). Two scenes: the idle start-up
// canvas (an Audio Output box, nothing moving), and a playing patch with a
// Scope whose trace moves every frame. Each run is the program's frame loop
// for 4 s of wall time after 1 s of warming up. Reported: the process's CPU
// time (every thread, the rasteriser's too) as a percentage of one core, the
// frames per second and the percentage of frames drawn. Skipped without a
// display.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "app/frame_loop.h"
#include "app/window.h"
#include "bench/playing_patch.h"
#include "inspector/inspector_panel.h"
#include "panels/widget_dispatch.h"
#include "render/frame_record.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The program's window and renderer for one benchmark, closed when this goes.
class WindowSession {
public:
    explicit WindowSession(benchmark::State& state) {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) {
            state.SkipWithError("no X display");
            return;
        }
        if (!ok(createWindow()) || !ok(initGraphics())) {
            state.SkipWithError("no window");
            return;
        }
        open_ = true;
        input_snapshot = {};
        ui_input = {};
        installInspector();
    }
    ~WindowSession() {
        inspector_input_pass = nullptr;
        inspector_draw_pass = nullptr;
        skipUnchangedFrames = true;
        frame_record = {};
        if (open_) teardownWindow();
    }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

struct LoopFigures {
    double cpu_seconds = 0, wall_seconds = 0;
    int frames = 0, drawn = 0;
};

// The frame loop for `seconds`, the patch playing first in each frame.
LoopFigures runLoop(EditorState& e, PlayingPatch* patch, double seconds) {
    LoopFigures f;
    const double cpu0 = processCpuSeconds();
    double start = glfwGetTime();
    const double t0 = start, end = start + seconds;
    while (start < end) {
        const double prev = start;
        start = glfwGetTime();
        if (patch) patch->play();
        const bool drawn = runFrame(e, start, prev);
        ++f.frames;
        f.drawn += drawn;
        waitForNextFrame(glfwGetTime() - start, drawn);
    }
    f.cpu_seconds = processCpuSeconds() - cpu0;
    f.wall_seconds = glfwGetTime() - t0;
    return f;
}

void WindowCost(benchmark::State& state) {
    const bool playing = state.range(1) == 1;
    WindowSession session(state);
    if (!session) return;
    PlayingPatch patch;
    if (!patch.build(state, playing ? 1 : 0)) return;
    EditorState& e = *patch.be.editor;
    skipUnchangedFrames = state.range(0) == 1;

    LoopFigures f;
    for (auto _ : state) {
        runLoop(e, playing ? &patch : nullptr, 1.0);
        f = runLoop(e, playing ? &patch : nullptr, 4.0);
    }
    state.counters["cpu_pct"] = 100.0 * f.cpu_seconds / f.wall_seconds;
    state.counters["fps"] = f.frames / f.wall_seconds;
    state.counters["drawn_pct"] = f.frames ? 100.0 * f.drawn / f.frames : 0.0;
}
BENCHMARK(WindowCost)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"skip", "playing"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vt::bench
