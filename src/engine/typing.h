#pragma once
#include <cstdint>
#include <optional>

#include "engine/error.h"
#include "engine/node.h"

namespace vt {

struct Graph;

// The kinds a type's Generic ports may take: bit n set for PortKind n.
uint16_t acceptedKinds(NodeType t);
inline bool acceptsKind(NodeType t, PortKind kind) { return (acceptedKinds(t) & kindBit(kind)) != 0; }

// The kind a Generic port of a type takes when the node settles on kind k
// (list tools map between scalar and list kinds).
PortKind mappedKind(NodeType t, bool is_output, PortKind k);

// The first concrete kind found on the node or anything connected to it.
std::optional<PortKind> findResolvedKind(Graph& g, NodeId n);

// Settles the node's Generic ports on kind k and spreads along every
// connection; outputs that become concrete take a pool buffer.
Error resolveGenericPorts(Graph& g, NodeId n, PortKind k);

// Turns a node with no connection left back to its declared Generic ports,
// giving their buffers back.
void resetGenericPorts(Graph& g, NodeId n);

}  // namespace vt
