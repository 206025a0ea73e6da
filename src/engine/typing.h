#pragma once
#include <cstdint>
#include <optional>
#include <span>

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

// The first concrete kind found on the node or anything connected to it. A
// Portal Out passes nothing on: its kind is its channel's.
std::optional<PortKind> findResolvedKind(Graph& g, NodeId n);

// Where a spread of kinds starts: a node and the kind it settles on.
struct TypingSeed {
    NodeId node = 0;
    PortKind kind = PortKind::Generic;
};

// A connection about to be made, checked together with a spread.
struct JoiningConnection {
    NodeId source = 0;
    uint8_t source_port = 0;
    NodeId target = 0;
    uint8_t target_port = 0;
};

// Settles the Generic ports of each seed's node on its kind and spreads
// along every connection; outputs that become concrete take a pool buffer.
// All or nothing: the whole spread is worked out first, and when it would
// leave a connection (or `joining`) whose ends hold different kinds, or
// settle a node on a kind its type does not take, nothing changes and the
// answer is IncompatiblePortTypes; too few free buffers, OutOfBuffers.
// Portal Outs are left to the portal rebuild.
Error settleGenericPorts(Graph& g, std::span<const TypingSeed> seeds, const JoiningConnection* joining = nullptr);

// settleGenericPorts from one node.
Error resolveGenericPorts(Graph& g, NodeId n, PortKind k);

// Turns a node with no connection left back to its declared Generic ports,
// giving their buffers back.
void resetGenericPorts(Graph& g, NodeId n);

// The same without looking at the connections; the caller settles the node
// again before anything reads it.
void clearGenericPorts(Graph& g, NodeId n);

}  // namespace vt
