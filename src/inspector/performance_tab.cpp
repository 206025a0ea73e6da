// The Performance tab: the frame and audio timing graphs and the figures
// beside them. It only reads; what the audio thread writes (pool counters,
// node types) is read with relaxed loads and may be one update old.
#include <span>

#include "engine/globals.h"
#include "inspector/tabs.h"
#include "nodes/common/params.h"
#include "render/inspector_draw.h"
#include "render/ui_draw.h"

namespace vt {

namespace {

// Averages the UI, graph, callback and frame-interval rings into figures, counts live nodes and
// pool buffers in use, and draws them. Two stacked timing bars, Frame over Audio, are each plotted
// against their own budget. A 244-px-wide column of figures sits to their right. Each row helper
// takes the top of its row and returns the top for the next, so the column stacks downward from
// the content rect's top edge.
constexpr Rgba8 kFrameTrace{69, 133, 136, 255};
constexpr Rgba8 kAudioTrace{251, 73, 52, 255};

struct PoolRow {
    const char* label;
    PortKind kind;
};
constexpr PoolRow kPools[] = {
    {"Audio", PortKind::Audio},           {"Control", PortKind::Control},
    {"Gate", PortKind::Gate},             {"Integer", PortKind::Integer},
    {"Note", PortKind::Note},             {"Audio List", PortKind::AudioList},
    {"Control List", PortKind::ControlList}, {"Gate List", PortKind::GateList},
    {"Integer List", PortKind::IntegerList}, {"Note List", PortKind::NoteList},
};

// All 256 slots count equally, whatever the ring's write index, so the mean covers the whole ring.
float ringMean(const float (&ring)[256]) {
    float sum = 0;
    for (const float v : ring) sum += v;
    return sum * (1.0f / 256.0f);
}

// The label sits at x and the value is right-aligned at x + 212, both 14 px below top. The
// returned y is that baseline, so the next row chains below it.
float textRow(float x, float top, std::string_view label, std::string_view value) {
    uiText(label, x, top - 14, 10, palette::kText, kWidgetLayer);
    uiTextRightAligned(value, 10, x + 212, top - 14, palette::kText, kWidgetLayer);
    return top - 14;
}

}  // namespace

PerformanceFigures performanceFigures(EditorState& e) {
    const FrameTimings& t = e.timings;
    PerformanceFigures f;
    f.ui_mean = ringMean(t.ui_ms);
    f.graph_mean = ringMean(t.graph_ms);
    f.callback_mean = ringMean(t.callback_ms);
    const float interval = ringMean(t.interval_ms);
    // A mean interval of 16.67 ms gives 60 fps. A mean interval of 0.001 ms or less gives 0
    // instead of a huge rate.
    f.fps = interval > 0.001f ? 1000.0f / interval : 0.0f;
    // When fps is set this equals the mean interval again. With fps 0 it falls back to 16.67 ms,
    // one 60 Hz frame.
    f.frame_budget = f.fps > 0.001f ? 1000.0f / f.fps : 16.67f;
    // One block's duration: 256 frames at 48000 Hz give 5.33 ms.
    f.audio_budget = static_cast<float>(block_size) / sample_rate * 1000.0f;
    // Callback time as a percentage of the block: 1.2 ms of 5.33 ms reads 22.5%.
    f.callback_share = f.audio_budget > 0 ? f.callback_mean / f.audio_budget * 100.0f : 0.0f;
    Graph& g = *e.graph;
    const uint16_t end = nextNodeId(g);
    // Ids start at 1 and stay below both the next unissued id and kMaxNodes.
    for (uint32_t id = 1; id < end && id < kMaxNodes; ++id)
        if (relaxedLoad(g.node_slots[id].node_type) != NodeType::Empty) ++f.live_nodes;
    for (size_t i = 0; i < kPoolKinds; ++i) {
        const uint64_t next = relaxedLoad(g.pool.next_unused[i]);
        const uint64_t free = relaxedLoad(g.pool.free_stacks[i].count);
        // The indices handed out so far, minus those waiting on the free stack, less
        // kFirstPoolIndex, where next_unused starts counting.
        f.pool_in_use[i] = next - free - kFirstPoolIndex;
    }
    return f;
}

void performanceTabDraw(EditorState& e, const ContentRect& c) {
    const float gw = c.w - 244, gh = (c.h - 30) / 2;
    // When the space is too narrow or short for the graphs, nothing is drawn and no figures are
    // computed.
    if (gw < 60 || gh < 20) return;
    const PerformanceFigures f = performanceFigures(e);
    const FrameTimings& t = e.timings;
    const float T = c.y + c.h, X = c.x;
    // A single write position serves both rings, narrowed to the 0..255 range of a 256-entry ring.
    const auto write = static_cast<uint8_t>(t.index);
    drawTimingBar(X + 8, T - 8 - gh, gw, gh, std::span<const float, 256>(t.ui_ms), write, kFrameTrace, "Frame",
                  f.frame_budget);
    drawTimingBar(X + 8, T - 8 - gh - 6 - gh, gw, gh, std::span<const float, 256>(t.graph_ms), write, kAudioTrace,
                  "Audio", f.audio_budget);

    const float xt = X + gw + 16;
    char buf[64];
    float y = drawTimingLabel(xt, T - 8, "Timing");
    y = textRow(xt, y, "FPS", formatOr(buf, "???", "%.0f", static_cast<double>(f.fps)));
    y = textRow(xt, y, "Frame",
                formatOr(buf, "???", "%.1f / %.1f ms", static_cast<double>(f.ui_mean),
                         static_cast<double>(f.frame_budget)));
    y = drawTimingValue(xt, y, "Audio", f.graph_mean, f.audio_budget);
    y = drawTimingValue(xt, y, "Callback", f.callback_mean, f.audio_budget);
    y = textRow(xt, y, "Budget", formatOr(buf, "???", "%.0f%%", static_cast<double>(f.callback_share)));

    y = drawTimingLabel(xt, y - 4, "Process by type");
    const float* ms = e.signal_views.perf_ms;
    y = drawTimingPair(xt, y, "Audio/Ctrl", ms[0]);
    y = drawTimingPair(xt, y, "Gate/Int", ms[1]);
    y = drawTimingPair(xt, y, "Note", ms[2]);

    y = drawTimingLabel(xt, y - 4, "Nodes");
    y = textRow(xt, y, "Active", formatOr(buf, "???", "%u", f.live_nodes));

    y = drawTimingLabel(xt, y - 4, "Buffer Pools");
    // Each row finds its counter through poolSlot, so the order of kPools need not follow the
    // pool's own order.
    for (size_t i = 0; i < std::size(kPools); ++i)
        y = drawTimingRatio(xt, y, kPools[i].label, f.pool_in_use[poolSlot(kPools[i].kind)],
                            poolCapacity(kPools[i].kind));

    y = drawTimingLabel(xt, y - 4, "Renderer");
    // Draw commands are shown against a fixed scale of 10000.
    drawTimingRatio(xt, y, "Draw cmds", drawCommandsThisFrame(), 10000);
}

}  // namespace vt
