#pragma once
// Arithmetic on any signal kind. The ports are Generic: the engine gives all
// of them the kind of the first connection, and the node computes in it.
#include "nodes/common/node_spec.h"

namespace vt {

// The two operands and the result of the two-operand types.
inline constexpr PortDesc kTwoOperandPorts[] = {
    inPort("A", 2, PortKind::Generic),
    inPort("B", 0, PortKind::Generic),
    outPort("Out", 1, PortKind::Generic),
};

namespace Add {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::Add, "Adds two signals together sample by sample",
                                              kTwoOperandPorts, {.process = process});
}  // namespace Add

namespace Subtract {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(
    NodeType::Subtract, "Subtracts one signal from another sample by sample", kTwoOperandPorts, {.process = process});
}  // namespace Subtract

}  // namespace vt
