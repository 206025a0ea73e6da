/*
 * Declares the arithmetic, min/max, comparison and random-integer node types. Each namespace's
 * spec ties a process function from arithmetic.cpp to its ports and, where it keeps state, to its
 * saved fields and panel knobs. The four arithmetic types keep no state and share
 * kTwoOperandPorts; each hands an Op to processBinary. MinMax and Comparator pick their operation
 * from a mode field set by a dropdown. RandInt carries its last draw and the trigger's last level
 * from block to block.
 */
#pragma once
// Arithmetic and comparison. The two-operand types have Generic ports: the
// engine gives all of them the kind of the first connection, and the node
// computes in it. The comparator turns a comparison into a gate; RandInt
// draws a number on each trigger.
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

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

namespace Multiply {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(
    NodeType::Multiply, "Multiplies two signals together sample by sample", kTwoOperandPorts, {.process = process});
}  // namespace Multiply

namespace Divide {
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::Divide, "Divides one signal by another sample by sample",
                                              kTwoOperandPorts, {.process = process});
}  // namespace Divide

namespace MinMax {
constexpr int32_t kMax = 1;  // every other mode works as Min
inline constexpr const char* kModeOptions[] = {"Min", "Max"};
struct State {
    // Indexes kModeOptions, so 0 shows as Min and kMax as Max.
    int32_t mode = 0;
};
inline constexpr FieldDesc fields[] = {field<&State::mode>("mode")};
inline constexpr ParamDesc knobs[] = {dropdown("mode", kModeOptions, {1, 1, 3, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::MinMax, "Outputs the minimum or maximum of two signals",
                                                     kTwoOperandPorts, fields, knobs, {.process = process});
}  // namespace MinMax

namespace Comparator {
// compareAll switches on these values and kModeNames and kModeOptions list them in the same order,
// so the three must change together.
enum Mode : int32_t { Greater, Less, GreaterEq, LessEq, Equal };
inline constexpr const char* kModeNames[] = {"Greater", "Less", "GreaterEq", "LessEq", "Equal"};
inline constexpr const char* kModeOptions[] = {">", "<", ">=", "<=", "=="};
struct State {
    // Read only while B is unconnected: process then fills every frame of the second operand with
    // the threshold's finite values and compares A against that.
    ModParam threshold = ModParam::make(0.5f, -1, 1, 0.5f);
    int32_t mode = Greater;
};
// The kind that reaches A decides between Control and Integer reading for both operands; with any
// other kind, or A unconnected, the gate stays low.
inline constexpr PortDesc ports[] = {
    inPort("A", 0, PortKind::Generic),
    inPort("B", 2, PortKind::Generic),
    outPort("Gate", 1, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {enumField<&State::mode>("mode", kModeNames),
                                       field<&State::threshold>("threshold")};
inline constexpr ParamDesc knobs[] = {
    knob("threshold", {6, 1, 2, 2}, "Thresh").modulated(3),
    dropdown("mode", kModeOptions, {1, 1, 4, 2}),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Comparator, "Compares two signals and outputs a gate. Accepts control or integer inputs.", ports,
    fields, knobs, {.process = process});
}  // namespace Comparator

namespace RandInt {
struct State {
    // process passes the effective values of min and max to GlobalRandom::uniform as they stand,
    // at each rising edge of Trig.
    IntModParam min = IntModParam::make(0, 0, 127, 0);
    IntModParam max = IntModParam::make(60, 1, 127, 60);
    // Written to each output entry until the next rising edge; it stays 0 until the first edge,
    // whatever min is.
    int32_t current_value = 0;
    // The trigger's level at the block's last frame, so an edge that falls on a block boundary is
    // counted once.
    uint8_t prev_trig = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Trig", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 1, PortKind::Integer),
};
inline constexpr FieldDesc fields[] = {field<&State::min>("min"), field<&State::max>("max")};
inline constexpr ParamDesc knobs[] = {
    intKnob("min", {1, 1, 2, 2}, "Min").modulated(2),
    intKnob("max", {4, 1, 2, 2}, "Max").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::RandInt, "Generates random integers within a configurable range on each trigger",
                    ports, fields, knobs, {.process = process});
}  // namespace RandInt

}  // namespace vt
