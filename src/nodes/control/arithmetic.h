#pragma once
// Arithmetic on any signal kind. The ports are Generic: the engine gives all
// of them the kind of the first connection, and the node computes in it.
#include <cstdint>

#include "engine/node_create.h"
#include "nodes/common/frame.h"

namespace vt {

namespace Add {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace Add

}  // namespace vt
