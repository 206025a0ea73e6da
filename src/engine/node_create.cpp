#include "engine/node_create.h"

#include "engine/graph.h"
#include "engine/status_log.h"

namespace vt {

Result<Node> buildNodeFromRow(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool) {
    NodeTypeInfo info = getNodeTypeInfo(type);
    size_t n_in = 0, n_out = 0;
    for (const PortDesc& p : info.ports) (p.is_output ? n_out : n_in)++;
    for (const ParamDesc& p : info.params) n_in += p.has_mod_port ? 1 : 0;

    Node node = emptySlot();
    Port* ins = nullptr;
    Port* outs = nullptr;
    if (n_in && !(ins = alloc.make<Port>(n_in))) return std::unexpected(Error::OutOfMemory);
    if (n_out && !(outs = alloc.make<Port>(n_out))) {
        alloc.release(ins, sizeof(Port) * n_in);
        return std::unexpected(Error::OutOfMemory);
    }
    size_t i = 0, o = 0;
    for (const PortDesc& p : info.ports) {
        Port port{0, 0, static_cast<uint8_t>(p.kind), static_cast<uint8_t>(p.is_output ? 1 : 0),
                  static_cast<uint8_t>(p.generic ? 1 : 0)};
        if (p.is_output)
            outs[o++] = port;
        else
            ins[i++] = port;
    }
    for (const ParamDesc& p : info.params)
        if (p.has_mod_port) ins[i++] = Port{0, 0, static_cast<uint8_t>(p.mod_kind), 0, 0};
    node.inputs = std::span<Port>(ins, n_in);
    node.outputs = std::span<Port>(outs, n_out);
    node.pool = pool;
    node.id = id;
    node.node_type = type;
    node.flags = 0;
    return node;
}

Error attachOutputBuffers(Node& node, BufferPool& pool) {
    for (size_t i = 0; i < node.outputs.size(); ++i) {
        Port& p = node.outputs[i];
        if (p.portKind() == PortKind::Generic) continue;
        auto index = allocPortBuffer(pool, p.kind);
        if (!index) {
            // All or nothing: the outputs before this one give theirs back.
            for (Port& taken : node.outputs.first(i)) {
                freePortBuffer(pool, taken.kind, taken.buffer);
                taken.buffer = 0;
            }
            return index.error();
        }
        p.buffer = *index;
    }
    return Error::None;
}

Result<Node> instantiateNode(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool) {
    CreateFn create = nodeCreateFn(type);
    if (!create) return std::unexpected(Error::UnsupportedType);
    auto node = create(id, alloc, pool);
    if (!node) return node;
    if (Error e = attachOutputBuffers(*node, *pool); !ok(e)) {
        alloc.release(node->inputs.data(), node->inputs.size_bytes());
        alloc.release(node->outputs.data(), node->outputs.size_bytes());
        return std::unexpected(e);
    }
    return node;
}

void storeNode(Graph& g, const Node& node) {
    g.node_slots[node.id] = node;
    if (node.node_type == NodeType::PortalIn || node.node_type == NodeType::PortalOut) g.portal_nodes++;
    char id[24];
    std::string_view name = nodeTypeName(node.node_type);
    statusLogAppend("Added node ", formatUnsigned(id, node.id), " of type ", name.data());
    invalidateOrder(g);
}

}  // namespace vt
