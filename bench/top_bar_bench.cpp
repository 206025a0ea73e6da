// The CPU cost of one frame of the top bar with the File menu and the Save-As
// prompt open (a typed name in its field) and the path bar three subpatch
// levels deep, no GL: the widgets' input tests, the draw-list building and
// the flush that turns it into vertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/bench_graph.h"
#include "editor/editor_state.h"
#include "editor/file_menu.h"
#include "editor/top_bar.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/flush.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

void TopBarMenuAndPrompt(benchmark::State& state) {
    const HeadlessSession session(state);
    if (!session) return;
    ui_input.frame_dt = 1.0f / 60.0f;
    BenchGraph bg(256);
    auto editor = std::make_unique<EditorState>();
    EditorState& e = *editor;
    e.graph = bg.g.get();
    e.current_patch_path = "data/saves/song.patch";
    for (uint16_t id = 1; id <= 3; ++id) {
        SubpatchEntry s{id, static_cast<uint16_t>(id - 1), "level", 5};
        e.subpatch_entries[id] = s;
    }
    e.current_subpatch = 3;
    e.file_menu_open = true;
    openNamePrompt(e);
    std::memcpy(e.save_as_name, "my song", 7);
    e.save_as_len = 7;
    // The pointer over a menu row, so its highlight is drawn too.
    ui_input.mouse_x = 60;
    ui_input.mouse_y = static_cast<float>(window_height) - 100;

    for (auto _ : state) {
        resetDrawList();
        topBarFrame(e);
        fileMenuFrame(e);
        pathBarFrame(e);
        benchmark::DoNotOptimize(draw_list.count);
        flushFrame();
    }
    focused_text_field = nullptr;
}
BENCHMARK(TopBarMenuAndPrompt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
