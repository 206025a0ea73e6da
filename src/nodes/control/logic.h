#pragma once
// Logic gates on any Audio, Control or Gate signal (Generic ports: the output
// carries the kind of the inputs), and the flip-flop that toggles on gate
// edges.
#include <cstdint>

#include "nodes/common/node_description.h"

namespace vt {

inline constexpr PortDesc kTwoInputGatePorts[] = {
    inPort("A", 2, PortKind::Generic),
    inPort("B", 0, PortKind::Generic),
    outPort("Out", 1, PortKind::Generic),
};

namespace OrGate {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::OrGate, "Outputs high when either input is high",
                                              kTwoInputGatePorts, {.process = process});
}  // namespace OrGate

namespace AndGate {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::AndGate, "Outputs high only when both inputs are high",
                                              kTwoInputGatePorts, {.process = process});
}  // namespace AndGate

namespace XorGate {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(
    NodeType::XorGate, "Outputs high only when exactly one input is high", kTwoInputGatePorts, {.process = process});
}  // namespace XorGate

namespace NorGate {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::NorGate, "Outputs high only when both inputs are low",
                                              kTwoInputGatePorts, {.process = process});
}  // namespace NorGate

namespace NotGate {
inline constexpr PortDesc ports[] = {inPort("In", 0, PortKind::Generic), outPort("Out", 0, PortKind::Generic)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::NotGate, "Inverts the input signal, outputting the logical opposite", ports,
             {.process = process});
}  // namespace NotGate

namespace NandGate {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::NandGate, "Outputs low only when both inputs are high",
                                              kTwoInputGatePorts, {.process = process});
}  // namespace NandGate

namespace FlipFlop {
struct State {
    bool state = false;    // the level the output holds
    uint8_t prev_in = 0;   // "In" at the last frame of the previous block
};
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 0, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {field<&State::state>("state")};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::FlipFlop, "Toggles output state on each rising edge of the input", ports, fields, {},
                    {.process = process});
}  // namespace FlipFlop

}  // namespace vt
