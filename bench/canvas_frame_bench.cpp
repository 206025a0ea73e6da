// The CPU cost of building one canvas frame's draw list (no GL): node boxes
// (body, outline, title) and the cables between them, as the editor's panels
// pass pushes them. Reports how many commands the frame pushed; past 10,000
// the list drops the rest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/canvas_draw.h"
#include "render/draw_list.h"

namespace vt::bench {
namespace {

struct Box {
    float x, y;
};
struct Cable {
    CanvasPoint p0, p3;
};

void CanvasFrame(benchmark::State& state) {
    const size_t boxes = static_cast<size_t>(state.range(0));
    const size_t cables = static_cast<size_t>(state.range(1));
    window_width = 1600;
    window_height = 1200;
    canvas_zoom = 1.0f;
    canvas_pan_x = canvas_pan_y = 0.0f;

    // Boxes of 60 x 50 canvas units scattered over the window; cables from a
    // box's right edge to another's left edge.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, 1540), uy(0, 1150);
    std::vector<Box> box(boxes);
    for (Box& b : box) b = {ux(rng), uy(rng)};
    std::uniform_int_distribution<size_t> pick(0, boxes - 1);
    std::vector<Cable> cable(cables);
    for (Cable& c : cable) {
        const Box& a = box[pick(rng)];
        const Box& b = box[pick(rng)];
        c = {{a.x + 60, a.y + 25}, {b.x, b.y + 25}};
    }

    // What the frame asks for when nothing is dropped: each cable alone.
    uint64_t wanted = 3 * boxes;
    for (const Cable& c : cable) {
        resetDrawList();
        const float reach = 0.35f * std::hypot(c.p3.x - c.p0.x, c.p3.y - c.p0.y);
        drawCanvasCable(c.p0, {c.p0.x + reach, c.p0.y}, {c.p3.x - reach, c.p3.y}, c.p3, 2,
                        {200, 120, 40, 255});
        wanted += draw_list.count;
    }

    uint64_t pushed = 0;
    for (auto _ : state) {
        resetDrawList();
        for (const Cable& c : cable) {
            const float reach = 0.35f * std::hypot(c.p3.x - c.p0.x, c.p3.y - c.p0.y);
            drawCanvasCable(c.p0, {c.p0.x + reach, c.p0.y}, {c.p3.x - reach, c.p3.y}, c.p3, 2,
                            {200, 120, 40, 255});
        }
        for (const Box& b : box) {
            drawCanvasRoundedRect(b.x, b.y, 60, 50, 1.5f, {50, 48, 47, 255}, 1);
            drawCanvasRoundedRectOutline(b.x, b.y, 60, 50, 1.5f, 1.0f, {80, 73, 69, 255}, 1);
            drawCanvasLabel("Oscillator", 10, b.x + 4, b.y + 38, 10, {235, 219, 178, 255}, 2);
        }
        pushed = drawCommandsThisFrame();
        benchmark::DoNotOptimize(draw_list.count);
    }
    state.counters["commands_pushed"] = static_cast<double>(pushed);
    state.counters["commands_wanted"] = static_cast<double>(wanted);
}
BENCHMARK(CanvasFrame)->Args({500, 1000})->Args({500, 400})->Args({500, 200})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
