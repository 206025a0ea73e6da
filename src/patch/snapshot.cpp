/*
 * Appends the listed nodes' saved data, then walks each listed node's outgoing connections and
 * keeps those whose target is also listed, tagging both ends with their current port kinds.
 * Neither vector is cleared first.
 */
#include "patch/snapshot.h"

#include <vector>

namespace vt {

void snapshotNodes(const Graph& g, std::span<const NodeId> ids, std::vector<NodeSnapshot>& nodes,
                   std::vector<PatchConnection>& connections) {
    // One flag per slot marks the listed ids, so testing a connection's target costs one lookup.
    std::vector<uint8_t> listed(kMaxNodes, 0);
    for (NodeId id : ids)
        if (id < kMaxNodes) listed[id] = 1;
    nodes.reserve(nodes.size() + ids.size());
    for (NodeId id : ids) {
        if (id == 0 || id >= kMaxNodes) continue;
        const Node& n = g.node_slots[id];
        // A slot whose node id is 0 is empty and gives no snapshot.
        if (n.id == 0) continue;
        nodes.push_back({id, n.node_type, snapshotNodeData(n)});
    }
    const uint16_t end = g.next_node_id;
    for (NodeId id : ids) {
        if (id == 0 || id >= end || id >= kMaxNodes) continue;
        const PortConnections* ports = findNode(g.outgoing, id);
        if (!ports) continue;
        const Node& src = g.node_slots[id];
        for (const PortEntry& e : *ports) {
            for (const ConnectionEnd& t : e.list) {
                if (t.node >= kMaxNodes || !listed[t.node]) continue;
                const Node& dst = g.node_slots[t.node];
                // The low four bits of the port's kind, or 0 when the port index lies past the
                // node's port list.
                const auto kindOf = [](std::span<Port> ports, uint8_t i) -> uint8_t {
                    return i < ports.size() ? static_cast<uint8_t>(static_cast<uint8_t>(ports[i].kind) & 0x0F) : 0;
                };
                connections.push_back({id, e.port, t.node, t.port, kindOf(src.outputs, e.port),
                                       kindOf(dst.inputs, t.port)});
            }
        }
    }
}

}  // namespace vt
