// The name pickers: a box showing the name a node refers to (a portal
// channel, a clip, a Markov chain, a step sequence, a MIDI input device) that
// opens the list of the names that exist right now, headed by "None".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/graph.h"
#include "engine/memory.h"
#include "engine/midi_devices.h"
#include "engine/portals.h"
#include "nodes/common/sequence_stores.h"
#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

enum class Source : uint8_t { Portal, Clip, Chain, Sequence, MidiDevice };

constexpr std::string_view kNone = "None";

template <class F>
void forEachPortalIn(Graph& g, F&& f) {
    const uint16_t end = nextNodeId(g);
    for (uint16_t id = 1; id < end && id < kMaxNodes; ++id) {
        const Node& n = g.node_slots[id];
        if (n.id != id || n.node_type != NodeType::PortalIn || !n.state) continue;
        const std::string_view name = n.stateAs<PortalState>().channel();
        if (!name.empty()) f(name);
    }
}

// Calls f with every name the source offers after "None", in list order.
template <class F>
void forEachName(const PanelContext& ctx, Source src, F&& f) {
    auto stored = [](const char* buf, uint8_t len) {
        return std::string_view(buf, std::min<size_t>(len, kStoreNameBytes));
    };
    const SequenceStores& s = sequenceStores();
    switch (src) {
    case Source::Portal:
        if (ctx.graph) forEachPortalIn(*ctx.graph, f);
        break;
    case Source::Clip:
        for (const Clip& c : s.clips)
            if (c.in_use) f(stored(c.name, c.name_len));
        break;
    case Source::Chain:
        for (const Chain& c : s.chains)
            if (c.in_use) f(stored(c.name, c.name_len));
        break;
    case Source::Sequence:
        for (const StepSequence& q : s.step_sequences)
            if (q.in_use) f(stored(q.name, q.name_len));
        break;
    case Source::MidiDevice: {
        const size_t count = std::min<uint64_t>(midiManager().device_count, kMaxMidiDevices);
        for (size_t i = 0; i < count; ++i)
            if (const std::string_view name = midiDeviceName(i); !name.empty()) f(name);
        break;
    }
    }
}

// A zero-terminated copy in the frame arena; null when the arena is spent.
const char* frameCopy(Arena& arena, std::string_view s) {
    auto* p = static_cast<char*>(arena.allocate(s.size() + 1, 1, false));
    if (!p) return nullptr;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    return p;
}

// Gathers "None" and the source's names into this frame's arena. The list is
// emptied when the frame ends (endPanelFrame), before the arena is reset.
// False when not even "None" could be stored.
bool gatherNames(PanelContext& ctx, PickerConfig& pc, Source src) {
    pc.names = nullptr;
    pc.name_count = 0;
    size_t bound = 1;
    forEachName(ctx, src, [&](std::string_view) { ++bound; });
    Arena& arena = frameArena();
    auto* list = static_cast<const char**>(arena.allocate(bound * sizeof(const char*), alignof(const char*), false));
    if (!list) return false;
    uint32_t n = 0;
    list[n++] = kNone.data();
    forEachName(ctx, src, [&](std::string_view name) {
        if (n < bound)
            if (const char* copy = frameCopy(arena, name)) list[n++] = copy;
    });
    pc.names = list;
    pc.name_count = n;
    ctx.frame_pickers.push_back(&pc);
    return true;
}

// The node reads its name field in its block (and the portal map rebuild
// reads a portal's channel), so the name changes under the graph's edit lock.
// A portal choice also rebuilds the portal map there, so the PortalOut
// follows its new channel from the next block on.
void storeChoice(PanelContext& ctx, const TextRef& text, const char* name, bool choose, bool rebuild_portals) {
    Graph* g = ctx.graph;
    if (g) beginGraphEdit(*g);
    if (choose && text.buffer && text.len && text.capacity > 0) {
        const size_t n = std::min<size_t>(std::strlen(name), text.capacity - 1);
        std::memcpy(text.buffer, name, n);
        text.buffer[n] = 0;
        *text.len = n;
    }
    if (g && rebuild_portals) rebuildPortalMap(*g);
    if (g) endGraphEdit(*g);
}

void pickerInput(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index, Source src) {
    PickerConfig& pc = w.config.picker;
    // A list whose slot was given up (the captures were reset) is closed.
    if (pc.open && ctx.open_popup != &pc.open) pc.open = false;
    if (!gatherNames(ctx, pc, src)) return;
    const ListPress press = openListInput(ctx, pc.open, pc.first_shown, pc.name_count, r, node, index);
    const bool portal = src == Source::Portal;
    if (press.row) {
        // Row 0 is "None": it empties the name.
        storeChoice(ctx, w.value.text, *press.row == 0 ? "" : pc.names[*press.row], true, portal);
    } else if (press.what != ListPress::None && portal) {
        storeChoice(ctx, w.value.text, "", false, true);
    }
}

