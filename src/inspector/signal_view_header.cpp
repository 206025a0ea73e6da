/*
 * Names and colours the picked signal for the header row the three views share. signalColour and
 * signalBufferName map a port kind to a dot colour and a buffer name, and drawSignalViewHeader
 * lays the node type, port name, direction, dot and buffer name left to right, each advancing by
 * its measured width.
 */
#include "inspector/signal_view_header.h"

#include <array>

#include "editor/canvas_input.h"
#include "panels/widget_dispatch.h"
#include "render/ui_draw.h"
#include "render/widgets.h"

namespace vt {

Rgba8 signalColour(PortKind kind) {
    switch (kind) {
    case PortKind::Audio:
    case PortKind::Control:
    case PortKind::Gate:
    case PortKind::Integer:
    case PortKind::Note: return portKindColour(kind);
    default: return palette::kAccent;
    }
}

std::string_view signalBufferName(PortKind kind) {
    static constexpr std::array<std::string_view, 12> kNames = {
        "Empty",          "Generic",           "AudioBuffer",       "ControlBuffer",
        "GateBuffer",     "IntegerBuffer",     "NoteBuffer",        "AudioListBuffer",
        "ControlListBuffer", "GateListBuffer", "IntegerListBuffer", "NoteListBuffer",
    };
    // Indexes 12 to 15 have no name and fall back to "Empty".
    const uint8_t i = kindIndex(kind) & 15;
    return i < kNames.size() ? kNames[i] : kNames[0];
}

void drawSignalViewHeader(const EditorState& e, const ContentRect& c, const SignalSelection& s) {
    const float top = c.y + c.h, band = top - 26;
    drawRowBand(c.x, band, c.w);
    float x = c.x + 8;
    auto text = [&](std::string_view t, uint32_t size, float advance) {
        const TextSize m = measure(t, size);
        uiText(t, x, band + (26 - m.height) / 2 - 1, static_cast<float>(size), palette::kText, kWidgetLayer);
        x += m.width + advance;
    };
    // The node index is checked before node_slots is read; the port name shows only when the node
    // has a GUI entry and that port has a name.
    if (s.node < kMaxNodes) {
        char name[64];
        const std::string_view type = nodeTypeName(e.graph->node_slots[s.node].node_type);
        text(formatOr(name, "?", "%.*s", static_cast<int>(type.size()), type.data()), 11, 8);
        if (const auto it = e.gui_nodes.find(s.node); it != e.gui_nodes.end())
            if (const GUIPort* p = findGuiPort(it->second, s.port, s.is_output); p && p->name)
                text(p->name, 11, 8);
    }
    text(s.is_output ? "Out" : "In", 10, 6);
    // 13 px below the top centres the dot in the 26-px band; the buffer name starts 12 px to its
    // right.
    uiFilledCircle(x + 4, top - 13, 3.5f, signalColour(s.kind), kWidgetLayer);
    const std::string_view buffer = signalBufferName(s.kind);
    const TextSize m = measure(buffer, 10);
    uiText(buffer, x + 12, band + (26 - m.height) / 2 - 1, 10, palette::kText, kWidgetLayer);
}

}  // namespace vt
