#pragma once
#include <cstdint>
#include <optional>

#include "engine/error.h"
#include "engine/node.h"

namespace vt {

struct Graph;

// The kinds a type's Generic ports may take: bit n set for PortKind n.
uint16_t acceptedKinds(NodeType t);
inline bool acceptsKind(NodeType t, uint8_t kind) { return (acceptedKinds(t) >> (kind & 15)) & 1u; }

// The kind a Generic port of a type takes when the node settles on kind k
// (list tools map between scalar and list kinds).
uint8_t mappedKind(NodeType t, bool is_output, uint8_t k);

// The first concrete kind found on the node or anything connected to it.
std::optional<uint8_t> findResolvedKind(Graph& g, NodeId n);

// Settles the node's Generic ports on kind k and spreads along every
// connection; outputs that become concrete take a pool buffer.
Error resolveGenericPorts(Graph& g, NodeId n, uint8_t k);

// Turns a node with no connection left back to its declared Generic ports,
// giving their buffers back.
void resetGenericPorts(Graph& g, NodeId n);

}  // namespace vt
