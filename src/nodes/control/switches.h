#pragma once
// Switches, the mute and the scalers. The four switches route any scalar or
// list kind but notes: the A/B switches flip on each rising edge of "Ctrl",
// the gate switches follow the level of "Gate". Mute silences a signal by its
// button or a gate; Attenuverter scales and offsets, Attenuator scales, Audio
// or Control. ChangeDetect turns every change of an integer into a 1-ms
// trigger.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

// The A/B switches keep which side is selected, saved as "state".
struct ABSwitchState {
    bool state = false;     // false: A, true: B
    uint8_t prev_ctrl = 0;  // "Ctrl" at the last frame of the previous block
};
inline constexpr FieldDesc kABSwitchFields[] = {field<&ABSwitchState::state>("state")};

namespace TwoIntoOneABswitch {
using State = ABSwitchState;
inline constexpr PortDesc ports[] = {
    inPort("Ctrl", 0, PortKind::Gate, PortRole::GateClock),
    inPort("A", 1, PortKind::Generic),
    inPort("B", 2, PortKind::Generic),
    outPort("Out", 1, PortKind::Generic),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::TwoIntoOneABswitch, "Selects one of two inputs to pass to the output, toggling on gate rising edge",
    ports, kABSwitchFields, {}, {.process = process});
}  // namespace TwoIntoOneABswitch

namespace OneIntoTwoABswitch {
using State = ABSwitchState;
inline constexpr PortDesc ports[] = {
    inPort("Ctrl", 0, PortKind::Gate, PortRole::GateClock),
    inPort("In", 2, PortKind::Generic),
    outPort("A", 0, PortKind::Generic),
    outPort("B", 2, PortKind::Generic),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::OneIntoTwoABswitch, "Routes one input to one of two outputs, toggling on gate rising edge", ports,
    kABSwitchFields, {}, {.process = process});
}  // namespace OneIntoTwoABswitch

namespace Attenuverter {
struct State {
    ModParam amount = ModParam::make(1, -2, 2, 1);
    ModParam offset = ModParam::make(0, -1, 1, 0);
};
inline constexpr PortDesc ports[] = {inPort("In", 1, PortKind::Generic), outPort("Out", 1, PortKind::Generic)};
inline constexpr FieldDesc fields[] = {field<&State::amount>("amount"), field<&State::offset>("offset")};
inline constexpr ParamDesc knobs[] = {
    knob("amount", {1, 1, 2, 2}, "Amt").modulated(0),
    knob("offset", {4, 1, 2, 2}, "Offset").modulated(2),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Attenuverter, "Scale and offset signal values", ports,
                                                     fields, knobs, {.process = process});
}  // namespace Attenuverter

namespace Mute {
struct State {
    BoolParam state = BoolParam::make(false);  // on: silenced
};
inline constexpr PortDesc ports[] = {inPort("In", 0, PortKind::Generic), outPort("Out", 1, PortKind::Generic)};
inline constexpr FieldDesc fields[] = {field<&State::state>("state")};
inline constexpr ParamDesc knobs[] = {toggle("state", {1, 1, 3, 1.5f}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Mute, "Passes or silences a signal based on a gate input",
                                                     ports, fields, knobs, {.process = process});
}  // namespace Mute

namespace ChangeDetect {
struct State {
    int32_t pulse_frames = 0;  // frames of the pulse still to write
    int16_t last_value = 0;
    uint8_t primed = 0;        // 1 once a first value has been seen
};
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Integer),
    outPort("Trig", 0, PortKind::Gate, PortRole::GateClock),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ChangeDetect, "Outputs a trigger pulse when the input integer value changes", ports, {},
                    {}, {.process = process});
}  // namespace ChangeDetect

namespace Attenuator {
struct State {
    ModParam amount = ModParam::make(1, 0, 1, 1);
};
inline constexpr PortDesc ports[] = {inPort("In", 1, PortKind::Generic), outPort("Out", 1, PortKind::Generic)};
inline constexpr FieldDesc fields[] = {field<&State::amount>("amount")};
inline constexpr ParamDesc knobs[] = {knob("amount", {1.5f, 1, 2, 2}).modulated(0)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Attenuator, "Scale a signal by a fixed amount", ports,
                                                     fields, knobs, {.process = process});
}  // namespace Attenuator

// The gate switches keep nothing between blocks.
namespace OneIntoTwoGate {
inline constexpr PortDesc ports[] = {
    inPort("Gate", 0, PortKind::Gate, PortRole::GateClock),
    inPort("In", 2, PortKind::Generic),
    outPort("A", 0, PortKind::Generic),
    outPort("B", 2, PortKind::Generic),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::OneIntoTwoGate, "Routes input to A (gate low) or B (gate high)",
                                              ports, {.process = process});
}  // namespace OneIntoTwoGate

namespace TwoIntoOneGate {
inline constexpr PortDesc ports[] = {
    inPort("Gate", 0, PortKind::Gate, PortRole::GateClock),
    inPort("A", 1, PortKind::Generic),
    inPort("B", 2, PortKind::Generic),
    outPort("Out", 1, PortKind::Generic),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::TwoIntoOneGate, "Selects input A (gate low) or B (gate high)",
                                              ports, {.process = process});
}  // namespace TwoIntoOneGate

}  // namespace vt
