#include "engine/order.h"

#include <cstring>

#include "engine/graph.h"

namespace vt {

Error rebuildProcessingOrder(Graph& g) {
    invalidateOrder(g);
    g.order.valid = 1;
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
        g.order.ids[g.order.len++] = n;
        const PortConnections* pc = findNode(g.outgoing, n);
        if (!pc) continue;
        for (const PortEntry& pe : *pc)
            for (const ConnectionEnd& e : pe.list) {
                const Node& t = g.node_slots[e.node];
                if (t.flags & kBreaksLoop) continue;
                if (g.in_degree[e.node] > 0 && --g.in_degree[e.node] == 0) g.walk[top++].node = e.node;
            }
    }
    if (g.order.len != live) {
        invalidateOrder(g);
        return Error::CyclicGraph;
    }
    return Error::None;
}

}  // namespace vt
