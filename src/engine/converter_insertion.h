#pragma once
#include "engine/graph.h"

namespace vt {

// The converter node type for a refused (source kind, target kind) pair, or
// Empty when there is none.
NodeType converterFor(PortKind source_kind, PortKind target_kind);

// A connect refused for its kinds, between kinds a converter bridges, becomes
// source -> converter -> target. Answers the converter's id, or 0 when none
// was inserted (and nothing was left behind).
NodeId insertConverter(Graph& g, NodeId source, uint8_t source_port, NodeId target, uint8_t target_port);

}  // namespace vt