std::string_view storedName(const Widget& w) {
    const TextRef& t = w.value.text;
    if (!t.buffer || !t.len || t.capacity == 0) return {};
    return {t.buffer, static_cast<size_t>(std::min<uint64_t>(*t.len, t.capacity - 1))};
}

// The box shows the stored name only while what it names exists. This is
// looked up where the names come from rather than in `names`, which is
// gathered only in frames where the box takes input: a box away from the
// pointer still shows its name.
bool nameExists(Source src, std::string_view name) {
    if (name.empty()) return false;
    switch (src) {
    case Source::Portal: {
        bool found = false;
        forEachPortalIn(processGraph(), [&](std::string_view c) { found = found || c == name; });
        return found;
    }
    case Source::Clip: return findClip(sequenceStores(), name) != nullptr;
    case Source::Sequence: return findStepSequence(sequenceStores(), name) != nullptr;
    default: return true;
    }
}

enum class Style : uint8_t { Portal, Clip, Chain };

void drawPicker(const Widget& w, const CellRect& r, Source src, Style style) {
    const float X = 10 * r.x, Y = 10 * r.y, W = 10 * r.w, H = 10 * r.h;
    const PickerConfig& pc = w.config.picker;
    const uint32_t n = pc.names ? pc.name_count : 0;
    const float room = W - 20;

    const std::string_view stored = storedName(w);
    const bool named = style == Style::Chain ? !stored.empty() : nameExists(src, stored);
    const std::string_view shown = named ? stored : kNone;
    const std::string_view fitted = style == Style::Clip ? shown : fittingPrefix(shown, 6, room);

    const float text_y = Y + (H - 6) / 2;
    if (!pc.open) {
        drawCanvasRoundedRect(X, Y, W, H, 1.5f, kDark, 2);
        drawCanvasRoundedRectOutline(X, Y, W, H, 1.5f, 1.0f, kText, style == Style::Chain ? 2 : 3);
        drawCanvasLabel(fitted.data(), fitted.size(), X + 10, text_y, 6, kText, 2);
        return;
    }
    const OpenList list = openListAt(r, n, pc.first_shown);
    const float list_y = 10 * list.unionBottom(r.y), list_h = 10 * list.unionHeight();
    // The clip, sequence and chain lists offer "None" as their first row, so
    // their box above it stays empty while nothing is chosen.
    const bool boxed = named || style == Style::Portal;
    drawCanvasRoundedRect(X, list_y, W, list_h, 1.5f, kDark, 8);
    if (boxed) drawCanvasLabel(fitted.data(), fitted.size(), X + 10, text_y, 6, kText, 8);
    drawCanvasRoundedRectOutline(X, list_y, W, list_h, 1.5f, 1.0f, kText, 9);
    const std::string_view top = style == Style::Portal ? shown : fitted;
    if (boxed) drawCanvasLabel(top.data(), top.size(), X + 10, text_y, 6, kText, 9);
    for (uint32_t i = 0; i < list.shown; ++i) {
        const float row = 10 * list.rowBottom(i);
        // The separator on the row's edge towards the box.
        const float edge = list.above ? row : row + H;
        drawLine(X + 1, edge, X + W - 2, edge, 1, kText, 9);
        std::string_view entry = pc.names[list.first + i];
        if (style == Style::Chain) entry = fittingPrefix(entry, 6, room);
        drawCanvasLabel(entry.data(), entry.size(), X + 10, row + (H - 6) / 2, 6, kText, 9);
    }
    drawListScrollMark(list, X + W, 9);
}

}  // namespace

void portalPickerInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    pickerInput(ctx, w, r, node, index, Source::Portal);
}
void clipPickerInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    pickerInput(ctx, w, r, node, index, Source::Clip);
}
void chainPickerInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    pickerInput(ctx, w, r, node, index, Source::Chain);
}
void sequencePickerInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    pickerInput(ctx, w, r, node, index, Source::Sequence);
}
void midiDevicePickerInputHandler(PanelContext& ctx, Widget& w, const CellRect& r, NodeId node, uint8_t index) {
    pickerInput(ctx, w, r, node, index, Source::MidiDevice);
}

void drawPortalPickerWidget(const Widget& w, const CellRect& r, float) {
    drawPicker(w, r, Source::Portal, Style::Portal);
}
void drawClipPickerWidget(const Widget& w, const CellRect& r, float) {
    drawPicker(w, r, w.kind == WidgetKind::SequencePicker ? Source::Sequence : Source::Clip, Style::Clip);
}
void drawChainPickerWidget(const Widget& w, const CellRect& r, float) {
    drawPicker(w, r, Source::Chain, Style::Chain);
}

}  // namespace vt
