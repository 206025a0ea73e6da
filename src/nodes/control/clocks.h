#pragma once
// Clocks and clock processors: Clock makes 1-ms pulses at a tempo,
// ClockDivider passes every N-th pulse, ClockMultiplier spreads M pulses over
// each measured input period, ClockQuantize holds trigger edges back until the
// next clock pulse. Unconnected clock inputs follow the global clock.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace Clock {
struct State {
    ModParam bpm = ModParam::make(120, 1, 400, 60);
    float phase = 0;  // frames since the current pulse began
};
inline constexpr PortDesc ports[] = {
    inPort("Mod", 1, PortKind::Control, PortRole::Control),
    outPort("Gate", 2, PortKind::Gate, PortRole::GateClock),
    outPort("BPM", 0, PortKind::Integer),
};
inline constexpr FieldDesc fields[] = {field<&State::bpm>("bpm")};
inline constexpr ParamDesc knobs[] = {knob("bpm", {1, 1, 2, 2}).snapped(1)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Clock, "Master clock that generates gate pulses at a configurable BPM", ports, fields,
                    knobs, {.process = process});
}  // namespace Clock

namespace ClockDivider {
struct State {
    ModParam division = ModParam::make(2, 1, 16, 1);
    int32_t count = 0;  // edges since the last one passed
    uint8_t prev_in = 0;
    uint8_t open = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock In", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Divided Clock", 1, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {field<&State::division>("division")};
inline constexpr ParamDesc knobs[] = {knob("division", {1.5f, 1, 2, 2}).snapped(0.25f).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ClockDivider, "Divides an incoming clock signal by a configurable ratio", ports,
                    fields, knobs, {.process = process});
}  // namespace ClockDivider

namespace ClockMultiplier {
struct State {
    ModParam multiplier = ModParam::make(1, 1, 16, 1);
    float out_phase = 0;   // frames into the current sub-pulse
    float since_edge = 0;  // frames since the last input edge; 0 before the first
    float period = 0;      // measured input period in frames; 0 until two edges
    uint8_t prev_in = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock In", 2, PortKind::Gate, PortRole::GateClock),
    inPort("Mod", 0, PortKind::Control, PortRole::Control),
    outPort("Clock Out", 1, PortKind::Gate, PortRole::GateClock),
};
inline constexpr FieldDesc fields[] = {field<&State::multiplier>("multiplier")};
inline constexpr ParamDesc knobs[] = {knob("multiplier", {1.5f, 1, 2, 2}).snapped(0.25f)};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ClockMultiplier, "Multiplies an incoming clock signal by a configurable ratio", ports,
                    fields, knobs, {.process = process});
}  // namespace ClockMultiplier

namespace ClockQuantize {
struct State {
    int32_t countdown = 0;  // frames left of the running pulse
    uint16_t pending = 0;   // trigger edges waiting for a clock edge
    uint8_t prev_trigger = 0;
    uint8_t prev_clock = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Trigger In", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Clock In", 2, PortKind::Gate, PortRole::GateClock),
    outPort("Quantized", 1, PortKind::Gate, PortRole::GateClock),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ClockQuantize, "Queues trigger edges and emits them on the next clock pulse", ports, {},
                    {}, {.process = process});
}  // namespace ClockQuantize

}  // namespace vt
