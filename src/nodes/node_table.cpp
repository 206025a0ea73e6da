// The per-type tables: each node type's create function and its catalogue
// rows (description, ports, knobs). Node families declare theirs in their
// own headers; this file puts them in NodeType order.
#include "app/plugins/plugin_node.h"
#include "engine/node_create.h"
#include "engine/node_types.h"

namespace vt {

namespace {

Result<Node> createEmpty(NodeId id, Allocator& alloc, BufferPool* pool) {
    return buildNodeFromRow(NodeType::Empty, id, alloc, pool);
}

struct TypeEntry {
    CreateFn create = nullptr;
    NodeTypeRows rows{};
};

struct TypeTable {
    TypeEntry entries[kNodeTypeCount];

    TypeTable() {
        set(NodeType::Empty, createEmpty, {"empty, hopefully the user never sees this one lol", {}, {}});
        set(NodeType::PluginNode, PluginNode::create, PluginNode::rows);
    }
    void set(NodeType t, CreateFn fn, NodeTypeRows rows) {
        entries[static_cast<uint16_t>(t)] = TypeEntry{fn, rows};
    }
};

const TypeTable& table() {
    static const TypeTable t;
    return t;
}

}  // namespace

CreateFn nodeCreateFn(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? table().entries[i].create : nullptr;
}

const NodeTypeRows& nodeTypeRows(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return table().entries[i < kNodeTypeCount ? i : 0].rows;
}

}  // namespace vt
