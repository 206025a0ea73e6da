#include "engine/converter_insertion.h"

#include "engine/node_create.h"
#include "engine/wiring.h"

namespace vt {

NodeType converterFor(PortKind s, PortKind t) {
    using K = PortKind;
    if (s == K::Audio && t == K::Control) return NodeType::AudioToControl;
    if (s == K::Control && t == K::Audio) return NodeType::ControlToAudio;
    if (s == K::Control && t == K::Gate) return NodeType::ControlToGate;
    if (s == K::Control && t == K::Integer) return NodeType::ControlToInteger;
    if (s == K::Gate && t == K::Control) return NodeType::GateToControl;
    if (s == K::Integer && t == K::Control) return NodeType::Pitch2Frequency;
    return NodeType::Empty;
}

NodeId insertConverter(Graph& g, NodeId a, uint8_t sp, NodeId b, uint8_t tp) {
    NodeType conv = converterFor(g.node_slots[a].outputs[sp].kind, g.node_slots[b].inputs[tp].kind);
    if (conv == NodeType::Empty) return 0;
    auto c = takeNodeId(g);
    if (!c) return 0;
    auto node = instantiateNode(conv, *c, g.allocator, &g.pool);
    if (!node) return 0;
    insertNode(g, *node);
    if (!ok(connectPorts(g, a, sp, *c, 0))) {
        removeNode(g, *c);
        return 0;
    }
    if (!ok(connectPorts(g, *c, 0, b, tp))) {
        disconnectPorts(g, a, sp, *c, 0);
        removeNode(g, *c);
        return 0;
    }
    return *c;
}

}  // namespace vt
