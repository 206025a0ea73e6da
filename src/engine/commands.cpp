#include "engine/commands.h"

#include "engine/converter_insertion.h"
#include "engine/node_create.h"
#include "engine/wiring.h"

namespace vt {

namespace {

bool canAddAt(Graph& g, NodeId id) { return id != 0 && id < nextNodeId(g) && g.node_slots[id].id == 0; }

void applyAddNode(Graph& g, NodeType type, NodeId id, uint16_t plugin_index = 0) {
    bool added = false;
    if (canAddAt(g, id)) {
        auto node = instantiateNode(type, id, g.allocator, &g.pool, plugin_index);
        if (node) {
            insertNode(g, *node);
            added = true;
        }
    }
    g.reply_ring->push(GraphReply::nodeAdded(id, added));
}

void applyConnect(Graph& g, NodeId a, uint8_t sp, NodeId b, uint8_t tp) {
    Error e = connectPorts(g, a, sp, b, tp);
    NodeId conv = 0;
    if (e == Error::IncompatiblePortTypes) conv = insertConverter(g, a, sp, b, tp);
    g.reply_ring->push(GraphReply::connected(a, b, conv, sp, tp, ok(e) || conv != 0));
}

}  // namespace

void drainGraphCommands(Graph& g) {
    while (auto cmd = g.command_ring->pop()) {
        const uint16_t a = cmd->a(), b = cmd->b();
        switch (cmd->opcode()) {
            case GraphOpcode::addNode:
                applyAddNode(g, a < kNodeTypeCount ? static_cast<NodeType>(a) : NodeType::Empty, b);
                break;
            case GraphOpcode::addPluginNode: applyAddNode(g, NodeType::PluginNode, a, b); break;
            case GraphOpcode::removeNode:
                removeNode(g, a);
                g.reply_ring->push(GraphReply::nodeRemoved(a));
                break;
            case GraphOpcode::connect: applyConnect(g, a, cmd->sourcePort(), b, cmd->targetPort()); break;
            case GraphOpcode::disconnect:
                disconnectPorts(g, a, cmd->sourcePort(), b, cmd->targetPort());
                g.reply_ring->push(GraphReply::disconnected(a, b, cmd->sourcePort(), cmd->targetPort()));
                break;
            default: break;
        }
    }
}

void discardPendingCommands(Graph& g) {
    while (g.command_ring->pop()) {
    }
}

}  // namespace vt
