// The CPU cost of one frame with the sidebar showing a library tab of 1,000
// files, no GL: the editor's frame logic and panelsFrame (canvas stage,
// sidebar frame, the list under its clip, the player footer), with the
// flushes that turn the batches into vertices. The listing is cached, so the
// folder is read once; argument 1 shows the filter's results for "1" (the
// search itself runs only when the text changes, not per frame).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_editor.h"
#include "editor/file_browser.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt::bench {
namespace {

namespace fs = std::filesystem;

void SidebarThousandFiles(benchmark::State& state) {
    const bool filtered = state.range(0) != 0;
    const HeadlessSession session(state);
    if (!session) return;
    const fs::path old_cwd = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("vt_sidebar_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data/samples");
    for (int i = 0; i < 1000; ++i) std::ofstream(dir / "data/samples" / ("sample " + std::to_string(i) + ".wav"));
    fs::current_path(dir);
    {
        BenchEditor be(256);
        EditorState& e = *be.editor;
        e.sidebar_collapsed = false;
        e.sidebar.tab = SidebarTab::Samples;
        if (filtered) {
            std::strcpy(e.sidebar.filter, "1");
            e.sidebar.filter_active = true;
            refreshFileBrowser(e);
        }
        // The pointer over a row, so its highlight is drawn too.
        input_snapshot.cursor_x = 100;
        input_snapshot.cursor_y = 300;
        FrameClock clock;
        for (auto _ : state) {
            clock.step();
            resetDrawList();
            canvasFrameAt(e, clock.now, clock.ns);
            panelsFrame(e);
            benchmark::DoNotOptimize(draw_list.count);
        }
        state.counters["rows"] = static_cast<double>(shownBrowserList(e).size());
    }
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}
BENCHMARK(SidebarThousandFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
