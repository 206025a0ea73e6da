#pragma once
#include "engine/buffer_pool.h"
#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"

namespace vt {

struct Graph;

// A type's create function: builds a complete node (ports, state, hooks) but
// takes no buffers for its outputs; instantiateNode does that.
using CreateFn = Result<Node> (*)(NodeId id, Allocator& alloc, BufferPool* pool);

// Declares a node type's create function and catalogue rows, as
// nodes/node_table.cpp expects them: VT_NODE_TYPE(Gain) gives Gain::create
// and Gain::rows.
#define VT_NODE_TYPE(Name)                                               \
    namespace Name {                                                     \
    Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool); \
    extern const NodeTypeRows rows;                                      \
    }

// The per-type table of create functions; null for a type that cannot be
// created in this build.
CreateFn nodeCreateFn(NodeType t);

// Builds the ports of a type from its catalogue row: the row's inputs, then
// one modulation input per knob that declares one; the row's outputs. Sets
// process to nodeNoop; the caller adds state and hooks.
Result<Node> buildNodeFromRow(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool);

// Allocates a state record holding the type's defaults.
template <class S>
Result<S*> makeState(Allocator& alloc) {
    S* s = alloc.make<S>();
    if (!s) return std::unexpected(Error::OutOfMemory);
    new (s) S{};
    return s;
}

// Runs the type's create, then gives every non-Generic output a pool buffer.
Result<Node> instantiateNode(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool);

// Gives a created node's outputs their buffers (the second step of
// instantiateNode, also used for nodes created directly).
Error attachOutputBuffers(Node& node, BufferPool& pool);

// Stores a new node in its slot, writes "Added node" to the status log and
// clears the processing order.
void storeNode(Graph& g, const Node& node);

}  // namespace vt
