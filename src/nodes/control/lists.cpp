#include "nodes/control/lists.h"

#include <algorithm>
#include <atomic>

#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_gui.h"

namespace vt {

namespace {

// The counts are written by the panel hook on the GUI thread and by Unpack's
// process on the audio thread; each side recomputes them whenever it runs, so
// plain word-sized stores are enough, made atomic so neither side tears.
int32_t load(int32_t& v) { return std::atomic_ref<int32_t>(v).load(std::memory_order_relaxed); }
void store(int32_t& v, int32_t x) { std::atomic_ref<int32_t>(v).store(x, std::memory_order_relaxed); }

// A count from the state held to the 16 ports the types have.
int32_t channels(int32_t& v, int32_t lowest) {
    return std::clamp<int32_t>(load(v), lowest, static_cast<int32_t>(kPackChannels));
}

}  // namespace

namespace Pack4 {

// The connected inputs among the first num_channels fill lanes 0, 1, 2, ... in
// input order, without gaps; each lane names the source's own buffer.
void process(Node* node) {
    const Node& n = *node;
    if (!elementKind(n.outputs[0].kind) || !outputWritable(n, 0, n.outputs[0].kind)) return;
    const size_t shown = static_cast<size_t>(channels(n.stateAs<State>().num_channels, 0));
    uint16_t lanes[kListLanes];
    size_t count = 0;
    for (size_t i = 0; i < shown && i < n.inputs.size(); ++i)
        if (inputConnected(n, i)) lanes[count++] = static_cast<uint16_t>(n.inputs[i].buffer);
    writeConstantLanes(listOut(n, 0), lanes, count);
}

// Every connected input is shown, plus one free input after the highest; the
// number shown never shrinks.
void guiPorts(NodeGUI* gui, Node* node) {
    auto& s = node->stateAs<State>();
    int32_t highest = -1;
    for (size_t i = 0; i < node->inputs.size(); ++i)
        if (inputConnected(*node, i)) highest = static_cast<int32_t>(i);
    int32_t shown = highest < 0 ? kMinShownChannels : std::min<int32_t>(highest + 2, kPackChannels);
    shown = std::max(shown, channels(s.max_channels, kMinShownChannels));
    store(s.num_channels, shown);
    store(s.max_channels, shown);
    for (GUIPort& p : gui->ports) {
        if (p.is_output)
            p.position = 0;
        else
            p.visible = p.index < shown;
    }
    gui->height = static_cast<uint8_t>(shown + 2);
}

// The first picture, from the stored count alone; the hook above takes over.
Error setupGui(NodeGUI& gui, Node& node, Allocator&) {
    const int32_t shown = channels(node.stateAs<State>().num_channels, 0);
    for (GUIPort& p : gui.ports)
        if (!p.is_output) p.visible = p.index < shown;
    gui.height = static_cast<uint8_t>(shown + 2);
    return Error::None;
}

}  // namespace Pack4

namespace Unpack4 {

// Lanes below the list's count go to their connected outputs; the other
// outputs keep what they last held.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    if (!inputConnected(n, 0)) {
        store(s.num_channels, kMinShownChannels);
        return;
    }
    const auto element = elementKind(n.inputs[0].kind);
    if (!element) return;
    const ListBuffer& list = listIn(n, 0);
    const size_t count = laneCount(list);
    const int32_t shown = std::max(channels(s.max_channels, kMinShownChannels),
                                   std::clamp<int32_t>(static_cast<int32_t>(count), kMinShownChannels, kPackChannels));
    store(s.max_channels, shown);
    store(s.num_channels, shown);
    if (count == 0 || *element == PortKind::Note) return;
    for (size_t i = 0; i < count && i < n.outputs.size(); ++i)
        if (isConnected(n.outputs[i]) && outputWritable(n, i, *element))
            copyElement(*n.pool, *element, list, i, n.outputs[i].buffer);
}

void guiPorts(NodeGUI* gui, Node* node) {
    auto& s = node->stateAs<State>();
    int32_t shown = std::max(channels(s.num_channels, 0), channels(s.max_channels, 0));
    if (shown < 3) shown = kMinShownChannels;
    store(s.max_channels, shown);
    for (GUIPort& p : gui->ports) {
        if (p.is_output)
            p.visible = p.index < shown;
        else
            p.position = 0;
    }
    gui->height = static_cast<uint8_t>(shown + 2);
}

Error setupGui(NodeGUI& gui, Node& node, Allocator&) {
    const int32_t count = channels(node.stateAs<State>().num_channels, 0);
    for (GUIPort& p : gui.ports)
        if (p.is_output) p.visible = p.index < kMinShownChannels || p.index < count;
    gui.height = static_cast<uint8_t>(count < 3 ? 4 : count + 2);
    return Error::None;
}

}  // namespace Unpack4

}  // namespace vt
