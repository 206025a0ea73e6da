#pragma once
// Signal converters: audio to control and back, control to gate and back,
// control to integer, integer note number to frequency control, and the
// constant pitch. The engine inserts the converters itself between ports of
// incompatible kinds.
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace AudioToControl {
// "R" exists (its index is fixed) but the panel hides it and nothing writes
// it, so it carries zeros.
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Audio, PortRole::Audio),
    outPort("L", 0, PortKind::Control, PortRole::Control),
    outPort("R", 0, PortKind::Control, PortRole::Control, false),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::AudioToControl, "Converts audio signals to control signals", ports, {.process = process});
}  // namespace AudioToControl

namespace ControlToAudio {
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Control, PortRole::Control),
    outPort("Out", 0, PortKind::Audio, PortRole::Audio),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::ControlToAudio, "Converts control signals to audio signals", ports, {.process = process});
}  // namespace ControlToAudio

namespace ControlToGate {
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Control, PortRole::Control),
    outPort("Out", 0, PortKind::Gate, PortRole::GateClock),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(
    NodeType::ControlToGate, "Converts control signals to gate signals (>0.5 = on)", ports, {.process = process});
}  // namespace ControlToGate

namespace ControlToInteger {
struct State {
    ModParam range = ModParam::make(5, 1, 127, 5);
};
inline constexpr PortDesc ports[] = {
    inPort("In", 1, PortKind::Control, PortRole::Control),
    outPort("Out", 1, PortKind::Integer, PortRole::None),
};
inline constexpr FieldDesc fields[] = {field<&State::range>("range")};
inline constexpr ParamDesc knobs[] = {knob("range", {2, 1, 2, 2}).snapped(1).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ControlToInteger, "Converts control signals (0-1) to integers based on range parameter",
                    ports, fields, knobs, {.process = process});
}  // namespace ControlToInteger

namespace GateToControl {
inline constexpr PortDesc ports[] = {
    inPort("In", 0, PortKind::Gate, PortRole::GateClock),
    outPort("Out", 0, PortKind::Control, PortRole::Control),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::GateToControl, "Converts gate signals to control signals (true=1.0, false=0.0)", ports,
             {.process = process});
}  // namespace GateToControl

namespace Pitch2Frequency {
inline constexpr PortDesc ports[] = {
    inPort("Pitch", 0, PortKind::Integer, PortRole::Pitch),
    outPort("Freq", 0, PortKind::Control, PortRole::Frequency),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::Pitch2Frequency, "Converts MIDI pitch values to frequency", ports, {.process = process});
}  // namespace Pitch2Frequency

namespace Pitch {
struct State {
    IntModParam pitch = IntModParam::make(60, 0, 127, 60);
};
inline constexpr PortDesc ports[] = {outPort("Pitch Out", 1, PortKind::Integer, PortRole::Pitch)};
inline constexpr FieldDesc fields[] = {field<&State::pitch>("pitch")};
inline constexpr ParamDesc knobs[] = {intKnob("pitch", {1.5f, 1, 2, 2}).modulated(1)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Pitch, "Outputs a constant MIDI pitch value", ports,
                                                     fields, knobs, {.process = process});
}  // namespace Pitch

}  // namespace vt
