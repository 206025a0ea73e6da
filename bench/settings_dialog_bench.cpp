// The CPU cost of one editor frame with the Settings dialog open, no GL: the
// canvas frame (which stops at the modal dialog) and the panel pass with the
// Audio Output box behind the dialog, its seven fields and two buttons. The
// device lists hold 32 outputs and 32 inputs; the argument 1 has the
// output device list open (32 rows drawn and hit-tested).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_editor.h"
#include "editor/settings_dialog.h"
#include "no_gl.h"
#include "render/draw_list.h"
#include "render/widgets.h"

namespace vt::bench {
namespace {

int handle_token = 0;
constexpr AudioApi kBackends[3] = {AudioApi::Pulse, AudioApi::Alsa, AudioApi::Jack};

const AudioDeviceProbe kProbe{
    .backends = [] { return std::span<const AudioApi>(kBackends); },
    .open = [](AudioApi) -> void* { return &handle_token; },
    .device_count = [](void*) { return 40u; },
    .device_info =
        [](void*, uint32_t i, AudioDeviceInfo* out) {
            out->name = "Device " + std::to_string(i);
            out->output_channels = out->input_channels = 2;
            return true;
        },
    .close = [](void*) {},
    .stream_running = [] { return false; },
};

void SettingsDialogFrame(benchmark::State& state) {
    const HeadlessSession session(state);
    if (!session) return;
    open_selector = nullptr;
    setAudioDeviceProbe(&kProbe);

    BenchEditor be(256);
    EditorState& e = *be.editor;
    if (!ok(addDefaultOutputNode(e, *e.graph))) {
        state.SkipWithError("could not build the graph");
        return;
    }
    listAudioDevices(e);
    if (state.range(0)) open_selector = &e.settings_dialog.output_device;

    // The pointer rests over the Sample Rate field.
    const DialogBox b = settingsDialogBox();
    input_snapshot.cursor_x = b.left + 295;
    input_snapshot.cursor_y = b.top + 306;
    FrameClock clock;
    uint64_t pushed = 0;
    for (auto _ : state) {
        clock.step();
        resetDrawList();
        canvasFrameAt(e, clock.now, clock.ns);
        panelsFrame(e);
        endPanelFrame(e.panel);
        pushed = drawCommandsThisFrame();
        benchmark::DoNotOptimize(draw_list.count);
    }
    state.counters["commands_pushed"] = static_cast<double>(pushed);
    open_selector = nullptr;
    setAudioDeviceProbe(nullptr);
}
BENCHMARK(SettingsDialogFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
