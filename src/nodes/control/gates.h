#pragma once
// Gate timing and counting: GateExtend turns each trigger into a gate of a
// set length (a new trigger restarts it), GateLength makes one fixed-length
// pulse per trigger edge and queues edges that arrive during a pulse, Counter
// counts rising edges up, down or back and forth. Unconnected trigger and
// clock inputs follow the global clock.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

// The gate length knob of GateExtend and GateLength, in milliseconds.
inline constexpr ModParam kGateDurationMs = ModParam::make(100, 1, 10000, 100, 4);

// "Trigger", "Mod" and "Gate" of GateExtend and GateLength.
inline constexpr PortDesc kTimedGatePorts[] = {
    inPort("Trigger", 2, PortKind::Gate, PortRole::GateClock),
    inPort("Mod", 0, PortKind::Control, PortRole::Control),
    outPort("Gate", 1, PortKind::Gate, PortRole::GateClock),
};

namespace GateExtend {
struct State {
    ModParam duration_ms = kGateDurationMs;
    int32_t countdown = 0;  // frames the gate stays open
    int32_t hold_off = 0;   // low frames forced before a reopened gate
    uint8_t prev_trigger = 0;
};
inline constexpr FieldDesc fields[] = {field<&State::duration_ms>("duration_ms")};
inline constexpr ParamDesc knobs[] = {knob("duration_ms", {1.5f, 1, 2, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::GateExtend, "Extends a short clock tick into a gate of configurable duration",
                    kTimedGatePorts, fields, knobs, {.process = process});
}  // namespace GateExtend

namespace GateLength {
struct State {
    ModParam duration_ms = kGateDurationMs;
    int32_t countdown = 0;  // frames left of the running pulse
    uint16_t pending = 0;   // edges whose pulses are still to come
    uint8_t prev_trigger = 0;
};
inline constexpr FieldDesc fields[] = {field<&State::duration_ms>("duration_ms")};
inline constexpr ParamDesc knobs[] = {knob("duration_ms", {1.5f, 1, 2, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::GateLength, "Outputs fixed-duration gate pulses for each trigger edge",
                    kTimedGatePorts, fields, knobs, {.process = process});
}  // namespace GateLength

namespace Counter {
enum Direction : int32_t { Up = 0, Down = 1, UpDown = 2 };
inline constexpr const char* kDirectionNames[] = {"Up", "Down", "UpDown"};
struct State {
    IntModParam limit = IntModParam::make(8, 2, 64, 8);
    int32_t direction = Up;
    int16_t count = 0;
    uint8_t prev_clock = 0;
    uint8_t ascending = 1;  // UpDown: whether the next step goes up
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Count", 1, PortKind::Integer),
};
inline constexpr FieldDesc fields[] = {
    field<&State::limit>("limit"),
    enumField<&State::direction>("direction", kDirectionNames),
};
inline constexpr ParamDesc knobs[] = {
    intKnob("limit", {1, 1, 2, 2}, "Limit").modulated(2),
    dropdown("direction", kDirectionNames, {4, 1, 3, 2}),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Counter, "Counter with configurable limit that increments on clock rising edge", ports,
                    fields, knobs, {.process = process});
}  // namespace Counter

}  // namespace vt
