// The CPU cost of drawing one scope view over a full ring of 2,048 samples,
// copy of the ring included. Reports the points pushed: at most one per pixel
// column of the view.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "nodes/control/scopes.h"
#include "panels/node_gui.h"
#include "panels/widget_dispatch.h"
#include "render/draw_list.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void ScopeView2048(benchmark::State& state) {
    window_width = 1600;
    window_height = 1200;
    canvas_zoom = static_cast<float>(state.range(0));
    canvas_pan_x = canvas_pan_y = 0.0f;
    auto s = std::make_unique<Scope::State>();
    for (size_t k = 0; k < Scope::kRingSize; ++k) s->ring[k] = std::sin(float(k) * 0.05f);
    s->count = Scope::kRingSize;
    s->draw_stride = 4;
    Widget w;
    w.kind = WidgetKind::ScopeView;
    w.config = defaultConfig(WidgetKind::ScopeView);
    w.config.scope.time_scale = 0.25f;  // the whole ring: 512 dots
    w.value = {ValueTag::ScopeData, s.get()};
    const CellRect rect{1, 1, 14, 6};
    for (auto _ : state) {
        resetDrawList();
        drawScopeWidget(w, rect, canvas_zoom);
        benchmark::DoNotOptimize(draw_list.count);
    }
    state.counters["commands"] = static_cast<double>(draw_list.count);
}
BENCHMARK(ScopeView2048)->Arg(1)->Arg(4);

}  // namespace
}  // namespace vt::bench
