#include "engine/order.h"

#include <cstring>

#include "engine/graph.h"

namespace vt {

namespace {

TimeClass timeClassOf(const Node& n) {
    for (const Port& p : n.outputs) {
        switch (p.kind) {
            case PortKind::Gate:
            case PortKind::Integer:
            case PortKind::GateList:
            case PortKind::IntegerList: return TimeClass::GateInt;
            case PortKind::Note:
            case PortKind::NoteList: return TimeClass::Note;
            default: break;
        }
    }
    return TimeClass::AudioCtrl;
}

}  // namespace

Error rebuildProcessingOrder(Graph& g) {
    invalidateOrder(g);
    ProcessingOrder& o = g.order;
    o.valid = 1;
    o.audio_output_count = 0;
    std::memset(g.in_degree, 0, sizeof(g.in_degree));
    const uint16_t end = nextNodeId(g);
    uint32_t live = 0;
    for (uint16_t id = 1; id < end; ++id) {
        const Node& n = g.node_slots[id];
        if (n.id == 0) continue;
        ++live;
        if (!(n.flags & kBreaksLoop)) g.in_degree[id] = nodeConnectionCount(g.incoming, id);
    }
    // The ready stack lives in the graph's scratch: each node is pushed once.
    size_t top = 0;
    for (uint16_t id = 1; id < end; ++id)
        if (g.node_slots[id].id != 0 && g.in_degree[id] == 0) g.walk[top++].node = id;
    while (top) {
        NodeId n = g.walk[--top].node;
        const Node& placed = g.node_slots[n];
        o.time_class[o.len] = timeClassOf(placed);
        if (placed.node_type == NodeType::AudioOutput) o.audio_outputs[o.audio_output_count++] = n;
        o.ids[o.len++] = n;
        const PortConnections* pc = findNode(g.outgoing, n);
        if (!pc) continue;
        for (const PortEntry& pe : *pc)
            for (const ConnectionEnd& e : pe.list) {
                const Node& t = g.node_slots[e.node];
                if (t.flags & kBreaksLoop) continue;
                if (g.in_degree[e.node] > 0 && --g.in_degree[e.node] == 0) g.walk[top++].node = e.node;
            }
    }
    if (o.len != live) {
        invalidateOrder(g);
        o.audio_output_count = 0;
        return Error::CyclicGraph;
    }
    return Error::None;
}

}  // namespace vt
