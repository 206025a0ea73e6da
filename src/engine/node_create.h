#pragma once
#include "engine/buffer_pool.h"
#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/node_description.h"

namespace vt {

struct Graph;

// Makes a node of a type from its description: the declared inputs, then one
// modulation input per knob that has one (linked to the knob's parameter in
// the state), the outputs, each non-Generic output with a pool buffer, the
// state record with its defaults, the hooks; then the type's setup. A refused
// node gives back everything it took. `plugin_index` picks the registry entry
// a plugin node hosts and is ignored by every other type.
Result<Node> instantiateNode(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool,
                             uint16_t plugin_index = 0);

// Gives back what a node holds: its output buffers (a Portal Out's output
// only borrows its channel's buffer), the release hook's resources, its ports.
// The state stays with the arena.
void releaseNode(Node& node, Allocator& alloc);

// Puts a new node into its slot, writes "Added node" to the status log and
// clears the processing order.
void insertNode(Graph& g, const Node& node);

}  // namespace vt
